// The information panel's page: which cards each row state brings, in which
// order, and the exact HTML where the texts are fixed.

#include "catalog/FirmwareDatabase.h"
#include "presentation/DescriptionHtml.h"
#include "presentation/PanelHtml.h"

#include "EnglishPlurals.h"
#include <QtTest>
#include <functional>

namespace {

// Builds the icon markup exactly as the page should contain it. The path pattern has to match the
// one in baseState(), because the exact-card tests compare whole strings: img("log") gives a
// source of ":/resources/log.svg".
QString img(const QString &name)
{
    return QStringLiteral("<img src=\":/resources/%1.svg\" width=\"16\" height=\"16\">").arg(name);
}

// Starting point for the panel tests: startup done, catalog available, light colours. The firmware
// lookup is deliberately left unset here, which withoutCatalogDefinition() relies on;
// stateWithCatalog() adds it.
DescriptionPanelState baseState()
{
    DescriptionPanelState state;
    state.startupFinished = true;
    state.catalogAvailable = true;
    fillPanelColors(state.colors, false);
    // Resolves icon names to plain resource paths, so the expected HTML does not depend on a
    // theme.
    state.iconPath = [](const QString &name) { return QStringLiteral(":/resources/%1.svg").arg(name); };
    return state;
}

// The three LED codes all differ, so a page that mixes up progress, done and error fails
// updateFacts(). The two documents are what documentationGrid() expects, in this order.
FirmwareDefinition catalogEntry()
{
    FirmwareDefinition definition;
    definition.version = QStringLiteral("R2.000");
    definition.powerLEDBinkCodeProgress = 1;
    definition.powerLEDBinkCodeDone = 4;
    definition.powerLEDBinkCodeError = 3;
    definition.documentationList = {{QStringLiteral("User manual"), QStringLiteral("https://docs.example/um.pdf")},
                                    {QStringLiteral("Spec sheet"), QStringLiteral("https://docs.example/ss.pdf")}};
    return definition;
}

// Adds a lookup that knows just one model. Any other name returns false and leaves the output
// untouched, which is how a display without a catalog definition is produced.
DescriptionPanelState stateWithCatalog()
{
    DescriptionPanelState state = baseState();
    // The second argument is ignored, so the result depends on the model name alone.
    state.findFirmware = [](const QString &model, const QString &, FirmwareDefinition &out) {
        if (model != QLatin1String("C551Q"))
            return false;
        out = catalogEntry();
        return true;
    };
    return state;
}

// A display that is on, answers, can be updated both ways and shows only the "up to date" card.
// The row tests change single fields of it, so changing a value here shifts the expectations of
// many tests at once.
DisplayRow baseRow()
{
    DisplayRow row;
    row.ipAddress = QHostAddress(QStringLiteral("192.168.1.20"));
    row.ip2Address = QHostAddress(QStringLiteral("192.168.1.21"));
    row.modelName = QStringLiteral("C551Q");
    row.serialNumber = QStringLiteral("9Y100012");
    row.macAddress = QStringLiteral("00-1A-2B-3C-4D-5E");
    // The two versions differ although the row counts as up to date: the cards follow
    // firmwareStatus and do not compare these texts.
    row.currentVersion = QStringLiteral("R1.000");
    row.latestVersion = QStringLiteral("R2.000");
    // Six entries are filled in, but the version table shows only the first four, F1 to F4.
    row.componentVersions = QStringList{"F1", "F2", "F3", "F4", "", ""};
    row.powerState = 1;
    row.updateViaHTTP = 1;
    row.updateViaUSB = 2;
    row.numPACComponents = 1;
    row.updateViaHTTPDurationSecs = 600;
    // Status 4 is what brings the "up to date" card. Tests that expect no such card have to change
    // this field.
    row.firmwareStatus = 4;
    return row;
}

// Wraps an expected body in the complete document, so that QCOMPARE covers the whole page and
// nothing extra can slip in around the cards. The style sheet comes from the same builder the page
// uses, with the same colours.
QString page(const QString &body, const PanelColorSet &colors)
{
    return QStringLiteral("<html><head>\n") + styleSheetHtml(colors)
        + QStringLiteral("</head><body>\n") + body + QStringLiteral("</body></html>");
}

using RowEdit = std::function<void(DisplayRow &, DescriptionPanelState &)>;

// Card titles, as they appear in the page, that the row tests look for.
const QString kNewerApp = QStringLiteral("Newer application needed");
const QString kUpdating = QStringLiteral("Updating...");
const QString kQueued = QStringLiteral("Queued...");
// The angle brackets pin the text to a complete title, so the word inside a longer sentence does
// not count as this card.
const QString kSuccess = QStringLiteral(">Success<");
const QString kUpdateError = QStringLiteral("An error occurred during the firmware update");
const QString kLocked = QStringLiteral("Error: The display is currently locked");
const QString kUnreachable = QStringLiteral("Error: The IP address for the Firmware update is unreachable");
const QString kPowerInfo = QStringLiteral("Info: Display information not available while Power is Off");
const QString kRFormat = QStringLiteral("Info: Display information not available when using the R-Format command setting");
const QString kPowerOff = QStringLiteral("Error: Power State is Off");
// The leading "> " is the end of the icon tag and the space after it. Together with the closing
// bracket it matches the title only, since the card's body also speaks of the HTTP server.
const QString kHttpDisabled = QStringLiteral("> HTTP Server disabled<");
const QString kPowerSave = QStringLiteral("Info: Manual setting of <b>'Power Save Mode'</b> required after update");
// This title and the next share their beginning and differ only in the ending, so neither may be
// shortened to the common part.
const QString kCycleAfter = QStringLiteral("Info: Manual AC power cycle required after update");
const QString kCycleToComplete = QStringLiteral("Info: Manual AC power cycle required to complete the firmware update");
const QString kUpToDate = QStringLiteral("> Firmware is up to date");
const QString kNoFirmware = QStringLiteral("No firmware available");
const QString kNotComparable = QStringLiteral("Unable to compare firmware versions");
const QString kNoComm = QStringLiteral("Error: Unable to communicate with display");
// The version is the latestVersion of baseRow(); both must change together.
const QString kNewFirmware = QStringLiteral("> New firmware R2.000 available");
const QString kChangeList = QStringLiteral("> Firmware Change List");
// This and the next title belong to tables, not to state cards. They are therefore kept out of
// kAllCards and checked separately.
const QString kUpdateInfo = QStringLiteral("Firmware Update Information");
const QString kDisplayInfo = QStringLiteral("Display Information");
const QString kDocs = QStringLiteral("> Product Documentation");
const QString kUsbOnly = QStringLiteral("> Update via USB drive only");
const QString kVersionUnread = QStringLiteral("> The firmware version could not be read");

// rowCards() checks each of these titles for presence and for absence. A new card has to be added
// here, otherwise its showing up in the wrong state goes unnoticed.
const QStringList kAllCards{kNewerApp, kUpdating, kQueued, kSuccess, kUpdateError, kLocked,
                            kUnreachable, kPowerInfo, kRFormat, kPowerOff, kHttpDisabled,
                            kPowerSave, kCycleAfter, kCycleToComplete, kUpToDate, kNoFirmware,
                            kNotComparable, kNoComm, kNewFirmware, kChangeList, kUsbOnly,
                            kVersionUnread};

} // namespace

