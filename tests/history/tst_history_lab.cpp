// The fleet history end to end, in a network namespace of its own: the real
// window and the real arbenix-cli update two halves of a simulated fleet at
// the same time into the same history, which starts out damaged; then the
// fleet comes back with one display at another address and the window
// searches again. The history must hold every display, run and outcome as the
// reports do, the address change as a move, and the window's History view,
// panel and filter must show it; the command line's history and inventory
// outputs must parse as their formats.

#include "WindowTestSetup.h"
#include "CsvRecords.h"
#include "DisplaySimulator.h"
#include "UpdateDialogAnswers.h"
#include "app/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "catalogserver/CatalogServer.h"
#include "history/HistoryController.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryDialog.h"
#include "history/RunReportReader.h"
#include "lanupdate/UpdateRunTracker.h"
#include "presentation/DisplayFilterProxyModel.h"
#include "presentation/DisplayListTools.h"
#include "presentation/DisplayTableView.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// The catalog entry, the simulated displays, the firmware download and the history lookups all use
// this one model name, so a change here keeps them in step.
const QString kModel = QStringLiteral("CV5-650");

// Builds a loopback address from its last number: 101 gives 127.0.0.101.
QString address(int last)
{
    return QStringLiteral("127.0.0.%1").arg(last);
}

// Gives each display number a serial of its own: 102 gives 5A802. The number stands for the
// device, not for the address it answers at.
QString serialOf(int last)
{
    return QStringLiteral("5A%1").arg(700 + last);
}

QJsonObject display(int last, const QString &serialAddress, const QString &revision)
{
    const int id = serialAddress.section('.', 3).toInt();
    return QJsonObject{{"address", address(last)},
                       {"modelName", kModel},
                       {"serial", serialOf(id)},
                       {"mac", QStringLiteral("00-1A-2B-3C-4D-%1").arg(id, 2, 16, QLatin1Char('0')).toUpper()},
                       {"seriesByUdp", 3},
                       {"catalogSeries", 3},
                       {"revision", revision},
                       {"components", QJsonArray{revision, "1.00", QString(), QString()}},
                       {"update", QJsonObject{{"numComponents", 1}, {"durationSecs", 3}, {"fileCheckSecs", 1},
                                              {"newRevision", "3.52"}, {"restartDelaySecs", 2}}}};
}

// What one finished command line run left behind; exitCode stays -1 unless the process ended
// normally.
struct Cli
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the command line tool to its end and collects its output. It blocks the calling thread, so
// the window handles no events meanwhile; the update that must run beside the window uses a
// QProcess of its own instead.
Cli runCli(const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(QStringLiteral(ARBENIX_CLI_PATH), arguments);
    Cli run;
    // A run that outlasts the timeout is killed, and the second wait lets it end before its status
    // is read. A killed process doesn't count as a normal exit, so the caller sees -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The rows the history holds for a run, compared field by field with its report.
QString compareWithReport(HistoryDatabase &history, const HistoryRunInfo &run, const QString &reportPath)
{
    // A report that can't be read counts as a difference: its error text is returned and fails the
    // caller's check for an empty string.
    const RunReportRead read = readRunReportFile(reportPath);
    if (!read.ok)
        return read.error;
    const QList<HistoryRunRow> rows = history.runRows(run.id);
    // The sizes are compared first because the loop below uses one index for both lists.
    if (rows.size() != read.run.rows.size())
        return QStringLiteral("%1 rows in the history, %2 in %3").arg(rows.size()).arg(read.run.rows.size()).arg(reportPath);
    // Start times are compared in whole seconds, so a difference in milliseconds within the same
    // second doesn't count.
    if (run.runStart.toSecsSinceEpoch() != read.run.runStart.toSecsSinceEpoch())
        return QStringLiteral("run start differs from %1").arg(reportPath);
    // Rows are paired by position, so the history has to return them in the order of the report.
    for (int i = 0; i < rows.size(); ++i) {
        const HistoryRunRow &a = rows.at(i);
        const HistoryRunRow &b = read.run.rows.at(i);
        // Both lists must name the same fields in the same order. A field added to HistoryRunRow
        // is checked only once it stands in both.
        const QStringList left{a.model, a.serial, a.mac, a.ip, a.assetTag, a.series, a.versionBefore,
                               a.targetVersion, a.versionAfter, a.outcome, a.reason, a.jobStart, a.jobEnd};
        const QStringList right{b.model, b.serial, b.mac, b.ip, b.assetTag, b.series, b.versionBefore,
                                b.targetVersion, b.versionAfter, b.outcome, b.reason, b.jobStart, b.jobEnd};
        if (left != right)
            return QStringLiteral("row %1: history %2, report %3").arg(i).arg(left.join('|'), right.join('|'));
    }
    return QString();
}

} // namespace

