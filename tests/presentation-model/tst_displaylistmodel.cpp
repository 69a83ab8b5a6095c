// The display list model, its sort proxy and the table view's menus, driven
// with real widgets on the offscreen platform.

#include "discovery/DisplaySortProxyModel.h"
#include "presentation/DisplayListModel.h"
#include "presentation/DisplayTableView.h"

#include <QApplication>
#include <QBrush>
#include <QContextMenuEvent>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>
#include <QAbstractItemModelTester>
#include <QtTest>
#include <functional>

namespace {

// The model and the view only test these pointers for null; they never
// dereference them, so any non-null address stands for a running worker.
DisplayQuery *const kRunningQuery = reinterpret_cast<DisplayQuery *>(quintptr(0x10));
LanUpdateJob *const kRunningUpdate = reinterpret_cast<LanUpdateJob *>(quintptr(0x20));

// Gives the neutral row that the cases start from: powered on, reachable over LAN, one firmware
// component, and no firmware status, update or result set. With nothing changed it expects an
// empty Status cell and no status icon, so each case has to set only the fields its rule depends
// on. A changed default here shifts many expectations at once.
DisplayRow baseRow()
{
    DisplayRow row;
    row.ipAddress = QHostAddress(QStringLiteral("192.168.1.20"));
    row.modelName = QStringLiteral("C551Q");
    row.serialNumber = QStringLiteral("9Y100012");
    row.macAddress = QStringLiteral("00-1A-2B-3C-4D-5E");
    row.currentVersion = QStringLiteral("R1.000");
    row.latestVersion = QStringLiteral("R2.000");
    // State 1 reads "Power On"; the cases below use 2 for standby, 3 for suspend and -1 for a
    // state that could not be determined.
    row.powerState = 1;
    row.updateViaHTTP = 1;
    // One component makes a running update show a percentage; cases that expect the bare word
    // "Updating" or "Uploading" set this to 0.
    row.numPACComponents = 1;
    return row;
}

using RowEdit = std::function<void(DisplayRow &)>;

// Runs `trigger`, and while the modal menu it opens is shown records its
// actions, then either triggers the action with the given text or closes it.
struct MenuProbe
{
    // Stays false when no popup menu was open at the moment the timer fired, which is how the
    // tests prove that a click opened nothing.
    bool shown = false;
    QStringList texts;
    // Runs parallel to `texts`: both get one entry per action, separators included, so trimming
    // one list means trimming the other by the same amount.
    QList<bool> enabled;

