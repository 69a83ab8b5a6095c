/*
 * Connects the display table to commands that act on many rows at once. Filter and selection work
 * in the proxy's row numbers, but every list of rows handed between methods here holds source row
 * numbers, which index both the row records and the model. The tick commands gather candidate rows
 * and pass them through one setter, which writes the records directly and reports the changed rows
 * in a single signal. The count label follows the proxy's signals. The filter bar and the seen
 * menu are built on request, so the methods that touch their widgets also work before those exist.
 */
#include "presentation/DisplayListTools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QActionGroup>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>

#include "lanupdate/UpdateRunTracker.h"
#include "presentation/DisplayFilterProxyModel.h"
#include "presentation/DisplayListExport.h"
#include "presentation/DisplayListModel.h"
#include "presentation/DisplayTableView.h"

// Builds the actions and the tick menu at once, while the filter bar and the seen menu stay null
// until createFilterBar() and seenMenu() are called. The window is the QObject parent and so
// deletes this object; the rows, model, filter and view are only borrowed and must outlive its
// use.
DisplayListTools::DisplayListTools(DisplayRows *rows, DisplayListModel *model, DisplayFilterProxyModel *filter,
                                   DisplayTableView *view, QWidget *window)
    : QObject(window), m_rows(rows), m_model(model), m_filter(filter), m_view(view), m_window(window)
{
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);

    m_exportAction = new QAction(tr("Export display list…"), this);
    m_exportAction->setObjectName(QStringLiteral("actionExport_display_list"));
    connect(m_exportAction, &QAction::triggered, this, &DisplayListTools::exportDisplayList);

    m_copyAction = new QAction(tr("Copy selected rows"), this);
    m_copyAction->setObjectName(QStringLiteral("actionCopy_selected_rows"));
    m_copyAction->setShortcut(QKeySequence::Copy);
    // With this context Ctrl+C fires only while the table or one of its children has the focus, so
    // text selected in the filter field can still be copied the usual way. The shortcut works only
    // because the action is also added to the view below.
    m_copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_view->addAction(m_copyAction);
    connect(m_copyAction, &QAction::triggered, this, &DisplayListTools::copySelectedRows);

    m_tickMenu = new QMenu(m_view);
    QAction *tickNeeding = m_tickMenu->addAction(tr("Tick all that need an update"));
    tickNeeding->setObjectName(QStringLiteral("actionTick_all_that_need_an_update"));
    QAction *tickFailedAction = m_tickMenu->addAction(tr("Tick failed"));
    tickFailedAction->setObjectName(QStringLiteral("actionTick_failed"));
    QAction *untick = m_tickMenu->addAction(tr("Untick all"));
    untick->setObjectName(QStringLiteral("actionUntick_all"));
    connect(tickNeeding, &QAction::triggered, this, [this] { tickNeedingUpdate(); });
    connect(tickFailedAction, &QAction::triggered, this, [this] { tickFailed(); });
    connect(untick, &QAction::triggered, this, [this] { untickAll(); });

    QHeaderView *header = m_view->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is translated to a logical column, so the menu stays with the Action column
    // even if the header sections are moved. Elsewhere on the header nothing opens.
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &point) {
        if (header->logicalIndexAt(point) == DisplayListModel::ColumnAction)
            m_tickMenu->popup(header->viewport()->mapToGlobal(point));
    });

    // These signals can arrive before there is a label to update; updateCount() then returns at
    // once. Listening to the proxy rather than the model lets a change of filter refresh the count
    // too.
    connect(m_filter, &DisplayFilterProxyModel::filterChanged, this, &DisplayListTools::updateCount);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &DisplayListTools::updateCount);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &DisplayListTools::updateCount);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &DisplayListTools::updateCount);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &DisplayListTools::updateCount);
}

