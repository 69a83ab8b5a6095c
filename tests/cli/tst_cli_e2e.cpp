// arbenix-cli end to end: the real program against simulated displays on
// loopback and the HTTPS catalog server, in a network namespace of its own
// (the displays' fixed ports; nothing leaves the namespace). Product timings.

#include "CsvRecords.h"
#include "DisplaySimulator.h"
#include "catalogserver/CatalogServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

QJsonObject release(const QString &model, const QString &series, const QString &version, const QString &file)
{
    return QJsonObject{{"models", QJsonArray{model}},
                       {"seriesName", series},
                       {"updateViaHTTP", 1},
                       {"updateViaUSB", 3},
                       {"updateViaHTTPDurationSecs", 30},
                       {"numPACComponents", 1},
                       {"changes", QJsonObject{{"version", version}, {"revision", version}, {"changeList", "Fixes"}}},
                       {"file", QJsonObject{{"name", file}, {"size", 300000}}}};
}

// Describes one simulated display with working defaults, which extra can add to or override. The
// two series numbers are separate because they can differ for one model: the RXL-4000 below has 13
// by UDP and 9 in the catalog.
QJsonObject display(const QString &address, const QString &model, int seriesByUdp, int catalogSeries,
                    const QString &revision, const QString &newRevision, QJsonObject extra = {})
{
    QJsonObject update{{"numComponents", 1}, {"durationSecs", 2}, {"progressSteps", 3}, {"fileCheckSecs", 0.5},
                       {"deleteSecs", 0}, {"newRevision", newRevision},
                       // A display restarts a moment after showing its result, as real
                       // ones do; the job's last request then still reaches it.
                       {"restartDelaySecs", 2},
                       {"newComponents", QJsonArray{newRevision, "1.00", QString(), QString()}}};
    // An "update" object in extra is merged key by key, so a display that sets only resultCodes
    // keeps the default duration and newRevision. take() also removes it from extra; left there,
    // the loop at the end would put the partial object over the merged one.
    if (extra.contains("update")) {
        const QJsonObject more = extra.take("update").toObject();
        for (auto it = more.begin(); it != more.end(); ++it)
            update.insert(it.key(), it.value());
    }
    QJsonObject d{{"address", address},
                  {"modelName", model},
                  {"serial", "SN" + QString(address).remove('.')},
                  {"mac", "00-1A-2B-3C-4D-" + QString::number(address.section('.', 3).toInt(), 16).rightJustified(2, '0').toUpper()},
                  {"seriesByUdp", seriesByUdp},
                  {"catalogSeries", catalogSeries},
                  {"revision", revision},
                  {"components", QJsonArray{revision, "1.00", QString(), QString()}},
                  {"update", update}};
    // insert() replaces a key that is already there, so extra wins over the defaults above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// What one finished run left behind. exitCode stays -1 when the program crashed or was killed on
// timeout, so such a run matches none of the statuses the tests expect.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// stdout of --format json: JSON Lines, every line an object with a "record" field.
QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : out.split('\n')) {
        // Output that ends in a line break leaves an empty piece after the split, which is not a
        // record.
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()
            || !document.object().value("record").isString()) {
            // One bad line discards the good ones as well, so the caller's count or lookup fails
            // and does not pass on part of the output. The warning shows which line it was.
            qWarning("not a JSON Lines record: %s", line.constData());
            return {};
        }
        lines << document.object();
    }
    return lines;
}

// Keeps the records of one kind in the order they were printed. Callers often take value(0), which
// is an empty object when there is none, so a missing record fails the comparison and does not
// stop the test program.
QList<QJsonObject> records(const QList<QJsonObject> &lines, const QString &kind)
{
    QList<QJsonObject> out;
    for (const QJsonObject &o : lines) {
        if (o.value("record").toString() == kind)
            out << o;
    }
    return out;
}