    // The opened menu blocks `trigger` in its own event loop, so the inspection has to be queued
    // first and then runs inside that loop. If no menu opens, the timer is still pending when this
    // returns. The caller must then process events before checking `shown`, and the probe must
    // stay alive until that has happened, because the lambda keeps a pointer to it.
    void run(const std::function<void()> &trigger, const QString &actionToTrigger = QString())
    {
        // The action text is captured by value, since the lambda may run after this function has
        // returned and its parameters are gone.
        QTimer::singleShot(0, [this, actionToTrigger] {
            // With no popup open this is a cast of null, which gives null and leaves the probe
            // untouched.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shown = true;
            QAction *chosen = nullptr;
            // The loop goes on after a match, so that the recorded lists cover the whole menu and
            // not just the part above the chosen action.
            for (QAction *action : menu->actions()) {
                texts << action->text();
                enabled << action->isEnabled();
                if (action->text() == actionToTrigger)
                    chosen = action;
            }
            if (chosen) {
                // Trigger after the menu is closed, the way a click does.
                menu->close();
                chosen->trigger();
            } else {
                menu->close();
            }
        });
        // Has to come after the timer is queued: with a modal menu this call does not return until
        // the menu has been closed.
        trigger();
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in `_data` is called first and fills a
// table, and the slot of the same name then runs once for each row of that table. Most tables
// carry a `RowEdit`, which is applied to a fresh `baseRow()`, so no case sees what an earlier one
// changed. The tests share no fields; each builds its own list, model, proxy and view.
class TestDisplayListModel final : public QObject
{
    Q_OBJECT

private slots:
    void headers();
    void cellTexts_data();
    void cellTexts();
    void statusIcons_data();
    void statusIcons();
    void iconPixmapsHaveTheirSizes();
    void checkBoxAndFlags_data();
    void checkBoxAndFlags();
    void checkingABoxSelectsTheRow();
    void boldRowsAndRedDownloadCell();
    void notices();
    void progressText_data();
    void progressText();
    void remainingTime();
    void sortsAddressesNumerically();
    void sortsTextLocaleAware();
    void rightClickMenu_data();
    void rightClickMenu();
    void rightClickBelowLastRowOpensNothing();
    void sortedTableSignalsCarrySourceRows();
    void powerCellMenu();

private:
    // Flattens the answer to a string, so an invalid value and an empty text look the same to the
    // caller. A test that must tell them apart has to ask the model itself.
    QString cell(const DisplayRow &row, int column, int role = Qt::DisplayRole,
                 bool legacySupport = false, bool httpAuto = false);
};

QString TestDisplayListModel::cell(const DisplayRow &row, int column, int role,
                                   bool legacySupport, bool httpAuto)
{
    // The model works on the caller's list through a pointer, so the list is declared first and
    // thereby destroyed after the model. The same order is kept in the other tests.
    DisplayRows rows{row};
    DisplayListModel model;
    model.setRowList(&rows);
    // Both switches are set explicitly, so a case that leaves them out is tested with both off.
    model.setLegacySupport(legacySupport);
    model.setEnableHttpServerAutomatically(httpAuto);
    return model.data(model.index(0, column), role).toString();
}

void TestDisplayListModel::headers()
{
    // Two rows are enough to tell the row count from a constant and to check the second row's
    // number.
    DisplayRows rows{baseRow(), baseRow()};
    DisplayListModel model;
    model.setRowList(&rows);
    QCOMPARE(model.columnCount(), 10);
    QCOMPARE(model.rowCount(), 2);
    const QStringList titles{"Action", "Model Name", "Serial Number", "Asset Tag", "IP Address",
                             "MAC Address", "Power State", "Current Firmware",
                             "Firmware Availability", "Status"};
    for (int c = 0; c < titles.size(); ++c)
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), titles[c]);
    // Row numbers are shown counting from one, so section 1 is labelled 2.
    QCOMPARE(model.headerData(1, Qt::Vertical).toInt(), 2);
    // Roles other than the display text must yield an invalid value, not an empty one.
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(model.data(model.index(0, 1), Qt::ToolTipRole).toString(),
             QStringLiteral("Right-click to refresh Display Information or change Power State"));
}

void TestDisplayListModel::cellTexts_data()
{
    // The order of these columns must match the order in which `add` streams its values, and the
    // types must match exactly; Qt Test checks both only at run time.
    QTest::addColumn<RowEdit>("edit");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("legacySupport");
    QTest::addColumn<bool>("httpAuto");
    QTest::addColumn<QString>("expected");

    // The typed parameters turn each lambda into a `RowEdit` and each literal into a `QString`
    // before they are streamed. A raw lambda has a type of its own and would not match the column.
    // The two switches come last here so that they can be omitted, but are streamed before the
    // expected text.
    auto add = [](const char *name, RowEdit edit, int column, QString expected,
                  bool legacy = false, bool httpAuto = false) {
        QTest::newRow(name) << edit << column << legacy << httpAuto << expected;
    };
    // Identity columns.
    add("model", [](DisplayRow &) {}, 1, "C551Q");
    add("ipv4", [](DisplayRow &) {}, 4, "192.168.1.20");
    // An IPv4 address carried inside IPv6, as a dual-stack socket reports it, must lose its
    // ::ffff: prefix, while a real IPv6 address keeps its own notation.
    add("ipv4-mapped shown dotted", [](DisplayRow &r) { r.ipAddress = QHostAddress("::ffff:10.0.0.5"); }, 4, "10.0.0.5");
    add("ipv6", [](DisplayRow &r) { r.ipAddress = QHostAddress("fe80::1"); }, 4, "fe80::1");
    add("mac", [](DisplayRow &) {}, 5, "00-1A-2B-3C-4D-5E");
    // Power state; display code 4 arrives as 2 from the merge.
    add("power on", [](DisplayRow &) {}, 6, "Power On");
    add("standby", [](DisplayRow &r) { r.powerState = 2; }, 6, "Standby");
    add("suspend", [](DisplayRow &r) { r.powerState = 3; }, 6, "Suspend");
    // Only the empty text is compared through `cell`; `cellTexts` then checks that the model
    // returned no value at all.
    add("power undetermined", [](DisplayRow &r) { r.powerState = -1; }, 6, "");
    // Action column.
    add("action update", [](DisplayRow &r) { r.firmwareStatus = 6; }, 0, "Update");
    add("action update uncomparable", [](DisplayRow &r) { r.firmwareStatus = 3; }, 0, "Update");
    add("action overwrite", [](DisplayRow &r) { r.firmwareStatus = 4; }, 0, "Overwrite");
    // Status 6 alone would offer "Update"; without an update path over LAN the Action cell must
    // stay empty.
    add("action none without LAN", [](DisplayRow &r) { r.firmwareStatus = 6; r.updateViaHTTP = 0; }, 0, "");
    // The required build, 260808, is higher than the application's own, so no action is offered.
    // The table for the check boxes holds the matching case where 260807 is still accepted.
    add("action none newer build", [](DisplayRow &r) { r.firmwareStatus = 6; r.requiresAppBuild = 260808; }, 0, "");
    add("action none usb only", [](DisplayRow &r) { r.firmwareStatus = 5; }, 0, "");
    // Firmware availability.
    add("avail 1", [](DisplayRow &r) { r.firmwareStatus = 1; }, 8, "Version info not available from the display");
    add("avail 2", [](DisplayRow &r) { r.firmwareStatus = 2; }, 8, "None available for this model");
    add("avail 3", [](DisplayRow &r) { r.firmwareStatus = 3; }, 8, "Unable to compare versions");
    add("avail 4", [](DisplayRow &r) { r.firmwareStatus = 4; }, 8, "Up-to-date");
    // Selecting a display that is already up to date means overwriting its firmware, so the
    // wording changes from "Up-to-date" to "Available".
    add("avail 4 selected", [](DisplayRow &r) { r.firmwareStatus = 4; r.updateSelected = true; }, 8, "Available");
    add("avail 4 selected error", [](DisplayRow &r) { r.firmwareStatus = 4; r.updateSelected = true; r.downloadState = 1; }, 8, "Download error");
    // The download states used here are 1 for an error, 2 for running and 3 for done; the
    // percentage matters only in state 2.
    add("avail 4 downloading", [](DisplayRow &r) { r.firmwareStatus = 4; r.updateSelected = true; r.downloadState = 2; r.downloadPercent = 37; }, 8, "37% Downloading");
    add("avail 4 downloaded", [](DisplayRow &r) { r.firmwareStatus = 4; r.updateSelected = true; r.downloadState = 3; }, 8, "Downloaded");
    add("avail 5", [](DisplayRow &r) { r.firmwareStatus = 5; }, 8, "New version R2.000 available");
    add("avail 6", [](DisplayRow &r) { r.firmwareStatus = 6; }, 8, "New version R2.000 available");
    // For status 6 the download texts are expected without `updateSelected`, unlike the status 4
    // cases above, which all set it.
    add("avail 6 error", [](DisplayRow &r) { r.firmwareStatus = 6; r.downloadState = 1; }, 8, "Download error");
    add("avail 6 downloading", [](DisplayRow &r) { r.firmwareStatus = 6; r.downloadState = 2; r.downloadPercent = 5; }, 8, "5% Downloading");
    add("avail 6 downloaded", [](DisplayRow &r) { r.firmwareStatus = 6; r.downloadState = 3; }, 8, "New version R2.000 downloaded");
    add("avail unknown", [](DisplayRow &r) { r.firmwareStatus = 0; }, 8, "Unknown");
    // Status column, in the order its rules are tried.
    add("status newer build wins", [](DisplayRow &r) { r.requiresAppBuild = 260808; r.commState = 1; }, 9, "Need newer application build 260808.");
    add("status locked", [](DisplayRow &r) { r.lockStatus = 1; r.updateSelected = true; r.commState = 2; }, 9, "Error: Display is currently locked.");
    // The lock is reported only for a row chosen for updating; the same row without the selection
    // expects an empty cell.
    add("status locked unselected", [](DisplayRow &r) { r.lockStatus = 1; }, 9, "");
    add("status unreachable", [](DisplayRow &r) { r.commState = 2; r.updateSelected = true; }, 9, "Error: Firmware update IP address is unreachable.");
    // `commState` is 1 here as well, but the display's need for power explains the missing data
    // better than the general message, so it has to be tried earlier.
    add("status needs power to read", [](DisplayRow &r) { r.powerState = 2; r.needPowerOnToReadInfo = 1; r.commState = 1; }, 9, "Power On required to report display information.");
    add("status no comm", [](DisplayRow &r) { r.commState = 1; }, 9, "Unable to communicate with display.");
    add("status power must be on", [](DisplayRow &r) { r.powerState = 2; r.needPowerOnToUpdateViaHTTP = 1; r.updateSelected = true; }, 9, "Power state must be \"On\" to update firmware.");
    // This applies to catalog series 1 and 2; the icon table covers series 1, and shows that
    // series 3 gets no notice.
    add("status power save change", [](DisplayRow &r) { r.catalogSeries = 2; r.powerSaveMode = 1; r.updateSelected = true; }, 9, "Power Save Mode will be changed to \"Off\"");
    add("status http disabled", [](DisplayRow &r) { r.httpServerModeVcp = 1; r.updateSelected = true; }, 9, "HTTP Server disabled");
    // Same row as the one before, now with the automatic switch on: the disabled server is no
    // longer an obstacle, so nothing is reported.
    add("status http enabled automatically", [](DisplayRow &r) { r.httpServerModeVcp = 1; r.updateSelected = true; }, 9, "", false, true);
    add("status legacy disabled", [](DisplayRow &r) { r.legacyModel = 1; r.firmwareStatus = 6; }, 9, "Firmware updates on legacy models is disabled. See Application settings.");
    // Same row as the one before, with legacy support on, so the notice must vanish.
    add("status legacy allowed", [](DisplayRow &r) { r.legacyModel = 1; r.firmwareStatus = 6; }, 9, "", true);
    add("status usb only", [](DisplayRow &r) { r.firmwareStatus = 5; }, 9, "Update via USB only");
    add("status success", [](DisplayRow &r) { r.updateResult = 3; }, 9, "Success");
    add("status success power cycle", [](DisplayRow &r) { r.updateResult = 3; r.manualPowerCycle = 2; }, 9, "Success. Please manually cycle the display's AC power.");
    add("status last result timeout", [](DisplayRow &r) { r.updateResult = -3; }, 9, "Error: Timeout.");
    // A reason supplied by the job replaces the general text that belongs to the result code.
    add("status last result with the job's reason", [](DisplayRow &r) { r.updateResult = -1; r.updateResultDetail = "Error: No protocol."; }, 9, "Error: No protocol.");
    add("status queued", [](DisplayRow &r) { r.updateState = 1; }, 9, "Queued");
    // With no components there is nothing to average, so the text carries no percentage.
    add("status running", [](DisplayRow &r) { r.updateState = 2; r.numPACComponents = 0; }, 9, "Updating");
    add("status state error", [](DisplayRow &r) { r.updateState = 4; }, 9, "Error: Update failed.");
}

// Checks one cell per table row. The edit works on a copy of the base row, and every `cell` call
// builds a new model around it.
void TestDisplayListModel::cellTexts()
{
    QFETCH(RowEdit, edit);
    QFETCH(int, column);
    QFETCH(bool, legacySupport);
    QFETCH(bool, httpAuto);
    QFETCH(QString, expected);
    DisplayRow row = baseRow();
    edit(row);
    QCOMPARE(cell(row, column, Qt::DisplayRole, legacySupport, httpAuto), expected);
    // The tool tip of the Status column must repeat the cell's text exactly, including an empty
    // one.
    if (column == DisplayListModel::ColumnStatus)
        QCOMPARE(cell(row, column, Qt::ToolTipRole, legacySupport, httpAuto), expected);
    // `cell` cannot show whether the value was empty or missing, so this case asks a model
    // directly for an invalid value.
    if (column == DisplayListModel::ColumnPowerState && row.powerState == -1) {
        DisplayRows rows{row};
        DisplayListModel model;
        model.setRowList(&rows);
        QVERIFY(!model.data(model.index(0, column)).isValid());
    }
}

// Each case names two icons: the power icon, which follows only the power state in this table, and
// the status icon, which comes from a ranked list of rules. Names are compared instead of pixels,
// so a failure tells which rule was chosen.
void TestDisplayListModel::statusIcons_data()
{
    QTest::addColumn<RowEdit>("edit");
    QTest::addColumn<QString>("powerIcon");
    QTest::addColumn<QString>("statusIcon");

    auto add = [](const char *name, RowEdit edit, QString power, QString status) {
        QTest::newRow(name) << edit << power << status;
    };
    add("idle", [](DisplayRow &) {}, "power-on", "");
    add("standby", [](DisplayRow &r) { r.powerState = 2; }, "power-off", "");
    add("suspend", [](DisplayRow &r) { r.powerState = 3; }, "power-off", "");
    add("unknown power", [](DisplayRow &r) { r.powerState = -1; }, "power-unknown", "");
    // The USB-only status would give "usb drive", but a running query outranks it. Only the
    // pointer being non-null counts.
    add("query running wins", [](DisplayRow &r) { r.activeQuery = kRunningQuery; r.firmwareStatus = 5; }, "power-on", "refresh");
    // The next rank: USB-only is expected to beat the warning that `commState` 1 gives on its own.
    add("usb only", [](DisplayRow &r) { r.firmwareStatus = 5; r.commState = 1; }, "power-on", "usb drive");
    add("download error", [](DisplayRow &r) { r.firmwareStatus = 6; r.updateSelected = true; r.downloadState = 1; }, "power-on", "comm-error");
    add("needs power to read", [](DisplayRow &r) { r.powerState = -1; r.needPowerOnToReadInfo = 2; r.firmwareStatus = 1; }, "power-unknown", "info");
    add("no comm", [](DisplayRow &r) { r.commState = 1; }, "power-on", "warning");
    add("locked selected", [](DisplayRow &r) { r.lockStatus = 1; r.updateSelected = true; }, "power-on", "warning");
    add("unreachable selected", [](DisplayRow &r) { r.commState = 2; r.updateSelected = true; }, "power-on", "warning");
    add("http disabled selected", [](DisplayRow &r) { r.httpServerModeVcp = 1; r.updateSelected = true; }, "power-on", "warning");
    add("newer build", [](DisplayRow &r) { r.requiresAppBuild = 260808; }, "power-on", "info");
    add("power must be on", [](DisplayRow &r) { r.powerState = 2; r.needPowerOnToUpdateViaHTTP = 1; r.updateSelected = true; }, "power-off", "warning");
    add("queued", [](DisplayRow &r) { r.updateState = 1; }, "power-on", "monitor pause");
    add("updating", [](DisplayRow &r) { r.updateState = 2; }, "power-on", "monitor updating progress");
    // Uploading is not a state of its own; it is a flag within state 2 that selects a different
    // icon.
    add("uploading", [](DisplayRow &r) { r.updateState = 2; r.uploading = true; }, "power-on", "monitor download");
    add("complete", [](DisplayRow &r) { r.updateState = 3; }, "power-on", "checkmark");
    // A negative update state counts as an error too, as state 4 does in the text table.
    add("state error", [](DisplayRow &r) { r.updateState = -4; }, "power-on", "monitor error");
    add("result success", [](DisplayRow &r) { r.updateResult = 3; }, "power-on", "checkmark");
    add("result success power cycle", [](DisplayRow &r) { r.updateResult = 3; r.manualPowerCycle = 2; }, "power-on", "checkmark and reset power");
    add("result retrying", [](DisplayRow &r) { r.updateResult = -5; }, "power-on", "monitor error");
    add("power save will change", [](DisplayRow &r) { r.updateSelected = true; r.catalogSeries = 1; r.powerSaveMode = 0; }, "power-on", "info");
    // Same power save mode as the row before, but series 3 is outside the rule, so no icon is due.
    add("power save other series", [](DisplayRow &r) { r.updateSelected = true; r.catalogSeries = 3; r.powerSaveMode = 0; }, "power-on", "");
}

void TestDisplayListModel::statusIcons()
{
    QFETCH(RowEdit, edit);
    QFETCH(QString, powerIcon);
    QFETCH(QString, statusIcon);
    DisplayRow row = baseRow();
    edit(row);
    DisplayListModel model;
    // The power icon comes from a static function that needs just the row. The status icon is
    // asked from a model object, which here has no list set and both switches at their defaults.
    QCOMPARE(DisplayListModel::powerIconName(row), powerIcon);
    QCOMPARE(model.statusIconName(row), statusIcon);
}

void TestDisplayListModel::iconPixmapsHaveTheirSizes()
{
    // This row is set up to need all three kinds of icon at once: power, a running download, and
    // success with a pending power cycle.
    DisplayRow row = baseRow();
    row.updateResult = 3;
    row.manualPowerCycle = 2;
    row.firmwareStatus = 4;
    row.updateSelected = true;
    row.downloadState = 2;
    DisplayRows rows{row, baseRow()};
    DisplayListModel model;
    model.setRowList(&rows);

    const QVariant power = model.data(model.index(0, 6), Qt::DecorationRole);
    QVERIFY(power.canConvert<QPixmap>());
    // Sizes are compared in device-independent pixels, so the test holds on screens with any scale
    // factor.
    QCOMPARE(power.value<QPixmap>().deviceIndependentSize().toSize(), QSize(20, 20));
    const QVariant wide = model.data(model.index(0, 9), Qt::DecorationRole);
    // "checkmark and reset power" holds two symbols side by side and is twice as wide as the
    // others.
    QCOMPARE(wide.value<QPixmap>().deviceIndependentSize().toSize(), QSize(40, 20));
    const QVariant cloud = model.data(model.index(0, 8), Qt::DecorationRole);
    QCOMPARE(cloud.value<QPixmap>().deviceIndependentSize().toSize(), QSize(20, 20));
    // No icon where none is due: other columns, no download running, idle status.
    QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(1, 8), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(1, 9), Qt::DecorationRole).isValid());
}

