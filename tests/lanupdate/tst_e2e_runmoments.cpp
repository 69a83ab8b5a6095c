// A LAN update run stepped through moment by moment in the real window
// against two simulated displays, one update at a time: what the status bar,
// the Status column and the information panel say while the first display
// takes its firmware (the second queued), while it restarts, while it is read
// again, and once the run has ended. Own network namespace.

#include "EnglishPlurals.h"
#include "WindowTestSetup.h"
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "discovery/SearchController.h"
#include "lanupdate/UpdateRunTracker.h"
#include "presentation/DisplayFilterProxyModel.h"
#include "presentation/DisplayListModel.h"
#include "DisplaySimulator.h"
#include "catalogserver/CatalogServer.h"
#include "UpdateDialogAnswers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>

namespace {

QJsonObject display(int i)
{
    return QJsonObject{{"address", QStringLiteral("127.0.0.%1").arg(121 + i)},
                       {"modelName", "CV5-650"},
                       {"serial", QStringLiteral("5B%1").arg(800 + i)},
                       {"seriesByUdp", 3},
                       {"catalogSeries", 3},
                       {"revision", "3.40"},
                       {"components", QJsonArray{"3.40", "1.00", QString(), QString()}},
                       // Long enough to be seen at each moment: a few seconds of
                       // update, then a restart of 6 s.
                       {"update", QJsonObject{{"numComponents", 1}, {"durationSecs", 4}, {"fileCheckSecs", 1},
                                              {"restartDelaySecs", 1}, {"restartSecs", 6}}}};
}

} // namespace