// stdout of --format csv: a header and records of the same width, each as field -> value.
QList<QHash<QString, QString>> csvRows(const QByteArray &out)
{
    const QList<QStringList> records = parseCsvRecords(QString::fromUtf8(out));
    QList<QHash<QString, QString>> rows;
    // No output at all and a header without records both give an empty list; a caller that must
    // tell them apart has to look at the text itself.
    if (records.isEmpty())
        return rows;
    const QStringList header = records.first();
    for (int r = 1; r < records.size(); ++r) {
        // A record of another width cannot be matched to the header, so the whole result is given
        // up, as in jsonLines().
        if (records.at(r).size() != header.size()) {
            qWarning("CSV record %d has %d fields, the header %d", r, int(records.at(r).size()), int(header.size()));
            return {};
        }
        QHash<QString, QString> row;
        for (int c = 0; c < header.size(); ++c)
            row.insert(header.at(c), records.at(r).at(c));
        rows << row;
    }
    return rows;
}

// A file that is missing or not JSON gives an empty object, so the caller's checks on its fields
// fail.
QJsonObject readJsonFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

class TestCliE2e : public QObject
{
    Q_OBJECT

private:
    // Runs the program to its end and collects its output. It adds the shared --data-dir itself,
    // so a test that needs an empty directory has to start its own QProcess. waitForFinished()
    // runs no event loop in this thread, so the catalog server and the simulator have to answer
    // without one.
    Run cli(const QStringList &arguments, int timeoutMs = 120000, const QProcessEnvironment &env = {})
    {
        QProcess process;
        if (!env.isEmpty())
            process.setProcessEnvironment(env);
        process.start(QStringLiteral(ARBENIX_CLI_PATH), arguments + QStringList{"--data-dir", m_data.path()});
        Run run;
        // After the time limit the process is killed and waited for again, so that its exit status
        // is set and the output so far can still be read for the failure message.
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        // exitCode() means something only after a normal exit.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    CatalogServer m_catalog;
    DisplaySimulator m_sim;
    // Holds the Firmware folder and the reports of the tests, so a file fetched by one test may
    // already be there for a later one. Report names have to differ between tests. The directory
    // is removed with this object.
    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
        // There is one release per model, six in all. The catalog checks in
        // discoverPrintsOneRecordPerDisplay() count them in JSON and in CSV, so a new release
        // changes both numbers.
        QVERIFY2(m_catalog.start(QJsonObject{
                     {"scheme", "https"},
                     {"info", QJsonObject{{"databaseVersion", 12}}},
                     {"firmware", QJsonArray{release("CV4-551", "SERIES_CORVID4", "1.30", "CV4_130.bin"),
                                             release("CV5-650", "SERIES_CORVID5", "3.52", "CV5_352.pac"),
                                             release("CV5-850UHD", "SERIES_CORVID5_UHD", "5.10", "CV5U_510.pac"),
                                             release("RXL-4000", "SERIES_RXL", "9.20", "RXL_920.bin"),
                                             release("RXH-6000", "SERIES_RXH", "10.3", "RXH_103.bin"),
                                             release("SIR-98", "SERIES_SIROCCO", "11.5", "SIR_115.bin")}}}),
                 qPrintable(m_catalog.errorText()));
        // This comes before the first run because a child takes its environment when it starts.
        // Two tests later put their own ARBENIX_CATALOG_HOST into a copy of it.
        m_catalog.exportEnvironment();
        m_sim.setTimeScale(0.2);
        QVERIFY2(m_sim.start(QJsonObject{{"displays", QJsonArray{
            // One display of each LAN update protocol.
            display("127.0.0.2", "CV4-551", 1, 1, "1.20", "1.30", {{"powerSave", 0}}),
            display("127.0.0.3", "CV5-650", 3, 3, "3.40", "3.52"),
            display("127.0.0.4", "RXL-4000", 13, 9, "9.10", "9.20"),
            display("127.0.0.5", "RXH-6000", 14, 10, "10.2", "10.3"),
            display("127.0.0.6", "SIR-98", 11, 11, "11.0", "11.5", {{"uploadPort", 8080}}),
            // Rejects its update.
            display("127.0.0.7", "CV5-850UHD", 5, 5, "5.01", "5.10", {{"update", QJsonObject{{"resultCodes", QJsonArray{300}}}}}),
            // Up to date.
            display("127.0.0.8", "CV5-650", 3, 3, "3.52", "3.52"),
            // For the interrupted run.
            display("127.0.0.9", "CV5-650", 3, 3, "3.40", "3.52"),
            display("127.0.0.10", "CV5-650", 3, 3, "3.40", "3.52"),
            display("127.0.0.11", "CV5-650", 3, 3, "3.40", "3.52"),
            // A firmware that fails on every display: the first stage stops the rollout.
            display("127.0.0.12", "CV5-650", 3, 3, "3.40", "3.52", {{"faults", QJsonObject{{"updateFails", true}}}}),
            display("127.0.0.13", "CV5-650", 3, 3, "3.40", "3.52", {{"faults", QJsonObject{{"updateFails", true}}}}),
            display("127.0.0.14", "CV5-650", 3, 3, "3.40", "3.52", {{"faults", QJsonObject{{"updateFails", true}}}}),
            display("127.0.0.15", "CV5-650", 3, 3, "3.40", "3.52", {{"faults", QJsonObject{{"updateFails", true}}}}),
            // A good firmware rolls through both stages.
            display("127.0.0.16", "CV5-650", 3, 3, "3.40", "3.52"),
            display("127.0.0.17", "CV5-650", 3, 3, "3.40", "3.52"),
            display("127.0.0.18", "CV5-650", 3, 3, "3.40", "3.52"),
            display("127.0.0.19", "CV5-650", 3, 3, "3.40", "3.52"),
            // Two of the same model: --serial picks one.
            display("127.0.0.22", "CV5-650", 3, 3, "3.40", "3.52"),
            display("127.0.0.23", "CV5-650", 3, 3, "3.40", "3.52"),
        }}}), qPrintable(m_sim.errorString()));
    }

