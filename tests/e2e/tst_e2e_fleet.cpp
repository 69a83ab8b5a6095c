// End to end: the real main window against a simulated fleet and the HTTPS
// catalog server, in a network namespace of its own. The window installs the
// catalog, starts the targeted search 3 s later, fills every row from the
// discovery answers and control queries, rates the firmware, pre-selects
// what can be updated and explains the rest in the table and the panel;
// the context-menu commands then change the simulated displays.

#include "WindowTestSetup.h"
#include "foundation/TlsTrust.h"
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "catalog/CatalogLoader.h"
#include "discovery/SearchController.h"
#include "presentation/DisplayListModel.h"
#include "presentation/DisplayTableView.h"

#include "DisplaySimulator.h"
#include "catalogserver/CatalogServer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <memory>

namespace {

// Builds one catalog entry. The version is written as both version and revision, and viaHttp = 0
// describes a release that can't go over the LAN: RXH-6000 uses it and is later expected to rate 5
// instead of 6.
QJsonObject release(const QString &model, const QString &series, const QString &version, int viaHttp = 1,
                    QJsonObject extra = {})
{
    QJsonObject entry{{QStringLiteral("models"), QJsonArray{model}},
                      {QStringLiteral("seriesName"), series},
                      {QStringLiteral("updateViaHTTP"), viaHttp},
                      {QStringLiteral("updateViaUSB"), 3},
                      {QStringLiteral("updateViaHTTPDurationSecs"), 600},
                      {QStringLiteral("numPACComponents"), 1},
                      {QStringLiteral("changes"), QJsonObject{{QStringLiteral("version"), version},
                                                              {QStringLiteral("revision"), version},
                                                              {QStringLiteral("changeList"),
                                                               QStringLiteral("Fixes input switching|Faster start")}}}};
    // Runs last because insert() replaces the value of an existing key, so extra can override a
    // default as well as add a key, as RXL-4000 does with needPowerOnToReadInfo.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

// The ten entries are counted by the status message "Downloaded 10 firmware definitions", so
// adding or removing one means changing that check too. STA-43 is left out on purpose of the
// rating test: its display must end up with no firmware available.
QJsonObject catalogSpec()
{
    return QJsonObject{
        {QStringLiteral("scheme"), QStringLiteral("https")},
        {QStringLiteral("info"), QJsonObject{{QStringLiteral("databaseVersion"), 12}}},
        {QStringLiteral("firmware"),
         QJsonArray{
             release(QStringLiteral("CV5-650"), QStringLiteral("SERIES_CORVID5"), QStringLiteral("3.52")),
             release(QStringLiteral("QHD-860"), QStringLiteral("SERIES_QUADHD"), QStringLiteral("2.10")),
             release(QStringLiteral("MER-75"), QStringLiteral("SERIES_MERLIN"), QStringLiteral("2.10")),
             release(QStringLiteral("SIR-98"), QStringLiteral("SERIES_SIROCCO"), QStringLiteral("11.5")),
             release(QStringLiteral("RXL-4000"), QStringLiteral("SERIES_RXL"), QStringLiteral("9.20"), 1,
                     {{QStringLiteral("needPowerOnToReadInfo"), 1}}),
             release(QStringLiteral("CV5-850UHD"), QStringLiteral("SERIES_CORVID5_UHD"), QStringLiteral("5.10")),
             release(QStringLiteral("RXH-6000"), QStringLiteral("SERIES_RXH"), QStringLiteral("10.3"), 0),
             release(QStringLiteral("STB-32"), QStringLiteral("SERIES_STUDIO_B"), QStringLiteral("1.00")),
             release(QStringLiteral("CV4-551"), QStringLiteral("SERIES_CORVID4"), QStringLiteral("1.30")),
             release(QStringLiteral("CV5-550UN"), QStringLiteral("SERIES_CORVID5_UN"), QStringLiteral("6.00")),
         }}};
}

QJsonObject display(const QString &address, const QString &model, int seriesByUdp, int catalogSeries,
                    const QString &revision, QJsonObject extra = {})
{
    QJsonObject d{{QStringLiteral("address"), address},
                  {QStringLiteral("modelName"), model},
                  {QStringLiteral("serial"), QStringLiteral("SN") + QString(address).remove(QLatin1Char('.'))},
                  {QStringLiteral("seriesByUdp"), seriesByUdp},
                  {QStringLiteral("catalogSeries"), catalogSeries},
                  {QStringLiteral("revision"), revision},
                  {QStringLiteral("components"), QJsonArray{revision, QStringLiteral("1.00"), QString(), QString()}}};
    // As in release(), later keys win, so a display can replace any default above or gain a fault,
    // a lock or a power state.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// These names stand for the condition each display is set up with in fleet(); the checks look rows
// up by address, so the order of discovery doesn't matter to them.
const QString kNewer = QStringLiteral("127.0.0.101");
const QString kUpToDate = QStringLiteral("127.0.0.102");
const QString kLocked = QStringLiteral("127.0.0.103");
const QString kHttpOff = QStringLiteral("127.0.0.104");
const QString kStandby = QStringLiteral("127.0.0.105");
const QString kSilent = QStringLiteral("127.0.0.106");
const QString kNoFirmware = QStringLiteral("127.0.0.107");
const QString kUsbOnly = QStringLiteral("127.0.0.109");
const QString kPowerSave = QStringLiteral("127.0.0.110");
// Lies inside the searched range 101 to 112 but has no entry in fleet(), so it is searched for and
// must not produce a row.
const QString kAbsent = QStringLiteral("127.0.0.112");
// The standby display refuses these commands until the power test empties its unsupportedCommands
// list, which is what lets a later refresh read its versions.
const QStringList kVersionCommands{QStringLiteral("C03F"), QStringLiteral("C03E"), QStringLiteral("CA02")};

QJsonObject fleet()
{
    QJsonArray displays{
        display(kNewer, QStringLiteral("CV5-650"), 3, 3, QStringLiteral("3.40")),
        display(kUpToDate, QStringLiteral("QHD-860"), 2, 2, QStringLiteral("2.10")),
        display(kLocked, QStringLiteral("MER-75"), 4, 4, QStringLiteral("2.00"), {{QStringLiteral("webLocked"), true}}),
        display(kHttpOff, QStringLiteral("SIR-98"), 11, 11, QStringLiteral("11.0"),
                {{QStringLiteral("httpServerMode"), 1}}),
        // In standby this model keeps its versions to itself.
        display(kStandby, QStringLiteral("RXL-4000"), 13, 9, QStringLiteral("9.10"),
                {{QStringLiteral("powerState"), 2},
                 {QStringLiteral("udpRevision"), QString()},
                 {QStringLiteral("udpComponents"), QJsonArray{QString(), QString(), QString(), QString()}},
                 {QStringLiteral("unsupportedCommands"), QJsonArray::fromStringList(kVersionCommands)}}),
        display(kSilent, QStringLiteral("CV5-850UHD"), 5, 5, QStringLiteral("5.01"), {{QStringLiteral("faults"),
                  QJsonObject{{QStringLiteral("tcp"), QJsonArray{QJsonObject{{QStringLiteral("fault"), QStringLiteral("noAnswer")}}}}}}}),
        display(kNoFirmware, QStringLiteral("STA-43"), 140, 8, QStringLiteral("1.00")),
        display(QStringLiteral("127.0.0.108"), QStringLiteral("STB-32"), 69, 7, QStringLiteral("1.00")),
        display(kUsbOnly, QStringLiteral("RXH-6000"), 14, 10, QStringLiteral("10.2")),
        display(kPowerSave, QStringLiteral("CV4-551"), 1, 1, QStringLiteral("1.20"),
                {{QStringLiteral("powerSave"), 0}, {QStringLiteral("versionCommands"), QStringLiteral("older")}}),
        display(QStringLiteral("127.0.0.111"), QStringLiteral("CV5-550UN"), 6, 6, QStringLiteral("6.00")),
        display(QStringLiteral("127.0.0.10"), QStringLiteral("CV5-650"), 3, 3, QStringLiteral("3.52")),
        display(QStringLiteral("127.0.0.9"), QStringLiteral("CV5-650"), 3, 3, QStringLiteral("3.40")),
    };
    return QJsonObject{{QStringLiteral("displays"), displays}};
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and these build on one
// another: the first test creates the window and fills the table, the following ones read and
// change that same state, and the last one empties the table. Run on its own, a later slot stops
// at its check for m_window, so keep the order and add new tests before the last.
class tst_E2eFleet : public QObject
{
    Q_OBJECT

private:
    int row(const QString &address) const;
    // Needs an address that has a row: row() returns -1 for an unknown one, and at() doesn't
    // accept that index.
    const DisplayRow &rowOf(const QString &address) const { return m_window->displayRows().at(row(address)); }
    int viewRow(const QString &address) const;
    QString cell(const QString &address, int column) const;
    QString panelFor(const QString &address);
    // Opens a table menu with `open` and triggers its entry `text`.
    bool chooseFromMenu(const std::function<void()> &open, const QString &text);
    // The silent display holds a query for its full reply and connection time-outs.
    bool waitForQueries(int timeoutMs = 60000);

    // Declared in the order of creation, so that even implicit destruction, which goes in reverse,
    // takes the window down before the simulator and the catalog server it talks to.
    std::unique_ptr<CatalogServer> m_catalog;
    std::unique_ptr<DisplaySimulator> m_sim;
    std::unique_ptr<ArbenixWindow> m_window;
    // Found by name inside the window and not owned here; it must not be used once m_window has
    // been reset.
    DisplayTableView *m_view = nullptr;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void catalogThenTargetedSearchFillsEveryRow();
    void tableAndPanelExplainEachDisplay();
    void sortingByAddressIsNumeric();
    void powerOnRefreshAllPowerOffFromTheTableMenus();
    void searchWithoutAnyInterfaceEndsInAnError();
};

// Gives the index in the window's own row list, not the position on screen. A result of -1 is a
// valid answer that the test for kAbsent relies on.
int tst_E2eFleet::row(const QString &address) const
{
    const DisplayRows &rows = m_window->displayRows();
    for (int r = 0; r < rows.size(); ++r) {
        // Compares parsed addresses, so the match doesn't depend on how a row would format its
        // address as text.
        if (rows.at(r).ipAddress == QHostAddress(address))
            return r;
    }
    return -1;
}

// Translates a source row into its present position in the view. The proxy may sort differently
// after any step, so callers ask again instead of keeping the number.
int tst_E2eFleet::viewRow(const QString &address) const
{
    const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(m_view->model());
    const int source = row(address);
    return proxy->mapFromSource(proxy->sourceModel()->index(source, 0)).row();
}

// Reads the display role, which is the text the user sees, and finds the row afresh on each call,
// so it stays correct after sorting.
QString tst_E2eFleet::cell(const QString &address, int column) const
{
    return m_view->model()->index(viewRow(address), column).data().toString();
}

// The order counts: the selection decides which display the panel describes, so events are
// processed and the window updated before the text is read. The selection stays in place
// afterwards, and the USB button check depends on that.
QString tst_E2eFleet::panelFor(const QString &address)
{
    m_view->selectRow(viewRow(address));
    QCoreApplication::processEvents();
    m_window->updateUi(true);
    return m_window->findChild<QTextBrowser *>(QStringLiteral("info_textBrowser"))->toPlainText();
}

// Returns true only if an enabled entry with exactly this text was triggered. The open callback
// must stay inside the menu's event loop until the menu closes, because the timer's lambda refers
// to local variables here and sets the result while open() is still running.
bool tst_E2eFleet::chooseFromMenu(const std::function<void()> &open, const QString &text)
{
    bool chosen = false;
    // Scheduled before open(), since code after that call runs only once the menu is gone. The 200
    // ms give the menu time to appear; if no popup menu is active by then, the result stays false.
    QTimer::singleShot(200, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            // trigger() does nothing on a disabled action, so without the isEnabled() test a
            // greyed-out entry would be counted as chosen.
            if (action->text() == text && action->isEnabled()) {
                action->trigger();
                chosen = true;
            }
        }
        // Closing ends the menu's event loop and lets open() return, also when no entry matched;
        // otherwise the test would hang there.
        menu->close();
    });
    open();
    return chosen;
}

bool tst_E2eFleet::waitForQueries(int timeoutMs)
{
    // Keeps the event loop running while it waits and returns false on a time-out. If the
    // condition already holds it returns true at once, so start the work before calling this.
    return QTest::qWaitFor([this] { return searchesAndQueriesDone(*m_window); }, timeoutMs);
}

// Runs once before the tests and prepares what the window will meet on startup. The window itself
// is created only in the first test, after the servers are up and the settings are written.
void tst_E2eFleet::initTestCase()
{
    nameApplicationForTests();

    m_catalog = std::make_unique<CatalogServer>();
    const QString catalogError = startTrustedCatalog(*m_catalog, catalogSpec());
    QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));

