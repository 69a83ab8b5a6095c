// Which release each display gets and what the row then says: status 1..6,
// the minimum-version rule, automatic selection, power cycle and the second
// address.

#include "tst_firmwareavailability.h"

#include "catalog/FirmwareAvailability.h"
#include "catalog/FirmwareDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Build number the tests claim to run as. A release that requires kBuild is still selected, one
// that requires kBuild + 1 is not.
constexpr int kBuild = 260807;

// One release for model "CV-5500", latest version 2.10, with the given keys on top.
FirmwareDatabase catalogWith(const QJsonObject &overrides)
{
    // Without overrides this release can be installed over the LAN and states no minimum version,
    // so a display running 1.90 gets status 6 and both change lists.
    QJsonObject release{{"models", QJsonArray{"CV-5500"}},
                        {"seriesName", "SERIES_CORVID5"},
                        {"updateViaHTTP", 1},
                        {"changes", QJsonObject{{"version", "2.10"}, {"changeList", "new|stuff"}}},
                        {"previousVersionChangeList",
                         QJsonArray{QJsonObject{{"version", "2.00"}, {"changeList", "older"}}}}};
    // insert() replaces an existing key, so an override such as updateViaHTTP 0 wins over the 1
    // above. Nested objects are replaced whole, not merged.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        release.insert(it.key(), it.value());
    FirmwareDatabase db;
    // Going through JSON text sends the fixture through the real parser. The empty "info" object
    // has to be there, as the parser rejects a catalog without one.
    const QByteArray doc = QJsonDocument(QJsonObject{{"info", QJsonObject{}},
                                                     {"firmware", QJsonArray{release}}}).toJson();
    // QVERIFY returns without a value and cannot be used in a function that returns one, so a
    // broken fixture ends the program instead.
    if (db.parseDatabase(doc, false) != 0)
        qFatal("fixture catalog does not parse");
    return db;
}

// Fills in just what the evaluation looks up by: model, serial number and installed version. The
// default model is the one catalogWith() offers.
DisplayRow displayRunning(const QString &version, const QString &model = QStringLiteral("CV-5500"))
{
    DisplayRow row;
    row.modelName = model;
    row.serialNumber = QStringLiteral("4100123");
    row.currentVersion = version;
    return row;
}

// Options of a first search, with automatic selection on. The members are set by position:
// automatic selection, legacy support, application build.
FirmwareAvailabilityOptions search(bool legacy = false)
{
    return FirmwareAvailabilityOptions{true, legacy, kBuild};
}

} // namespace