// The label must exist before updateCount() runs at the end, which fills in the first count. The
// edit field and the check box drive the filter directly, and the count follows through the
// filter's own signal.
QWidget *DisplayListTools::createFilterBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("filter_bar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_filterEdit = new QLineEdit(bar);
    m_filterEdit->setObjectName(QStringLiteral("filter_lineEdit"));
    m_filterEdit->setClearButtonEnabled(true);
    m_filterEdit->setPlaceholderText(tr("Filter by model, serial, IP address, asset tag, firmware or status"));
    m_filterEdit->setMinimumWidth(260);
    m_countLabel = new QLabel(bar);
    m_countLabel->setObjectName(QStringLiteral("filter_count_label"));
    m_failedOnly = new QCheckBox(tr("Failed only"), bar);
    m_failedOnly->setObjectName(QStringLiteral("failed_only_checkBox"));
    layout->addWidget(m_filterEdit, 1);
    layout->addWidget(m_countLabel);
    layout->addWidget(m_failedOnly);
    connect(m_filterEdit, &QLineEdit::textChanged, m_filter, &DisplayFilterProxyModel::setFilterText);
    connect(m_failedOnly, &QCheckBox::toggled, m_filter, &DisplayFilterProxyModel::setFailedOnly);
    updateCount();
    return bar;
}

void DisplayListTools::updateCount()
{
    // Null until createFilterBar() has run.
    if (!m_countLabel)
        return;
    const int total = m_model->rowCount();
    const int shown = m_filter->rowCount();
    // With a filter active and 3 of 12 rows passing, the text is "3 of 12 shown"; without one only
    // the total appears, in the plural form the translation picks for it.
    QString text = m_filter->isFiltering() ? tr("%1 of %2 shown").arg(shown).arg(total) : tr("%n display(s)", nullptr, int(total));
    const QString day = m_seenSince.toString(QStringLiteral("yyyy-MM-dd"));
    if (m_filter->seenFilter() == DisplayFilterProxyModel::SeenFilter::NewSince)
        text += QLatin1Char(' ') + tr("(new since %1)").arg(day);
    else if (m_filter->seenFilter() == DisplayFilterProxyModel::SeenFilter::NotSeenSince)
        text += QLatin1Char(' ') + tr("(not seen since %1)").arg(day);
    m_countLabel->setText(text);
}

// Builds the menu on the first call and returns the same one afterwards, so the window may ask for
// it repeatedly without duplicating actions.
QMenu *DisplayListTools::seenMenu()
{
    if (m_seenMenu)
        return m_seenMenu;
    // From the fleet history: new since a date, or back after not being seen from it until this session.
    m_seenMenu = new QMenu(tr("Show displays"), m_window);
    m_seenMenu->setObjectName(QStringLiteral("menuSeen_filter"));
    // A QActionGroup is exclusive by default, so checking one choice unchecks the others, both on
    // a click and when setSeenFilter() checks an action from code.
    auto *group = new QActionGroup(m_seenMenu);
    const struct
    {
        DisplayFilterProxyModel::SeenFilter filter;
        // Also the object name by which setSeenFilter() finds the action again, so the two places
        // must use the same strings.
        const char *name;
        QString text;
    } choices[] = {
        {DisplayFilterProxyModel::SeenFilter::All, "actionSeen_all", tr("All displays")},
        {DisplayFilterProxyModel::SeenFilter::NewSince, "actionSeen_new_since", tr("New since...")},
        {DisplayFilterProxyModel::SeenFilter::NotSeenSince, "actionSeen_not_seen_since", tr("Not seen since...")},
    };
    for (const auto &choice : choices) {
        QAction *action = m_seenMenu->addAction(choice.text);
        action->setObjectName(QLatin1String(choice.name));
        action->setCheckable(true);
        action->setChecked(choice.filter == DisplayFilterProxyModel::SeenFilter::All);
        group->addAction(action);
        const auto filter = choice.filter;
        // The handler listens to triggered, which setChecked() does not emit, so setSeenFilter()
        // can move the check mark without opening the date dialog again.
        connect(action, &QAction::triggered, this, [this, filter] {
            if (filter == DisplayFilterProxyModel::SeenFilter::All) {
                setSeenFilter(filter, m_seenSince);
                return;
            }
            QDate day = m_seenSince;
            // By now the click has already moved the check mark to the new choice. If the dialog
            // is cancelled, the filter still in force is applied again with the old date, which
            // puts the mark back.
            if (askSeenDate(filter, &day))
                setSeenFilter(filter, day);
            else
                setSeenFilter(m_filter->seenFilter(), m_seenSince); // the checked choice goes back
        });
    }
    m_seenMenu->addSeparator();
    // A disabled action serves as an explanatory line that cannot be chosen.
    m_seenMenu->addAction(tr("New since: displays seen for the first time on or after the date. Not seen since: "
                             "displays found now that had not been seen from the date until this session."))
        ->setEnabled(false);
    return m_seenMenu;
}