// Two kinds of check are used. The row table looks for card titles only, so wording can change
// without touching it, while the exact tests rebuild a card with the same HTML builders as the
// page and look for the whole string. Qt Test pairs each _data slot with the test of the same name
// and runs initTestCase() before the others, which the minute texts depend on.
class TestDescriptionHtml final : public QObject
{
    Q_OBJECT

private slots:
    // Texts with a count read as the application shows them ("1 minute").
    void initTestCase() { QVERIFY(installEnglishPluralsForTests()); }
    void emptyBodyBeforeStartup();
    void noRowSelected_data();
    void noRowSelected();
    void rowCards_data();
    void rowCards();
    void cardsFollowTheirOrder();
    void lockedCardIsExact();
    void updateErrorCardIsExact();
    void powerSaveCardIsExact();
    void changeListAndNewFirmware();
    void updateFacts_data();
    void updateFacts();
    void identityAndVersionTables();
    void documentationGrid();
    void usbOnlyCardOffersTheAction();
    void withoutCatalogDefinition();
    void reportedTextsStayText();
};

// Until startup is finished the body stays empty, even with a valid row selected, but the document
// frame and its style sheet are already there.
void TestDescriptionHtml::emptyBodyBeforeStartup()
{
    DescriptionPanelState state = stateWithCatalog();
    state.startupFinished = false;
    const DisplayRows rows{baseRow()};
    QCOMPARE(descriptionHtml(rows, -1, state), page(QString(), state.colors));
    QCOMPARE(descriptionHtml(rows, 0, state), page(QString(), state.colors));
    // Dark colours end up in the style sheet.
    fillPanelColors(state.colors, true);
    // With an empty body the colour can only come from the style sheet.
    QVERIFY(descriptionHtml(rows, 0, state).contains(QStringLiteral("background-color: #000000;")));
}

