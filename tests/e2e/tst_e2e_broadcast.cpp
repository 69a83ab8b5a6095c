// End to end inside the network lab (scripts/lab.sh): the real main window
// finds the simulated displays with its broadcast search on the lab's LAN
// interface, queries each of them and rates their firmware against the
// catalog. Outside a lab it skips: it must never broadcast anywhere else.

#include "WindowTestSetup.h"
#include "foundation/TlsTrust.h"
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "catalog/CatalogLoader.h"
#include "discovery/SearchController.h"

#include "catalogserver/CatalogServer.h"

#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <memory>

// One slot carries the whole scenario because its stages depend on each other: the catalog server
// and cleared settings must be in place before the window exists, and the rows mean something only
// once the search and its queries have drained.
class tst_E2eBroadcast : public QObject
{
    Q_OBJECT

private slots:
    void broadcastSearchFindsTheLabFleet();
};

void tst_E2eBroadcast::broadcastSearchFindsTheLabFleet()
{
    const QString broadcast = qEnvironmentVariable("ARBENIX_LAB_BROADCAST");
    if (broadcast.isEmpty())
        QSKIP("runs only inside the network lab (scripts/lab.sh run -- <this test>)");
    const int displays = qEnvironmentVariableIntValue("ARBENIX_LAB_DISPLAYS");
    // An unset or non-numeric variable reads as 0. Without this check, an empty table would match
    // a count of 0 and the row loop below would check nothing.
    QVERIFY(displays > 0);

    nameApplicationForTests();

    CatalogServer catalog;
    const QJsonObject release{
        {QStringLiteral("models"), QJsonArray{QStringLiteral("CV5-650")}},
        {QStringLiteral("seriesName"), QStringLiteral("SERIES_CORVID5")},
        {QStringLiteral("updateViaHTTP"), 1},
        {QStringLiteral("updateViaUSB"), 3},
        {QStringLiteral("changes"), QJsonObject{{QStringLiteral("version"), QStringLiteral("3.52")},
                                                {QStringLiteral("revision"), QStringLiteral("3.52")}}}};
    const QString catalogError =
        startTrustedCatalog(catalog, QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("databaseVersion"), 4}}},
                                                 {QStringLiteral("firmware"), QJsonArray{release}}});
    QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));

    resetApplicationSettings(); // no targeted list: the first search is a broadcast
    // Removing the file of an earlier run leaves the server as the source of the catalog. A failed
    // removal is ignored, since usually there is nothing to remove.
    QFile::remove(firmwareDownloadFolder(true) + QStringLiteral("/pd_firmware_releases.json"));

    ArbenixWindow window;
    window.show();
    auto *selector = window.findChild<QComboBox *>(QStringLiteral("interface_selection_comboBox"));
    QVERIFY(selector->count() >= 2);
    QCOMPARE(selector->itemText(0), QStringLiteral("All"));
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("pushButtonSearch"))->menu());

    QTRY_VERIFY_WITH_TIMEOUT(window.isCatalogAvailable(), 15000);
    SearchController *search = window.searchController();
    QTRY_VERIFY_WITH_TIMEOUT(search->startupFinished(), 6000);
    // The order of the waits matters: before the startup search begins, no search runs and no
    // query is pending, so this condition alone could hold too early.
    QTRY_VERIFY_WITH_TIMEOUT(!search->searchInProgress() && search->pendingTcpQueries() == 0, 60000);
    QVERIFY(!window.isBusyCursorShown());

    QCOMPARE(window.displayRows().size(), displays);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Found %1 display(s) on LAN").arg(displays));
    for (const DisplayRow &row : window.displayRows()) {
        QCOMPARE(row.modelName, QStringLiteral("CV5-650"));
        QCOMPARE(row.commState, 0);
        // 6 is the rating for a newer release that can be installed over the LAN; here it also
        // proves that the row was matched to the single catalog entry, 3.52 for CV5-650.
        QCOMPARE(row.firmwareStatus, 6);
        QVERIFY(row.updateSelected);
        QVERIFY(!row.serialNumber.isEmpty());
    }
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("download_pushButton"))->isEnabled());
}

QTEST_MAIN(tst_E2eBroadcast)
#include "tst_e2e_broadcast.moc"