// One slot holds the whole story because each stage needs what the stage before left behind: the
// cached firmware, the replaced history, the open window and the two finished runs.
class TestHistoryLab : public QObject
{
    Q_OBJECT

private slots:
    void windowAndCommandLineAtOnceThenAMove()
    {
        nameApplicationForTests();
        CatalogServer catalog;
        // The catalog offers 3.52 for the model while the simulated displays start at 3.40, so all
        // six have an update to install. The call returns an empty text on success.
        const QString catalogError = startTrustedCatalog(catalog, QJsonObject{
                     {"scheme", "https"},
                     {"info", QJsonObject{{"databaseVersion", 12}}},
                     {"firmware",
                      QJsonArray{QJsonObject{{"models", QJsonArray{kModel}},
                                             {"seriesName", "SERIES_CORVID5"},
                                             {"updateViaHTTP", 1},
                                             {"updateViaUSB", 3},
                                             {"updateViaHTTPDurationSecs", 10},
                                             {"numPACComponents", 1},
                                             {"changes", QJsonObject{{"version", "3.52"}, {"revision", "3.52"},
                                                                     {"changeList", "Fixes"}}},
                                             {"file", QJsonObject{{"name", "CV5-650_3.52.pac"}, {"size", 300000}}}}}}});
        QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));

        // Six displays, numbers 101 to 106, serials 5A801 to 5A806. The window updates the first
        // three and the command line the other three.
        QJsonArray fleet;
        for (int last = 101; last <= 106; ++last)
            fleet << display(last, address(last), "3.40");
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", fleet}}), qPrintable(sim.errorString()));

        // The scan text includes .107, where nothing answers in the first search. That is why the
        // first search ends with three rows, and why the second one can find the moved display
        // without a change to the settings.
        resetApplicationSettings({{QStringLiteral("Settings/IP Address Scan Text"), "127.0.0.101 - 103, 127.0.0.107"},
                                  {QStringLiteral("Settings/Multi Update Limit"), 2}});
        const QString cache = firmwareDownloadFolder(true);
        QFile::remove(cache + "/pd_firmware_releases.json");
        // The history starts out damaged: it is moved aside, and the window goes on.
        const QString historyPath = HistoryDatabase::fileBeside(cache);
        // SQLite keeps its -wal and -shm files beside the database. They are removed too, so that
        // nothing from an earlier test run stands next to the garbage written below.
        for (const QString &suffix : {"", "-wal", "-shm"})
            QFile::remove(historyPath + suffix);
        {
            // The inner block closes the file, which puts the bytes on disk before another process
            // or the window opens it.
            QFile garbage(historyPath);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write(QByteArray(4096, 'x'));
        }
        // The firmware is in the cache before both runs, so that they share no download.
        const Cli download = runCli({"download", "--model", kModel});
        // The window is expected to report the damaged history further down, so the test relies on
        // this download leaving that file as it is.
        QVERIFY2(download.exitCode == 0, download.err.constData());

        QTemporaryDir out;
        UpdateDialogAnswers answers;
        ArbenixWindow window;
        // The spy is connected right after the window is built and before the event loop runs, so
        // it catches messages sent from then on.
        QSignalSpy historyMessages(window.history(), &HistoryController::message);
        window.resize(1200, 800);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.isCatalogAvailable(), 15000);
        // Three rows are .101 to .103; the displays at .104 to .106 are running but lie outside
        // the scan text.
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().size() == 3 && searchesAndQueriesDone(window), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!historyMessages.isEmpty(), 5000);
        // The first message's first argument. It must say that the damaged file was moved and name
        // the import command, with which the runs can be brought back from their reports.
        const QString moved = historyMessages.first().first().toString();
        QVERIFY2(moved.contains("moved to") && moved.contains("arbenix-cli history --import"), qPrintable(moved));
        // A new, writable database must already have taken the place of the damaged one, or the
        // runs below would leave no record.
        QVERIFY(window.history()->database() && window.history()->database()->isWritable());

        // Both runs at the same time: the window on .101-.103, the command line on .104-.106.
        window.runTracker()->setVerifierTiming(quickVerifierTiming(40));
        auto *update = window.findChild<QPushButton *>("download_pushButton");
        QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled(), 5000);
        // Started without waiting, unlike runCli, so that the window's event loop can carry its
        // own update while this process works. The targets don't overlap with the window's three
        // displays.
        QProcess cli;
        const QString cliReport = out.filePath("cli-run.csv");
        cli.start(QStringLiteral(ARBENIX_CLI_PATH), {"update", "--targets", "127.0.0.104 - 106", "--limit", "2",
                                                     "--yes", "--report", cliReport});
        update->click();
        // The wait keeps the event loop running, which the window's update needs. The third text
        // seen is the summary at the end of the run.
        QTRY_VERIFY_WITH_TIMEOUT(answers.seen().size() >= 3, 180000);
        QCOMPARE(answers.seen().last(), QStringLiteral("summary: 3 updated and verified"));
        QVERIFY(cli.waitForFinished(180000));
        QCOMPARE(cli.exitCode(), 0);
        // Kept as a copy for the checks below: jsonPath is the report the window's run is compared
        // with, and csvPath is looked for in the dialog and imported again.
        const RunSummary summary = window.runTracker()->lastSummary();
        QVERIFY(summary.report.ok);

        // A search with changed addresses: .102 now answers at .107.
        sim.stop();
        // The second fleet: .101 and .103 as before, and the device with serial 5A802 now at .107.
        // All three report 3.52, as they would after the update.
        QJsonArray moved2;
        moved2 << display(101, address(101), "3.52") << display(103, address(103), "3.52")
               << display(107, address(102), "3.52");
        DisplaySimulator sim2;
        QVERIFY2(sim2.start(QJsonObject{{"displays", moved2}}), qPrintable(sim2.errorString()));
        window.startConfiguredSearch();
        // Three rows were there before this search too, so the count alone doesn't prove that new
        // results are in. The wait on the history below does: its address for 5A802 becomes .107
        // only through the new search.
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().size() == 3 && searchesAndQueriesDone(window)
                                     && window.displayRows().at(0).serialNumber.size() > 0,
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(window.history()->database()->findDisplay(kModel, serialOf(102), QString())->ip
                                     == address(107),
                                 10000);

        // Every display, run and outcome as the reports have them; the move is a move.
        HistoryDatabase history(historyPath);
        // A second connection to the file while the window still has it open. An empty message
        // shows that this one met no damage.
        QVERIFY(history.open());
        QVERIFY2(history.message().isEmpty(), qPrintable(history.message()));
        // Three displays from the window and three from the command line. Had the moved display
        // been stored as a new one, there would be seven.
        QCOMPARE(history.displays().size(), 6);
        const QList<HistoryRunInfo> runs = history.runs();
        QCOMPARE(runs.size(), 2);
        QStringList frontEnds;
        for (const HistoryRunInfo &run : runs) {
            frontEnds << run.frontEnd;
            const bool fromWindow = run.frontEnd == QLatin1String("window");
            // Each run is held against the report of its own front end. The command line was given
            // cli-run.csv, and its JSON report lies beside it under the same base name.
            const QString json = fromWindow ? summary.report.jsonPath : out.filePath("cli-run.json");
            QCOMPARE(run.jsonPath, json);
            const QString difference = compareWithReport(history, run, json);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            for (const HistoryRunRow &row : history.runRows(run.id))
                QCOMPARE(row.outcome, QStringLiteral("verified"));
        }
        // Sorted because two runs at the same time can be stored in either order.
        frontEnds.sort();
        QCOMPARE(frontEnds, (QStringList{"command line", "window"}));
        const auto movedDisplay = history.findDisplay(kModel, serialOf(102), QString());
        QVERIFY(movedDisplay);
        bool sawMove = false;
        for (const HistoryEvent &e : history.timeline(movedDisplay->id))
            sawMove = sawMove || (e.kind == HistoryEvent::Moved && e.oldValue == address(102) && e.newValue == address(107));
        QVERIFY(sawMove);
        // Serial 5A807 must not exist: number 107 was only an address, and the device there kept
        // serial 5A802.
        QVERIFY(!history.findDisplay(kModel, serialOf(107), QString()));

        // The panel: the selected display's last update.
        int row107 = -1;
        // The row is looked up by address, since the order of rows after a search isn't something
        // to rely on.
        for (int i = 0; i < window.displayRows().size(); ++i) {
            if (window.displayRows().at(i).ipAddress.toString() == address(107))
                row107 = i;
        }
        QVERIFY(row107 >= 0);
        const QString panel = window.descriptionHtml(row107);
        QVERIFY2(panel.contains("Last update") && panel.contains("3.40 → 3.52, verified"), qPrintable(panel));

        // The filter: all three are new today; none had been missing.
        window.listTools()->setSeenFilter(DisplayFilterProxyModel::SeenFilter::NewSince, QDate::currentDate());
        QCOMPARE(window.displayFilter()->rowCount(), 3);
        window.listTools()->setSeenFilter(DisplayFilterProxyModel::SeenFilter::NotSeenSince, QDate::currentDate());
        QCOMPARE(window.displayFilter()->rowCount(), 0);
        // With tomorrow as the limit nothing qualifies, which shows that the filter really
        // compares the date.
        window.listTools()->setSeenFilter(DisplayFilterProxyModel::SeenFilter::NewSince, QDate::currentDate().addDays(1));
        QCOMPARE(window.displayFilter()->rowCount(), 0);
        // Takes the filter off again, so that all three rows are back before the History view is
        // opened.
        window.listTools()->setSeenFilter(DisplayFilterProxyModel::SeenFilter::All, QDate());
        QCOMPARE(window.displayFilter()->rowCount(), 3);

        // The History view from the table's context menu, on the moved display.
        auto *view = window.findChild<DisplayTableView *>("display_list_tableView");
        QVERIFY(view);
        // Emits the signal directly instead of opening the context menu. The checks that follow
        // don't wait, so the dialog has to be shown within this call.
        emit view->requestHistory(row107);
        HistoryDialog *dialog = window.history()->dialog();
        QVERIFY(dialog && dialog->isVisible());
        auto *displays = dialog->findChild<QTreeWidget *>("history_displays_treeWidget");
        auto *timeline = dialog->findChild<QTreeWidget *>("history_timeline_treeWidget");
        // The view lists the whole history, including the three displays that only the command
        // line touched; the display asked for is the current item.
        QCOMPARE(displays->topLevelItemCount(), 6);
        QCOMPARE(displays->currentItem()->text(1), serialOf(102));
        QStringList events;
        for (int i = 0; i < timeline->topLevelItemCount(); ++i)
            events << timeline->topLevelItem(i)->text(1) + ": " + timeline->topLevelItem(i)->text(2);
        QVERIFY2(events.contains("Moved: 127.0.0.102 → 127.0.0.107"), qPrintable(events.join('\n')));
        QVERIFY2(events.contains("Update run: 3.40 → 3.52, verified"), qPrintable(events.join('\n')));
        // A run in the timeline opens the run with its rows and report files.
        for (int i = 0; i < timeline->topLevelItemCount(); ++i) {
            // Stands in for activating the item by mouse or keyboard.
            if (timeline->topLevelItem(i)->text(1) == "Update run")
                emit timeline->itemActivated(timeline->topLevelItem(i), 0);
        }
        auto *runRows = dialog->findChild<QTreeWidget *>("history_run_rows_treeWidget");
        // Only the three rows of the window's run; the command line's three belong to the other
        // run.
        QCOMPARE(runRows->topLevelItemCount(), 3);
        QVERIFY(dialog->findChild<QLabel *>("history_report_files_label")->text().contains(
            QFileInfo(summary.report.csvPath).fileName()));
        // The View menu opens the same view.
        dialog->close();
        QAction *historyAction = window.findChild<QAction *>("actionHistory");
        QVERIFY(historyAction);
        historyAction->trigger();
        // The dialog is asked for anew, so the test doesn't depend on the closed one being the one
        // shown again.
        QTRY_VERIFY(window.history()->dialog() && window.history()->dialog()->isVisible());
        QCOMPARE(window.history()->dialog()->findChild<QTreeWidget *>("history_runs_treeWidget")->topLevelItemCount(), 2);
        window.history()->dialog()->close();

        // The command line reads the same history; every output parses as its format.
        const Cli json = runCli({"history", "--format", "json"});
        QCOMPARE(json.exitCode, 0);
        int jsonRows = 0;
        // The output holds one JSON object per line, so each line is parsed by itself; the empty
        // piece after the last line break is skipped.
        for (const QByteArray &line : json.out.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            QJsonParseError error{};
            const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(object.value("result").toString(), QStringLiteral("verified"));
            ++jsonRows;
        }
        // Two runs of three displays each.
        QCOMPARE(jsonRows, 6);
        const Cli serial = runCli({"history", "--serial", serialOf(105), "--format", "csv"});
        const QList<QStringList> serialCsv = parseCsvRecords(QString::fromUtf8(serial.out));
        // The header and one row, because display 105 took part in the command line's run only.
        // The column is found by its title, not by a fixed position.
        QCOMPARE(serialCsv.size(), 2);
        QCOMPARE(serialCsv.at(1).at(serialCsv.first().indexOf("frontEnd")), QStringLiteral("command line"));
        const Cli changes = runCli({"inventory", "--changes-since", QDate::currentDate().toString(Qt::ISODate),
                                    "--format", "csv"});
        QCOMPARE(changes.exitCode, 0);
        const QList<QStringList> changeCsv = parseCsvRecords(QString::fromUtf8(changes.out));
        QStringList kinds;
        // Starts at 1 to skip the header, and joins the first and third columns, giving entries
        // such as "moved 5A802".
        for (int i = 1; i < changeCsv.size(); ++i)
            kinds << changeCsv.at(i).at(0) + ' ' + changeCsv.at(i).at(2);
        QVERIFY2(kinds.contains("moved " + serialOf(102)), qPrintable(kinds.join(", ")));
        // Six new displays, not seven: the one at .107 counts as moved.
        QCOMPARE(kinds.filter(QRegularExpression("^new ")).size(), 6);
        // Reports on disk can be imported again: nothing doubles.
        const Cli import = runCli({"history", "--import", summary.report.csvPath, out.filePath("cli-run.json")});
        QCOMPARE(import.exitCode, 0);
        QVERIFY2(import.err.contains("0 run(s) imported, 2 already in the history"), import.err.constData());
    }
};

// Provides main() with the application object that the widgets need. The .moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestHistoryLab)
#include "tst_history_lab.moc"