    m_sim = std::make_unique<DisplaySimulator>();
    QVERIFY2(m_sim->start(fleet()), qPrintable(m_sim->errorString()));

    resetApplicationSettings({{QStringLiteral("Settings/IP Address Scan Text"),
                               QStringLiteral("127.0.0.101 - 112\n# the two on another segment\n127.0.0.9, 127.0.0.10")}});
    // With the old file gone, the later check that the file exists can be met only by a download
    // in this run.
    QFile::remove(firmwareDownloadFolder(true) + QStringLiteral("/pd_firmware_releases.json"));
}

// Stops the client before its servers, so the window is never left running against a simulator or
// catalog that has been torn down.
void tst_E2eFleet::cleanupTestCase()
{
    m_window.reset();
    m_sim.reset();
    m_catalog.reset();
}

void tst_E2eFleet::catalogThenTargetedSearchFillsEveryRow()
{
    m_window = std::make_unique<ArbenixWindow>();
    m_window->show();
    m_view = m_window->findChild<DisplayTableView *>(QStringLiteral("display_list_tableView"));
    QVERIFY(m_view);

    QTRY_VERIFY_WITH_TIMEOUT(m_window->isCatalogAvailable(), 15000);
    QElapsedTimer sinceCatalog;
    sinceCatalog.start();
    // Checked right after the catalog arrives, because the search that follows puts its own
    // message in the status bar.
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Downloaded 10 firmware definitions"));
    QVERIFY(QFile::exists(firmwareDownloadFolder(false) + QStringLiteral("/pd_firmware_releases.json")));
    // Together with the elapsed time below, this shows that the search waits after the catalog
    // instead of starting along with it.
    QVERIFY(!m_window->searchController()->startupFinished());

    QTRY_VERIFY_WITH_TIMEOUT(m_window->searchController()->startupFinished(), 6000);
    // The clock starts when the polling loop notices the catalog, slightly after it was installed,
    // so the measured delay can fall short of 3 s. The limit of 2800 ms allows 200 ms for that.
    QVERIFY2(sinceCatalog.elapsed() >= 2800, qPrintable(QString::number(sinceCatalog.elapsed())));
    QVERIFY(waitForQueries());
    QVERIFY(!m_window->isBusyCursorShown());

    QCOMPARE(m_window->displayRows().size(), 13);
    QCOMPARE(row(kAbsent), -1);
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Found 13 display(s) on LAN"));

    // Every answering display is filled from its control link.
    const DisplayRow &newer = rowOf(kNewer);
    QCOMPARE(newer.modelName, QStringLiteral("CV5-650"));
    QCOMPARE(newer.serialNumber, QStringLiteral("SN12700101"));
    QCOMPARE(newer.currentVersion, QStringLiteral("3.40"));
    QCOMPARE(newer.powerState, 1);
    QCOMPARE(newer.commState, 0);
    QCOMPARE(newer.firmwareStatus, 6);
    QCOMPARE(newer.latestVersion, QStringLiteral("3.52"));
    QVERIFY(newer.updateSelected);
    // Six pairs of hex digits and five separators: 12 + 5 = 17 characters.
    QCOMPARE(newer.macAddress.size(), 17);

    QCOMPARE(rowOf(kUpToDate).firmwareStatus, 4);
    QVERIFY(!rowOf(kUpToDate).updateSelected);
    // Two displays of the same model differ only in revision: 3.52 equals the release and rates 4,
    // while 3.40 on the next line is older and rates 6.
    QCOMPARE(rowOf(QStringLiteral("127.0.0.10")).firmwareStatus, 4);
    QCOMPARE(rowOf(QStringLiteral("127.0.0.9")).firmwareStatus, 6);
    QCOMPARE(rowOf(kLocked).lockStatus, 1);
    QCOMPARE(rowOf(kHttpOff).httpServerModeVcp, 1);
    QCOMPARE(rowOf(kStandby).powerState, 2);
    // With its versions withheld in standby, the display can't be compared with release 9.20, so
    // it rates 1 here; the power test later expects 6 once 9.10 can be read.
    QCOMPARE(rowOf(kStandby).firmwareStatus, 1);
    QCOMPARE(rowOf(kSilent).commState, 1);
    QCOMPARE(rowOf(kNoFirmware).firmwareStatus, 2);
    // 10.2 is older than 10.3, but the release has updateViaHTTP 0, so the row rates 5 and isn't
    // pre-selected for a LAN update.
    QCOMPARE(rowOf(kUsbOnly).firmwareStatus, 5);
    QVERIFY(!rowOf(kUsbOnly).updateSelected);
    QCOMPARE(rowOf(kPowerSave).powerSaveMode, 0);
    QCOMPARE(rowOf(kPowerSave).catalogSeries, int(SERIES_1));
    // Holds for the silent display too: its fault affects only TCP, so the model name has to come
    // from the discovery answer.
    for (const DisplayRow &r : m_window->displayRows())
        QVERIFY(!r.modelName.isEmpty());

    // A selected display with its web server off holds the LAN update back.
    QVERIFY(rowOf(kHttpOff).updateSelected);
    // One such display is enough to disable the button, although others, such as kNewer, are
    // selected and ready.
    QVERIFY(!m_window->findChild<QPushButton *>(QStringLiteral("download_pushButton"))->isEnabled());
}

