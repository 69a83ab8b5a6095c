// arbenix-cli end to end: the real program against simulated displays on
// loopback and the HTTPS catalog server, in a network namespace of its own
// (the displays' fixed ports; nothing leaves the namespace). Product timings.

#include "DisplaySimulator.h"
#include "catalogserver/CatalogServer.h"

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

QJsonObject display(const QString &address, const QString &model, int seriesByUdp, int catalogSeries,
                    const QString &revision, const QString &newRevision, QJsonObject extra = {})
{
    QJsonObject update{{"numComponents", 1}, {"durationSecs", 2}, {"progressSteps", 3}, {"fileCheckSecs", 0.5},
                       {"deleteSecs", 0}, {"newRevision", newRevision},
                       // A display restarts a moment after showing its result, as real
                       // ones do; the job's last request then still reaches it.
                       {"restartDelaySecs", 2},
                       {"newComponents", QJsonArray{newRevision, "1.00", QString(), QString()}}};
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
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.trimmed().isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

} // namespace

class TestCliE2e : public QObject
{
    Q_OBJECT

private:
    Run cli(const QStringList &arguments, int timeoutMs = 120000)
    {
        QProcess process;
        process.start(QStringLiteral(ARBENIX_CLI_PATH), arguments + QStringList{"--data-dir", m_data.path()});
        Run run;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    CatalogServer m_catalog;
    DisplaySimulator m_sim;
    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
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
            // Two of the same model: --serial picks one.
            display("127.0.0.12", "CV5-650", 3, 3, "3.40", "3.52"),
            display("127.0.0.13", "CV5-650", 3, 3, "3.40", "3.52"),
        }}}), qPrintable(m_sim.errorString()));
    }

    void discoverPrintsOneRecordPerDisplay()
    {
        const Run run = cli({"discover", "--targets", "127.0.0.3,127.0.0.8,127.0.0.20", "--format", "json"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QList<QJsonObject> records = jsonLines(run.out);
        QCOMPARE(records.size(), 2);
        const QJsonObject first = records.at(0);
        QCOMPARE(first.value("ip").toString(), QString("127.0.0.3"));
        QCOMPARE(first.value("model").toString(), QString("CV5-650"));
        QCOMPARE(first.value("serial").toString(), QString("SN127003"));
        QCOMPARE(first.value("mac").toString(), QString("00-1A-2B-3C-4D-03"));
        QCOMPARE(first.value("firmware").toString(), QString("3.40"));
        QCOMPARE(first.value("components").toArray().first().toString(), QString("3.40"));
        QCOMPARE(first.value("latest").toString(), QString("3.52"));
        QCOMPARE(first.value("series").toInt(), 3);
        QCOMPARE(records.at(1).value("availability").toString(), QString("Up-to-date"));

        // The same in CSV: a header and one line per display.
        const Run csv = cli({"discover", "--targets", "127.0.0.3,127.0.0.8", "--format", "csv"});
        QCOMPARE(csv.exitCode, 0);
        const QList<QByteArray> lines = csv.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith("model,serial,"));
    }

    void setupErrors()
    {
        // Bad arguments and set-up faults: status 2 and one line on stderr, no display touched.
        const int seq = m_sim.nextRequestSeq();
        struct Case { QStringList args; QByteArray reason; };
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
        process.start(QStringLiteral(ARBENIX_CLI_PATH), {"catalog", "--data-dir", empty.path()});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("no firmware catalog"));
    }

    void planWithoutYesChangesNothing()
    {
        const int seq = m_sim.nextRequestSeq();
        const Run run = cli({"update", "--targets", "127.0.0.3"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.contains("Firmware updates are recommended")); // the cautions
        QVERIFY(run.err.contains("127.0.0.3"));                          // the plan
        QVERIFY(run.err.contains("--yes"));
        QVERIFY(c_noUpdateRequests(m_sim.requests(QString(), seq)));
    }

    void updateEverySeriesAndReportTheFailure()
    {
        const QString report = m_data.filePath("site-report.csv");
        const Run run = cli({"update", "--targets", "127.0.0.2 - 8", "--limit", "3", "--format", "json",
                             "--report", report, "--yes"}, 280000);
        QVERIFY2(run.exitCode == 1, run.err.constData());
        QHash<QString, QJsonObject> results;
        for (const QJsonObject &line : jsonLines(run.out)) {
            if (line.value("event").toString() == "result")
                results.insert(line.value("ip").toString(), line);
        }
        QCOMPARE(results.size(), 6); // the up-to-date display is not in the plan
        for (const QString ip : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
            QVERIFY2(results.value(ip).value("status").toString().startsWith("Verified"),
                     qPrintable(ip + ": " + results.value(ip).value("status").toString()));
        }
        QVERIFY(results.value("127.0.0.7").value("status").toString().startsWith("FAILED (failed)"));

        // The run report, as CSV and JSON: every planned display and why one failed.
        QFile csv(report);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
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

    void interruptStartsNothingNew()
    {
        // One at a time: Ctrl-C while the first display updates leaves the
        // other two untouched, lets the first one end, and the report says so.
        const QString report = m_data.filePath("interrupted.csv");
        QProcess process;
        process.start(QStringLiteral(ARBENIX_CLI_PATH),
                      {"update", "--targets", "127.0.0.9 - 11", "--limit", "1", "--format", "json", "--report", report,
                       "--yes", "--data-dir", m_data.path()});
        QVERIFY(process.waitForStarted());
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains("\"event\":\"progress\"") || !out.contains("Updating")) {
            QVERIFY2(clock.elapsed() < 90000 && process.state() == QProcess::Running,
                     (out + process.readAllStandardError()).constData());
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(120000));
        out += process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 1);

        QFile json(m_data.filePath("interrupted.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        QHash<QString, QString> result;
        for (const QJsonValue &d : QJsonDocument::fromJson(json.readAll()).object().value("displays").toArray())
            result.insert(d.toObject().value("ip").toString(), d.toObject().value("result").toString());
        QCOMPARE(result.value("127.0.0.10"), QString("cancelled"));
        QCOMPARE(result.value("127.0.0.11"), QString("cancelled"));
        QVERIFY2(result.value("127.0.0.9") != "cancelled" && !result.value("127.0.0.9").isEmpty(),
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
        const Run run = cli({"update", "--targets", "127.0.0.12 - 13", "--serial", "SN1270013", "--format", "json",
                             "--report", report, "--yes"}, 180000);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QStringList updated;
        for (const QJsonObject &line : jsonLines(run.out)) {
            if (line.value("event").toString() == "result") {
                updated << line.value("ip").toString();
                QVERIFY2(line.value("status").toString().startsWith("Verified"), QJsonDocument(line).toJson().constData());
            }
        }
        QCOMPARE(updated, QStringList{"127.0.0.13"});
        QFile json(m_data.filePath("by-serial.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonArray displays = QJsonDocument::fromJson(json.readAll()).object().value("displays").toArray();
        QCOMPARE(displays.size(), 1);
        QCOMPARE(displays.first().toObject().value("serial").toString(), QStringLiteral("SN1270013"));
        QVERIFY(c_noUpdateRequests(m_sim.requests("127.0.0.12", seq)));
        QVERIFY(!c_noUpdateRequests(m_sim.requests("127.0.0.13", seq)));
        QCOMPARE(m_sim.report("127.0.0.12").value("revision").toString(), QStringLiteral("3.40"));
    }

    void downloadAndUsbDrive()
    {
        const Run download = cli({"download", "--model", "CV5-650", "--model", "SIR-98"});
        QVERIFY2(download.exitCode == 0, download.err.constData());
        QVERIFY(QFile::exists(m_data.filePath("Firmware/CV5_352.pac")));
        QVERIFY(QFile::exists(m_data.filePath("Firmware/SIR_115.bin")));
        QVERIFY(download.err.contains("verified")); // fetched now or already in the cache

        QTemporaryDir stick;
        const Run usb = cli({"usb", "--model", "CV5-650", "--to", stick.path()});
        QVERIFY2(usb.exitCode == 0, usb.err.constData());
        QFile copied(stick.filePath("CV5_352.pac"));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QFile cached(m_data.filePath("Firmware/CV5_352.pac"));
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), cached.readAll());

        const Run unknown = cli({"usb", "--model", "NOPE-1", "--to", stick.path()});
        QCOMPARE(unknown.exitCode, 2);
    }

private:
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

QTEST_GUILESS_MAIN(TestCliE2e)
#include "tst_cli_e2e.moc"