void TestFirmwareAvailability::status_data()
{
    QTest::addColumn<QJsonObject>("release");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("autoSelect");
    QTest::addColumn<bool>("legacySupport");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("rowUpdateViaHTTP");
    QTest::addColumn<QStringList>("changeList");

    const QJsonObject plain;
    // The release is still found and its values are copied, hence updateViaHTTP 1; with no
    // installed version there is nothing to compare, which gives status 1.
    QTest::newRow("no version reported") << plain << "" << true << false << 1 << false << 1 << QStringList();
    // Three parts cannot be compared with the two of "2.10", so the status is 3 and no change list
    // is offered.
    QTest::newRow("unreadable version") << plain << "2.1.0" << true << false << 3 << false << 1 << QStringList();
    // Letters are dropped before comparing, so "R2.10" equals 2.10.
    QTest::newRow("latest") << plain << "R2.10" << true << false << 4 << false << 1 << QStringList();
    QTest::newRow("newer than catalog") << plain << "2.11" << true << false << 4 << false << 1 << QStringList();
    // 1.90 is older than both 2.10 and 2.00, so both change lists are collected, newest first.
    QTest::newRow("older: LAN, selected") << plain << "1.90" << true << false << 6 << true << 1
                                          << QStringList{"new|stuff", "older"};
    // 05 counts as 5, and 5 is below 10, so an update exists. The list of 2.00 is left out because
    // 2.05 already includes it. With autoSelect off the row stays unselected.
    QTest::newRow("older: after refresh, not selected") << plain << "2.05" << false << false << 6 << false << 1
                                                        << QStringList{"new|stuff"};
    // An update exists but not over the LAN: status 5 instead of 6, and no automatic selection.
    QTest::newRow("older: USB only") << QJsonObject{{"updateViaHTTP", 0}} << "1.90" << true << false << 5 << false
                                     << 0 << QStringList{"new|stuff", "older"};
    // 1.40 is below the minimum 1.50. Status and selection stay as for a normal update; the row's
    // own updateViaHTTP drops to 0 and is what tells the two apart.
    QTest::newRow("below LAN minimum: status 6, row cannot update")
        << QJsonObject{{"updateViaHTTPMinimumFirmwareVersion", "1.50"}} << "1.40" << true << false << 6 << true << 0
        << QStringList{"new|stuff", "older"};
    // The minimum is inclusive: a display running exactly 1.50 keeps updateViaHTTP 1.
    QTest::newRow("at LAN minimum") << QJsonObject{{"updateViaHTTPMinimumFirmwareVersion", "1.50"}} << "1.50" << true
                                    << false << 6 << true << 1 << QStringList{"new|stuff", "older"};
    // "1.5.0" has three parts and "1.50" has two, so the comparison fails; that counts as not
    // meeting the minimum.
    QTest::newRow("LAN minimum not comparable") << QJsonObject{{"updateViaHTTPMinimumFirmwareVersion", "1.5.0"}}
                                                << "1.50" << true << false << 6 << true << 0
                                                << QStringList{"new|stuff", "older"};
    // Missing legacy support withholds the selection only; status, updateViaHTTP and change lists
    // are the same as with it.
    QTest::newRow("legacy model without legacy support") << QJsonObject{{"legacyModel", 1}} << "1.90" << true << false
                                                         << 6 << false << 1 << QStringList{"new|stuff", "older"};
    QTest::newRow("legacy model with legacy support") << QJsonObject{{"legacyModel", 1}} << "1.90" << true << true
                                                      << 6 << true << 1 << QStringList{"new|stuff", "older"};
    // 260808 is required and 260807 is running, so the row is not selected, yet the update is
    // still reported with status 6.
    QTest::newRow("needs a newer application") << QJsonObject{{"requiresAppBuild", kBuild + 1}} << "1.90" << true
                                               << false << 6 << false << 1 << QStringList{"new|stuff", "older"};
    QTest::newRow("needs exactly this application") << QJsonObject{{"requiresAppBuild", kBuild}} << "1.90" << true
                                                    << false << 6 << true << 1 << QStringList{"new|stuff", "older"};
}

void TestFirmwareAvailability::status()
{
    QFETCH(QJsonObject, release);
    QFETCH(QString, installed);
    QFETCH(bool, autoSelect);
    QFETCH(bool, legacySupport);
    DisplayRow row = displayRunning(installed);
    evaluateFirmwareAvailabilityForRow(row, catalogWith(release),
                                       FirmwareAvailabilityOptions{autoSelect, legacySupport, kBuild});
    QTEST(row.firmwareStatus, "status");
    QTEST(row.updateSelected, "selected");
    QTEST(row.updateViaHTTP, "rowUpdateViaHTTP");
    QTEST(row.changeList, "changeList");
    // Holds for all rows, including status 1 and 3: the latest version is filled in even when the
    // installed one is missing or cannot be compared.
    QCOMPARE(row.latestVersion, QStringLiteral("2.10"));
}

// Codes 0, 1 and 2 reach the row as they are. Code 3 is resolved against the installed version and
// becomes 2, 1 or 0, so the row never holds a 3 in these cases.
void TestFirmwareAvailability::manualPowerCycle_data()
{
    QTest::addColumn<int>("required");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("expected");
    QTest::newRow("not stated") << 0 << "" << 0;
    QTest::newRow("not required") << 1 << "" << 1;
    QTest::newRow("required") << 2 << "" << 2;
    // 1.90 is below 2.00, so code 3 turns into 2, required.
    QTest::newRow("required below 2.00, runs 1.90") << 3 << "2.00" << 2;
    // The limit itself is excluded: 1.90 is not below 1.90, so no power cycle is required and the
    // result is 1.
    QTest::newRow("required below 1.90, runs 1.90") << 3 << "1.90" << 1;
    // Three parts against two cannot be compared; the answer falls back to 0, not stated.
    QTest::newRow("required below 1.0.0: not comparable") << 3 << "1.0.0" << 0;
    QTest::newRow("unknown code leaves the row") << 7 << "" << 99;
}

