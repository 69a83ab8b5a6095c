/*
 * Builds a two-page window over a history store and a one-line summary of a display's latest run.
 * Each list is a snapshot: filling it queries the store and tags its rows with a database id.
 * Selecting a row reads that id back to query the pane below, so selection signals, not direct
 * calls, drive the detail panes. Filter changes refill only the displays list, while a reload
 * refills both lists. The store is borrowed and may be null, in which case the lists stay empty
 * and lookups return false or an empty string.
 */
#include "history/HistoryDialog.h"

#include "history/HistoryDatabase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Item data role, read and written on column 0, that ties a row to its database id. It holds a
// display id in the displays list and a run id in the runs list and the timeline.
constexpr int kIdRole = Qt::UserRole + 1;

// Converts to local time for showing, since the history keeps UTC. An invalid time gives an empty
// cell, not a made-up date.
QString shortTime(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// Maps the stored outcome words to translated text. The comparisons are exact and case-sensitive,
// so these literals must stay equal to what is stored; only the tr() texts may change freely. A
// word not listed is shown as stored.
QString outcomeText(const QString &outcome)
{
    if (outcome == QLatin1String("verified"))
        return HistoryDialog::tr("verified");
    if (outcome == QLatin1String("mismatch"))
        return HistoryDialog::tr("version mismatch");
    if (outcome == QLatin1String("not verified"))
        return HistoryDialog::tr("not verified");
    if (outcome == QLatin1String("failed"))
        return HistoryDialog::tr("failed");
    if (outcome == QLatin1String("cancelled"))
        return HistoryDialog::tr("cancelled");
    if (outcome == QLatin1String("skipped"))
        return HistoryDialog::tr("skipped");
    return outcome;
}

QString frontEndText(const QString &frontEnd)
{
    if (frontEnd == QLatin1String(HistoryFrontEnd::kWindow))
        return HistoryDialog::tr("window");
    if (frontEnd == QLatin1String(HistoryFrontEnd::kCommandLine))
        return HistoryDialog::tr("command line");
    if (frontEnd == QLatin1String(HistoryFrontEnd::kImport))
        return HistoryDialog::tr("imported report");
    return frontEnd;
}

// Creates a flat table-like list. With a QSplitter as parent, the new tree becomes the splitter's
// next pane, so the order of calls decides which pane is on top and which index a stretch factor
// applies to.
QTreeWidget *makeTree(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setRootIsDecorated(false);
    // Lets the view measure one row instead of all of them, which holds as long as every row is a
    // single line of the same height.
    tree->setUniformRowHeights(true);
    tree->setAlternatingRowColors(true);
    tree->setHeaderLabels(headers);
    tree->header()->setStretchLastSection(true);
    return tree;
}

} // namespace

// Tells three cases apart: no history or an unknown display gives an empty string, a known display
// without a run gives its first sighting, and otherwise the latest run is summed up.
QString lastUpdateLine(HistoryDatabase *history, const QString &model, const QString &serial, const QString &mac)
{
    if (!history)
        return QString();
    const std::optional<HistoryDisplay> display = history->findDisplay(model, serial, mac);
    if (!display)
        return QString();
    const std::optional<HistoryRunEntry> last = history->lastRunOf(display->id);
    if (!last)
        return HistoryDialog::tr("none recorded (first seen %1)").arg(shortTime(display->firstSeen));
    const HistoryRunRow &row = last->row;
    // Prefers the version read back after the run and falls back to the one aimed at. With before
    // 3.40, target 3.52 and nothing read back, the line shows 3.40 → 3.52, and the outcome text
    // tells whether that was confirmed.
    const QString after = !row.versionAfter.isEmpty() ? row.versionAfter : row.targetVersion;
    return HistoryDialog::tr("%1, %2 → %3, %4")
        .arg(shortTime(last->run.runStart), row.versionBefore.isEmpty() ? QStringLiteral("?") : row.versionBefore,
             after.isEmpty() ? QStringLiteral("?") : after, outcomeText(row.outcome));
}