// The cards column is a flat list in which titles and bodies alternate. The pieces are joined per
// state, so their order in the sum is the order expected on the page.
void TestDescriptionHtml::noRowSelected_data()
{
    QTest::addColumn<bool>("searching");
    QTest::addColumn<bool>("catalog");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QStringList>("cards"); // title, body pairs

    const PanelColorSet c = baseState().colors;
    // The icon is part of the body here; in the "no catalog" card further down it is part of the
    // title.
    const QStringList select{
        "Select a row in the table above to see details of a detected display",
        img("right click") + " Right-click a row for additional operations and settings."};
    const QStringList notFound{
        "Didn't find a display?",
        "If the display is located on another subnet, or across a VPN, managed switch, or router, use the "
            + img("search settings") + " <b>'Configure Targeted network search'</b> function on the <b>'Tools'</b> menu and enter the IP addresses to search, then use "
            + img("search target") + " <b>'Targeted search'</b>."};
    const QStringList usb{
        "Create a firmware USB drive",
        "Create a USB drive with the latest firmware for a supported display model and update it via the display's USB port. Use "
            + img("usb drive") + "<b>'Create firmware USB drive by model'</b> on the <b>'Tools'</b> menu."};
    const QStringList noCatalog{img("warning") + " Unable to download firmware definitions",
                                "Check the Internet connection and restart this application."};

    // A running search leaves the page empty even though three rows are already in the table.
    QTest::newRow("searching") << true << true << 3 << QStringList();
    // The search also takes priority over the missing catalog, so the warning waits until it has
    // ended.
    QTest::newRow("searching, no catalog") << true << false << 0 << QStringList();
    // Nothing can be selected in an empty table, so the hint to select a row is left out.
    QTest::newRow("empty table") << false << true << 0 << notFound + usb;
    QTest::newRow("rows, none selected") << false << true << 2 << select + notFound + usb;
    // Without a catalog the warning replaces the other hints, including the one for the two rows
    // present.
    QTest::newRow("no catalog") << false << false << 2 << noCatalog;
}

void TestDescriptionHtml::noRowSelected()
{
    QFETCH(bool, searching);
    QFETCH(bool, catalog);
    QFETCH(int, rowCount);
    QFETCH(QStringList, cards);
    DescriptionPanelState state = stateWithCatalog();
    state.searchInProgress = searching;
    state.catalogAvailable = catalog;
    const DisplayRows rows(rowCount, baseRow());
    QString body;
    // Takes the titles and bodies in pairs. An empty list skips the loop and leaves the empty body
    // that the searching rows expect.
    for (int i = 0; i + 1 < cards.size(); i += 2)
        body += cardHtml(state.colors, cards[i], cards[i + 1]);
    // An index of -1 means that no row is selected.
    QCOMPARE(descriptionHtml(rows, -1, state), page(body, state.colors));
    // A row index past the end of the list (the list was just cleared) reads as none.
    QCOMPARE(descriptionHtml(rows, rowCount, state), page(body, state.colors));
}