void TestFirmwareAvailability::manualPowerCycle()
{
    QFETCH(int, required);
    QFETCH(QString, before);
    DisplayRow row = displayRunning(QStringLiteral("1.90"));
    // A value that no code produces, so that a row left untouched can be told from one that was
    // set to 0.
    row.manualPowerCycle = 99;
    evaluateFirmwareAvailabilityForRow(
        row, catalogWith({{"manualPowerCycleRequired", required}, {"manualPowerCycleRequiredIfVersionBefore", before}}),
        search());
    QTEST(row.manualPowerCycle, "expected");
}

// When the release sets useIP2, commState becomes 2 unless the row has a second address whose
// ip2Status is 0. The status rows show this for 3, 4 and 6; the last row shows that status 1 is
// exempt.
void TestFirmwareAvailability::secondAddress_data()
{
    QTest::addColumn<int>("useIP2");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("ip2Address");
    QTest::addColumn<int>("ip2Status");
    QTest::addColumn<int>("commState");
    QTest::newRow("no second address needed") << 0 << "1.90" << "" << -1 << 0;
    // ip2Status 0 alone is not enough: with no address set, the row is still marked.
    QTest::newRow("status 6, no second address") << 1 << "1.90" << "" << 0 << 2;
    QTest::newRow("status 6, not tested") << 1 << "1.90" << "127.0.0.2" << -1 << 2;
    QTest::newRow("status 6, not reachable") << 1 << "1.90" << "127.0.0.2" << 1 << 2;
    QTest::newRow("status 6, reachable") << 1 << "1.90" << "127.0.0.2" << 0 << 0;
    QTest::newRow("status 4, not tested") << 1 << "2.10" << "127.0.0.2" << -1 << 2;
    // "x" contains no digits and cannot be compared with 2.10, which is how this row arrives at
    // status 3.
    QTest::newRow("status 3, not tested") << 1 << "x" << "127.0.0.2" << -1 << 2;
    QTest::newRow("status 1 is left alone") << 1 << "" << "" << -1 << 0;
}

void TestFirmwareAvailability::secondAddress()
{
    QFETCH(int, useIP2);
    QFETCH(QString, installed);
    QFETCH(QString, ip2Address);
    QFETCH(int, ip2Status);
    DisplayRow row = displayRunning(installed);
    // An empty column becomes a null QHostAddress, the form in which a row has no second address.
    row.ip2Address = ip2Address.isEmpty() ? QHostAddress() : QHostAddress(ip2Address);
    row.ip2Status = ip2Status;
    evaluateFirmwareAvailabilityForRow(row, catalogWith({{"useIP2", useIP2}}), search());
    QTEST(row.commState, "commState");

    // A release that cannot be installed over the LAN (status 5) never marks the address.
    DisplayRow usbOnly = displayRunning(QStringLiteral("1.90"));
    // This part uses none of the row's data, so it repeats with the same result for each data row.
    evaluateFirmwareAvailabilityForRow(usbOnly, catalogWith({{"useIP2", 1}, {"updateViaHTTP", 0}}), search());
    QCOMPARE(usbOnly.firmwareStatus, 5);
    QCOMPARE(usbOnly.commState, 0);
}