// Builds both pages, then connects the signals, then fills the lists. The history is not owned and
// must outlive the dialog, as later selections and reloads query it again.
HistoryDialog::HistoryDialog(HistoryDatabase *history, const QString &unavailableReason, QWidget *parent)
    : QDialog(parent), m_history(history)
{
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(tr("Fleet history"));
    resize(980, 620);
    auto *layout = new QVBoxLayout(this);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("history_status_label"));
    m_status->setWordWrap(true);
    m_status->setText(unavailableReason);
    // Depends on the reason alone, so a notice can also be shown above a history that is readable.
    m_status->setVisible(!unavailableReason.isEmpty());
    layout->addWidget(m_status);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("history_tabWidget"));
    layout->addWidget(m_tabs, 1);

    // Displays: the list with its date filter, the selected display's timeline below.
    auto *displaysPage = new QWidget(m_tabs);
    auto *displaysLayout = new QVBoxLayout(displaysPage);
    auto *filterRow = new QHBoxLayout;
    m_seenCombo = new QComboBox(displaysPage);
    m_seenCombo->setObjectName(QStringLiteral("history_seen_comboBox"));
    // The order must match SeenFilter, because the combo index is compared with and set from its
    // values.
    m_seenCombo->addItems({tr("All displays"), tr("New since"), tr("Not seen since")});
    m_sinceEdit = new QDateEdit(QDate::currentDate().addDays(-30), displaysPage);
    m_sinceEdit->setObjectName(QStringLiteral("history_since_dateEdit"));
    m_sinceEdit->setCalendarPopup(true);
    m_sinceEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Matches the combo's first entry, which takes no date; the index handler below enables the
    // edit for the other two.
    m_sinceEdit->setEnabled(false);
    filterRow->addWidget(m_seenCombo);
    filterRow->addWidget(m_sinceEdit);
    filterRow->addStretch(1);
    displaysLayout->addLayout(filterRow);
    auto *split = new QSplitter(Qt::Vertical, displaysPage);
    m_displays = makeTree(split, QStringLiteral("history_displays_treeWidget"),
                          {tr("Model"), tr("Serial number"), tr("MAC address"), tr("IP address"), tr("Firmware"),
                           tr("First seen"), tr("Last seen"), tr("Last update")});
    m_timeline = makeTree(split, QStringLiteral("history_timeline_treeWidget"),
                          {tr("When"), tr("Event"), tr("Details")});
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    displaysLayout->addWidget(split, 1);
    m_tabs->addTab(displaysPage, tr("Displays"));

    // Runs: the list, the selected run's rows and its report files.
    auto *runsPage = new QWidget(m_tabs);
    auto *runsLayout = new QVBoxLayout(runsPage);
    auto *runSplit = new QSplitter(Qt::Vertical, runsPage);
    m_runs = makeTree(runSplit, QStringLiteral("history_runs_treeWidget"),
                      {tr("Started"), tr("Ended"), tr("Run from"), tr("Displays"), tr("Plan")});
    m_runRows = makeTree(runSplit, QStringLiteral("history_run_rows_treeWidget"),
                         {tr("Model"), tr("Serial number"), tr("IP address"), tr("Before"), tr("Target"),
                          tr("After"), tr("Result"), tr("Stage"), tr("Status")});
    runSplit->setStretchFactor(0, 2);
    runSplit->setStretchFactor(1, 3);
    runsLayout->addWidget(runSplit, 1);
    m_reportFiles = new QLabel(runsPage);
    m_reportFiles->setObjectName(QStringLiteral("history_report_files_label"));
    m_reportFiles->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label hands a clicked link to the desktop itself, so no slot handles link clicks here.
    m_reportFiles->setOpenExternalLinks(true);
    m_reportFiles->setWordWrap(true);
    runsLayout->addWidget(m_reportFiles);
    m_tabs->addTab(runsPage, tr("Runs"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *reloadButton = buttons->addButton(tr("Reload"), QDialogButtonBox::ActionRole);
    reloadButton->setObjectName(QStringLiteral("history_reload_pushButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reloadButton, &QPushButton::clicked, this, &HistoryDialog::reload);

    // Connected only now because adding the first combo items already changes the index, which
    // would have called fillDisplays() before the trees existed.
    connect(m_seenCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_sinceEdit->setEnabled(index != AllDisplays);
        fillDisplays();
    });
    connect(m_sinceEdit, &QDateEdit::dateChanged, this, [this] { fillDisplays(); });
    connect(m_displays, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { showTimeline(current); });
    connect(m_runs, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { showRun(current); });
    // A run in a display's timeline opens that run.
    connect(m_timeline, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        // Events that belong to no run are expected to carry no positive id, so activating them
        // does nothing.
        const qint64 run = item ? item->data(0, kIdRole).toLongLong() : 0;
        if (run > 0)
            selectRun(run);
    });
    // Comes last, as filling needs every widget above.
    reload();
}

void HistoryDialog::reload()
{
    fillDisplays();
    fillRuns();
}

// Sets the date before the filter, so that a filter change already works with the new date. The
// setters signal only on a real change, and the closing fillDisplays() refills the list even when
// both values were set already.
void HistoryDialog::setSeenFilter(SeenFilter filter, const QDate &date)
{
    m_sinceEdit->setDate(date);
    m_seenCombo->setCurrentIndex(int(filter));
    fillDisplays();
}

// Rebuilds the list under the current filter and restores the selected display by its id. If the
// filter now hides that display, nothing is selected and the timeline stays empty.
void HistoryDialog::fillDisplays()
{
    // Read before clear(), which deletes the items; 0 means that none was selected.
    const qint64 current = m_displays->currentItem() ? m_displays->currentItem()->data(0, kIdRole).toLongLong() : 0;
    m_displays->clear();
    m_timeline->clear();
    if (!m_history)
        return;
    const int filter = m_seenCombo->currentIndex();
    // Local midnight at the start of the chosen day. For 2026-03-10, a display first seen on 03-09
    // at 23:59 is not new, while one first seen on 03-10 at 00:00 is; one last seen at that same
    // moment does not count as missing.
    const QDateTime since = m_sinceEdit->date().startOfDay();
    QTreeWidgetItem *select = nullptr;
    for (const HistoryDisplay &d : m_history->displays()) {
        if (filter == NewSince && d.firstSeen < since)
            continue;
        if (filter == NotSeenSince && d.lastSeen >= since)
            continue;
        // Looked up after the filters, so hidden displays cost no query.
        const std::optional<HistoryRunEntry> last = m_history->lastRunOf(d.id);
        const QString lastText = last ? QStringLiteral("%1 %2").arg(shortTime(last->run.runStart),
                                                                    outcomeText(last->row.outcome))
                                      : QString();
        auto *item = new QTreeWidgetItem(m_displays, {d.model, d.serial, d.mac, d.ip, d.firmware,
                                                      shortTime(d.firstSeen), shortTime(d.lastSeen), lastText});
        item->setData(0, kIdRole, d.id);
        if (d.id == current)
            select = item;
    }
    // Leaves out the last column, which the header stretches over the remaining width.
    for (int c = 0; c < m_displays->columnCount() - 1; ++c)
        m_displays->resizeColumnToContents(c);
    // Making the row current fires the selection signal, and that refills the timeline cleared
    // above.
    if (select)
        m_displays->setCurrentItem(select);
}

void HistoryDialog::showTimeline(QTreeWidgetItem *item)
{
    m_timeline->clear();
    if (!item || !m_history)
        return;
    const qint64 id = item->data(0, kIdRole).toLongLong();
    for (const HistoryEvent &e : m_history->timeline(id)) {
        QString event;
        QString details;
        switch (e.kind) {
        case HistoryEvent::FirstSeen:
            event = tr("First seen");
            details = e.newValue;
            break;
        case HistoryEvent::Moved:
            event = tr("Moved");
            details = tr("%1 → %2").arg(e.oldValue, e.newValue);
            break;
        case HistoryEvent::VersionChanged:
            event = tr("Version");
            details = tr("%1 → %2").arg(e.oldValue, e.newValue);
            break;
        case HistoryEvent::Run:
            event = tr("Update run");
            details = tr("%1 → %2, %3").arg(e.oldValue, e.newValue, outcomeText(e.outcome));
            break;
        }
        auto *row = new QTreeWidgetItem(m_timeline, {shortTime(e.at), event, details});
        // Stored for every kind of event; the activation handler decides by the id whether there
        // is a run to open.
        row->setData(0, kIdRole, e.runId);
    }
    for (int c = 0; c < m_timeline->columnCount() - 1; ++c)
        m_timeline->resizeColumnToContents(c);
}

// Unlike fillDisplays(), this does not restore the selection, so the rows and report links of the
// run shown before are cleared too.
void HistoryDialog::fillRuns()
{
    m_runs->clear();
    m_runRows->clear();
    m_reportFiles->clear();
    if (!m_history)
        return;
    // Held in a local so that both reverse iterators come from the same list.
    const QList<HistoryRunInfo> runs = m_history->runs();
    // Newest first.
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        auto *item = new QTreeWidgetItem(m_runs, {shortTime(it->runStart), shortTime(it->runEnd),
                                                  frontEndText(it->frontEnd), QString::number(it->displays),
                                                  it->plan});
        item->setData(0, kIdRole, it->id);
    }
    for (int c = 0; c < m_runs->columnCount() - 1; ++c)
        m_runs->resizeColumnToContents(c);
}