// Each entry edits a fresh baseRow() and names the complete set of kAllCards titles that may then
// appear. Because the base row is up to date, kUpToDate belongs to the expectation unless the edit
// changes firmwareStatus.
void TestDescriptionHtml::rowCards_data()
{
    QTest::addColumn<RowEdit>("edit");
    QTest::addColumn<QStringList>("present");

    // Taking the edit as a RowEdit converts each lambda to the column's type. Streamed directly,
    // every lambda would have its own type, which the column does not accept.
    auto add = [](const char *name, RowEdit edit, QStringList present) {
        QTest::newRow(name) << edit << present;
    };
    add("up to date", [](DisplayRow &, DescriptionPanelState &) {}, {kUpToDate});
    // This row and the next mark the limit from both sides: 260807 brings no card, 260808 does.
    // When the limit moves, these numbers and the one in the USB row below move with it.
    add("build 260807 is enough", [](DisplayRow &r, DescriptionPanelState &) { r.requiresAppBuild = 260807; }, {kUpToDate});
    add("build 260808 needed", [](DisplayRow &r, DescriptionPanelState &) { r.requiresAppBuild = 260808; }, {kNewerApp, kUpToDate});
    // The result 3 of an earlier run is still in the row, but the running update hides its success
    // card.
    add("running", [](DisplayRow &r, DescriptionPanelState &) { r.updateState = 2; r.updateResult = 3; }, {kUpdating, kUpToDate});
    add("queued", [](DisplayRow &r, DescriptionPanelState &) { r.updateState = 1; }, {kQueued, kUpToDate});
    add("success", [](DisplayRow &r, DescriptionPanelState &) { r.updateResult = 3; }, {kSuccess, kUpToDate});
    // Not selected for a new update, the display still needs its power cycle to complete the last
    // one. The selected case below gets the "after update" wording instead.
    add("success, cycle power", [](DisplayRow &r, DescriptionPanelState &) { r.updateResult = 3; r.manualPowerCycle = 2; }, {kSuccess, kCycleToComplete, kUpToDate});
    add("failed", [](DisplayRow &r, DescriptionPanelState &) { r.updateResult = 4; }, {kUpdateError, kUpToDate});
    // Negative results are errors like result 4; the exact test below shows how the code's text
    // gets into the card.
    add("timed out", [](DisplayRow &r, DescriptionPanelState &) { r.updateResult = -3; }, {kUpdateError, kUpToDate});
    add("result queued shows nothing", [](DisplayRow &r, DescriptionPanelState &) { r.updateResult = 1; }, {kUpToDate});
    // The lock matters only for an update, so it is not mentioned while the row is not selected.
    add("locked, not selected", [](DisplayRow &r, DescriptionPanelState &) { r.lockStatus = 1; }, {kUpToDate});
    // The two problems do not add up: the locked card comes first and suppresses the unreachable
    // one.
    add("locked and unreachable, selected", [](DisplayRow &r, DescriptionPanelState &) { r.lockStatus = 1; r.commState = 2; r.updateSelected = true; }, {kLocked, kUpToDate});
    add("unreachable, selected", [](DisplayRow &r, DescriptionPanelState &) { r.commState = 2; r.updateSelected = true; }, {kUnreachable, kUpToDate});
    // Three things meet here: standby, no answer, and bit 0 of needPowerOnToReadInfo. The power
    // card then stands in for the communication error. Status 0 removes the "up to date" card.
    add("standby, no answer, needs power", [](DisplayRow &r, DescriptionPanelState &) {
        r.powerState = 2; r.commState = 1; r.needPowerOnToReadInfo = 1; r.firmwareStatus = 0;
    }, {kPowerInfo});
    add("standby, no answer, K-Format only", [](DisplayRow &r, DescriptionPanelState &) {
        // The power condition holds without bit 0: no card, yet it still hides "Unable to communicate".
        r.powerState = 2; r.commState = 1; r.needPowerOnToReadInfo = 2; r.firmwareStatus = 0;
    }, {});
    // The value 3 sets both bits, but with the power state unknown the page blames the command
    // setting and not the power. That card also takes the place of the one for an unread version.
    add("unknown power, version missing, K-Format", [](DisplayRow &r, DescriptionPanelState &) {
        r.powerState = -1; r.firmwareStatus = 1; r.needPowerOnToReadInfo = 3;
    }, {kRFormat});
    // An unknown power state is not treated as off: although bit 0 is set, the power card stays
    // away and the communication error shows.
    add("unknown power, no answer", [](DisplayRow &r, DescriptionPanelState &) {
        r.powerState = -1; r.commState = 1; r.needPowerOnToReadInfo = 1; r.firmwareStatus = 0;
    }, {kNoComm});
    add("no answer", [](DisplayRow &r, DescriptionPanelState &) { r.commState = 1; r.firmwareStatus = 0; }, {kNoComm});
    add("selected, power off", [](DisplayRow &r, DescriptionPanelState &) {
        r.updateSelected = true; r.powerState = 2; r.needPowerOnToUpdateViaHTTP = 1;
    }, {kPowerOff, kUpToDate});
    add("selected, HTTP server off", [](DisplayRow &r, DescriptionPanelState &) {
        r.updateSelected = true; r.httpServerModeVcp = 1;
    }, {kHttpDisabled, kUpToDate});
    // With the automatic switch-on in the panel state, the user has nothing to do and the card is
    // dropped.
    add("selected, HTTP server switched on automatically", [](DisplayRow &r, DescriptionPanelState &s) {
        r.updateSelected = true; r.httpServerModeVcp = 1; s.enableHttpServerAutomatically = true;
    }, {kUpToDate});
    add("selected, power save, series 2", [](DisplayRow &r, DescriptionPanelState &) {
        r.updateSelected = true; r.catalogSeries = 2; r.powerSaveMode = 1;
    }, {kPowerSave, kUpToDate});
    // Only the catalog series differs from the row above, and it alone decides that the hint is
    // not needed.
    add("selected, power save, series 3", [](DisplayRow &r, DescriptionPanelState &) {
        r.updateSelected = true; r.catalogSeries = 3; r.powerSaveMode = 1;
    }, {kUpToDate});
    // The selection changes the power-cycle card: it now speaks about the coming update, while the
    // success of the last one is still shown.
    add("selected, cycle power", [](DisplayRow &r, DescriptionPanelState &) {
        r.updateSelected = true; r.manualPowerCycle = 2; r.updateResult = 3;
    }, {kSuccess, kCycleAfter, kUpToDate});
    add("no firmware", [](DisplayRow &r, DescriptionPanelState &) { r.firmwareStatus = 2; }, {kNoFirmware});
    add("not comparable", [](DisplayRow &r, DescriptionPanelState &) { r.firmwareStatus = 3; }, {kNotComparable});
    // Several conditions that would bring a card on a selected row are set together. Without the
    // selection none of them may show; only the new version and its changes remain.
    add("newer, not selected", [](DisplayRow &r, DescriptionPanelState &) {
        r.firmwareStatus = 6; r.lockStatus = 1; r.commState = 2; r.powerState = 2;
        r.needPowerOnToUpdateViaHTTP = 1; r.manualPowerCycle = 2; r.changeList = {"Fix A"};
    }, {kNewFirmware, kChangeList});
    add("newer, no change list", [](DisplayRow &r, DescriptionPanelState &) { r.firmwareStatus = 6; }, {kNewFirmware});
    // The USB card replaces the "new firmware" card, because the LAN update that card leads to is
    // not possible.
    add("USB only, newer firmware", [](DisplayRow &r, DescriptionPanelState &) {
        r.updateViaHTTP = 0; r.firmwareStatus = 5;
    }, {kUsbOnly});
    // A version that cannot be compared does not rule out a newer one, so the USB way is offered
    // next to the notice.
    add("USB only, version unknown", [](DisplayRow &r, DescriptionPanelState &) {
        r.updateViaHTTP = 0; r.firmwareStatus = 3;
    }, {kUsbOnly, kNotComparable});
    // With the firmware up to date there is nothing to put on a USB drive, so the card is left
    // out.
    add("USB only, up to date", [](DisplayRow &r, DescriptionPanelState &) { r.updateViaHTTP = 0; }, {kUpToDate});
    // The need for a newer application comes first, and the USB way is not offered alongside it.
    add("USB only, needs a newer application", [](DisplayRow &r, DescriptionPanelState &) {
        r.updateViaHTTP = 0; r.firmwareStatus = 5; r.requiresAppBuild = 260808;
    }, {kNewerApp});
    // Neither way of updating is supported, so no card may promise an update even though the
    // status is the same as in the USB rows.
    add("no LAN and no USB update", [](DisplayRow &r, DescriptionPanelState &) {
        r.updateViaHTTP = 0; r.updateViaUSB = 0; r.firmwareStatus = 5;
    }, {});
    // Power is on and the display answers, so the missing version deserves its own card. The next
    // two rows show that standby silences it and that a missing answer replaces it.
    add("on, version not read", [](DisplayRow &r, DescriptionPanelState &) { r.firmwareStatus = 1; }, {kVersionUnread});
    add("standby, version not read", [](DisplayRow &r, DescriptionPanelState &) {
        r.firmwareStatus = 1; r.powerState = 2;
    }, {});
    add("on, no answer", [](DisplayRow &r, DescriptionPanelState &) {
        r.firmwareStatus = 1; r.commState = 1;
    }, {kNoComm});
}