// The date is both input and output: it preselects the editor and is overwritten only on OK, so
// after a cancel the caller's value is untouched.
bool DisplayListTools::askSeenDate(DisplayFilterProxyModel::SeenFilter filter, QDate *day)
{
    QDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("seen_since_dialog"));
    dialog.setWindowTitle(filter == DisplayFilterProxyModel::SeenFilter::NewSince ? tr("New since")
                                                                                   : tr("Not seen since"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(tr("Date:"), &dialog);
    // An invalid date would give the editor nothing useful to start from, so it falls back to 30
    // days before today.
    auto *edit = new QDateEdit(day->isValid() ? *day : QDate::currentDate().addDays(-30), &dialog);
    edit->setObjectName(QStringLiteral("seen_since_dateEdit"));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *day = edit->date();
    return true;
}

// Common path for the menu and for callers in code: it stores the date, moves the check mark, then
// applies the filter.
void DisplayListTools::setSeenFilter(DisplayFilterProxyModel::SeenFilter filter, const QDate &day)
{
    // An invalid day keeps the date used last, so a caller can switch the filter without choosing
    // a new one.
    if (day.isValid())
        m_seenSince = day;
    if (m_seenMenu) {
        const char *name = filter == DisplayFilterProxyModel::SeenFilter::NewSince       ? "actionSeen_new_since"
            : filter == DisplayFilterProxyModel::SeenFilter::NotSeenSince ? "actionSeen_not_seen_since"
                                                                           : "actionSeen_all";
        if (QAction *action = m_seenMenu->findChild<QAction *>(QLatin1String(name)))
            action->setChecked(true);
    }
    // The filter gets a moment, not a date: local midnight at the start of the chosen day, so that
    // the whole day lies on or after it.
    m_filter->setSeenFilter(filter, m_seenSince.startOfDay());
    // The label quotes the date kept here, so it is rewritten directly rather than left to the
    // filter's signals.
    updateCount();
}

// Goes through the check box when there is one, so the visible switch and the filter agree; its
// toggled signal passes the value on. Without a bar the filter is set directly.
void DisplayListTools::setFailedOnly(bool on)
{
    if (m_failedOnly)
        m_failedOnly->setChecked(on);
    else
        m_filter->setFailedOnly(on);
}

void DisplayListTools::setFilterText(const QString &text)
{
    if (m_filterEdit)
        m_filterEdit->setText(text);
    else
        m_filter->setFilterText(text);
}

QList<int> DisplayListTools::shownRows() const
{
    return m_filter->shownSourceRows();
}

// Returns source rows sorted as the user sees them. If view rows 4 and 1 are selected and map to
// source rows 0 and 7, the result is 7, 0.
QList<int> DisplayListTools::selectedRows() const
{
    QList<int> rows;
    const QItemSelectionModel *selection = m_view->selectionModel();
    if (!selection)
        return rows;
    QModelIndexList indexes = selection->selectedRows(0);
    // The selection model gives no useful order, since it depends on how the rows were selected.
    // Sorting has to happen on proxy rows, before mapping, or the view order would be lost.
    std::sort(indexes.begin(), indexes.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &index : std::as_const(indexes))
        rows << m_filter->mapToSource(index).row();
    return rows;
}

// Asks the model's flags, so the commands follow the same rule as the check box in the cell: it
// must be present and enabled.
bool DisplayListTools::canTick(int row) const
{
    const Qt::ItemFlags flags = m_model->flags(m_model->index(row, DisplayListModel::ColumnAction));
    return (flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsEnabled);
}

// Every tick command ends here. The record is written without going through the model's setData(),
// so the views learn of it only through whoever handles ticksChanged.
QList<int> DisplayListTools::setTicks(const QList<int> &rows, bool ticked)
{
    QList<int> changed;
    for (int r : rows) {
        if (r < 0 || r >= m_rows->size())
            continue;
        DisplayRow &row = (*m_rows)[r];
        // Rows with a job keep their tick in both directions. The check box rule applies only to
        // ticking, so a row that can no longer be ticked can still be cleared.
        if (row.updateJob || row.updateSelected == ticked || (ticked && !canTick(r)))
            continue;
        row.updateSelected = ticked;
        changed << r;
    }
    // One signal for the whole batch, and none when nothing changed.
    if (!changed.isEmpty())
        emit ticksChanged(changed);
    return changed;
}

QList<int> DisplayListTools::tickNeedingUpdate()
{
    QList<int> wanted;
    for (int r : shownRows()) {
        if (m_rows->at(r).firmwareStatus == 6)
            wanted << r;
    }
    return setTicks(wanted, true);
}

QList<int> DisplayListTools::tickFailed()
{
    QList<int> wanted;
    for (int r : shownRows()) {
        // Judged by the recorded outcome of the last update, not by the status text, so
        // translation has no influence.
        if (RowOutcome::lastUpdateFailed(m_rows->at(r)))
            wanted << r;
    }
    return setTicks(wanted, true);
}

QList<int> DisplayListTools::untickAll()
{
    QList<int> all;
    for (int r = 0; r < m_rows->size(); ++r)
        all << r;
    return setTicks(all, false);
}

QList<int> DisplayListTools::untickRows(const QList<int> &rows)
{
    return setTicks(rows, false);
}

// Takes all model rows in source order, so neither the filter nor the sorting of the view affects
// the file.
QString DisplayListTools::exportTo(const QString &path) const
{
    QList<int> all;
    for (int r = 0; r < m_model->rowCount(); ++r)
        all << r;
    return DisplayListExport::writeFile(path, *m_model, all);
}

void DisplayListTools::exportDisplayList()
{
    const QString csvFilter = tr("CSV files (*.csv)");
    const QString jsonFilter = tr("JSON files (*.json)");
    QString chosenFilter = csvFilter;
    // The folder of the last export, else Documents, else home: never the
    // process's working folder, which a file dialog falls back to when the
    // folder it is given does not exist.
    QString folder = m_lastExportFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString start = QDir(folder).filePath(QStringLiteral("displays.csv"));
    QString path = QFileDialog::getSaveFileName(m_window, tr("Export display list"), start,
                                                csvFilter + QStringLiteral(";;") + jsonFilter, &chosenFilter);
    // An empty path means the dialog was cancelled. Otherwise "list" saved with the JSON type
    // becomes "list.json", while a name already ending in .csv or .json, in any case, is kept even
    // if the other type was chosen.
    if (path.isEmpty())
        return;
    // The file type chosen decides the format when the name has no extension of its own.
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
        && !path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        path += chosenFilter == jsonFilter ? QStringLiteral(".json") : QStringLiteral(".csv");
    // Remembered before writing, so after a failed export the next dialog still opens in the
    // chosen folder.
    m_lastExportFolder = QFileInfo(path).absolutePath();
    const QString error = exportTo(path);
    if (!error.isEmpty()) {
        // Both values go into one arg() call, which replaces the markers in a single pass, so a
        // "%2" inside a path is not mistaken for a marker.
        QMessageBox::warning(m_window, m_window->windowTitle(),
                             tr("The display list could not be written to %1: %2")
                                 .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    emit statusMessage(tr("Display list exported to %1").arg(QDir::toNativeSeparators(path)), 10000);
}

QString DisplayListTools::selectedRowsAsText() const
{
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? QString() : DisplayListExport::toTsv(*m_model, rows);
}

void DisplayListTools::copySelectedRows()
{
    // With nothing selected the clipboard keeps its previous content.
    const QString text = selectedRowsAsText();
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    emit statusMessage(tr("%n row(s) copied", nullptr, int(selectedRows().size())), 5000);
}