void HistoryDialog::showRun(QTreeWidgetItem *item)
{
    m_runRows->clear();
    m_reportFiles->clear();
    if (!item || !m_history)
        return;
    const qint64 id = item->data(0, kIdRole).toLongLong();
    for (const HistoryRunRow &r : m_history->runRows(id)) {
        // The tree given as parent takes ownership and appends the row.
        new QTreeWidgetItem(m_runRows, {r.model, r.serial, r.ip, r.versionBefore, r.targetVersion, r.versionAfter,
                                        outcomeText(r.outcome), r.stage, r.reason});
    }
    for (int c = 0; c < m_runRows->columnCount() - 1; ++c)
        m_runRows->resizeColumnToContents(c);
    const std::optional<HistoryRunInfo> run = m_history->run(id);
    if (!run)
        return;
    QStringList links;
    for (const QString &path : {run->csvPath, run->jsonPath}) {
        if (path.isEmpty())
            continue;
        // Escaped because it goes inside the link's markup, where a folder name with & or < would
        // otherwise be read as HTML.
        const QString shown = QDir::toNativeSeparators(path).toHtmlEscaped();
        // A file that is gone becomes plain text instead of a dead link. Both values go into one
        // arg() call, so percent codes in the address, such as %20 for a space, are not mistaken
        // for place markers.
        links << (QFileInfo::exists(path)
                      ? QStringLiteral("<a href=\"%1\">%2</a>").arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped(), shown)
                      : tr("%1 (no longer there)").arg(shown));
    }
    m_reportFiles->setText(links.isEmpty() ? tr("This run left no report files.")
                                           : tr("Report files: %1").arg(links.join(QLatin1String(", "))));
}