// The edited row stands second, behind an untouched one, so a page built from the wrong index
// would show the wrong cards.
void TestDescriptionHtml::rowCards()
{
    QFETCH(RowEdit, edit);
    QFETCH(QStringList, present);
    DisplayRow row = baseRow();
    DescriptionPanelState state = stateWithCatalog();
    edit(row, state);
    const QString html = descriptionHtml(DisplayRows{baseRow(), row}, 1, state);
    // The comparison works in both directions: a missing card fails, and so does one that was not
    // listed. The title is printed on failure.
    for (const QString &card : kAllCards)
        QVERIFY2(html.contains(card) == present.contains(card), qPrintable(card));
    // The tables are there whatever the state.
    QVERIFY(html.contains(kDisplayInfo));
    // This table needs a catalog definition, which the lookup supplies for the base row's model.
    QVERIFY(html.contains(kUpdateInfo));
}

// One row meets as many card conditions as can hold together. The lock is left unset, because it
// would suppress the unreachable card.
void TestDescriptionHtml::cardsFollowTheirOrder()
{
    DisplayRow row = baseRow();
    row.requiresAppBuild = 300000;
    row.updateSelected = true;
    row.commState = 2;
    // Power state 3 has to count as off just like state 2 in the table above.
    row.powerState = 3;
    row.needPowerOnToUpdateViaHTTP = 1;
    row.httpServerModeVcp = 1;
    row.catalogSeries = 1;
    // Mode 0 brings the power-save card as well as mode 1, here with catalog series 1.
    row.powerSaveMode = 0;
    row.manualPowerCycle = 2;
    row.updateResult = -1;
    row.firmwareStatus = 6;
    row.changeList = {"A|B"};
    const QString html = descriptionHtml(DisplayRows{row}, 0, stateWithCatalog());
    const QStringList order{kNewerApp, kUpdateError, kUnreachable, kPowerOff, kHttpDisabled,
                            kPowerSave, kCycleAfter, kNewFirmware, kChangeList, kUpdateInfo,
                            kDisplayInfo, kDocs};
    // Each title must start after the one before it. indexOf() gives -1 for a missing title, which
    // can never be greater than last, so the same check catches missing cards too.
    int last = -1;
    for (const QString &card : order) {
        const int at = html.indexOf(card);
        QVERIFY2(at > last, qPrintable(card));
        last = at;
    }
}