class TestE2eRunMoments : public QObject
{
    Q_OBJECT

private slots:
    void statusRowAndPanelAtEachMoment()
    {
        nameApplicationForTests();
        QVERIFY(installEnglishPluralsForTests());

        CatalogServer catalog;
        const QString catalogError = startTrustedCatalog(catalog, QJsonObject{
                     {"scheme", "https"},
                     {"info", QJsonObject{{"databaseVersion", 12}}},
                     {"firmware",
                      QJsonArray{QJsonObject{{"models", QJsonArray{"CV5-650"}},
                                             {"seriesName", "SERIES_CORVID5"},
                                             {"updateViaHTTP", 1},
                                             {"updateViaUSB", 3},
                                             {"updateViaHTTPDurationSecs", 60},
                                             {"numPACComponents", 1},
                                             {"changes", QJsonObject{{"version", "3.52"}, {"revision", "3.52"},
                                                                     {"changeList", "Fixes"}}},
                                             {"file", QJsonObject{{"name", "CV5-650_3.52.pac"}, {"size", 200000}}}}}}});
        QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display(0), display(1)}}}), qPrintable(sim.errorString()));

        // One update at a time: while the first runs, the second is queued.
        resetApplicationSettings({{QStringLiteral("Settings/IP Address Scan Text"), "127.0.0.121 - 122"},
                                  {QStringLiteral("Settings/Multi Update Limit"), 1}});
        QFile::remove(firmwareDownloadFolder(true) + "/pd_firmware_releases.json");

        ArbenixWindow window;
        window.resize(871, 566); // the default size
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.isCatalogAvailable(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().size() == 2 && searchesAndQueriesDone(window), 20000);

        // The panel shows the first display throughout.
        auto *view = window.findChild<QAbstractItemView *>("display_list_tableView");
        auto *panel = window.findChild<QTextBrowser *>("info_textBrowser");
        QVERIFY(view && panel);
        const int first = 0;
        QCOMPARE(window.displayRows().at(first).ipAddress.toString(), QStringLiteral("127.0.0.121"));
        view->selectionModel()->setCurrentIndex(window.displayFilter()->mapFromSource(
                                                    window.displayFilter()->sourceModel()->index(first, 0)),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTRY_VERIFY(panel->toPlainText().contains("New firmware 3.52 available"));

        const auto *model = qobject_cast<const DisplayListModel *>(window.displayFilter()->sourceModel());
        QVERIFY(model);
        const auto rowStatus = [&] { return model->statusText(window.displayRows().at(first)); };
        const auto statusBarText = [&] { return window.statusBar()->currentMessage(); };

        // A restart wait the test can see; the re-read then asks every second.
        PostUpdateVerifier::Timing timing = quickVerifierTiming(40);
        timing.restartWaitMs = 2500;
        window.runTracker()->setVerifierTiming(timing);

        UpdateDialogAnswers answers;
        auto *update = window.findChild<QPushButton *>("download_pushButton");
        QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled(), 5000);
        update->click();

        // 1. The first display takes its firmware, the second waits for the slot.
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().at(first).updateState == 2, 30000);
        QTRY_VERIFY2(statusBarText().startsWith("Updating firmware on 1 display via LAN. 1 display is queued."
                                                " Total estimated time remaining: "),
                     qPrintable(statusBarText()));
        QVERIFY2(rowStatus().startsWith("Uploading") || rowStatus().startsWith("Updating"), qPrintable(rowStatus()));
        QTRY_VERIFY(panel->toPlainText().contains("The firmware update is in progress."));

        // 2. Its job succeeded: it restarts, and nothing says "success" yet.
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().at(first).verifyState == 1, 30000);
        QCOMPARE(rowStatus(), QStringLiteral("Waiting for restart…"));
        QTRY_VERIFY(panel->toPlainText().contains("Waiting for the display to restart"));
        QVERIFY(!panel->toPlainText().contains("successfully updated"));
        QVERIFY(!panel->toPlainText().contains("New firmware 3.52 available"));
        QVERIFY(window.runTracker()->isActive());
        // The queue counts it until its re-read has ended (the second display may
        // have started by now, a tick after the first ended).
        QTRY_VERIFY2(statusBarText().startsWith("Updating firmware on ")
                         && statusBarText().contains(" 1 display is waiting for its restart and re-read."),
                     qPrintable(statusBarText()));
        QVERIFY(!statusBarText().startsWith("Update finished"));

        // 3. The restart wait is over: it is read again.
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().at(first).verifyState == 5, 10000);
        QCOMPARE(rowStatus(), QStringLiteral("Reading the firmware version again…"));
        QTRY_VERIFY(panel->toPlainText().contains("Reading the firmware version again"));
        QVERIFY2(statusBarText().contains("waiting for its restart and re-read")
                     || statusBarText().contains("are waiting for their restart and re-read"),
                 qPrintable(statusBarText()));

        // 4. The verdict: the row and the panel say so at once, before the run ends.
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().at(first).verifyState == 2, 60000);
        QCOMPARE(rowStatus(), QStringLiteral("Verified: 3.52"));
        QTRY_VERIFY(panel->toPlainText().contains("after its restart the display reports version 3.52"));
        QVERIFY(panel->toPlainText().contains("Firmware is up to date"));
        QVERIFY(!panel->toPlainText().contains("New firmware 3.52 available"));
        QVERIFY(!window.displayRows().at(first).updateSelected);

        // "Update finished" only once the second display has been read again too.
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().at(1).verifyState != 0, 60000);
        QVERIFY(!statusBarText().startsWith("Update finished"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.runTracker()->isActive(), 90000);
        QCOMPARE(model->statusText(window.displayRows().at(1)), QStringLiteral("Verified: 3.52"));
        QCOMPARE(statusBarText(), QStringLiteral("Update finished: 2 updated and verified"));
        QTRY_VERIFY_WITH_TIMEOUT(answers.sawSummary("2 updated and verified"), 5000);
        QVERIFY2(!answers.sawOtherMessage(), qPrintable(answers.seenText()));
    }
};

QTEST_MAIN(TestE2eRunMoments)
#include "tst_e2e_runmoments.moc"