// Having a check box and being enabled are separate answers. A display that cannot be updated over
// LAN has no box but stays enabled, while a running update or a blocked legacy model keeps its box
// and is greyed out.
void TestDisplayListModel::checkBoxAndFlags_data()
{
    QTest::addColumn<RowEdit>("edit");
    QTest::addColumn<bool>("legacySupport");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("status 6") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 6; }) << false << true << true;
    QTest::newRow("status 4") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 4; }) << false << true << true;
    QTest::newRow("status 3") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 3; }) << false << true << true;
    QTest::newRow("status 5") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 5; }) << false << false << true;
    QTest::newRow("status 2") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 2; }) << false << false << true;
    QTest::newRow("no LAN update") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 6; r.updateViaHTTP = 0; }) << false << false << true;
    QTest::newRow("newer build needed") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 6; r.requiresAppBuild = 260808; }) << false << false << true;
    // The boundary case: a required build of 260807 still allows the update, while 260808 in the
    // row above does not. The expectation is tied to the build number the application is compiled
    // with.
    QTest::newRow("build equal") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 6; r.requiresAppBuild = 260807; }) << false << true << true;
    // The box stays visible during an update but must not be changed, so only the enabled flag is
    // lost.
    QTest::newRow("update running") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 6; r.updateJob = kRunningUpdate; }) << false << true << false;
    QTest::newRow("legacy") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 6; r.legacyModel = 1; }) << false << true << false;
    QTest::newRow("legacy allowed") << RowEdit([](DisplayRow &r) { r.firmwareStatus = 6; r.legacyModel = 1; }) << true << true << true;
}