// The body is built with placeholders: the address fills both %1, the model fills %2, and %3 is
// left for the icon path, which is put in after the card has been assembled.
void TestDescriptionHtml::lockedCardIsExact()
{
    DisplayRow row = baseRow();
    // The card depends on the selection; a lock alone shows nothing.
    row.updateSelected = true;
    row.lockStatus = 1;
    const DescriptionPanelState state = stateWithCatalog();
    // Filled the way the card is specified: address, model, then the icon on the whole card.
    const QString expected = cardHtml(
        state.colors, img("warning") + " Error: The display is currently locked",
        QStringLiteral("Please login to the display here <a href=\"http://%1/\">%1</a> to unlock it and allow firmware updates, then search the network again or refresh the display information (<img src=\"%3\" width=\"16\" height=\"16\"> right-click the table row, or select from the <b>'Tools'</b> menu). The USER NAME is the MONITOR NAME (default is <b>'%2'</b> unless changed).")
            .arg(QStringLiteral("192.168.1.20"))
            .arg(QStringLiteral("C551Q")))
        .arg(QStringLiteral(":/resources/right click.svg"));
    // Looks for the whole card inside the page, so the cards around it do not matter.
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, state).contains(expected));
}

void TestDescriptionHtml::updateErrorCardIsExact()
{
    DisplayRow row = baseRow();
    // Without a detail text, the quoted reason is derived from the code: -2 reads as a failed
    // upload.
    row.updateResult = -2;
    const DescriptionPanelState state = stateWithCatalog();
    const QString expected = cardHtml(
        state.colors, img("monitor error") + " An error occurred during the firmware update",
        "'Error: Unable to upload file.' See the " + img("log")
            + " Log output for details. Check network connection and display power status, then attempt the firmware update again.");
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, state).contains(expected));

    // The job's own words on how it ended replace the code's text.
    row.updateResult = -1;
    // The detail wins over the text for -1 and is escaped on the way: <LAN> must arrive as
    // &lt;LAN&gt;, otherwise it would vanish as an unknown tag.
    row.updateResultDetail = QStringLiteral("Error: No <LAN> protocol.");
    const QString withReason = cardHtml(
        state.colors, img("monitor error") + " An error occurred during the firmware update",
        "'Error: No &lt;LAN&gt; protocol.' See the " + img("log")
            + " Log output for details. Check network connection and display power status, then attempt the firmware update again.");
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, state).contains(withReason));
}

// Mode 0 on series 1 must be named 'Auto Power Save' in the text. The same row then gets its HTTP
// server switched off, so both cards are on the page for the second check.
void TestDescriptionHtml::powerSaveCardIsExact()
{
    DisplayRow row = baseRow();
    row.updateSelected = true;
    row.catalogSeries = 1;
    row.powerSaveMode = 0;
    const DescriptionPanelState state = stateWithCatalog();
    const QString expected = cardHtml(
        state.colors, img("info") + " Info: Manual setting of <b>'Power Save Mode'</b> required after update",
        "The display's Power Save Mode is <b>'Auto Power Save'</b> and will be automatically changed to <b>'Off'</b> as the firmware update is applied. Please manually change this setting back once the firmware update is complete ("
            + img("right click") + " right-click the table row and select the Power Save Mode).");
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, state).contains(expected));

    // HTTP-server card: refresh icon first, right-click icon second.
    row.httpServerModeVcp = 1;
    // Two icons go into one sentence, so the comparison also catches them being swapped.
    const QString http = cardHtml(
        state.colors, img("warning") + " HTTP Server disabled",
        "The 'HTTP Server' on the display is currently disabled. This must be enabled to update firmware via LAN. Change the setting on the display via the OSD then search the network again or refresh the display information ("
            + img("right click") + " right-click the table row and select " + img("refresh")
            + " <b>'Refresh display information'</b>, or select from the <b>'Tools'</b> menu)");
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, state).contains(http));
}

void TestDescriptionHtml::changeListAndNewFirmware()
{
    DisplayRow row = baseRow();
    row.firmwareStatus = 6;
    // The three entries become five lines: "Fix A|Fix B" gives two, "Fix C" one, and the lone bar
    // two empty ones.
    row.changeList = {"Fix A|Fix B", "Fix C", "|"};
    const DescriptionPanelState state = stateWithCatalog();
    const QString html = descriptionHtml(DisplayRows{row}, 0, state);
    QVERIFY(html.contains(cardHtml(state.colors, img("monitor download") + " New firmware R2.000 available",
                                   "New firmware version R2.000 is available for this display. Currently installed firmware is version R1.000.")));
    // Split at every bar, empty parts kept.
    QVERIFY(html.contains(listCardHtml(state.colors, img("version history") + " Firmware Change List",
                                       "All changes from the installed version R1.000 to the latest version R2.000:",
                                       {"Fix A", "Fix B", "Fix C", "", ""})));
    // Newer firmware and "up to date" exclude each other.
    QVERIFY(!html.contains(kUpToDate));
}