// Uses the rows left by the search test. The table and the panel word the same condition
// differently, for example "Display is currently locked." and "The display is currently locked",
// so both texts are checked separately.
void tst_E2eFleet::tableAndPanelExplainEachDisplay()
{
    QVERIFY(m_window);
    QCOMPARE(cell(kNewer, DisplayListModel::ColumnAction), QStringLiteral("Update"));
    QCOMPARE(cell(kNewer, DisplayListModel::ColumnFirmwareAvailability), QStringLiteral("New version 3.52 available"));
    QCOMPARE(cell(kUpToDate, DisplayListModel::ColumnFirmwareAvailability), QStringLiteral("Up-to-date"));
    QCOMPARE(cell(kLocked, DisplayListModel::ColumnStatus), QStringLiteral("Error: Display is currently locked."));
    QCOMPARE(cell(kHttpOff, DisplayListModel::ColumnStatus), QStringLiteral("HTTP Server disabled"));
    QCOMPARE(cell(kStandby, DisplayListModel::ColumnStatus),
             QStringLiteral("Power On required to report display information."));
    QCOMPARE(cell(kSilent, DisplayListModel::ColumnStatus), QStringLiteral("Unable to communicate with display."));
    QCOMPARE(cell(kNoFirmware, DisplayListModel::ColumnFirmwareAvailability),
             QStringLiteral("None available for this model"));
    QCOMPARE(cell(kUsbOnly, DisplayListModel::ColumnStatus), QStringLiteral("Update via USB only"));
    QCOMPARE(cell(kStandby, DisplayListModel::ColumnPowerState), QStringLiteral("Standby"));

    QString page = panelFor(kNewer);
    QVERIFY2(page.contains(QStringLiteral("New firmware 3.52 available")), qPrintable(page));
    QVERIFY(page.contains(QStringLiteral("Fixes input switching")));
    QVERIFY(page.contains(QStringLiteral("Display Information")));
    page = panelFor(kLocked);
    QVERIFY2(page.contains(QStringLiteral("Error: The display is currently locked")), qPrintable(page));
    page = panelFor(kHttpOff);
    QVERIFY2(page.contains(QStringLiteral("HTTP Server disabled")), qPrintable(page));
    page = panelFor(kStandby);
    QVERIFY2(page.contains(QStringLiteral("Display information not available while Power is Off")), qPrintable(page));
    page = panelFor(kSilent);
    QVERIFY2(page.contains(QStringLiteral("Error: Unable to communicate with display")), qPrintable(page));
    page = panelFor(kUpToDate);
    QVERIFY2(page.contains(QStringLiteral("Firmware is up to date")), qPrintable(page));
    // Keep this as the last panelFor() call: it leaves the CV4-551 selected, and the USB button
    // below takes its model name from the selection.
    page = panelFor(kPowerSave);
    QVERIFY2(page.contains(QStringLiteral("Power Save Mode")), qPrintable(page));

    auto *usb = m_window->findChild<QPushButton *>(QStringLiteral("create_usb_drive_pushButton"));
    QCOMPARE(usb->text(), QStringLiteral("Create firmware USB drive for CV4-551 display..."));
    QVERIFY(usb->isEnabled());
}

