// One run engine under both front ends: the same plan goes through the real
// window and through arbenix-cli against the simulator (a display that is
// blocked, one that does not answer, a locked one, an up-to-date one, an
// outdated one and one whose update fails, plus an address with no display),
// and both select, refuse, update and report alike. The window gets the
// displays at .31-.37, the command line the same fleet at .41-.47. Own network
// namespace; product timings for the command line.

#include "CsvRecords.h"
#include "DisplaySimulator.h"
#include "UpdateDialogAnswers.h"
#include "WindowTestSetup.h"
#include "foundation/AppSettings.h"
#include "lanupdate/LanUpdateReadiness.h"
#include "lanupdate/UpdateRunTracker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Role of each place in a group of seven addresses.
const QStringList kRoles{"outdated", "failing", "locked", "uptodate", "blocked", "silent", "absent"};

QString address(int group, int role)
{
    return QStringLiteral("127.0.0.%1").arg(group + 1 + role);
}

QString roleOf(const QString &ip)
{
    return kRoles.value((ip.section('.', 3).toInt() - 1) % 10);
}

// Builds the simulator's description of one display. It starts as a healthy CV5-650 on 3.40, one
// release behind the catalog's 3.52, and the role then changes only what sets it apart. "outdated"
// is the untouched base; "uptodate" differs only in its versions.
QJsonObject display(int group, int role)
{
    const QString name = kRoles.at(role);
    const QString ip = address(group, role);
    QJsonObject d{{"address", ip},
                  {"modelName", "CV5-650"},
                  {"serial", "P" + QString(ip).remove('.')},
                  {"seriesByUdp", 3},
                  {"catalogSeries", 3},
                  {"revision", name == "uptodate" ? "3.52" : "3.40"},
                  {"components", QJsonArray{name == "uptodate" ? "3.52" : "3.40", "1.00", QString(), QString()}},
                  {"update", QJsonObject{{"numComponents", 1}, {"durationSecs", 3}, {"fileCheckSecs", 1},
                                         {"restartDelaySecs", 2}, {"restartSecs", 5}}}};
    if (name == "failing")
        d.insert("faults", QJsonObject{{"updateFails", true}});
    if (name == "locked")
        d.insert("webLocked", true);
    if (name == "silent")
        d.insert("faults", QJsonObject{{"tcp", QJsonArray{QJsonObject{{"fault", "noAnswer"}}}}});
    // insert() replaces keys already set above, so this display becomes a SIR-98 on 11.0 while the
    // catalog offers 11.5. It must be outdated as well as blocked: were it current, there would be
    // no update to refuse.
    if (name == "blocked") {
        d.insert("modelName", "SIR-98");
        d.insert("seriesByUdp", 11);
        d.insert("catalogSeries", 11);
        d.insert("revision", "11.0");
        d.insert("components", QJsonArray{"11.0", "1.00", QString(), QString()});
        d.insert("httpServerMode", 1);
    }
    return d;
}

// One catalog entry for a single model. The version also serves as the revision, the value the
// simulated displays report for themselves.
QJsonObject release(const QString &model, const QString &series, const QString &version, const QString &file)
{
    return QJsonObject{{"models", QJsonArray{model}},
                       {"seriesName", series},
                       {"updateViaHTTP", 1},
                       {"updateViaUSB", 3},
                       {"updateViaHTTPDurationSecs", 30},
                       {"numPACComponents", 1},
                       {"changes", QJsonObject{{"version", version}, {"revision", version}, {"changeList", "Fixes"}}},
                       {"file", QJsonObject{{"name", file}, {"size", 200000}}}};
}

// What a run did to one display, with its address taken out of the texts.
struct Outcome
{
    QString result;
    QString status;
    // Both texts must match, so two runs that fail for different reasons do not count as alike.
    bool operator==(const Outcome &o) const { return result == o.result && status == o.status; }
};

// Keys the window's report by role instead of address, so .31 and .41 meet under "outdated". The
// address is cut from the status text for the same reason. A report must cover one group only: a
// second display of the same role would replace the first.
QHash<QString, Outcome> byRole(const RunReport &report)
{
    QHash<QString, Outcome> out;
    for (const RunReportEntry &e : report.entries())
        out.insert(roleOf(e.ip), Outcome{RunReport::outcomeKey(e.outcome), QString(e.statusText).remove(e.ip)});
    return out;
}