// Labels and values are parallel lists, because the number of lines depends on whether a LAN
// update is possible. The powerCycle column reads 2 as "Yes", 1 as "No" and 0 as "N/A".
void TestDescriptionHtml::updateFacts_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("viaHttp");
    QTest::addColumn<int>("powerCycle");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("values");

    const QString time = QStringLiteral("Approximate time to update firmware");
    const QString lan = QStringLiteral("Update via LAN");
    const QString cycle = QStringLiteral("Requires manual AC power cycle after LAN update");
    const QString usb = QStringLiteral("Update via USB");
    // Seconds are rounded to the nearest minute: 89 / 60 is about 1.48 and gives 1. The singular
    // also needs the plural texts installed by initTestCase().
    QTest::newRow("89 s") << 89 << 1 << 2 << QStringList{time, lan, cycle, usb}
                          << QStringList{"1 minute", "Supported", "Yes", "Supported"};
    // 90 / 60 is exactly 1.5 and rounds up to 2, so this is the first value on the other side of
    // the limit.
    QTest::newRow("90 s") << 90 << 1 << 1 << QStringList{time, lan, cycle, usb}
                          << QStringList{"2 minutes", "Supported", "No", "Supported"};
    // A duration of 0 still gets its line, as "0 minutes".
    QTest::newRow("cycle unknown") << 0 << 1 << 0 << QStringList{time, lan, cycle, usb}
                                   << QStringList{"0 minutes", "Supported", "N/A", "Supported"};
    // No LAN update, so no LAN update time either.
    QTest::newRow("USB only") << 600 << 0 << 2 << QStringList{lan, usb}
                              << QStringList{"Not supported", "Supported"};
}

void TestDescriptionHtml::updateFacts()
{
    QFETCH(int, seconds);
    QFETCH(int, viaHttp);
    QFETCH(int, powerCycle);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, values);
    DisplayRow row = baseRow();
    row.updateViaHTTPDurationSecs = seconds;
    row.updateViaHTTP = viaHttp;
    row.manualPowerCycle = powerCycle;
    const DescriptionPanelState state = stateWithCatalog();
    const QString left = infoTableHtml("Firmware Update Information", labels, values, {}, false);
    // The codes 1, 4 and 3 come from catalogEntry(), in the order progress, done, error. The last
    // line is fixed text.
    const QString right = infoTableHtml(
        "Firmware Update Power LED sequence",
        {"In progress", "Finished (waiting for restart)", "Error", "Normal operation"},
        {powerLEDBlinkCodeToString(1, false), powerLEDBlinkCodeToString(4, false),
         powerLEDBlinkCodeToString(3, false), "Other"},
        {}, false);
    // Both tables have to stand side by side in one block, followed by the line break that
    // separates it from the next.
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, state).contains(sideBySideHtml(left, right) + "<br>"));

    // The dark theme picks the dark LED colours.
    DescriptionPanelState dark = state;
    // The LED colours follow this flag and not the colour set, which stays light here.
    dark.darkTheme = true;
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, dark).contains(powerLEDBlinkCodeToString(1, true)));
}

// The same row is changed step by step, so the later checks include the earlier changes: the third
// still has several components and useIP2 set.
void TestDescriptionHtml::identityAndVersionTables()
{
    DisplayRow row = baseRow();
    const DescriptionPanelState state = stateWithCatalog();
    const QStringList labels{"Model", "Serial number", "MAC Address", "Main IP address", "Firmware update IP address"};
    // Only what differs between the three checks is passed in: the update address and the three
    // version columns. The first entry of each column is its heading.
    auto tables = [&](const QString &updateAddress, const QStringList &c1, const QStringList &c2, const QStringList &c3) {
        const QString left = infoTableHtml(
            "Display Information", labels,
            {"C551Q", "9Y100012", "00-1A-2B-3C-4D-5E",
             "<a href=\"http://192.168.1.20/\">192.168.1.20</a>", updateAddress},
            {}, false);
        // The last argument is true for the version table and false for the identity table on its
        // left.
        return sideBySideHtml(left, infoTableHtml("Firmware Version Information", c1, c2, c3, true)) + "<br>";
    };

    // One component: two rows below the header; update address is the main address.
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, state)
                .contains(tables("<a href=\"http://192.168.1.20/\">192.168.1.20</a>",
                                 {"Component", "Main"}, {"Current", "R1.000"}, {"Available", "R2.000"})));
    // Several components: four more rows; the second address when the release uses it.
    row.numPACComponents = 2;
    // The update address moves to the second address, while the main address line keeps the first.
    // The component count of 2 merely switches the extra lines on: all four appear, with no
    // available version of their own.
    row.useIP2 = 1;
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, state)
                .contains(tables("<a href=\"http://192.168.1.21/\">192.168.1.21</a>",
                                 {"Component", "Main", "Firmware 1", "Firmware 2", "Firmware 3", "Firmware 4"},
                                 {"Current", "R1.000", "F1", "F2", "F3", "F4"},
                                 {"Available", "R2.000", "", "", "", ""})));
    // No LAN update: no update address.
    row.updateViaHTTP = 0;
    // "N/A" wins over the second address, although useIP2 is still 1.
    QVERIFY(descriptionHtml(DisplayRows{row}, 0, state)
                .contains(tables("N/A",
                                 {"Component", "Main", "Firmware 1", "Firmware 2", "Firmware 3", "Firmware 4"},
                                 {"Current", "R1.000", "F1", "F2", "F3", "F4"},
                                 {"Available", "R2.000", "", "", "", ""})));
}