// Resolves the identity to an id through the history, then looks for that id in the list.
bool HistoryDialog::selectDisplay(const QString &model, const QString &serial, const QString &mac)
{
    if (!m_history)
        return false;
    const std::optional<HistoryDisplay> display = m_history->findDisplay(model, serial, mac);
    if (!display)
        return false;
    // The filter could hide the display. Resetting it refills the list at once through the index
    // signal, so the search below runs over all displays.
    if (m_seenCombo->currentIndex() != AllDisplays)
        m_seenCombo->setCurrentIndex(AllDisplays);
    for (int i = 0; i < m_displays->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_displays->topLevelItem(i);
        if (item->data(0, kIdRole).toLongLong() == display->id) {
            // Page numbers follow the addTab() order in the constructor: 0 is Displays, 1 is Runs.
            m_tabs->setCurrentIndex(0);
            m_displays->setCurrentItem(item);
            m_displays->scrollToItem(item);
            return true;
        }
    }
    return false;
}

// Searches the list as last filled and asks the history nothing, so a run recorded since then is
// found only after reload(). Making the row current is what loads its rows and report files.
bool HistoryDialog::selectRun(qint64 runId)
{
    for (int i = 0; i < m_runs->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_runs->topLevelItem(i);
        if (item->data(0, kIdRole).toLongLong() == runId) {
            m_tabs->setCurrentIndex(1);
            m_runs->setCurrentItem(item);
            return true;
        }
    }
    return false;
}
