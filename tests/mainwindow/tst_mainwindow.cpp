// The real main window, offscreen: its widgets and menus, the enabling rules
// of updateUi, the busy cursor, the theme refresh, the close confirmation and
// the settings it reads at construction and writes at destruction. The catalog
// comes from the local copy (the server address is refused at once).

#include "EnglishPlurals.h"
#include "foundation/AppIdentity.h"
#include "app/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "lanupdate/UpdateQueue.h"
#include "catalog/CatalogLoader.h"
#include "discovery/DisplaySearchUDP.h"
#include "discovery/SearchController.h"
#include "app/ElidedLabel.h"
#include "presentation/DisplayTableView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The single firmware entry agrees with displayRow on the model name, version 2.10 and the HTTP
// and USB values, so the installed catalog and the rows the tests set describe the same display.
// The two have to be changed together.
QByteArray catalogJson()
{
    QJsonObject definition{
        {QStringLiteral("models"), QJsonArray{QStringLiteral("CV-5500")}},
        {QStringLiteral("seriesName"), QStringLiteral("SERIES_CORVID5")},
        {QStringLiteral("updateViaHTTP"), 1},
        {QStringLiteral("updateViaUSB"), 3},
        {QStringLiteral("downloadLoc"), QStringLiteral("https://127.0.0.1:9/firmware/CV5.zip")},
        {QStringLiteral("changes"), QJsonObject{{QStringLiteral("version"), QStringLiteral("2.10")},
                                                {QStringLiteral("revision"), QStringLiteral("2.10")}}},
    };
    QJsonObject info{{QStringLiteral("databaseVersion"), 3}};
    return QJsonDocument(QJsonObject{{QStringLiteral("info"), info},
                                     {QStringLiteral("firmware"), QJsonArray{definition}}})
        .toJson();
}

// Gives the baseline that tests alter field by field: version 2.00 against 2.10, powered on, HTTP
// server mode 2. Ticking updateSelected on such a row is enough to enable the LAN update. The tick
// is left to the tests, and an empty model is allowed, which usbButtonText uses.
DisplayRow displayRow(const QString &address, const QString &model = QStringLiteral("CV-5500"))
{
    DisplayRow row;
    row.ipAddress = QHostAddress(address);
    row.modelName = model;
    row.serialNumber = QStringLiteral("SN-") + address;
    row.currentVersion = QStringLiteral("2.00");
    row.latestVersion = QStringLiteral("2.10");
    row.firmwareStatus = 6;
    row.catalogSeries = SERIES_3;
    row.updateViaHTTP = 1;
    row.updateViaUSB = 3;
    row.powerState = 1;
    row.httpServerModeVcp = 2;
    return row;
}

// Opens the store under the same organization and application names that initTestCase gives the
// application. QSettings cannot be copied, so the object has to be returned directly from this
// expression. Several such objects in one process see each other's changes at once.
QSettings currentStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganizationName),
                     QString::fromLatin1(kApplicationName));
}

// Answers the next modal message box with the given button; records whether one came.
struct MessageBoxAnswerer
{
    bool seen = false;
    QString text;
    // Must be called before the action that opens the box, because a modal box blocks its caller;
    // the timer then fires inside the box's own event loop. The lambda holds this, so the answerer
    // has to outlive the 50 ms. Only seen is reset: text keeps the words of the last box that
    // came.
    void arm(QMessageBox::StandardButton button)
    {
        seen = false;
        QTimer::singleShot(50, [this, button] {
            // With no modal widget, or a modal dialog of another kind, the cast gives null,
            // nothing is clicked and seen stays false.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen = true;
                text = box->text();
                // The box has to offer the armed button, since QMessageBox::button returns null
                // for one it lacks.
                box->button(button)->click();
            }
        });
    }
};

} // namespace

// The helpers stay outside the private slots section because Qt Test would run a slot without
// arguments there as a test. A test usually starts with openWindow, puts its rows in with setRows,
// and then reads the widgets found by object name.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ArbenixWindow> openWindow();
    static void setRows(ArbenixWindow &window, const DisplayRows &rows);
    static void selectRow(ArbenixWindow &window, int row);
    template<typename T>
    static T *child(ArbenixWindow &window, const char *name)
    {
        // Searches the whole widget tree and returns null when either the name or the type does
        // not fit, so T must be the widget's real class or one of its bases.
        return window.findChild<T *>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around every test function and also around every data row of
    // enablingRules, so each row starts with an empty store and a fresh local catalog.
    void init();
    void cleanup();
    void widgetsMenusAndObjectNames();
    // Qt Test pairs this with enablingRules by the _data suffix; renaming one without the other
    // would leave the test without its table.
    void enablingRules_data();
    void enablingRules();
    void usbButtonText();
    void lanUpdateBlockersNamedAndUnticked();
    void busyCursorPushedOncePoppedOnce();
    void closeConfirmation();
    void paletteChangeWithoutSelectionKeepsPanel();
    void settingsReadAtStartWrittenAtEnd();
    void deselectAllSkipsRowsBeingUpdated();
    void commandsOnMissingOrBusyRowsAreIgnored();
    void noCatalogNoAutomaticSearch();
    void configureTargetedSearch();
};