void TestDescriptionHtml::documentationGrid()
{
    const DescriptionPanelState state = stateWithCatalog();
    const QString html = descriptionHtml(DisplayRows{baseRow()}, 0, state);
    const QString grid = linkGridHtml(state.colors, img("documentation") + " Product Documentation",
                                      {"<a href=\"https://docs.example/um.pdf\">User manual</a>",
                                       "<a href=\"https://docs.example/ss.pdf\">Spec sheet</a>"},
                                      3);
    // Checking the end of the page also fixes the grid as its last block, with nothing between it
    // and the closing tags.
    QVERIFY(html.endsWith(grid + "</body></html>"));
}

void TestDescriptionHtml::usbOnlyCardOffersTheAction()
{
    DisplayRow row = baseRow();
    row.updateViaHTTP = 0;
    row.firmwareStatus = 5;
    const QString html = descriptionHtml(DisplayRows{row}, 0, stateWithCatalog());
    const int card = html.indexOf(kUsbOnly);
    // Has to come before the position checks, since they only mean something once the card was
    // found. A failed QVERIFY leaves the function here.
    QVERIFY(card >= 0);
    QVERIFY(html.indexOf(img("usb drive")) < card);
    // The versions, then the way to the USB drive dialog as a link the window handles.
    QVERIFY(html.indexOf("New firmware version R2.000 is available for this display. Currently installed firmware is version R1.000.", card) > card);
    // Searching from the title onwards makes sure that the link belongs to the card or follows it.
    // The target is the shared constant, so page and window cannot drift apart.
    QVERIFY(html.indexOf(QStringLiteral("<a href=\"%1\">").arg(QLatin1String(kCreateUsbDriveLink)), card) > card);
}

// A definition can be missing in two ways: the lookup does not know the model, or no lookup is set
// at all. Both must give the same page, without update facts and documents, while the cards and
// tables that come from the row itself stay.
void TestDescriptionHtml::withoutCatalogDefinition()
{
    DisplayRow row = baseRow();
    row.modelName = QStringLiteral("UNKNOWN1");
    for (const bool haveLookup : {true, false}) {
        DescriptionPanelState state = haveLookup ? stateWithCatalog() : baseState();
        const QString html = descriptionHtml(DisplayRows{row}, 0, state);
        QVERIFY(!html.contains(kUpdateInfo));
        QVERIFY(!html.contains(kDocs));
        QVERIFY(html.contains(kDisplayInfo));
        QVERIFY(html.contains(kUpToDate));
    }
}

void TestDescriptionHtml::reportedTextsStayText()
{
    // Names come from the display over the network: shown as text, never as markup.
    DisplayRow row = baseRow();
    // The name holds a link and also a literal %1. If it were filled into a text before another
    // arg() call, that call would put its value into the name instead of the intended place.
    row.modelName = QStringLiteral("<a href=\"http://evil/\">X</a>%1");
    row.serialNumber = QStringLiteral("<img src=\"x\">");
    // Selecting and locking the row brings up the card that has the model name, the address and an
    // icon in one sentence, which makes it the best place to see texts mix.
    row.updateSelected = true;
    row.lockStatus = 1;
    const QString html = descriptionHtml(DisplayRows{row}, 0, baseState());
    // The raw quote and bracket after the address exist only if the name was inserted as markup;
    // escaped, they read &quot;&gt;.
    QVERIFY(!html.contains(QStringLiteral("http://evil/\">")));
    QVERIFY(!html.contains(QStringLiteral("<img src=\"x\">")));
    // The name arrives escaped and with its %1 untouched, so no later value was filled into it.
    QVERIFY(html.contains(QStringLiteral("&lt;a href=&quot;http://evil/&quot;&gt;X&lt;/a&gt;%1")));
    // The right-click icon still lands in its own place.
    QVERIFY(html.contains(img("right click") + " right-click the table row, or select"));
}

// Building HTML strings needs no window system, so a core application is enough and the test also
// runs without a display.
QTEST_GUILESS_MAIN(TestDescriptionHtml)
#include "tst_descriptionhtml.moc"