// Compares the flags of the Action cell with the data behind it, then makes sure the other nine
// columns are unaffected by the same row.
void TestDisplayListModel::checkBoxAndFlags()
{
    QFETCH(RowEdit, edit);
    QFETCH(bool, legacySupport);
    QFETCH(bool, checkable);
    QFETCH(bool, enabled);
    DisplayRow row = baseRow();
    edit(row);
    DisplayRows rows{row};
    DisplayListModel model;
    model.setRowList(&rows);
    model.setLegacySupport(legacySupport);

    const QModelIndex action = model.index(0, 0);
    QCOMPARE(model.flags(action).testFlag(Qt::ItemIsUserCheckable), checkable);
    QCOMPARE(model.flags(action).testFlag(Qt::ItemIsEnabled), enabled);
    QVERIFY(model.flags(action).testFlag(Qt::ItemIsSelectable));
    // Views draw a check box whenever this role returns a valid value, so it must be valid in
    // exactly the cases where the flag is set.
    QCOMPARE(model.data(action, Qt::CheckStateRole).isValid(), checkable);
    if (checkable)
        QCOMPARE(model.data(action, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // No check box elsewhere; the other columns are always selectable and enabled.
    for (int c = 1; c < 10; ++c) {
        QVERIFY(!model.data(model.index(0, c), Qt::CheckStateRole).isValid());
        // Compared as a whole, so that a stray flag, such as editable, would fail as well.
        QCOMPARE(model.flags(model.index(0, c)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
}

// Follows a click on a check box through `setData`: the value lands in the caller's row, the
// window's controls are told, and the views are asked to repaint.
void TestDisplayListModel::checkingABoxSelectsTheRow()
{
    DisplayRow row = baseRow();
    row.firmwareStatus = 6;
    // The row under test sits between two others, so an answer for the first or last row would not
    // pass by accident.
    DisplayRows rows{baseRow(), row, baseRow()};
    DisplayListModel model;
    model.setRowList(&rows);
    QSignalSpy uiSpy(&model, &DisplayListModel::controlsNeedUpdate);
    QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setData(model.index(1, 0), int(Qt::Checked), Qt::CheckStateRole));
    // Read from the test's own list and not through the model, which proves that the change was
    // written to the shared row.
    QVERIFY(rows[1].updateSelected);
    QCOMPARE(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(uiSpy.count(), 1);
    QCOMPARE(changedSpy.count(), 1);
    QCOMPARE(changedSpy[0][0].toModelIndex(), model.index(1, 0));
    // The announced range spans the whole row, because the selection also alters the Firmware
    // Availability and Status texts, not just the box.
    QCOMPARE(changedSpy[0][1].toModelIndex(), model.index(1, 9));

    QVERIFY(model.setData(model.index(1, 0), int(Qt::Unchecked), Qt::CheckStateRole));
    QVERIFY(!rows[1].updateSelected);
    // Only the check state is editable.
    QVERIFY(!model.setData(model.index(1, 1), QStringLiteral("X"), Qt::EditRole));
    // An invalid index must be refused before any row is looked up.
    QVERIFY(!model.setData(QModelIndex(), int(Qt::Checked), Qt::CheckStateRole));
    QCOMPARE(rows[1].modelName, QStringLiteral("C551Q"));
}

void TestDisplayListModel::boldRowsAndRedDownloadCell()
{
    // Status 6 makes the whole row bold, and the failed download colours one cell.
    DisplayRow newer = baseRow();
    newer.firmwareStatus = 6;
    newer.updateSelected = true;
    newer.downloadState = 1;
    // Also selected, and downloaded too, yet not bold: the font follows the firmware status, not
    // the selection.
    DisplayRow upToDate = baseRow();
    upToDate.firmwareStatus = 4;
    upToDate.updateSelected = true;
    upToDate.downloadState = 3;
    DisplayRows rows{newer, upToDate};
    DisplayListModel model;
    model.setRowList(&rows);

    for (int c = 0; c < 10; ++c) {
        QCOMPARE(model.data(model.index(0, c), Qt::FontRole).value<QFont>().weight(), QFont::Bold);
        // Expects no font at all instead of a normal one, so the view's own font stays in use.
        QVERIFY(!model.data(model.index(1, c), Qt::FontRole).isValid());
    }
    const QBrush red = model.data(model.index(0, 8), Qt::BackgroundRole).value<QBrush>();
    QCOMPARE(red.color(), QColor(Qt::red));
    QCOMPARE(red.style(), Qt::SolidPattern);
    // The red is confined to the Firmware Availability cell, and the second row shows that a
    // finished download leaves that cell uncoloured.
    QVERIFY(!model.data(model.index(0, 9), Qt::BackgroundRole).isValid());
    QVERIFY(!model.data(model.index(1, 8), Qt::BackgroundRole).isValid());
}

// Checks the contract between the list's owner and the model: the owner edits the list first and
// then reports it through `rowChanged`, `addRow` or `resetAll`. The steps build on each other, and
// the spies keep counting, so inserting a step shifts the later counts.
void TestDisplayListModel::notices()
{
    DisplayRows rows{baseRow(), baseRow()};
    DisplayListModel model;
    model.setRowList(&rows);
    // Checks every notice below against the model's own answers.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A sorted proxy listens to the same signals, because it keeps its own mapping of rows and
    // would expose a wrong insert range that a plain model hides.
    DisplaySortProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(DisplayListModel::ColumnIpAddress);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.rowChanged(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), model.index(1, 0));
    QCOMPARE(changed[0][1].toModelIndex(), model.index(1, 9));
    // -1 stands for all rows, so the range runs from the first cell to the last one, here row 1
    // and column 9.
    model.rowChanged(-1);
    QCOMPARE(changed[1][0].toModelIndex(), model.index(0, 0));
    QCOMPARE(changed[1][1].toModelIndex(), model.index(1, 9));
    model.rowChanged(7); // a row that is gone by now: nothing to announce
    QCOMPARE(changed.count(), 2);
    // The settings switches re-announce the table only when they change.
    model.setLegacySupport(true);
    // The repeated call must stay silent. Two signals came before, one is due for each switch that
    // changed, and 2 + 1 + 1 gives the 4 expected below.
    model.setLegacySupport(true);
    model.setEnableHttpServerAutomatically(true);
    QCOMPARE(changed.count(), 4);
    QCOMPARE(changed[3][1].toModelIndex(), model.index(1, 9));
    changed.clear();

    rows.append(baseRow());
    // `addRow` takes the new number of rows, not an index: with 2 rows known, a count of 3
    // announces row 2 alone.
    model.addRow(rows.size());
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 2);
    QCOMPARE(inserted[0][2].toInt(), 2);
    QCOMPARE(model.rowCount(), 3);
    // Rows appended but not yet announced stay out of sight until they are.
    rows.append(baseRow());
    rows.append(baseRow());
    // The list holds five rows by now, but the model reports the three it has announced. Views
    // would otherwise see rows for which no insert signal was sent.
    QCOMPARE(model.rowCount(), 3);
    // One call catches up with several rows: 3 were known and 5 are reported, so rows 3 to 4 are
    // inserted together.
    model.addRow(rows.size());
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted[1][1].toInt(), 3);
    QCOMPARE(inserted[1][2].toInt(), 4);
    QCOMPARE(model.rowCount(), 5);
    // The proxy has followed both inserts through the signals alone.
    QCOMPARE(proxy.rowCount(), 5);
    model.addRow(5); // announced twice: a change, not a new row
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(changed.count(), 1);
    changed.clear();

    rows.clear();
    // Emptying the list sends no signal by itself; this call makes the views drop the old rows.
    model.resetAll();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    // "All rows" of an empty table is no range at all, so nothing may be sent.
    model.rowChanged(-1);
    QCOMPARE(changed.count(), 0);
}

void TestDisplayListModel::progressText_data()
{
    QTest::addColumn<RowEdit>("edit");
    QTest::addColumn<QString>("expected");

    // The percentage is the mean over the components, (100 + 40) / 2 = 70. A component at 100 is
    // listed as done under its index plus one, so index 0 becomes FW1. The trailing space belongs
    // to the expected text.
    QTest::newRow("two components, one done") << RowEdit([](DisplayRow &r) {
        r.numPACComponents = 2; r.componentPercent[0] = 100; r.componentPercent[1] = 40;
    }) << "Updating 70% Completed: FW1 ";
    // Components without a report count as 0 in the mean and are not listed.
    QTest::newRow("nothing reported yet") << RowEdit([](DisplayRow &r) {
        r.numPACComponents = 4;
    }) << "Updating 0% ";
    // With `numPACComponents` at 1, the 100 in the second slot is neither averaged nor listed: the
    // result is 50, not 75.
    QTest::newRow("components beyond n ignored") << RowEdit([](DisplayRow &r) {
        r.numPACComponents = 1; r.componentPercent[0] = 50; r.componentPercent[1] = 100;
    }) << "Updating 50% ";
    // The array has six slots; -1 marks those without a report.
    QTest::newRow("all done") << RowEdit([](DisplayRow &r) {
        r.numPACComponents = 3; r.componentPercent = {100, 100, 100, -1, -1, -1};
    }) << "Updating 100% Completed: FW1 FW2 FW3 ";
    QTest::newRow("no components uploading") << RowEdit([](DisplayRow &r) {
        r.numPACComponents = 0; r.uploading = true;
    }) << "Uploading";
    // No upload percentage is set, so the mean of the components is used instead: (100 + 0) / 2 =
    // 50.
    QTest::newRow("uploading, percent unknown") << RowEdit([](DisplayRow &r) {
        r.numPACComponents = 2; r.uploading = true; r.componentPercent[0] = 100;
    }) << "Uploading 50% Completed: FW1 ";
    // Once an upload percentage is known it replaces the mean, which would be 0 here.
    QTest::newRow("uploading with percent") << RowEdit([](DisplayRow &r) {
        r.numPACComponents = 2; r.uploading = true; r.uploadPercent = 12;
    }) << "Uploading 12% ";
    // 605 seconds are 10 minutes and 5 seconds. The timer never started, so the full estimate is
    // shown. The two spaces are expected: one ends the percentage, the other begins the remaining
    // time.
    QTest::newRow("estimate, not started") << RowEdit([](DisplayRow &r) {
        r.numPACComponents = 1; r.updateViaHTTPDurationSecs = 605;
    }) << "Updating 0%  Estimated time remaining: 10:05";
}

void TestDisplayListModel::progressText()
{
    QFETCH(RowEdit, edit);
    QFETCH(QString, expected);
    DisplayRow row = baseRow();
    // Set before the edit, as the state in which progress is shown; every case in the table relies
    // on it.
    row.updateState = 2;
    edit(row);
    DisplayListModel model;
    QCOMPARE(model.progressText(row), expected);
    // The Status column must show the same text, which also proves that no higher rule hides a
    // running update.
    QCOMPARE(cell(row, 9), expected);
}

void TestDisplayListModel::remainingTime()
{
    // Without an estimate there is no remaining time to show, however long the update has been
    // running.
    QCOMPARE(DisplayListModel::remainingTimeText(0, 5000), QString());
    // Elapsed milliseconds are cut to whole seconds: 59999 ms count as 59 s, and 300 - 59 = 241 s,
    // which is 04:01. Rounding would give 04:00.
    QCOMPARE(DisplayListModel::remainingTimeText(300, 59999), QStringLiteral(" Estimated time remaining: 04:01"));
    // 90 s longer than the estimate.
    QCOMPARE(DisplayListModel::remainingTimeText(300, 390000), QStringLiteral(" Estimated time remaining: -1:30"));
    QCOMPARE(DisplayListModel::remainingTimeText(60, 59000), QStringLiteral(" Estimated time remaining: 00:01"));
    // 60999 ms are cut to 60 s, leaving exactly zero, so no minus sign may appear yet.
    QCOMPARE(DisplayListModel::remainingTimeText(60, 60999), QStringLiteral(" Estimated time remaining: 00:00"));
    // 30 s over the estimate. The minutes are zero and cannot carry a sign of their own, so the
    // minus has to be put in front separately.
    QCOMPARE(DisplayListModel::remainingTimeText(60, 90000), QStringLiteral(" Estimated time remaining: -00:30"));

    // A running timer feeds the estimate.
    DisplayRow row = baseRow();
    row.updateState = 2;
    row.numPACComponents = 1;
    row.updateViaHTTPDurationSecs = 3600;
    row.updateTimer.start();
    DisplayListModel model;
    // Only the beginning is compared, because the rest depends on how much time has passed since
    // the timer was started.
    QVERIFY(model.progressText(row).startsWith(QStringLiteral("Updating 0%  Estimated time remaining: ")));
}

void TestDisplayListModel::sortsAddressesNumerically()
{
    const QStringList addresses{"10.0.0.10", "192.168.10.1", "10.0.0.9", "192.168.1.2", "9.255.255.255"};
    DisplayRows rows;
    for (const QString &a : addresses) {
        DisplayRow row = baseRow();
        row.ipAddress = QHostAddress(a);
        rows << row;
    }
    DisplayListModel model;
    model.setRowList(&rows);
    DisplaySortProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(DisplayListModel::ColumnIpAddress, Qt::AscendingOrder);
    QStringList sorted;
    for (int r = 0; r < proxy.rowCount(); ++r)
        sorted << proxy.index(r, DisplayListModel::ColumnIpAddress).data().toString();
    QCOMPARE(sorted, QStringList({"9.255.255.255", "10.0.0.9", "10.0.0.10", "192.168.1.2", "192.168.10.1"}));

    // No sort column: list (discovery) order.
    proxy.sort(-1);
    // Back to the first entry of the list as it was filled, which shows that sorting rearranged
    // the proxy and not the rows.
    QCOMPARE(proxy.index(0, 4).data().toString(), QStringLiteral("10.0.0.10"));
}

void TestDisplayListModel::sortsTextLocaleAware()
{
    // Texts that only contain an address, and texts without one, compare as text.
    const QStringList models{"V554Q", "1.2.3.4 lab", "C551Q", "10.0.0.1 lab"};
    DisplayRows rows;
    for (const QString &m : models) {
        DisplayRow row = baseRow();
        row.modelName = m;
        rows << row;
    }
    rows[0].powerState = -1; // no value at all in the Power State column
    DisplayListModel model;
    model.setRowList(&rows);
    DisplaySortProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(DisplayListModel::ColumnModelName);
    QStringList sorted;
    for (int r = 0; r < proxy.rowCount(); ++r)
        sorted << proxy.index(r, 1).data().toString();
    // The expected order is computed with the same comparison and not written out, since it
    // depends on the locale of the machine that runs the test.
    QStringList expected = models;
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    QCOMPARE(sorted, expected);

    proxy.sort(DisplayListModel::ColumnPowerState);
    // Only the number of rows is checked; where a row without a value ends up is left open.
    QCOMPARE(proxy.rowCount(), 4); // missing values sort without trouble
}

// Series 1 and 2 get two extra entries for the power save mode. A running update does not shorten
// the menu, it only disables these entries.
void TestDisplayListModel::rightClickMenu_data()
{
    QTest::addColumn<int>("series");
    QTest::addColumn<bool>("updating");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("enabled");

    const QStringList basic{"Refresh display information", "Power On", "Power Off"};
    const QStringList withPowerSave = basic
        + QStringList{"Set \"Power Save Mode\" to \"Auto Power Save\"",
                      "Set \"Power Save Mode\" to \"Auto Standby\""};
    QTest::newRow("other series, idle") << 3 << false << basic << true;
    QTest::newRow("series 1, idle") << 1 << false << withPowerSave << true;
    QTest::newRow("series 2, updating") << 2 << true << withPowerSave << false;
    QTest::newRow("other series, updating") << 5 << true << basic << false;
}

// Calls the view's menu slot at a point inside the second row and compares the menu with the
// table. It then opens the menu again to check that the history entry works in every case, even
// during an update.
void TestDisplayListModel::rightClickMenu()
{
    QFETCH(int, series);
    QFETCH(bool, updating);
    QFETCH(QStringList, texts);
    QFETCH(bool, enabled);

    DisplayRow row = baseRow();
    // Only the second row gets the series and the job, so a menu built from the wrong row would
    // show.
    row.catalogSeries = series;
    row.updateJob = updating ? kRunningUpdate : nullptr;
    DisplayRows rows{baseRow(), row};
    DisplayListModel model;
    model.setRowList(&rows);
    DisplaySortProxyModel proxy;
    proxy.setSourceModel(&model);
    DisplayTableView view;
    view.setModel(&proxy);
    view.resize(800, 300);
    view.show();
    // The window must be laid out before `visualRect` gives a usable position for the click.
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QSignalSpy refresh(&view, &DisplayTableView::refreshRow);
    QSignalSpy powerSave(&view, &DisplayTableView::requestSetPowerSaveToAutoStandby);
    // The proxy is not sorted here, so view row 1 is also row 1 of the list, and the signals below
    // carry the same number.
    const QPoint point = view.visualRect(proxy.index(1, 1)).center();
    MenuProbe probe;
    probe.run([&] { view.customMenuRequested(point); },
              enabled ? texts.last() : QString());
    QVERIFY(probe.shown);
    // Last, after a separator: the display's history, which can be read whatever the row is doing.
    QCOMPARE(probe.texts.mid(probe.texts.size() - 2),
             (QStringList{QString(), QStringLiteral("Show history of this display...")}));
    QVERIFY(probe.enabled.last());
    // Removes the separator and the history entry, which are the same for all cases, so that the
    // remainder can be compared with the table.
    probe.texts.resize(probe.texts.size() - 2);
    probe.enabled.resize(probe.enabled.size() - 2);
    QCOMPARE(probe.texts, texts);
    for (bool e : probe.enabled)
        QCOMPARE(e, enabled);
    QCOMPARE(view.contextMenuTriggeredRow, 1);
    QSignalSpy history(&view, &DisplayTableView::requestHistory);
    MenuProbe historyProbe;
    historyProbe.run([&] { view.customMenuRequested(point); }, QStringLiteral("Show history of this display..."));
    QCOMPARE(history.count(), 1);
    QCOMPARE(history[0][0].toInt(), 1);
    // The last table entry was triggered above. With five entries that is "Auto Standby", whose
    // signal must carry row 1; with three it is "Power Off", so no refresh may have been
    // requested.
    if (enabled) {
        if (texts.size() == 5) {
            QCOMPARE(powerSave.count(), 1);
            QCOMPARE(powerSave[0][0].toInt(), 1);
        } else {
            QCOMPARE(refresh.count(), 0);
        }
    }
}

void TestDisplayListModel::rightClickBelowLastRowOpensNothing()
{
    DisplayRows rows{baseRow()};
    DisplayListModel model;
    model.setRowList(&rows);
    DisplaySortProxyModel proxy;
    proxy.setSourceModel(&model);
    DisplayTableView view;
    view.setModel(&proxy);
    view.resize(800, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Starts from a valid row, so that the -1 expected at the end can only come from the call
    // itself.
    view.contextMenuTriggeredRow = 0;
    MenuProbe probe;
    // The one row ends far above y = 250 in a view 300 pixels high, so the point hits empty space.
    probe.run([&] { view.customMenuRequested(QPoint(50, 250)); });
    // No menu means no nested event loop, so the probe's timer has not fired yet. It must run
    // here, before `shown` is read and before the probe goes out of scope.
    QCoreApplication::processEvents();
    QVERIFY(!probe.shown);
    QCOMPARE(view.contextMenuTriggeredRow, -1);
}

// Once the table is sorted, view rows and list rows differ; signals must carry the list row, or a
// command would reach the wrong display.
void TestDisplayListModel::sortedTableSignalsCarrySourceRows()
{
    const QStringList addresses{"10.0.0.30", "10.0.0.4", "10.0.0.200"};
    DisplayRows rows;
    for (const QString &a : addresses) {
        DisplayRow row = baseRow();
        row.ipAddress = QHostAddress(a);
        rows << row;
    }
    DisplayListModel model;
    model.setRowList(&rows);
    DisplaySortProxyModel proxy;
    proxy.setSourceModel(&model);
    DisplayTableView view;
    view.setModel(&proxy);
    view.resize(800, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.sourceRowForViewRow(0), 0); // unsorted at first
    view.sortByColumn(DisplayListModel::ColumnIpAddress, Qt::AscendingOrder);

    // The first visible row is 10.0.0.4, the second row of the list. A real
    // context-menu event on the viewport, as a right click delivers it.
    QSignalSpy refresh(&view, &DisplayTableView::refreshRow);
    MenuProbe probe;
    probe.run([&] {
        const QPoint at = view.visualRect(proxy.index(0, 1)).center();
        // The event carries both the position in the viewport, which decides the row, and the
        // position on the screen. It can live on the stack because `sendEvent` delivers it before
        // returning.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &event);
    }, QStringLiteral("Refresh display information"));
    QVERIFY(probe.shown);
    QCOMPARE(refresh.count(), 1);
    // The click was on view row 0; the expected 1 is that display's place in the list.
    QCOMPARE(refresh[0][0].toInt(), 1);
}

void TestDisplayListModel::powerCellMenu()
{
    // The second row has a running update, to compare an idle and a busy display in one view.
    DisplayRow busy = baseRow();
    busy.updateJob = kRunningUpdate;
    DisplayRows rows{baseRow(), busy};
    DisplayListModel model;
    model.setRowList(&rows);
    DisplaySortProxyModel proxy;
    proxy.setSourceModel(&model);
    DisplayTableView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows); // as the window's form sets it
    view.setModel(&proxy);
    view.resize(1000, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy powerOff(&view, &DisplayTableView::requestPowerOff);

    // Power State cell of an idle row: the menu, and its command.
    MenuProbe idle;
    // A left click on the Power State cell opens a menu of its own with only the two power
    // commands. The click is handled while this call runs, so the probe works as it does for a
    // right click.
    idle.run([&] {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(proxy.index(0, 6)).center());
    }, QStringLiteral("Power Off"));
    QVERIFY(idle.shown);
    QCOMPARE(idle.texts, QStringList({"Power On", "Power Off"}));
    QCOMPARE(idle.enabled, QList<bool>({true, true}));
    QCOMPARE(powerOff.count(), 1);
    QCOMPARE(powerOff[0][0].toInt(), 0);

    // A row being updated: shown, but disabled.
    MenuProbe updating;
    // No action is named, because both entries are disabled; the probe only records them and
    // closes the menu.
    updating.run([&] {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(proxy.index(1, 6)).center());
    });
    QVERIFY(updating.shown);
    QCOMPARE(updating.enabled, QList<bool>({false, false}));
    QCOMPARE(view.contextMenuTriggeredRow, 1);

    // Any other cell only selects the row; so does the right button on the power cell.
    MenuProbe other;
    other.run([&] {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(proxy.index(0, 1)).center());
    });
    // Lets the pending probe timer run, as no menu was there to run it.
    QCoreApplication::processEvents();
    QVERIFY(!other.shown);
    // `selectedRows` lists a row only if all of its columns are selected, so this depends on the
    // selection behavior set above. With nothing selected, `value(0)` is an invalid index whose
    // row is -1, and the comparison fails without a crash.
    QCOMPARE(view.selectionModel()->selectedRows().value(0).row(), 0);
}

// Supplies `main` with a `QApplication`, which the widgets need. The include after it is required
// because the class with `Q_OBJECT` is declared in a source file and not in a header.
QTEST_MAIN(TestDisplayListModel)
#include "tst_displaylistmodel.moc"