void tst_MainWindow::initTestCase()
{
    // These names must match the ones in currentStore, so that a QSettings built from the
    // application's names reaches the same store the tests fill and read.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(kOrganizationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    registerDisplayRecordTypes();
    QVERIFY(installEnglishPluralsForTests());
    // Nothing listens on the discard port: the catalog download fails at once
    // and the window installs its local copy.
    qputenv("ARBENIX_CATALOG_HOST", "127.0.0.1:9");
}

void tst_MainWindow::init()
{
    QSettings store = currentStore();
    // A window writes its settings when it is destroyed, so the store still holds what the
    // previous test left. A test that needs settings writes them after this point and before
    // openWindow.
    store.clear();
    store.sync();
    const QString folder = firmwareDownloadFolder(true);
    QVERIFY(!folder.isEmpty());
    QFile local(folder + QStringLiteral("/pd_firmware_releases.json"));
    // Written anew for each test because noCatalogNoAutomaticSearch deletes the file. The QFile
    // closes at the end of this function, so the content is on disk before a window looks for it.
    QVERIFY(local.open(QIODevice::WriteOnly | QIODevice::Truncate));
    local.write(catalogJson());
}

void tst_MainWindow::cleanup()
{
    // A failed QVERIFY returns from the test at once and can leave cursors on the application's
    // stack. Each restore pops one, and overrideCursor returns null when the stack is empty, which
    // ends the loop.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // A default-constructed palette undoes the dark one from the palette test, which would
    // otherwise carry over into later windows.
    QApplication::setPalette(QPalette());
}

// Returns null when a wait times out. QVERIFY cannot be used here because it returns without a
// value, so callers check the result themselves before touching the window.
std::unique_ptr<ArbenixWindow> tst_MainWindow::openWindow()
{
    auto window = std::make_unique<ArbenixWindow>();
    // The automatic first search would replace the rows these tests set.
    CatalogLoaderTiming timing;
    // One hour in milliseconds, far longer than any wait in these tests, so neither the first
    // search nor the update check starts while a test runs.
    timing.firstSearchDelayMs = 3600 * 1000;
    timing.updateCheckDelayMs = 3600 * 1000;
    window->catalogLoader()->setTiming(timing);
    // Child widgets report isVisible as false until their window is shown, so the visibility
    // checks in the tests depend on this call.
    window->show();
    // The wait runs the event loop, which the download needs in order to fail and hand over to the
    // local copy. Once it ends, the catalog state is settled, with or without a local file.
    if (!QTest::qWaitFor([&] { return !window->catalogLoader()->isDownloading(); }, 10000))
        return nullptr;
    // A panel rebuild the start-up scheduled would replace what a test puts there.
    if (!QTest::qWaitFor([&] { return !window->m_panelTimer->isActive(); }, 5000))
        return nullptr;
    return window;
}

// Puts rows straight into the window without a search. The signal makes the attached view take
// over the new rows, and the direct updateUi call brings buttons and actions up to date before the
// function returns, so callers can check them at once.
void tst_MainWindow::setRows(ArbenixWindow &window, const DisplayRows &rows)
{
    window.m_rows = rows;
    emit window.resetAll();
    window.updateUi(true);
}

// The row is a position in the view. It equals the index in m_rows as long as no sorting is
// active, which is how a window starts; enablingRules confirms this with selectedSourceRow.
void tst_MainWindow::selectRow(ArbenixWindow &window, int row)
{
    auto *view = window.findChild<DisplayTableView *>(QStringLiteral("display_list_tableView"));
    view->selectRow(row);
    QCoreApplication::processEvents(); // the selection change schedules updateUi
    // Called after the events are processed, so the controls reflect the new selection without
    // waiting for the scheduled refresh.
    window.updateUi(true);
}