// The same reduction for the command line's JSON report. A missing or malformed "displays" gives
// an empty hash, which the caller's later comparisons then reject.
QHash<QString, Outcome> byRole(const QJsonObject &report)
{
    QHash<QString, Outcome> out;
    for (const QJsonValue &v : report.value("displays").toArray()) {
        const QJsonObject d = v.toObject();
        const QString ip = d.value("ip").toString();
        out.insert(roleOf(ip), Outcome{d.value("result").toString(), d.value("status").toString().remove(ip)});
    }
    return out;
}

} // namespace

// Each test builds its own catalog, simulator and settings and keeps them in locals, so neither
// depends on what the other left behind. The second uses group 50, apart from the addresses of the
// first.
class TestRunEngineParity : public QObject
{
    Q_OBJECT

private slots:
    // Runs the window to its end first and keeps its ticks, refusals and report, then starts the
    // command line and compares. The two never share a display, so an update made by the first run
    // cannot change what the second finds.
    void windowAndCommandLineRunTheSamePlanAlike()
    {
        nameApplicationForTests();
        CatalogServer catalog;
        const QString catalogError = startTrustedCatalog(catalog, QJsonObject{
            {"scheme", "https"},
            {"info", QJsonObject{{"databaseVersion", 12}}},
            {"firmware", QJsonArray{release("CV5-650", "SERIES_CORVID5", "3.52", "CV5_352.pac"),
                                    release("SIR-98", "SERIES_SIROCCO", "11.5", "SIR_115.bin")}}});
        QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));
        QJsonArray fleet;
        // Twelve displays in all, six for each front end. "absent" is left out of the fleet, so
        // .37 and .47 are searched but nobody is there.
        for (int group : {30, 40}) {
            for (int role = 0; role < kRoles.size(); ++role) {
                if (kRoles.at(role) != "absent")
                    fleet << display(group, role);
            }
        }
        DisplaySimulator sim;
        sim.setTimeScale(0.2);
        QVERIFY2(sim.start(QJsonObject{{"displays", fleet}}), qPrintable(sim.errorString()));
        // Limits the window's search to its own group; with the other group in range, the wait for
        // exactly six rows below would not hold.
        resetApplicationSettings({{QStringLiteral("Settings/IP Address Scan Text"), "127.0.0.31 - 37"}});

        // ---- The window.
        QHash<QString, QString> windowRefusals;
        QSet<QString> windowTicked;
        // Declared outside the block because the window is destroyed at the block's end, before
        // the command line starts.
        RunReport windowReport;
        {
            ArbenixWindow window;
            window.resize(1200, 800);
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(window.isCatalogAvailable(), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(window.searchController()->startupFinished(), 8000);
            QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().size() == 6 && searchesAndQueriesDone(window), 30000);
            // The ticks are taken before the blocked rows are unticked further down, so this set
            // still holds the refused displays. The final comparison with the command line relies
            // on that.
            for (const DisplayRow &row : window.displayRows()) {
                if (row.updateSelected)
                    windowTicked << roleOf(row.ipAddress.toString());
            }
            // The window refuses to start while a ticked display is blocked, and says why.
            for (const LanUpdateReadiness::Blocker &b : LanUpdateReadiness::blockers(window.displayRows(), false))
                windowRefusals.insert(roleOf(window.displayRows().at(b.row).ipAddress.toString()), b.reason);
            auto *update = window.findChild<QPushButton *>("download_pushButton");
            window.updateUi(true);
            QTRY_VERIFY(!update->isEnabled());
            auto *untick = window.findChild<QPushButton *>("untick_blocked_pushButton");
            QVERIFY(untick && untick->isVisible());
            untick->click();
            QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled(), 5000);

            // Must exist before the click, since it answers the dialogs that the click brings up.
            UpdateDialogAnswers answers;
            window.runTracker()->setVerifierTiming(quickVerifierTiming(40));
            update->click();
            // The third entry seen is the run's summary, so reaching three means the run has ended
            // and its record can be read.
            QTRY_VERIFY_WITH_TIMEOUT(answers.seen().size() >= 3, 240000);
            QVERIFY2(!answers.sawOtherMessage(), qPrintable(answers.seenText()));
            windowReport = window.runTracker()->lastSummary().record;
        }
        QCOMPARE(windowRefusals, (QHash<QString, QString>{{"blocked", "HTTP server disabled"}, {"silent", "no answer"}}));

        // ---- The command line, on the same fleet at the other addresses.
        QTemporaryDir data;
        QProcess cli;
        // A separate process with its own temporary data folder. The "run" path given to --report
        // is where run.json is read from below.
        cli.start(QStringLiteral(ARBENIX_CLI_PATH),
                  {"update", "--targets", "127.0.0.41 - 47", "--format", "json", "--report", data.filePath("run"),
                   "--yes", "--data-dir", data.path()});
        QVERIFY(cli.waitForFinished(280000));
        const QByteArray err = cli.readAllStandardError();
        QCOMPARE(cli.exitCode(), 1); // the failing display
        QHash<QString, QString> cliRefusals;
        QSet<QString> cliSelected;
        QSet<QString> cliListed;
        // Output is one JSON object per line, and the last line break leaves an empty piece that
        // is skipped. A line that does not parse becomes an empty object and fails the test with
        // its text. Of the records, only "plan" lines count here; an action other than update,
        // reinstall or refuse leaves the display listed but neither selected nor refused.
        for (const QByteArray &line : cli.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            QVERIFY2(!o.isEmpty(), line.constData());
            if (o.value("record").toString() != "plan")
                continue;
            const QString role = roleOf(o.value("ip").toString());
            cliListed << role;
            const QString action = o.value("action").toString();
            if (action == "update" || action == "reinstall")
                cliSelected << role;
            else if (action == "refuse")
                cliRefusals.insert(role, o.value("reason").toString());
        }

        // Select and refuse alike.
        QCOMPARE(cliListed, (QSet<QString>{"outdated", "failing", "locked", "uptodate", "blocked", "silent"}));
        QCOMPARE(cliRefusals, windowRefusals);
        // The window ticks a blocked display and then refuses to start, while the command line
        // plans it as "refuse". Its selected and refused displays together therefore correspond to
        // the window's ticks.
        QCOMPARE(cliSelected + QSet<QString>(cliRefusals.keyBegin(), cliRefusals.keyEnd()), windowTicked);

        // Update and report alike: every display the window ran ended the same way on the command line.
        QFile json(data.filePath("run.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QHash<QString, Outcome> cliOutcomes = byRole(QJsonDocument::fromJson(json.readAll()).object());
        const QHash<QString, Outcome> windowOutcomes = byRole(windowReport);
        // Compared first because the loop below walks only the window's outcomes and would pass
        // without checking anything if there were none. The command line's record may hold more
        // roles, as it also keeps the refused ones.
        QCOMPARE(QSet<QString>(windowOutcomes.keyBegin(), windowOutcomes.keyEnd()), cliSelected);
        for (auto it = windowOutcomes.cbegin(); it != windowOutcomes.cend(); ++it) {
            // A role missing from the command line's report yields an empty Outcome, which shows
            // up as a mismatch.
            const Outcome c = cliOutcomes.value(it.key());
            QVERIFY2(c == it.value(), qPrintable(it.key() + ": window " + it.value().result + " / " + it.value().status
                                                 + "; command line " + c.result + " / " + c.status));
        }
        // Agreement alone would also hold if both front ends were wrong in the same way, so the
        // main results are pinned to fixed values too.
        QCOMPARE(windowOutcomes.value("outdated").result, QString("verified"));
        QCOMPARE(windowOutcomes.value("failing").result, QString("failed"));
        // The command line keeps the refused display in its record, with the window's reason.
        QCOMPARE(cliOutcomes.value("blocked").result, QString("skipped"));
        QCOMPARE(cliOutcomes.value("blocked").status, QString("Not updated: HTTP server disabled"));
        QCOMPARE(cliOutcomes.value("silent").status, QString("Not updated: no answer"));
        // Nothing reached the refused, the silent or the up-to-date displays.
        for (const QString role : {"blocked", "silent", "uptodate"}) {
            // Both groups are checked, for instance "blocked" at .35 and .45. Searches and version
            // queries may appear in the log; only requests that mention cgictrl or /upload count
            // against it.
            for (int group : {30, 40}) {
                for (const QJsonValue &r : sim.requests(address(group, int(kRoles.indexOf(role))))) {
                    const QString text = QString::fromUtf8(QJsonDocument(r.toObject()).toJson(QJsonDocument::Compact));
                    QVERIFY2(!text.contains("cgictrl") && !text.contains("/upload"), qPrintable(role + ": " + text));
                }
            }
        }
        Q_UNUSED(err)
    }

    // Only the scan range is passed to the settings here, so the stage sizes are whatever the
    // settings give without being told.
    void windowStopsAFailingFirmwareAfterTheFirstStage()
    {
        // Four displays, a firmware that fails on each: the window's run updates
        // the first one only, leaves the other three untouched, and says why.
        nameApplicationForTests();
        CatalogServer catalog;
        const QString catalogError = startTrustedCatalog(catalog, QJsonObject{
            {"scheme", "https"},
            {"info", QJsonObject{{"databaseVersion", 12}}},
            {"firmware", QJsonArray{release("CV5-650", "SERIES_CORVID5", "3.52", "CV5_352.pac")}}});
        QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));
        QJsonArray fleet;
        for (int role = 0; role < 4; ++role) {
            // Role 0 is the template for all four, because the other roles would bring in locks
            // and differing versions. Address and serial are then replaced to keep the displays
            // distinct: .51 to .54 and F50 to F53.
            QJsonObject d = display(50, 0);
            d.insert("address", address(50, role));
            d.insert("serial", QStringLiteral("F5%1").arg(role));
            d.insert("faults", QJsonObject{{"updateFails", true}});
            fleet << d;
        }
        DisplaySimulator sim;
        sim.setTimeScale(0.2);
        QVERIFY2(sim.start(QJsonObject{{"displays", fleet}}), qPrintable(sim.errorString()));
        resetApplicationSettings({{QStringLiteral("Settings/IP Address Scan Text"), "127.0.0.51 - 54"}});
        // Taken before the window opens, so the request checks below can be confined to this
        // window's traffic.
        const int seq = sim.nextRequestSeq();

        ArbenixWindow window;
        window.resize(1200, 800);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.isCatalogAvailable(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().size() == 4 && searchesAndQueriesDone(window), 30000);
        UpdateDialogAnswers answers;
        window.runTracker()->setVerifierTiming(quickVerifierTiming(40));
        auto *update = window.findChild<QPushButton *>("download_pushButton");
        QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled(), 5000);
        update->click();
        QTRY_VERIFY_WITH_TIMEOUT(answers.seen().size() >= 3, 180000);
        // The same sentence must reach the summary dialog, the stop reason, the status of each
        // display not started, and the CSV file.
        const QString expectedStop = "rollout stopped: the first stage did not end verified (127.0.0.51: failed)";
        QCOMPARE(answers.seen().at(2), "summary: 0 updated and verified, 1 failed, 3 not started; " + expectedStop);

        const RunSummary summary = window.runTracker()->lastSummary();
        QCOMPARE(summary.stopReason, expectedStop);
        const RunReport &report = summary.record;
        QCOMPARE(report.size(), 4);
        QCOMPARE(report.entry(0).stage, 1);
        QCOMPARE(report.entry(0).outcome, RunOutcome::Failed);
        // Displays that were never started still carry the stage they were planned for, so stage 2
        // does not mean that the stage began.
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(report.entry(i).stage, 2);
            QCOMPARE(report.entry(i).outcome, RunOutcome::NotStarted);
            QCOMPARE(report.entry(i).statusText, "not started: " + expectedStop);
            for (const QJsonValue &r : sim.requests(report.entry(i).ip, seq)) {
                const QString text = QString::fromUtf8(QJsonDocument(r.toObject()).toJson(QJsonDocument::Compact));
                QVERIFY2(!text.contains("cgictrl"), qPrintable(text));
            }
        }
        // The files say it too: the stage of each display and why the run stopped.
        QFile csv(summary.report.csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QStringList> rows = parseCsvRecords(QString::fromUtf8(csv.readAll()));
        // A header and four displays. Row 1 is the display of the first stage and row 4 the last
        // one of the second.
        QCOMPARE(rows.size(), 5);
        // Columns are found by their header names, so the test does not depend on their order.
        const int stage = int(rows.at(0).indexOf("stage"));
        const int stop = int(rows.at(0).indexOf("rolloutStop"));
        QCOMPARE(rows.at(1).at(stage), QString("1"));
        QCOMPARE(rows.at(4).at(stage), QString("2"));
        QCOMPARE(rows.at(4).at(stop), expectedStop);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(TestRunEngineParity)
#include "tst_run_engine_parity.moc"