    void discoverPrintsOneRecordPerDisplay()
    {
        const Run run = cli({"discover", "--targets", "127.0.0.3,127.0.0.8,127.0.0.20", "--format", "json"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QList<QJsonObject> found = jsonLines(run.out);
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).value("record").toString(), QString("display"));
        const QJsonObject first = found.at(0);
        QCOMPARE(first.value("ip").toString(), QString("127.0.0.3"));
        QCOMPARE(first.value("model").toString(), QString("CV5-650"));
        QCOMPARE(first.value("serial").toString(), QString("SN127003"));
        QCOMPARE(first.value("mac").toString(), QString("00-1A-2B-3C-4D-03"));
        QCOMPARE(first.value("firmware").toString(), QString("3.40"));
        QCOMPARE(first.value("components").toArray().first().toString(), QString("3.40"));
        QCOMPARE(first.value("latest").toString(), QString("3.52"));
        QCOMPARE(first.value("series").toInt(), 3);
        QCOMPARE(found.at(1).value("availability").toString(), QString("Up-to-date"));

        // The same in CSV: a header and one record per display; -q leaves stderr empty.
        const Run csv = cli({"discover", "--targets", "127.0.0.3,127.0.0.8", "--format", "csv", "-q"});
        QCOMPARE(csv.exitCode, 0);
        const QList<QHash<QString, QString>> rows = csvRows(csv.out);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value("ip"), QString("127.0.0.3"));
        QCOMPARE(rows.at(1).value("availability"), QString("Up-to-date"));
        QVERIFY2(csv.err.isEmpty(), csv.err.constData());

        // The catalog in each form.
        const Run catalogJson = cli({"catalog", "--format", "json"});
        QCOMPARE(catalogJson.exitCode, 0);
        QCOMPARE(records(jsonLines(catalogJson.out), "release").size(), 6);
        const Run catalogCsv = cli({"catalog", "--format", "csv"});
        QCOMPARE(catalogCsv.exitCode, 0);
        QCOMPARE(csvRows(catalogCsv.out).size(), 6);