void tst_MainWindow::widgetsMenusAndObjectNames()
{
    auto window = openWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Arbenix"));

    const char *names[] = {"labelPDList", "deselect_all_pushButton", "splitter", "display_list_tableView",
                           "info_textBrowser", "gridLayout_7", "interface_selection_label",
                           "interface_selection_comboBox", "pushButtonSearch", "download_pushButton",
                           "create_usb_drive_pushButton", "statusBar", "menuBar", "menuFile_F", "menuPD_P",
                           "menu_Search_network_for_displays_Broadcast", "menuRefresh_display_information",
                           "menuDebug", "menuView", "menuHelp_H"};
    // The name is passed as the failure message, so a missing object is identified in the test
    // output.
    for (const char *name : names)
        QVERIFY2(window->findChild<QObject *>(QString::fromLatin1(name)), name);

    QCOMPARE(child<QPushButton>(*window, "pushButtonSearch")->text(), QStringLiteral("Search network for displays "));
    QVERIFY(child<QPushButton>(*window, "pushButtonSearch")->isCheckable());
    QVERIFY(!child<QWidget>(*window, "interface_selection_comboBox")->isVisible());
    QVERIFY(!child<QWidget>(*window, "interface_selection_label")->isVisible());
    // A submenu is shown or hidden through its menuAction; the visibility of the QMenu itself only
    // tells whether it is popped up.
    QVERIFY(!child<QMenu>(*window, "menuDebug")->menuAction()->isVisible());
    // This role lets Qt move the action to the application menu on macOS, whatever its text is.
    QCOMPARE(child<QAction>(*window, "actionOption_T")->menuRole(), QAction::PreferencesRole);
    QCOMPARE(child<QAction>(*window, "actionBroadcast")->statusTip(),
             QStringLiteral("Searches for displays on this network segment using UDP Broadcast"));

    // The Tools menu, in order (separators as empty texts).
    QStringList tools;
    for (QAction *action : child<QMenu>(*window, "menuPD_P")->actions())
        tools << action->text();
    QCOMPARE(tools, (QStringList{QStringLiteral("&Search network for displays"),
                                 QStringLiteral("&Configure Targeted search..."), QString(),
                                 QStringLiteral("Create firmware &USB drive by model..."),
                                 QStringLiteral("Download firmware for offline use..."), QString(),
                                 QStringLiteral("Refresh display information"), QString(),
                                 QStringLiteral("Cancel all queued updates via LAN"),
                                 QStringLiteral("Cancel running updates via LAN..."), QString(),
                                 QStringLiteral("Application settings..."), QStringLiteral("Debug"),
                                 QStringLiteral("Clear downloaded firmware files"),
                                 QStringLiteral("Open firmware download folder")}));
    // Cancelling running updates is offered only while updates run.
    QVERIFY(!child<QAction>(*window, "actionCancel_running_updates_via_LAN")->isEnabled());
    // Only the file hash action sits in the hidden submenu; the maintenance
    // actions the user guides point to are reachable.
    QStringList debugEntries;
    for (QAction *action : child<QMenu>(*window, "menuDebug")->actions())
        debugEntries << action->objectName();
    QCOMPARE(debugEntries, QStringList{QStringLiteral("actionCreat_file_hash")});
    for (const char *name : {"actionClear_downloaded_firmware_files", "actionOpen_firmware_download_folder"})
        QVERIFY2(child<QAction>(*window, name)->isVisible(), name);
    // Every Tools menu path the English user guide gives leads to a visible
    // entry; neither guide sends users into the hidden submenu.
    const QString guides = qEnvironmentVariable("ARBENIX_SOURCE_DIR") + QStringLiteral("/resources/readme/");
    QFile english(guides + QStringLiteral("ReadME.html")), japanese(guides + QStringLiteral("ReadME_JA.html"));
    QVERIFY(english.open(QIODevice::ReadOnly) && japanese.open(QIODevice::ReadOnly));
    const QString englishText = QString::fromUtf8(english.readAll());
    QVERIFY(!englishText.contains(QStringLiteral("Debug ›")));
    QVERIFY(!QString::fromUtf8(japanese.readAll()).contains(QStringLiteral("デバッグ ›")));
    // Captures the text up to the next tag: "Tools › Refresh display information</b>" gives
    // "Refresh display information".
    const QRegularExpression toolsPath(QStringLiteral("Tools › ([^<]+)"));
    // Counts the paths found, so that a guide whose wording no longer matches the pattern fails
    // below instead of passing with nothing checked.
    int paths = 0;
    for (auto match = toolsPath.globalMatch(englishText); match.hasNext(); ++paths) {
        const QString entry = match.next().captured(1).trimmed();
        bool found = false;
        // The mnemonic ampersand is removed before comparing, so "Create firmware &USB drive by
        // model..." matches the guide's "Create firmware USB drive by model...". text() returns a
        // copy, so the action keeps its own text.
        for (QAction *action : child<QMenu>(*window, "menuPD_P")->actions())
            found = found || (action->isVisible() && action->text().remove(QLatin1Char('&')) == entry);
        QVERIFY2(found, qPrintable(entry));
    }
    QVERIFY(paths > 0);

    // In this namespace there is no LAN interface at all.
    auto *selector = child<QComboBox>(*window, "interface_selection_comboBox");
    // The result depends on the machine: the test must run where no LAN interface exists. The
    // entry "None" then carries index -1, the same value settingsReadAtStartWrittenAtEnd finds
    // saved as "LAN Device Index".
    QCOMPARE(selector->count(), 1);
    QCOMPARE(selector->itemText(0), QStringLiteral("None"));
    QCOMPARE(selector->itemData(0).toInt(), -1);

    // Catalog installed from the local copy; the search may start; no
    // targets: no menu on the button and no targeted search.
    QVERIFY(window->isCatalogAvailable());
    QVERIFY(child<QPushButton>(*window, "pushButtonSearch")->isEnabled());
    QVERIFY(!child<QPushButton>(*window, "pushButtonSearch")->menu());
    QVERIFY(child<QAction>(*window, "actionBroadcast")->isEnabled());
    QVERIFY(!child<QAction>(*window, "actionAdvanced_network_search")->isEnabled());

    // Asset Tag shown and MAC Address hidden by default.
    auto *view = child<DisplayTableView>(*window, "display_list_tableView");
    // Column 3 is the Asset Tag and column 5 the MAC Address. The numbers are fixed here, so
    // inserting a column before them means changing them here and in the settings test.
    QVERIFY(!view->isColumnHidden(3));
    QVERIFY(view->isColumnHidden(5));
    child<QAction>(*window, "actionShow_MAC_Address_column")->trigger();
    QVERIFY(!view->isColumnHidden(5));
    child<QAction>(*window, "actionShow_Asset_Tag_column")->trigger();
    QVERIFY(view->isColumnHidden(3));

    // Header-click sorting is on, and rows start in order of discovery.
    QVERIFY(view->isSortingEnabled());
    // Section -1 means that no column is the sort column, although sorting is enabled; the rows
    // therefore keep their source order until a header is clicked.
    QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), -1);

    // Drops everything before the first " | " and compares the rest. The last part, 260807, is the
    // build number that the requiresAppBuild rows of enablingRules are built around.
    QCOMPARE(window->GetUserAgentString().section(QStringLiteral(" | "), 1), QStringLiteral("0 | 260807"));
}

