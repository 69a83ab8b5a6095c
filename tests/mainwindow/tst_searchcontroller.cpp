// The search orchestration without a window: which control-protocol requests
// follow a discovery answer or a refresh, and how a command's reply is merged.

#include "discovery/SearchController.h"

#include <QSignalSpy>
#include <QTest>

// The two static flag functions are checked against tables of exact bit masks. Merging is checked
// by handing finished replies straight to the controller and counting its signals, so no socket
// has to answer.
class tst_SearchController : public QObject
{
    Q_OBJECT

private slots:
    void searchRequestFlags_data();
    void searchRequestFlags();
    void refreshRequestFlags_data();
    void refreshRequestFlags();
    void commandReplyIsMergedIntoItsRow();
    void startWithoutSelectorDataDoesNothing();
};

// Each expected mask is the common 0x903107 plus the bits the row's answer calls for, so a failing
// row can be read off bit by bit.
void tst_SearchController::searchRequestFlags_data()
{
    QTest::addColumn<int>("series");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("component1");
    QTest::addColumn<QString>("address2");
    QTest::addColumn<bool>("switchPowerSaveToNormal");
    QTest::addColumn<uint>("bits");

    // Base 0x7, probes and reads 0x803100, HTTP server mode 0x100000.
    QTest::newRow("newer series, versions in the answer, second address")
        << 3 << "3.40" << "3.40" << "127.0.1.13" << false << 0x903307u;
    // Both versions are missing, which adds 0x8 for the revision and 0x10 for the first component:
    // 0x903307 + 0x18 = 0x90331F.
    QTest::newRow("newer series, nothing in the answer") << 4 << "" << "" << "127.0.1.14" << false << 0x90331Fu;
    // "-.-" counts as no revision and adds 0x8. The component is known, so 0x10 stays clear, and
    // 0x200 is set although the answer has no second address.
    QTest::newRow("placeholder revision is read again") << 5 << "-.-" << "5.01" << "" << false << 0x90330Fu;
    // Older series ask for missing versions with 0x60 instead of 0x18, and without a second
    // address they leave out 0x200: 0x903107 + 0x60 = 0x903167.
    QTest::newRow("older series, nothing in the answer") << 1 << "" << "" << "" << false << 0x903167u;
    QTest::newRow("older series with versions") << 2 << "2.10" << "2.10" << "" << false << 0x903107u;
    // For an older series it is the address in the answer that brings 0x200; the row above differs
    // only in that.
    QTest::newRow("series 2 with a second address") << 2 << "2.10" << "2.10" << "127.0.1.2" << false << 0x903307u;
    QTest::newRow("series 11 counts as older") << 11 << "" << "" << "" << false << 0x903167u;
    QTest::newRow("series 13, 14, 15 count as older") << 14 << "" << "" << "" << false << 0x903167u;
    // Here 0x200 comes from the series alone, since the answer carries no second address.
    QTest::newRow("series 69 asks for the second address") << 69 << "1.00" << "1.00" << "" << false << 0x903307u;
    QTest::newRow("series 140 asks for the second address") << 140 << "" << "1.00" << "" << false << 0x90330Fu;
    QTest::newRow("power-save switched to Normal: no HTTP mode read")
        << 3 << "3.40" << "3.40" << "" << true << 0x803307u;
}

void tst_SearchController::searchRequestFlags()
{
    QFETCH(int, series);
    QFETCH(QString, revision);
    QFETCH(QString, component1);
    QFETCH(QString, address2);
    QFETCH(bool, switchPowerSaveToNormal);
    QFETCH(uint, bits);

    DiscoveryAnswer answer;
    answer.seriesByUdp = quint8(series);
    answer.revision = revision;
    answer.firmwareVersions[0] = component1;
    // An empty column leaves the address at its default, which stands for an answer without a
    // second address.
    if (!address2.isEmpty())
        answer.ip2Address = QHostAddress(address2);
    // Both sides are turned into base 16 text so that a failure prints masks that can be compared
    // with the table.
    QCOMPARE(QString::number(SearchController::searchRequestFlags(answer, switchPowerSaveToNormal), 16),
             QString::number(bits, 16));
}

