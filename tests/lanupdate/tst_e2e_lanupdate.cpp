// End to end: a LAN update through the real main window. The window installs
// the catalog from the HTTPS catalog server, finds the simulated displays with
// the targeted search, downloads the firmware on "Update firmware via LAN",
// asks for the cautions and the confirmation, switches the power-save setting
// of the series-1 display, and updates the displays one at a time (limit 1);
// every display receives exactly the catalog's firmware bytes. Product timings
// throughout. Own network namespace.

#include "EnglishPlurals.h"
#include "WindowTestSetup.h"
#include "foundation/TlsTrust.h"
#include "foundation/AppIdentity.h"
#include "app/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "discovery/SearchController.h"
#include "lanupdate/UpdateConfirmationDialog.h"
#include "lanupdate/UpdateCautionsDialog.h"
#include "lanupdate/UpdateRunTracker.h"
#include "DisplaySimulator.h"
#include "LogCapture.h"
#include "catalogserver/CatalogServer.h"
#include "UpdateDialogAnswers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {
// Drives a real ArbenixWindow against a local catalog server and display simulator, then checks
// the same run from three sides: the captured log, the window's rows and the uploads the simulator
// recorded. The helpers build the JSON that describes the catalog and the displays. Order matters:
// server, simulator and settings are in place before the window exists, because it fetches the
// catalog and searches without being told to, and the dialog answers are ready before the button
// is clicked. Checksums taken from the server at the start are matched with the uploads at the
// end.
const QStringList kAddresses{"127.0.0.101", "127.0.0.102", "127.0.0.103"};

// Builds a catalog entry for a single model. The version text serves as both version and revision.
// No checksum is set here; the test reads fileChecksum from the server's own catalogJson()
// instead.
QJsonObject release(const QString &model, const QString &series, const QString &version, const QString &file)
{
    return QJsonObject{{"models", QJsonArray{model}},
                       {"seriesName", series},
                       {"updateViaHTTP", 1},
                       {"updateViaUSB", 3},
                       {"updateViaHTTPDurationSecs", 60},
                       {"numPACComponents", 1},
                       {"changes", QJsonObject{{"version", version}, {"revision", version}, {"changeList", "Fixes"}}},
                       {"file", QJsonObject{{"name", file}, {"size", 400000}}}};
}