// The table names its control by enum because it is filled before any window exists; enablingRules
// turns the value into the real button or action.
enum Control { DownloadButton, UsbButton, RefreshSelected, RefreshAll, DeselectAll, CancelQueued };
using RowEdit = std::function<void(DisplayRow &)>;
// Test data columns are stored through Qt's meta-type system, and this makes the std::function
// usable there.
Q_DECLARE_METATYPE(RowEdit)

void tst_MainWindow::enablingRules_data()
{
    QTest::addColumn<RowEdit>("edit");
    QTest::addColumn<bool>("httpServerAutomatically");
    QTest::addColumn<Control>("control");
    QTest::addColumn<bool>("enabled");

    // Shared by the rows that need nothing beyond a ticked display.
    const RowEdit selected = [](DisplayRow &r) { r.updateSelected = true; };
    QTest::newRow("selected row: LAN update") << selected << false << DownloadButton << true;
    QTest::newRow("nothing selected: no LAN update") << RowEdit([](DisplayRow &) {}) << false << DownloadButton
                                                      << false;
    QTest::newRow("HTTP server off: no LAN update") << RowEdit([](DisplayRow &r) {
        r.updateSelected = true;
        r.httpServerModeVcp = 1;
    }) << false << DownloadButton << false;
    // Same display as in the row above; the window option alone turns the result from disabled to
    // enabled.
    QTest::newRow("HTTP server off, switched on automatically") << RowEdit([](DisplayRow &r) {
        r.updateSelected = true;
        r.httpServerModeVcp = 1;
    }) << true << DownloadButton << true;
    QTest::newRow("standby, power needed: no LAN update") << RowEdit([](DisplayRow &r) {
        r.updateSelected = true;
        r.needPowerOnToUpdateViaHTTP = 1;
        r.powerState = 2;
    }) << false << DownloadButton << false;
    // Power state 2 again, but needPowerOnToUpdateViaHTTP keeps its default. Together with the row
    // above it shows that standby blocks the update only when the display needs power for it.
    QTest::newRow("standby, power not needed") << RowEdit([](DisplayRow &r) {
        r.updateSelected = true;
        r.powerState = 2;
    }) << false << DownloadButton << true;
    QTest::newRow("unreachable update address: no LAN update") << RowEdit([](DisplayRow &r) {
        r.updateSelected = true;
        r.commState = 2;
    }) << false << DownloadButton << false;
    QTest::newRow("USB supported") << selected << false << UsbButton << true;
    // The display is not ticked here or in the two build rows below: the USB button follows the
    // selected table row, not the tick.
    QTest::newRow("USB not supported") << RowEdit([](DisplayRow &r) { r.updateViaUSB = 0; }) << false
                                       << UsbButton << false;
    QTest::newRow("build 260807 required: USB allowed")
        << RowEdit([](DisplayRow &r) { r.requiresAppBuild = 260807; }) << false << UsbButton << true;
    // The two build rows sit on either side of the limit: a requirement of 260807 equals the
    // application's own build and passes, one higher is refused.
    QTest::newRow("build 260808 required: no USB")
        << RowEdit([](DisplayRow &r) { r.requiresAppBuild = 260808; }) << false << UsbButton << false;
    QTest::newRow("refresh selected") << selected << false << RefreshSelected << true;
    QTest::newRow("refresh all") << selected << false << RefreshAll << true;
    QTest::newRow("deselect all with a selection") << selected << false << DeselectAll << true;
    QTest::newRow("deselect all without") << RowEdit([](DisplayRow &) {}) << false << DeselectAll << false;
    // Update state 1 stands for a queued update, and the display is not ticked, so the queue state
    // alone enables the action.
    QTest::newRow("a queued update can be cancelled")
        << RowEdit([](DisplayRow &r) { r.updateState = 1; }) << false << CancelQueued << true;
    QTest::newRow("nothing queued") << selected << false << CancelQueued << false;
}