        // Nothing found: status 3, an empty list.
        const Run none = cli({"discover", "--targets", "127.0.0.250", "--format", "csv"});
        QCOMPARE(none.exitCode, 3);
        // csvRows() is also empty for malformed output, so the start of the header is checked as
        // well.
        QVERIFY(csvRows(none.out).isEmpty() && none.out.startsWith("model,serial,"));
    }

    void discoverWithoutCatalog()
    {
        // No catalog server and no local copy: the displays are listed, availability unknown.
        QTemporaryDir empty;
        // A copy of the current environment with only the catalog host changed, so the child
        // otherwise runs as in the other tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ARBENIX_CATALOG_HOST", "127.0.0.1:1");
        QProcess process;
        process.setProcessEnvironment(env);
        // Started directly because cli() would add the shared data directory, where an earlier run
        // may have left a copy of the catalog.
        process.start(QStringLiteral(ARBENIX_CLI_PATH),
                      {"discover", "--targets", "127.0.0.3", "--format", "json", "--data-dir", empty.path()});
        QVERIFY(process.waitForFinished(60000));
        // Reading empties the buffer, so the text is kept for both the failure message and the
        // last check.
        const QByteArray err = process.readAllStandardError();
        // Discovery can do without a catalog and still ends with 0; the catalog command under the
        // same conditions ends with 2, as unreachableCatalog() checks.
        QVERIFY2(process.exitCode() == 0, err.constData());
        const QList<QJsonObject> lines = jsonLines(process.readAllStandardOutput());
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).value("availability").toString(), QString("unknown"));
        QCOMPARE(lines.at(0).value("firmware").toString(), QString("3.40"));
        QVERIFY(err.contains("availability \"unknown\""));
    }

    void setupErrors()
    {
        // Bad arguments and set-up faults: status 2 and one line on stderr, no display touched.
        const int seq = m_sim.nextRequestSeq();
        struct Case { QStringList args; QByteArray reason; };
        // The cases fail at different points: reading the targets, looking up the model, and
        // opening the report. The last one has --yes and a display that is out of date, so the
        // report has to be tried before the update starts for the display to stay untouched.
        const QList<Case> cases{
            {{"discover", "--targets", "127.0.0.3,127.0.0.x"}, "item 2 (\"127.0.0.x\")"},
            {{"download", "--model", "NOPE-1"}, "unknown model \"NOPE-1\""},
            {{"update", "--targets", "127.0.0.3", "--yes", "--report", "/nonexistent/dir/r.csv"}, "cannot be written"},
        };
        for (const Case &c : cases) {
            const Run run = cli(c.args);
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains(c.reason), run.err.constData());
            // One reason line and nothing else: no toolkit warning (QObject::…) either.
            QVERIFY2(!run.err.contains("QObject::"), run.err.constData());
            QVERIFY2(run.err.trimmed().split('\n').size() == 1, run.err.constData());
        }
        QVERIFY(c_noUpdateRequests(m_sim.requests(QString(), seq)));
    }

    void unreachableCatalog()
    {
        QTemporaryDir empty;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ARBENIX_CATALOG_HOST", "127.0.0.1:1");
        process.setProcessEnvironment(env);
        // The data directory is new and empty, so no stored catalog can take the place of the one
        // that cannot be reached.
        process.start(QStringLiteral(ARBENIX_CLI_PATH), {"catalog", "--data-dir", empty.path()});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("no firmware catalog"));
    }

    void planWithoutYesChangesNothing()
    {
        const int seq = m_sim.nextRequestSeq();
        // The plan is the data: one record per display, what would happen and why.
        const Run run = cli({"update", "--targets", "127.0.0.3,127.0.0.8", "--format", "json"});
        // A plan with something to do is a success even though nothing was done.
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.contains("Firmware updates are recommended")); // the cautions, on stderr
        QVERIFY(run.err.contains("--yes"));
        const QList<QJsonObject> lines = jsonLines(run.out);
        const QList<QJsonObject> plan = records(lines, "plan");
        QCOMPARE(plan.size(), 2);
        QCOMPARE(plan.at(0).value("ip").toString(), QString("127.0.0.3"));
        QCOMPARE(plan.at(0).value("action").toString(), QString("update"));
        QCOMPARE(plan.at(0).value("stage").toInt(), 1);
        QVERIFY(plan.at(0).value("reason").toString().contains("3.52"));
        // A display that will be left alone still gets its plan record, with the reason; the
        // summary's wouldUpdate counts only the other one.
        QCOMPARE(plan.at(1).value("action").toString(), QString("skip"));
        QVERIFY(plan.at(1).value("reason").toString().startsWith("up to date"));
        const QList<QJsonObject> summary = records(lines, "summary");
        QCOMPARE(summary.size(), 1);
        QCOMPARE(summary.at(0).value("wouldUpdate").toInt(), 1);
        QCOMPARE(summary.at(0).value("changed").toBool(), false);

        const Run csv = cli({"update", "--targets", "127.0.0.3,127.0.0.8", "--format", "csv"});
        QCOMPARE(csv.exitCode, 0);
        const QList<QHash<QString, QString>> rows = csvRows(csv.out);
        // The CSV form holds just the two plan rows: the summary has other fields, and csvRows()
        // would reject a record of another width.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value("action"), QString("update"));

        // Up to date: --model does not re-flash it; nothing to do is status 3, --reinstall plans it.
        const Run upToDate = cli({"update", "--targets", "127.0.0.8", "--model", "CV5-650", "--yes", "--format", "json",
                                  "--report", m_data.filePath("nothing")});
        QCOMPARE(upToDate.exitCode, 3);
        QCOMPARE(records(jsonLines(upToDate.out), "plan").value(0).value("action").toString(), QString("skip"));
        QCOMPARE(records(jsonLines(upToDate.out), "summary").value(0).value("changed").toBool(), false);
        // A run with nothing to do still writes both report files.
        QVERIFY(QFile::exists(m_data.filePath("nothing.csv")) && QFile::exists(m_data.filePath("nothing.json")));
        // No --yes here, so the reinstall is only planned and the check at the end of the test
        // still holds.
        const Run reinstall = cli({"update", "--targets", "127.0.0.8", "--reinstall", "--format", "json"});
        QCOMPARE(reinstall.exitCode, 0);
        QCOMPARE(records(jsonLines(reinstall.out), "plan").value(0).value("action").toString(), QString("reinstall"));
        // A serial that matches nothing.
        const Run noMatch = cli({"update", "--targets", "127.0.0.3", "--serial", "NOPE", "--yes"});
        QCOMPARE(noMatch.exitCode, 3);
        QVERIFY(noMatch.err.contains("matches"));

        // One check covers the runs above, including the two with --yes that found nothing to
        // update.
        QVERIFY(c_noUpdateRequests(m_sim.requests(QString(), seq)));
    }

    void updateEverySeriesAndReportTheFailure()
    {
        // Six displays: by default the first one is a stage of its own.
        const QString report = m_data.filePath("site-report.csv");
        const Run run = cli({"update", "--targets", "127.0.0.2 - 8", "--limit", "3", "--format", "json",
                             "--report", report, "--yes"}, 280000);
        QVERIFY2(run.exitCode == 1, run.err.constData());
        const QList<QJsonObject> lines = jsonLines(run.out);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(records(lines, "plan").size(), 7);
        QVERIFY(!records(lines, "progress").isEmpty());
        // Keyed by address because up to three displays update at the same time, and the order in
        // which they end is not fixed.
        QHash<QString, QJsonObject> results;
        for (const QJsonObject &line : records(lines, "result"))
            results.insert(line.value("ip").toString(), line);
        QCOMPARE(results.size(), 6); // the up-to-date display is not in the plan
        for (const QString ip : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
            QVERIFY2(results.value(ip).value("outcome").toString() == "verified",
                     qPrintable(ip + ": " + results.value(ip).value("status").toString()));
            QCOMPARE(results.value(ip).value("stage").toInt(), ip == "127.0.0.2" ? 1 : 2);
        }
        QCOMPARE(results.value("127.0.0.7").value("outcome").toString(), QString("failed"));
        const QJsonObject summary = records(lines, "summary").value(0);
        // Five verified and one failed: a single failure is enough for exit status 1, though it
        // does not stop the rollout.
        QCOMPARE(summary.value("verified").toInt(), 5);
        QCOMPARE(summary.value("exitStatus").toInt(), 1);
        QCOMPARE(summary.value("rolloutStop").toString(), QString()); // one failure of three allowed

        // The run report, as CSV and JSON: every planned display and why one failed.
        QFile csv(report);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
        // The header and six displays. Splitting at line breaks works because no field here
        // contains one.
        QCOMPARE(rows.size(), 7);
        QFile json(m_data.filePath("site-report.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonArray displays = QJsonDocument::fromJson(json.readAll()).object().value("displays").toArray();
        QCOMPARE(displays.size(), 6);
        int verifiedCount = 0;
        for (const QJsonValue &d : displays) {
            const QJsonObject o = d.toObject();
            if (o.value("result").toString() == "verified")
                ++verifiedCount;
            else
                QVERIFY2(o.value("ip").toString() == "127.0.0.7" && !o.value("status").toString().isEmpty(),
                         QJsonDocument(o).toJson().constData());
        }
        QCOMPARE(verifiedCount, 5);
    }

    void failingFirmwareStopsAfterTheFirstStage()
    {
        // Four displays that all fail: the first one fails alone, the other three are never touched.
        const int seq = m_sim.nextRequestSeq();
        const QString base = m_data.filePath("staged-fail");
        // The report is given as a base name without an extension; the run adds .csv and .json to
        // it.
        const Run run = cli({"update", "--targets", "127.0.0.12 - 15", "--format", "csv", "--report", base, "--yes"}, 200000);
        QVERIFY2(run.exitCode == 1, run.err.constData());
        const QList<QHash<QString, QString>> rows = csvRows(run.out);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).value("ip"), QString("127.0.0.12"));
        QCOMPARE(rows.at(0).value("stage"), QString("1"));
        QCOMPARE(rows.at(0).value("outcome"), QString("failed"));
        // The untouched displays keep their place in the output, and their status names the
        // display that stopped the rollout and how it ended.
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(rows.at(i).value("stage"), QString("2"));
            QCOMPARE(rows.at(i).value("outcome"), QString("not started"));
            QCOMPARE(rows.at(i).value("status"),
                     QString("not started: rollout stopped: the first stage did not end verified (127.0.0.12: failed)"));
            QVERIFY(c_noUpdateRequests(m_sim.requests(rows.at(i).value("ip"), seq)));
        }
        QVERIFY(run.err.contains("rollout stopped"));
        // The report says which stage each display was in and why the run stopped.
        const QJsonObject report = readJsonFile(base + ".json");
        QVERIFY(report.value("rolloutStop").toString().startsWith("rollout stopped"));
        // The report file goes through the same reader as stdout. If it cannot be opened, the
        // lambda returns nothing and the row count fails.
        const QList<QHash<QString, QString>> file = csvRows([&] {
            QFile f(base + ".csv");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }());
        QCOMPARE(file.size(), 4);
        QCOMPARE(file.at(3).value("stage"), QString("2"));
        // The report calls this column "result", where the records on stdout call it "outcome".
        QCOMPARE(file.at(3).value("result"), QString("not started"));
        QVERIFY(file.at(3).value("rolloutStop").startsWith("rollout stopped"));
    }

    void goodFirmwareRollsThroughEveryStage()
    {
        const QString base = m_data.filePath("staged-good");
        // Four displays in stages of two with room for four at once, so it is the stage and not
        // the limit that holds back the second pair.
        const Run run = cli({"update", "--targets", "127.0.0.16 - 19", "--first-stage", "2", "--limit", "4",
                             "--report", base, "--yes"}, 280000);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // Without --format the output is the table, so only its text is searched.
        QVERIFY(run.out.contains("verified")); // the results table
        const QJsonArray displays = readJsonFile(base + ".json").value("displays").toArray();
        QCOMPARE(displays.size(), 4);
        QDateTime firstStageVerified;
        QDateTime secondStageStart;
        for (const QJsonValue &v : displays) {
            const QJsonObject d = v.toObject();
            QCOMPARE(d.value("result").toString(), QString("verified"));
            const QDateTime start = QDateTime::fromString(d.value("jobStart").toString(), Qt::ISODate);
            const QDateTime end = QDateTime::fromString(d.value("jobEnd").toString(), Qt::ISODate);
            // The report holds the stage as a string, while the JSON Lines on stdout hold a
            // number. toString() on a number would be empty, and the display would be taken for
            // stage 2.
            if (d.value("stage").toString() == "1") {
                // Keeps the latest end in stage 1. The validity test covers the first round, when
                // there is no time to compare with yet.
                firstStageVerified = qMax(firstStageVerified.isValid() ? firstStageVerified : end, end);
            } else {
                QCOMPARE(d.value("stage").toString(), QString("2"));
                // Keeps the earliest start in stage 2, so the comparison below uses the two times
                // that lie closest together.
                secondStageStart = secondStageStart.isValid() ? qMin(secondStageStart, start) : start;
            }
        }
        // Limit 4, yet the second stage started only after the first had ended (and been re-read).
        QVERIFY(firstStageVerified.isValid() && secondStageStart.isValid());
        // At least 30 seconds have to pass between the stages: if the last display of stage 1
        // ended at 12:00:00, the first of stage 2 may start at 12:00:30 or later.
        QVERIFY2(secondStageStart >= firstStageVerified.addSecs(30),
                 qPrintable(secondStageStart.toString(Qt::ISODate) + " " + firstStageVerified.toString(Qt::ISODate)));
    }

    void interruptStartsNothingNew()
    {
        // One at a time: Ctrl-C while the first display updates leaves the
        // other two untouched, lets the first one end, and the report says so.
        const QString report = m_data.filePath("interrupted");
        // cli() returns only when the program has ended, so this test drives the process itself to
        // send signals while it runs.
        QProcess process;
        process.start(QStringLiteral(ARBENIX_CLI_PATH),
                      {"update", "--targets", "127.0.0.9 - 11", "--limit", "1", "--format", "json", "--report", report,
                       "--yes", "--data-dir", m_data.path()});
        QVERIFY(process.waitForStarted());
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // Output arrives in pieces, so it is collected and searched as a whole. The signal has to
        // wait until an update is under way; sent earlier, it would interrupt the discovery or the
        // plan.
        while (!out.contains("\"record\":\"progress\"") || !out.contains("Updating")) {
            // Ends the wait when the program stops early or takes more than 90 seconds, and shows
            // what it had printed.
            QVERIFY2(clock.elapsed() < 90000 && process.state() == QProcess::Running,
                     (out + process.readAllStandardError()).constData());
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        ::kill(pid_t(process.processId()), SIGINT);
        QByteArray err;
        // The second signal has to wait for this message, because two SIGINTs sent close together
        // can merge into one. waitForReadyRead() watches stdout, so the 200 ms limit is what gets
        // stderr looked at regularly. Stdout that arrives meanwhile stays in the QProcess and is
        // read after the end.
        while (!err.contains("press Ctrl-C again")) {
            QVERIFY2(process.state() == QProcess::Running && clock.elapsed() < 120000, err.constData());
            process.waitForReadyRead(200);
            err += process.readAllStandardError();
        }
        // A second Ctrl-C says what it does.
        ::kill(pid_t(process.processId()), SIGINT);
        // Even after the second Ctrl-C the program has to end by itself within the limit, having
        // written its summary and report.
        QVERIFY(process.waitForFinished(120000));
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        QVERIFY2(err.contains("interrupted again"), err.constData());
        // 130 is 128 + 2, the shell's way of showing SIGINT. The program returns it itself, and
        // its summary gives the same number.
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(records(jsonLines(out), "summary").value(0).value("exitStatus").toInt(), 130);

        QFile json(m_data.filePath("interrupted.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        QHash<QString, QString> result;
        for (const QJsonValue &d : QJsonDocument::fromJson(json.readAll()).object().value("displays").toArray())
            result.insert(d.toObject().value("ip").toString(), d.toObject().value("result").toString());
        // No other test uses these two displays, so the log check at the end can search their
        // whole history without a starting number.
        QCOMPARE(result.value("127.0.0.10"), QString("not started"));
        QCOMPARE(result.value("127.0.0.11"), QString("not started"));
        // The running one was cancelled before it wrote firmware, or ran to its end.
        QVERIFY2(result.value("127.0.0.9") != "not started" && !result.value("127.0.0.9").isEmpty(),
                 qPrintable(result.value("127.0.0.9")));
        // The queued displays never saw an update request.
        for (const QString ip : {"127.0.0.10", "127.0.0.11"})
            QVERIFY2(c_noUpdateRequests(m_sim.requests(ip)), qPrintable(ip));
    }

    void serialChoosesTheDisplay()
    {
        // Both displays are outdated and targeted; only the one whose serial
        // was given is updated, and the other never sees an update request.
        const QString report = m_data.filePath("by-serial.csv");
        const int seq = m_sim.nextRequestSeq();
        // SN1270023 is the serial display() makes from 127.0.0.23.
        const Run run = cli({"update", "--targets", "127.0.0.22 - 23", "--serial", "SN1270023", "--format", "json",
                             "--report", report, "--yes"}, 180000);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QStringList updated;
        for (const QJsonObject &line : records(jsonLines(run.out), "result")) {
            updated << line.value("ip").toString();
            QVERIFY2(line.value("outcome").toString() == "verified", QJsonDocument(line).toJson().constData());
        }
        // Comparing the whole list also catches an update of a display that was not chosen.
        QCOMPARE(updated, QStringList{"127.0.0.23"});
        QFile json(m_data.filePath("by-serial.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonArray displays = QJsonDocument::fromJson(json.readAll()).object().value("displays").toArray();
        // A display left out by --serial gets no entry in the report either.
        QCOMPARE(displays.size(), 1);
        QCOMPARE(displays.first().toObject().value("serial").toString(), QStringLiteral("SN1270023"));
        QVERIFY(c_noUpdateRequests(m_sim.requests("127.0.0.22", seq)));
        // The counterpart to the line above: it shows that c_noUpdateRequests() does recognise the
        // requests of a real update of this model, so a true result from it means something.
        QVERIFY(!c_noUpdateRequests(m_sim.requests("127.0.0.23", seq)));
        // The display itself is asked too, and it still has its old revision.
        QCOMPARE(m_sim.report("127.0.0.22").value("revision").toString(), QStringLiteral("3.40"));
    }

    void downloadAndUsbDrive()
    {
        // Both files may already be in the shared data directory from the update test. The checks
        // hold either way, as they ask for the files and the word "verified", not for a transfer.
        const Run download = cli({"download", "--model", "CV5-650", "--model", "SIR-98"});
        QVERIFY2(download.exitCode == 0, download.err.constData());
        QVERIFY(QFile::exists(m_data.filePath("Firmware/CV5_352.pac")));
        QVERIFY(QFile::exists(m_data.filePath("Firmware/SIR_115.bin")));
        QVERIFY(download.err.contains("verified")); // fetched now or already in the cache

        QTemporaryDir stick;
        // A plain temporary folder serves as the drive. The file has to land at its top level
        // under its catalog name.
        const Run usb = cli({"usb", "--model", "CV5-650", "--to", stick.path()});
        QVERIFY2(usb.exitCode == 0, usb.err.constData());
        QFile copied(stick.filePath("CV5_352.pac"));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QFile cached(m_data.filePath("Firmware/CV5_352.pac"));
        QVERIFY(cached.open(QIODevice::ReadOnly));
        // The copy is compared byte by byte with the cached file, not just by name or size.
        QCOMPARE(copied.readAll(), cached.readAll());

        const Run unknown = cli({"usb", "--model", "NOPE-1", "--to", stick.path()});
        QCOMPARE(unknown.exitCode, 2);
    }

private:
    // Searches the whole text of a request, so it does not depend on which field holds the path.
    // Discovery and status requests pass as long as they contain none of the three fragments, and
    // an empty log gives true. A protocol with another update path needs its fragment added here,
    // or the checks that expect no update would miss it.
    static bool c_noUpdateRequests(const QJsonArray &requests)
    {
        for (const QJsonValue &r : requests) {
            const QString text = QString::fromUtf8(QJsonDocument(r.toObject()).toJson(QJsonDocument::Compact));
            if (text.contains("cgictrl") || text.contains("pjctrl") || text.contains("/upload"))
                return false;
        }
        return true;
    }
};

// Creates a QCoreApplication and no GUI, so the test needs no screen. The moc output follows
// because the class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliE2e)
#include "tst_cli_e2e.moc"