QJsonObject display(const QString &address, const QString &model, int series, const QString &revision,
                    QJsonObject extra = {})
{
    QJsonObject d{{"address", address},
                  {"modelName", model},
                  {"serial", "SN" + QString(address).remove('.')},
                  {"seriesByUdp", series},
                  {"catalogSeries", series},
                  {"revision", revision},
                  {"components", QJsonArray{revision, "1.00", QString(), QString()}},
                  {"update", QJsonObject{{"numComponents", 1}, {"durationSecs", 3}, {"fileCheckSecs", 1}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}
} // namespace

class TestE2eLanUpdate : public QObject
{
    Q_OBJECT

private slots:
    void updateThroughTheWindow()
    {
        nameApplicationForTests();
        QVERIFY(installEnglishPluralsForTests());

        // Declared before the window, as is the simulator, so both are destroyed after it and are
        // still there while the window closes.
        CatalogServer catalog;
        const QString catalogError = startTrustedCatalog(catalog, QJsonObject{
                     {"scheme", "https"},
                     {"info", QJsonObject{{"databaseVersion", 12}}},
                     {"firmware", QJsonArray{release("CV5-650", "SERIES_CORVID5", "3.52", "CV5-650_3.52.pac"),
                                             release("CV4-551", "SERIES_CORVID4", "1.30", "CV4-551_1.30.bin")}}});
        QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));
        QHash<QString, QString> md5ByModel;
        // Keeps the expected checksum per model, not per display: the two CV5-650 displays must
        // both receive the same file, the CV4-551 another one.
        for (const auto &f : catalog.catalogJson().value("firmware").toArray()) {
            const QJsonObject o = f.toObject();
            md5ByModel.insert(o.value("models").toArray().first().toString(), o.value("fileChecksum").toString());
        }

        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays",
                                        QJsonArray{display(kAddresses[0], "CV5-650", 3, "3.40"),
                                                   display(kAddresses[1], "CV5-650", 3, "3.40"),
                                                   display(kAddresses[2], "CV4-551", 1, "1.20",
                                                           {{"powerSave", 0}, {"versionCommands", "older"}})}}}),
                 qPrintable(sim.errorString()));

        resetApplicationSettings({{QStringLiteral("Settings/IP Address Scan Text"), "127.0.0.101 - 103"},
                                  {QStringLiteral("Settings/Multi Update Limit"), 1}});
        // Clears a catalog file left by an earlier run, so that the window has to fetch the one
        // served here. If there is none, remove() only returns false.
        QFile::remove(firmwareDownloadFolder(true) + "/pd_firmware_releases.json");

        LogCapture log;
        ArbenixWindow window;
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.isCatalogAvailable(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window.searchController()->startupFinished(), 8000);
        // Three rows alone would not do: they can be listed while the search or the TCP queries
        // are still filling them, so all the conditions must hold at once.
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().size() == 3 && !window.searchController()->searchInProgress()
                                     && window.searchController()->pendingTcpQueries() == 0,
                                 20000);
        for (const DisplayRow &r : window.displayRows())
            QVERIFY2(r.updateSelected, qPrintable(r.ipAddress.toString()));

        // Answer the cautions and the confirmation as an operator would.
        UpdateDialogAnswers answers;
        // Held as a reference because the checks below count on this list growing with each dialog
        // that is answered.
        const QStringList &dialogs = answers.seen();

        // Each display is read again after its restart; the test waits seconds, not minutes.
        // Series 1 and 2 restart only 30 s after the upload.
        window.runTracker()->setVerifierTiming(quickVerifierTiming(90));

        auto *update = window.findChild<QPushButton *>("download_pushButton");
        QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled(), 5000);
        update->click();

        // A third dialog also ends the wait, so an unexpected message shows up in the next check
        // at once instead of after three minutes.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("All updates finished") || dialogs.size() > 2, 180000);
        QVERIFY2(dialogs.mid(0, 2) == (QStringList{"cautions", "confirmation"}),
                 qPrintable(dialogs.join('\n') + '\n' + log.lines().join('\n')));
        QVERIFY(log.contains("Power Save Mode change completed. Starting firmware updates."));
        QCOMPARE(sim.display(kAddresses[2]).value("powerSave").toInt(), 2);
        // The jobs have ended; the run has not while displays restart and are read again.
        if (window.runTracker()->isActive())
            QVERIFY2(window.statusBar()->currentMessage().contains("waiting for their restart and re-read")
                         || window.statusBar()->currentMessage().contains("waiting for its restart and re-read"),
                     qPrintable(window.statusBar()->currentMessage()));

        // One at a time: each started after the previous one ended.
        const QStringList lines = log.lines();
        // Starting at -1 makes a missing line fail too. If display 1 has no start line, indexOf()
        // gives -1 and -1 > -1 is false; a missing result line gives an end of -1, which is not
        // above start. The patterns finish in .* because indexOf() has to match the whole line.
        int lastEnd = -1;
        for (int n = 1; n <= 3; ++n) {
            const int start = lines.indexOf(QRegularExpression(QStringLiteral("^Display # %1 Starting update.*").arg(n)));
            const int end = lines.indexOf(QRegularExpression(QStringLiteral("^Display # %1 Update result:.*").arg(n)));
            QVERIFY2(start > lastEnd && end > start, qPrintable(QString::number(n)));
            lastEnd = end;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.runTracker()->isActive(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.size(), 3, 5000);
        QVERIFY2(dialogs.at(2) == QStringLiteral("summary: 3 updated and verified"),
                 qPrintable(dialogs.at(2) + '\n' + log.lines().join('\n')));
        QVERIFY(window.runTracker()->lastSummary().report.ok);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Update finished: 3 updated and verified"));
        for (const DisplayRow &r : window.displayRows()) {
            QCOMPARE(r.updateResult, 3);
            QCOMPARE(r.verifyState, 2);
            QCOMPARE(r.currentVersion, r.latestVersion);
            QCOMPARE(r.firmwareStatus, 4);
            QVERIFY(!r.updateJob);
            const QJsonArray units = sim.display(r.ipAddress.toString()).value("web").toObject().value("units").toArray();
            const QJsonArray uploads = units.at(0).toObject().value("uploads").toArray();
            // Exactly one upload per display: a repeated transfer would fail here even if the
            // right version was installed in the end.
            QCOMPARE(uploads.size(), 1);
            QCOMPARE(uploads.first().toObject().value("md5").toString(), md5ByModel.value(r.modelName));
        }
    }
};

QTEST_MAIN(TestE2eLanUpdate)
#include "tst_e2e_lanupdate.moc"