// Runs once per table row: it applies the edit to one display, selects it and checks the enabled
// state of one control.
void tst_MainWindow::enablingRules()
{
    QFETCH(RowEdit, edit);
    QFETCH(bool, httpServerAutomatically);
    QFETCH(Control, control);
    QFETCH(bool, enabled);

    auto window = openWindow();
    QVERIFY(window);
    // Set before setRows, because the updateUi call in there already applies the rule.
    window->m_enableHttpServerAutomatically = httpServerAutomatically;
    DisplayRow row = displayRow(QStringLiteral("127.0.0.21"));
    edit(row);
    // The edited display comes second, behind an unedited one. A rule that looked at the first row
    // instead of the selected one would give a different result, for example in "USB not
    // supported".
    setRows(*window, {displayRow(QStringLiteral("127.0.0.20")), row});
    selectRow(*window, 1);
    QCOMPARE(window->selectedSourceRow(), 1);

    QObject *target = nullptr;
    switch (control) {
    case DownloadButton: target = child<QPushButton>(*window, "download_pushButton"); break;
    case UsbButton: target = child<QPushButton>(*window, "create_usb_drive_pushButton"); break;
    case RefreshSelected: target = child<QAction>(*window, "actionRefreshSelected"); break;
    case RefreshAll: target = child<QAction>(*window, "actionRefreshAll"); break;
    case DeselectAll: target = child<QPushButton>(*window, "deselect_all_pushButton"); break;
    case CancelQueued: target = child<QAction>(*window, "actionCancel_all_queued_updates_via_LAN"); break;
    }
    QVERIFY(target);
    // QPushButton and QAction share no base class with isEnabled, but both have the "enabled"
    // property, so it can be read through the QObject pointer.
    QCOMPARE(target->property("enabled").toBool(), enabled);
}

void tst_MainWindow::usbButtonText()
{
    auto window = openWindow();
    QVERIFY(window);
    // The second display has an empty model name. Selecting it must give the generic text again
    // rather than a gap in the sentence.
    setRows(*window, {displayRow(QStringLiteral("127.0.0.20")), displayRow(QStringLiteral("127.0.0.21"), QString())});
    auto *usb = child<QPushButton>(*window, "create_usb_drive_pushButton");
    QCOMPARE(usb->text(), QStringLiteral("Create firmware USB drive for selected display..."));
    selectRow(*window, 0);
    QCOMPARE(usb->text(), QStringLiteral("Create firmware USB drive for CV-5500 display..."));
    selectRow(*window, 1);
    QCOMPARE(usb->text(), QStringLiteral("Create firmware USB drive for selected display..."));
}

void tst_MainWindow::lanUpdateBlockersNamedAndUnticked()
{
    // Forty ticked displays without an answer and one that can be updated.
    auto window = openWindow();
    QVERIFY(window);
    window->resize(900, 600);
    DisplayRows rows{displayRow(QStringLiteral("127.0.0.10"))};
    rows[0].updateSelected = true;
    for (int i = 0; i < 40; ++i) {
        DisplayRow r = displayRow(QStringLiteral("127.0.1.%1").arg(i + 1));
        r.updateSelected = true;
        r.commState = 2;
        rows << r;
    }
    // Measured before the rows are set, while nothing is blocked, so the later comparison shows
    // whether the long message has widened the window.
    const int minimumWidth = window->minimumSizeHint().width();
    setRows(*window, rows);
    window->updateUi(true);
    auto *update = child<QPushButton>(*window, "download_pushButton");
    auto *label = child<ElidedLabel>(*window, "lan_update_block_label");
    auto *untick = child<QPushButton>(*window, "untick_blocked_pushButton");
    // Disabled although the display at index 0 could be updated by itself: the blocked ticks hold
    // back the whole update.
    QVERIFY(!update->isEnabled());
    const QString reason = window->lanUpdateBlockReason();
    QVERIFY2(reason.startsWith(QStringLiteral("40 ticked displays cannot be updated via LAN: 127.0.1.1 (")), qPrintable(reason));
    QCOMPARE(update->toolTip(), reason);
    QCOMPARE(label->toolTip(), reason);
    QVERIFY(label->isVisible() && untick->isVisible());
    // The status bar shows what fits and never widens the window for a long list.
    QTRY_VERIFY(label->text().endsWith(QChar(0x2026)) && reason.startsWith(label->text().chopped(1)));
    QCOMPARE(window->minimumSizeHint().width(), minimumWidth);

    // Removes the ticks from the blocked displays alone; the tick at index 0 survives, and with no
    // blocker left the update button becomes available.
    untick->click();
    window->updateUi(true);
    QVERIFY(window->displayRows().at(0).updateSelected);
    for (int i = 1; i < window->displayRows().size(); ++i)
        QVERIFY(!window->displayRows().at(i).updateSelected);
    QVERIFY(update->isEnabled());
    QVERIFY(window->lanUpdateBlockReason().isEmpty());
    QVERIFY(!label->isVisible() && !untick->isVisible());
}