void tst_SearchController::refreshRequestFlags_data()
{
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("catalogSeries");
    QTest::addColumn<int>("useIP2");
    QTest::addColumn<bool>("switchPowerSaveToNormal");
    QTest::addColumn<uint>("bits");

    // A refresh reads the versions again whatever the row already holds, hence 0x18 on top of 0x7,
    // giving the final 0x1F.
    QTest::newRow("newer series") << 3 << 3 << 0 << false << 0x90111Fu;
    QTest::newRow("newer series using the second address") << 3 << 3 << 1 << false << 0x90131Fu;
    // Compared with the newer series, 0x60 replaces 0x18 and 0x2000 is added for the power-save
    // setting.
    QTest::newRow("series 1 reads its power-save setting") << 1 << 1 << 0 << false << 0x903167u;
    // Switching power-save to Normal drops 0x100000 but keeps the 0x2000 read.
    QTest::newRow("series 2 reads its power-save setting") << 2 << 2 << 0 << true << 0x803167u;
    // Series 11 still gets the older 0x60, but without a catalog series 0x2000 is left out:
    // 0x903167 - 0x2000 = 0x901167.
    QTest::newRow("no catalog match") << 11 << 0 << 0 << false << 0x901167u;
}

void tst_SearchController::refreshRequestFlags()
{
    QFETCH(int, series);
    QFETCH(int, catalogSeries);
    QFETCH(int, useIP2);
    QFETCH(bool, switchPowerSaveToNormal);
    QFETCH(uint, bits);

    DisplayRow row;
    row.seriesByUdp = series;
    row.catalogSeries = catalogSeries;
    row.useIP2 = useIP2;
    QCOMPARE(QString::number(SearchController::refreshRequestFlags(row, switchPowerSaveToNormal), 16),
             QString::number(bits, 16));
}

// The replies build on each other: each step starts from the row the previous one left, and the
// rowChanged count runs on from 1 to 3, so the order of the steps matters.
void tst_SearchController::commandReplyIsMergedIntoItsRow()
{
    DisplayRows rows(2);
    rows[0].ipAddress = QHostAddress(QStringLiteral("127.0.0.5"));
    rows[1].ipAddress = QHostAddress(QStringLiteral("127.0.0.6"));
    rows[1].updateSelected = true;
    rows[1].commState = 2;
    SearchController search(&rows, nullptr, nullptr);
    QSignalSpy changed(&search, &SearchController::rowChanged);
    QSignalSpy merged(&search, &SearchController::commandReplyMerged);

    DisplayQueryReply off;
    off.ipAddress = rows[1].ipAddress;
    off.requestFlags = 0x800;
    off.powerState = 4; // off shows as standby
    search.onCommandResult(off);
    QCOMPARE(rows[1].powerState, 2);
    // A good reply clears the earlier communication state 2 and leaves the update selection alone.
    QCOMPARE(rows[1].commState, 0);
    QVERIFY(rows[1].updateSelected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(merged.count(), 1);
    QCOMPARE(search.pendingTcpQueries(), 0); // never below zero

    DisplayQueryReply failed;
    failed.ipAddress = rows[1].ipAddress;
    failed.requestFlags = 0x8000;
    failed.result = -1;
    failed.powerSaveMode = -2;
    search.onCommandResult(failed);
    QCOMPARE(rows[1].commState, 1);
    // A failed command also takes the row out of the update selection, while the last known power
    // state stays.
    QVERIFY(!rows[1].updateSelected);
    QCOMPARE(rows[1].powerSaveMode, -2);
    QCOMPARE(rows[1].powerState, 2);

    // A refused setting changed nothing on the display: the row keeps what it knew.
    rows[1].powerSaveMode = 0;
    DisplayQueryReply refused;
    refused.ipAddress = rows[1].ipAddress;
    refused.requestFlags = 0x10000;
    refused.result = -3003;
    refused.refusedRequest = 0x10000;
    search.onCommandResult(refused);
    QCOMPARE(rows[1].powerSaveMode, 0);
    QCOMPARE(rows[1].powerState, 2);
    // The refusal still announces the row, which makes the third signal, even though its settings
    // were kept.
    QCOMPARE(changed.count(), 3);

    // No row has this address, so neither the command path nor the query path may touch or
    // announce one.
    DisplayQueryReply stray;
    stray.ipAddress = QHostAddress(QStringLiteral("127.0.0.99"));
    search.onCommandResult(stray);
    search.onQueryResult(stray);
    QCOMPARE(changed.count(), 3);
}

// Without selector data the start must still count as finished, and the existing row must survive
// because the list is not reset.
void tst_SearchController::startWithoutSelectorDataDoesNothing()
{
    DisplayRows rows(1);
    SearchController search(&rows, nullptr, nullptr);
    QSignalSpy reset(&search, &SearchController::rowsReset);
    search.startSearch(true, std::nullopt);
    QVERIFY(search.startupFinished());
    QVERIFY(!search.searchInProgress());
    QCOMPARE(reset.count(), 0);
    QCOMPARE(rows.size(), 1);
}

QTEST_GUILESS_MAIN(tst_SearchController)
#include "tst_searchcontroller.moc"