// The installed version is already the latest, which shows that the copying does not depend on an
// update being available.
void TestFirmwareAvailability::releaseValuesAreCopied()
{
    const FirmwareDatabase db = catalogWith({{"updateViaUSB", 6},
                                             {"updateViaHTTPDurationSecs", 900},
                                             {"numPACComponents", 4},
                                             {"needPowerSaveModeToNormal", 1},
                                             {"needPowerOnToUpdateViaHTTP", 1},
                                             {"needPowerOnToReadInfo", 3},
                                             {"httpUploadPort", 8080},
                                             {"requiresAppBuild", 5},
                                             {"legacyModel", 1},
                                             {"seriesName", "series_rxh"}});
    // The model is in lower case while the catalog has "CV-5500"; the lookup ignores case.
    DisplayRow row = displayRunning(QStringLiteral("2.10"), QStringLiteral("cv-5500"));
    evaluateFirmwareAvailabilityForRow(row, db, search());
    QCOMPARE(row.firmwareStatus, 4);
    QCOMPARE(row.updateViaUSB, 6);
    QCOMPARE(row.updateViaHTTPDurationSecs, 900);
    QCOMPARE(row.numPACComponents, 4);
    QCOMPARE(row.needPowerSaveModeToNormal, 1);
    QCOMPARE(row.needPowerOnToUpdateViaHTTP, 1);
    QCOMPARE(row.needPowerOnToReadInfo, 3);
    QCOMPARE(row.httpUploadPort, 8080);
    QCOMPARE(row.requiresAppBuild, 5);
    QCOMPARE(row.legacyModel, 1);
    // The series is stored as a code, not as text, and the lower-case name still maps to it.
    QCOMPARE(row.catalogSeries, int(SERIES_10));
    QCOMPARE(row.latestVersion, QStringLiteral("2.10"));
}

// With no release for the model, only the status changes, from 6 to 2. Values from an earlier
// evaluation stay, so a reader of the row must look at the status before relying on them.
void TestFirmwareAvailability::missingReleaseKeepsCopiedValues()
{
    DisplayRow row = displayRunning(QStringLiteral("1.0"), QStringLiteral("XX-1"));
    row.httpUploadPort = 8443;
    row.catalogSeries = SERIES_4;
    row.latestVersion = QStringLiteral("9.9");
    row.firmwareStatus = 6;
    row.useIP2 = 1;
    evaluateFirmwareAvailabilityForRow(row, catalogWith({}), search());
    QCOMPARE(row.firmwareStatus, 2);
    QCOMPARE(row.httpUploadPort, 8443);
    QCOMPARE(row.catalogSeries, int(SERIES_4));
    QCOMPARE(row.latestVersion, QStringLiteral("9.9"));
    // useIP2 is 1 and no second address is set, yet status 2 does not mark the row.
    QCOMPARE(row.commState, 0);

    DisplayRow noCatalog = displayRunning(QStringLiteral("1.0"));
    // A catalog that was never parsed gives the same status as one that lacks the model.
    evaluateFirmwareAvailabilityForRow(noCatalog, FirmwareDatabase(), search());
    QCOMPARE(noCatalog.firmwareStatus, 2);
}

// Evaluation may switch the selection on but not off: a row on the latest version would not be
// selected by itself, yet an existing choice survives with automatic selection off and on.
void TestFirmwareAvailability::refreshNeverClearsSelection()
{
    const FirmwareDatabase db = catalogWith({});
    DisplayRow row = displayRunning(QStringLiteral("2.10"));
    row.updateSelected = true;
    evaluateFirmwareAvailabilityForRow(row, db, FirmwareAvailabilityOptions{false, false, kBuild});
    QCOMPARE(row.firmwareStatus, 4);
    QVERIFY(row.updateSelected);
    evaluateFirmwareAvailabilityForRow(row, db, search());
    QVERIFY(row.updateSelected);
}

void TestFirmwareAvailability::everyRowIsEvaluatedInOrder()
{
    DisplayRows rows{displayRunning(QStringLiteral("1.0")), displayRunning(QStringLiteral("1.0"), QStringLiteral("other")),
                displayRunning(QString())};
    QList<int> notified;
    // The callback gets the row index after that row has been evaluated, so the status is already
    // set when it reads the row. A QCOMPARE that fails in here leaves only the lambda; the index
    // is then missing from notified.
    evaluateFirmwareAvailability(rows, catalogWith({}), search(), [&](int i) {
        QCOMPARE(rows.at(i).firmwareStatus != 0, true);
        notified.append(i);
    });
    QCOMPARE(notified, QList<int>({0, 1, 2}));
    // Model found and 1.0 older than 2.10, model unknown, and no version reported: one bad row
    // does not stop the rows after it.
    QCOMPARE(rows.at(0).firmwareStatus, 6);
    QCOMPARE(rows.at(1).firmwareStatus, 2);
    QCOMPARE(rows.at(2).firmwareStatus, 1);
}

QTEST_GUILESS_MAIN(TestFirmwareAvailability)