void tst_MainWindow::busyCursorPushedOncePoppedOnce()
{
    QSettings store = currentStore();
    // One address is enough to allow a targeted search. It has to be stored before openWindow
    // because the window reads its settings at construction.
    store.setValue(QStringLiteral("Settings/IP Address Scan Text"), QStringLiteral("127.0.0.30"));
    store.sync();
    auto window = openWindow();
    QVERIFY(window);
    window->findChild<DisplaySearchUDP *>()->setTiming({100, 3000, 10});

    // A cursor of our own under the window's: it must be the one left at the end.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    window->on_actionAdvanced_network_search_triggered();
    QVERIFY(window->searchController()->searchInProgress());
    // overrideCursor returns the top of the stack, so the window's wait cursor now lies over the
    // cross.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Both forms of updateUi run while the search is busy. If one of them pushed another wait
    // cursor, the single pop at the end would leave it on top of the cross and the shape check
    // below would fail.
    for (int i = 0; i < 5; ++i)
        window->updateUi(i % 2 == 0);
    QVERIFY(window->isBusyCursorShown());
    // A second start while searching changes nothing.
    window->on_actionAdvanced_network_search_triggered();

    QTRY_VERIFY_WITH_TIMEOUT(!window->searchController()->searchInProgress(), 5000);
    QVERIFY(!window->isBusyCursorShown());
    // Checked before the shape is read, because the pointer is null on an empty stack, which is
    // what one pop too many would leave.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Further refreshes after the search must not pop again, or they would take away a cursor the
    // window did not set.
    for (int i = 0; i < 3; ++i)
        window->updateUi();
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QApplication::restoreOverrideCursor();
    // Removing the test's own cursor empties the stack, so the window has popped exactly as many
    // cursors as it pushed.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Found 0 display(s) on LAN"));
}

void tst_MainWindow::closeConfirmation()
{
    // Declared outside both blocks, so it is still alive when the timer armed in the second one
    // fires.
    MessageBoxAnswerer answerer;
    {
        auto window = openWindow();
        QVERIFY(window);
        // A real job, queued and started by the queue's tick: nothing answers
        // at its display's address, so it stays running while it waits to retry.
        DisplayRow row = displayRow(QStringLiteral("127.0.0.213"));
        row.updateSelected = true;
        row.downloadState = 3;
        setRows(*window, {row});
        window->m_updateQueue->queueUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(window->m_updateQueue->runningUpdates(), 1, 5000);

        answerer.arm(QMessageBox::No);
        // close() returns false when the window ignores the close event, so answering No leaves it
        // open and visible.
        QVERIFY(!window->close());
        QVERIFY(answerer.seen);
        QCOMPARE(answerer.text, QStringLiteral("Firmware update is in progress.\n\nAre you sure you want to quit?"));
        QVERIFY(window->isVisible());

        answerer.arm(QMessageBox::Yes);
        QVERIFY(window->close());
        QVERIFY(answerer.seen);
    }
    {
        auto window = openWindow();
        QVERIFY(window);
        // No update runs in this window, so no question is expected. No is armed on purpose: if a
        // box did appear, the answer would make close() fail.
        answerer.arm(QMessageBox::No);
        QVERIFY(window->close());
        // Longer than the answerer's 50 ms, so its timer has fired and found no box before seen is
        // checked.
        QTest::qWait(100);
        QVERIFY(!answerer.seen);
    }
}

void tst_MainWindow::paletteChangeWithoutSelectionKeepsPanel()
{
    auto window = openWindow();
    QVERIFY(window);
    auto *panel = child<QTextBrowser>(*window, "info_textBrowser");
    auto *view = child<DisplayTableView>(*window, "display_list_tableView");
    // Stands in for a report shown in the panel while no display is selected. A change of theme
    // must leave such text alone.
    panel->setHtml(QStringLiteral("<p>hash report</p>"));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Highlight, QColor(0x11, 0x22, 0x33));
    dark.setColor(QPalette::HighlightedText, QColor(0xee, 0xee, 0xee));
    // The application tells its widgets about the new palette through events; processing them lets
    // the window rebuild its style sheet.
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();

    // Highlight with alpha 0.6 (0x99), alpha first.
    QVERIFY2(view->styleSheet().contains(QStringLiteral("background: #99112233; color: #ffeeeeee;")),
             qPrintable(view->styleSheet()));
    QVERIFY(panel->toPlainText().contains(QStringLiteral("hash report")));
    // An explicit refresh does replace the text. This shows that it survived above because the
    // theme change spared it, not because updateUi leaves the panel alone.
    window->updateUi(true);
    QVERIFY(!panel->toPlainText().contains(QStringLiteral("hash report")));
}