void tst_E2eFleet::sortingByAddressIsNumeric()
{
    QVERIFY(m_window);
    // Moving the sort indicator makes the view sort, as a click on the header would, but with a
    // fixed direction.
    m_view->horizontalHeader()->setSortIndicator(DisplayListModel::ColumnIpAddress, Qt::AscendingOrder);
    const QAbstractItemModel *model = m_view->model();
    QStringList order;
    for (int r = 0; r < model->rowCount(); ++r)
        order << model->index(r, DisplayListModel::ColumnIpAddress).data().toString();
    // Sorted as text, .10 and .101 would come before .9, so these three addresses tell the two
    // orders apart. The extra parentheses keep the commas of the list from being read as macro
    // arguments.
    QCOMPARE(order.mid(0, 3), (QStringList{QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.10"),
                                          QStringLiteral("127.0.0.101")}));
    // The highest address with a row, since .112 never answered; sorted as text, .9 would be last.
    QCOMPARE(order.last(), QStringLiteral("127.0.0.111"));
    // The source rows stay in order of discovery.
    QCOMPARE(m_window->displayRows().size(), 13);
}

void tst_E2eFleet::powerOnRefreshAllPowerOffFromTheTableMenus()
{
    QVERIFY(m_window);
    SearchController *search = m_window->searchController();

    // Power On from the row's right-click menu.
    const QRect standbyCell = m_view->visualRect(m_view->model()->index(viewRow(kStandby), 1));
    // Calls the view's menu handler directly with the centre of the cell, so no right-click has to
    // be simulated. The call runs inside chooseFromMenu(), which picks the entry while the menu is
    // open.
    QVERIFY(chooseFromMenu([&] { m_view->customMenuRequested(standbyCell.center()); }, QStringLiteral("Power On")));
    QVERIFY(waitForQueries());
    // Checks both ends: the simulator must have taken the command, and the row must then show the
    // new state.
    QCOMPARE(m_sim->display(kStandby).value(QStringLiteral("powerState")).toInt(), 1);
    QCOMPARE(rowOf(kStandby).powerState, 1);
    QCOMPARE(cell(kStandby, DisplayListModel::ColumnPowerState), QStringLiteral("Power On"));
    // The flag stays set after the power command's own queries are done; the full refresh below is
    // what clears it.
    QVERIFY(search->powerCommandIssued());

    // Powered on, the display reports its versions; refresh all reads them.
    QVERIFY(m_sim->setDisplay(kStandby, {{QStringLiteral("unsupportedCommands"), QJsonArray()}}));
    m_window->findChild<QAction *>(QStringLiteral("actionRefreshAll"))->trigger();
    // trigger() runs its handler directly, and no events are processed before the next few checks,
    // so no query can have finished yet: one is pending for each of the 13 rows, the silent
    // display included.
    QCOMPARE(search->pendingTcpQueries(), 13);
    QVERIFY(m_window->statusBar()->currentMessage().startsWith(QStringLiteral("Refreshing display information from ")));
    QVERIFY(m_window->isBusyCursorShown());
    QVERIFY(!m_window->findChild<QAction *>(QStringLiteral("actionRefreshAll"))->isEnabled());
    QVERIFY(waitForQueries());
    QVERIFY(!search->refreshInProgress());
    QVERIFY(!search->powerCommandIssued());
    QCOMPARE(m_window->statusBar()->currentMessage(), QString());
    QCOMPARE(rowOf(kStandby).currentVersion, QStringLiteral("9.10"));
    // 9.10 is older than the catalog's 9.20, so the display that rated 1 in standby now counts as
    // updatable.
    QCOMPARE(rowOf(kStandby).firmwareStatus, 6);
    QCOMPARE(rowOf(kSilent).commState, 1);
    QVERIFY(!m_window->isBusyCursorShown());

    // Power Off from the Power State cell's own menu.
    const QRect powerCell = m_view->visualRect(m_view->model()->index(viewRow(kNewer), DisplayListModel::ColumnPowerState));
    // This menu opens from a real left click, sent to the viewport because visualRect() gives
    // viewport coordinates. The click returns only when the menu has been closed.
    QVERIFY(chooseFromMenu([&] { QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, powerCell.center()); },
                           QStringLiteral("Power Off")));
    QVERIFY(waitForQueries());
    const int simPower = m_sim->display(kNewer).value(QStringLiteral("powerState")).toInt();
    // Either value is accepted as powered off in the simulator, but the row must show 2 and the
    // text "Standby" in both cases.
    QVERIFY2(simPower == 2 || simPower == 4, qPrintable(QString::number(simPower)));
    QCOMPARE(rowOf(kNewer).powerState, 2);
    QCOMPARE(cell(kNewer, DisplayListModel::ColumnPowerState), QStringLiteral("Standby"));
}

// Must stay the last test, because starting a new search clears the rows that the others look up
// by address.
void tst_E2eFleet::searchWithoutAnyInterfaceEndsInAnError()
{
    QVERIFY(m_window);
    // This namespace has no LAN interface: the broadcast search has nowhere to go.
    auto *button = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonSearch"));
    QVERIFY(button->isEnabled());
    QVERIFY(button->menu()); // targets are set, so the button offers both searches
    // Calls the slot directly: the button has a menu at this point, so a simulated click would
    // open that instead of starting the search.
    m_window->on_pushButtonSearch_clicked();
    // Read without waiting, so the error must be reported before the slot returns. The checks
    // below make sure that the failed start leaves no search running, no busy cursor and a button
    // that can be used again.
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Search error"));
    QVERIFY(!m_window->searchController()->searchInProgress());
    QCOMPARE(m_window->displayRows().size(), 0);
    QVERIFY(!m_window->isBusyCursorShown());
    QVERIFY(button->isEnabled());
}

QTEST_MAIN(tst_E2eFleet)
#include "tst_e2e_fleet.moc"
