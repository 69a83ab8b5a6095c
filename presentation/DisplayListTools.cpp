#include "presentation/DisplayListTools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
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
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &point) {
        if (header->logicalIndexAt(point) == DisplayListModel::ColumnAction)
            m_tickMenu->popup(header->viewport()->mapToGlobal(point));
    });

    connect(m_filter, &DisplayFilterProxyModel::filterChanged, this, &DisplayListTools::updateCount);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &DisplayListTools::updateCount);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &DisplayListTools::updateCount);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &DisplayListTools::updateCount);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &DisplayListTools::updateCount);
}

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
    if (!m_countLabel)
        return;
    const int total = m_model->rowCount();
    const int shown = m_filter->rowCount();
    m_countLabel->setText(m_filter->isFiltering() ? tr("%1 of %2 shown").arg(shown).arg(total)
                                                  : tr("%1 displays").arg(total));
}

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

QList<int> DisplayListTools::selectedRows() const
{
    QList<int> rows;
    const QItemSelectionModel *selection = m_view->selectionModel();
    if (!selection)
        return rows;
    QModelIndexList indexes = selection->selectedRows(0);
    std::sort(indexes.begin(), indexes.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &index : std::as_const(indexes))
        rows << m_filter->mapToSource(index).row();
    return rows;
}

bool DisplayListTools::canTick(int row) const
{
    const Qt::ItemFlags flags = m_model->flags(m_model->index(row, DisplayListModel::ColumnAction));
    return (flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsEnabled);
}

QList<int> DisplayListTools::setTicks(const QList<int> &rows, bool ticked)
{
    QList<int> changed;
    for (int r : rows) {
        if (r < 0 || r >= m_rows->size())
            continue;
        DisplayRow &row = (*m_rows)[r];
        if (row.hasUpdateJob || row.updateSelected == ticked || (ticked && !canTick(r)))
            continue;
        row.updateSelected = ticked;
        changed << r;
    }
    if (!changed.isEmpty())
        emit ticksChanged(changed);
    return changed;
}

QList<int> DisplayListTools::tickNeedingUpdate()
{
    QList<int> wanted;
    for (int r : shownRows()) {
        if (m_rows->at(r).firmwareStatus == FIRMWARE_NEWER)
            wanted << r;
    }
    return setTicks(wanted, true);
}

QList<int> DisplayListTools::tickFailed()
{
    QList<int> wanted;
    for (int r : shownRows()) {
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
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(QStringLiteral("displays.csv"));
    QString path = QFileDialog::getSaveFileName(m_window, tr("Export display list"), start,
                                                csvFilter + QStringLiteral(";;") + jsonFilter, &chosenFilter);
    if (path.isEmpty())
        return;
    // The file type chosen decides the format when the name has no extension of its own.
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
        && !path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        path += chosenFilter == jsonFilter ? QStringLiteral(".json") : QStringLiteral(".csv");
    const QString error = exportTo(path);
    if (!error.isEmpty()) {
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
    const QString text = selectedRowsAsText();
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    emit statusMessage(tr("%1 rows copied").arg(selectedRows().size()), 5000);
}