void tst_MainWindow::settingsReadAtStartWrittenAtEnd()
{
    {
        QSettings store = currentStore();
        store.beginGroup(QStringLiteral("Settings"));
        // The second line is a comment that gives no address. It must still come back unchanged
        // when the window saves the text.
        store.setValue(QStringLiteral("IP Address Scan Text"), QStringLiteral("127.0.0.40, 127.0.0.41\n# lab"));
        store.setValue(QStringLiteral("Show Asset Tag Column"), false);
        store.setValue(QStringLiteral("Show MAC Address Column"), true);
        store.setValue(QStringLiteral("Main Dialog Width"), 780);
        store.setValue(QStringLiteral("Main Dialog Height"), 520);
        // The window shows nothing for this value and the next in this test; they are stored to
        // check that they survive being read and written back.
        store.setValue(QStringLiteral("LDS"), 9273);
        store.setValue(QStringLiteral("Multi Update Limit"), 20);
        store.endGroup();
        store.sync();
    }
    auto window = openWindow();
    QVERIFY(window);
    QCOMPARE(window->targetAddresses(),
             (QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.0.40")), QHostAddress(QStringLiteral("127.0.0.41"))}));
    auto *search = child<QPushButton>(*window, "pushButtonSearch");
    // The button has a menu only while targets exist. Its second entry is the targeted search.
    QVERIFY(search->menu());
    QCOMPARE(search->menu()->actions().size(), 2);
    QCOMPARE(search->menu()->actions().at(1)->text(), QStringLiteral("Targeted search"));
    QVERIFY(child<QAction>(*window, "actionAdvanced_network_search")->isEnabled());
    auto *view = child<DisplayTableView>(*window, "display_list_tableView");
    QVERIFY(view->isColumnHidden(3));
    QVERIFY(!view->isColumnHidden(5));
    QCOMPARE(window->size(), QSize(780, 520));

    window->resize(790, 450);
    // The settings are written in the destructor, so the window has to be gone before the store is
    // read.
    window.reset();

    QSettings store = currentStore();
    store.beginGroup(QStringLiteral("Settings"));
    // The size at the end is expected, 790 by 450, not the 780 by 520 that was loaded.
    QCOMPARE(store.value(QStringLiteral("Main Dialog Width")).toInt(), 790);
    QCOMPARE(store.value(QStringLiteral("Main Dialog Height")).toInt(), 450);
    QCOMPARE(store.value(QStringLiteral("LDS")).toInt(), 9273);
    QCOMPARE(store.value(QStringLiteral("Multi Update Limit")).toInt(), 20);
    QCOMPARE(store.value(QStringLiteral("Show Asset Tag Column")).toBool(), false);
    QCOMPARE(store.value(QStringLiteral("Show MAC Address Column")).toBool(), true);
    QCOMPARE(store.value(QStringLiteral("IP Address Scan Text")).toString(),
             QStringLiteral("127.0.0.40, 127.0.0.41\n# lab"));
    QCOMPARE(store.value(QStringLiteral("LAN Device Index")).toInt(), -1);
}

void tst_MainWindow::deselectAllSkipsRowsBeingUpdated()
{
    auto window = openWindow();
    QVERIFY(window);
    DisplayRow updating = displayRow(QStringLiteral("127.0.0.51"));
    updating.updateSelected = true;
    // Any non-null pointer marks the row as being updated, so no real job is needed.
    updating.updateJob = reinterpret_cast<LanUpdateJob *>(0x1); // never dereferenced here
    DisplayRow selected = displayRow(QStringLiteral("127.0.0.50"));
    selected.updateSelected = true;
    setRows(*window, {selected, updating});
    // Created after setRows, so it records the signals caused by the click and none from the
    // setup.
    QSignalSpy changed(window.get(), &ArbenixWindow::rowUpdated);

    child<QPushButton>(*window, "deselect_all_pushButton")->click();
    QCOMPARE(changed.count(), 1);
    // The first argument of the first signal is the row number: index 0 was unticked, and the row
    // being updated sent no signal.
    QCOMPARE(changed.at(0).at(0).toInt(), 0);
    QVERIFY(!window->displayRows().at(0).updateSelected);
    QVERIFY(window->displayRows().at(1).updateSelected);
    // The made-up pointer is cleared before the window is destroyed, so that its cleanup does not
    // meet it.
    window->m_rows[1].updateJob = nullptr;
}

void tst_MainWindow::commandsOnMissingOrBusyRowsAreIgnored()
{
    auto window = openWindow();
    QVERIFY(window);
    DisplayRow updating = displayRow(QStringLiteral("127.0.0.61"));
    updating.updateJob = reinterpret_cast<LanUpdateJob *>(0x1); // never dereferenced here
    setRows(*window, {displayRow(QStringLiteral("127.0.0.60")), updating});
    SearchController *search = window->searchController();

    // The valid rows are 0 and 1, so -1, 2 and 7 lie outside on either side, while row 1 exists
    // but is busy with an update. None of the five calls may start a query.
    window->refreshRow(-1);
    window->refreshRow(2);
    window->requestPowerOn(1);
    window->requestPowerOff(7);
    window->requestAutoStandby(1);
    QCOMPARE(search->pendingTcpQueries(), 0);
    QVERIFY(!window->displayRows().at(1).activeQuery);

    // A reply for an address no row has is neither merged nor counted.
    DisplayQueryReply stray;
    stray.ipAddress = QHostAddress(QStringLiteral("127.0.0.99"));
    stray.modelName = QStringLiteral("GHOST");
    // Delivered by calling the handlers directly. Counting this reply as an answer would upset
    // pendingTcpQueries, since no query was sent for it.
    window->onQueryResult(stray);
    window->onCommandResult(stray);
    QCOMPARE(window->displayRows().size(), 2);
    QCOMPARE(search->pendingTcpQueries(), 0);
    QVERIFY(!window->isBusyCursorShown());

    // Nothing listens on 127.0.0.60:7142: the refresh fails and is counted as answered.
    window->refreshRow(0);
    // The query is counted and the row marked busy before refreshRow returns, which is why the
    // second call below can be refused without running the event loop.
    QCOMPARE(search->pendingTcpQueries(), 1);
    QVERIFY(window->displayRows().at(0).activeQuery);
    window->refreshRow(0); // busy: ignored
    QCOMPARE(search->pendingTcpQueries(), 1);
    QVERIFY(!child<QAction>(*window, "actionRefreshAll")->isEnabled());
    // A failed query has to lower the count too; otherwise the busy state would not end and
    // "refresh all" would stay disabled.
    QTRY_COMPARE_WITH_TIMEOUT(search->pendingTcpQueries(), 0, 15000);
    QCOMPARE(window->displayRows().at(0).commState, 1);
    QVERIFY(!window->displayRows().at(0).activeQuery);
    QVERIFY(!window->isBusyCursorShown());
    QVERIFY(child<QAction>(*window, "actionRefreshAll")->isEnabled());
    window->m_rows[1].updateJob = nullptr;
}

void tst_MainWindow::noCatalogNoAutomaticSearch()
{
    // init has just written the local copy, so it is removed again before the window starts. With
    // the server refusing as well, no catalog can be installed.
    QFile::remove(firmwareDownloadFolder(false) + QStringLiteral("/pd_firmware_releases.json"));
    auto window = openWindow();
    QVERIFY(window);
    QVERIFY(!window->isCatalogAvailable());
    // Start-up has to count as finished even without a catalog, although no search was run.
    QVERIFY(window->searchController()->startupFinished());
    QVERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("Error ")));
    QVERIFY(!child<QAction>(*window, "actionDownload_firmware_for_offline_use")->isEnabled());
    QVERIFY(!child<QAction>(*window, "actionCreate_USB_drive_for_another_model")->isEnabled());
    // The panel follows within its 100 ms refresh interval.
    QTRY_VERIFY(child<QTextBrowser>(*window, "info_textBrowser")
                    ->toPlainText()
                    .contains(QStringLiteral("Unable to download firmware definitions")));
    // The menu check says so in a box.
    MessageBoxAnswerer answerer;
    answerer.arm(QMessageBox::Ok);
    // Returns after the box has been answered, so seen and text can be checked without a wait.
    window->on_actionCheck_for_updates_triggered();
    QVERIFY(answerer.seen);
    QCOMPARE(answerer.text, QStringLiteral("Error: Unable to retrieve latest version information."));
}

void tst_MainWindow::configureTargetedSearch()
{
    auto window = openWindow();
    QVERIFY(window);
    auto *search = child<QPushButton>(*window, "pushButtonSearch");
    auto *targeted = child<QAction>(*window, "actionAdvanced_network_search");
    QVERIFY(!search->menu());

    // Edits the list in the dialog and leaves it with the given button.
    auto runDialog = [&](const QString &text, const char *button) {
        bool seen = false;
        QTimer::singleShot(100, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            seen = true;
            dialog->findChild<QPlainTextEdit *>(QStringLiteral("ip_list_plainTextEdit"))->setPlainText(text);
            dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        });
        window->on_actionConfigureAdvanced_search_network_triggered();
        return seen;
    };

    // Cancel must discard the edit: the same text that gives three targets below leaves the list
    // empty here.
    QVERIFY(runDialog(QStringLiteral("127.0.0.70 - 72"), "cancel_pushButton"));
    QVERIFY(window->targetAddresses().isEmpty());
    QVERIFY(!search->menu());

    QVERIFY(runDialog(QStringLiteral("127.0.0.70 - 72"), "scan_pushButton"));
    QCOMPARE(window->targetAddresses().size(), 3);
    QVERIFY(search->menu());
    QVERIFY(targeted->isEnabled());

    // Only comments: accepted, and the list is empty again.
    QVERIFY(runDialog(QStringLiteral("# nothing here"), "scan_pushButton"));
    QVERIFY(window->targetAddresses().isEmpty());
    QVERIFY(!search->menu());
    // The menu is gone right after the dialog, while the enabled state of the action is set by
    // updateUi, so that is called before the check.
    window->updateUi();
    QVERIFY(!targeted->isEnabled());

    window.reset();
    QSettings store = currentStore();
    // The text is saved as typed, even though it yields no address, so a user's comments are kept
    // for the next start.
    QCOMPARE(store.value(QStringLiteral("Settings/IP Address Scan Text")).toString(), QStringLiteral("# nothing here"));
}

// Provides main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
