// arbenix-cli's history commands without any display: reports imported into a
// data folder, the outputs in their formats, bad arguments, and a damaged or
// read-only history file.

#include "CsvRecords.h"
#include "lanupdate/RunReport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run of the program left behind. The exit code stays at -1 unless the process ended
// normally, so a crash or a killed run cannot pass for a real exit code.
struct Cli
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Builds a five-minute run with one display. The outcome decides the version afterwards and the
// status text; the comma in the failure text makes the CSV output depend on quoting. The MAC
// address is the same in each report, so two reports with different serials test that the serial
// number tells displays apart.
RunReport report(const QDateTime &start, const QString &serial, RunOutcome outcome)
{
    RunReport r;
    r.setRunStart(start);
    r.setRunEnd(start.addSecs(300));
    RunReportEntry e;
    e.model = QStringLiteral("CV5-650");
    e.serial = serial;
    e.mac = QStringLiteral("00-1A-2B-3C-4D-5E");
    e.ip = QStringLiteral("10.0.0.5");
    e.versionBefore = QStringLiteral("3.40");
    e.targetVersion = QStringLiteral("3.52");
    e.versionAfter = outcome == RunOutcome::Verified ? QStringLiteral("3.52") : QString();
    e.outcome = outcome;
    e.statusText = outcome == RunOutcome::Verified ? QStringLiteral("Verified: 3.52") : QStringLiteral("Upload failed, twice");
    r.addEntry(e);
    return r;
}

} // namespace

// The slots share one data folder and build on each other in declaration order: initTestCase
// writes two reports, the import test turns them into a history, and the last test overwrites that
// history and imports the same reports again. A new slot that changes the history has to respect
// this order.
class TestHistoryCli : public QObject
{
    Q_OBJECT

    Cli cli(const QStringList &arguments)
    {
        QProcess process;
        // The data folder goes last, so a test that ends its arguments with --import is followed
        // directly by another option and not by a file name.
        process.start(QStringLiteral(ARBENIX_CLI_PATH), arguments + QStringList{"--data-dir", m_data.path()});
        Cli run;
        // After 60 seconds the process is killed. The second wait lets it really end, so that exit
        // status and output are final when they are read.
        if (!process.waitForFinished(60000))
            process.kill();
        process.waitForFinished();
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    QTemporaryDir m_data;
    // One CSV and one JSON path, from different runs, so an import covers both readers.
    QStringList m_reports;

private slots:
    void initTestCase()
    {
        // The reports lie in a subfolder and are handed over by full path.
        const QString folder = m_data.filePath("elsewhere");
        const RunReport::WriteResult a = report(QDateTime(QDate(2026, 11, 2), QTime(9, 0)), "S1", RunOutcome::Verified).write(folder);
        const RunReport::WriteResult b = report(QDateTime(QDate(2026, 12, 3), QTime(9, 0)), "S2", RunOutcome::Failed).write(folder);
        QVERIFY(a.ok && b.ok);
        m_reports = {a.csvPath, b.jsonPath};
    }

    void importThenListInEveryFormat()
    {
        Cli run = cli(QStringList{"history", "--import"} + m_reports);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("2 run(s) imported, 0 already"), run.err.constData());
        run = cli(QStringList{"history", "--import"} + m_reports);
        // A second import of the same files adds nothing and counts both runs as already present.
        QVERIFY2(run.err.contains("0 run(s) imported, 2 already"), run.err.constData());
        QVERIFY(QFile::exists(m_data.filePath("history.sqlite")));

        run = cli({"history", "--format", "csv"});
        QCOMPARE(run.exitCode, 0);
        const QList<QStringList> csv = parseCsvRecords(QString::fromUtf8(run.out));
        // A header and two rows. Row 2 is the December run, so rows come oldest first. Columns are
        // looked up by name, which leaves their order free.
        QCOMPARE(csv.size(), 3);
        const QStringList header = csv.first();
        QCOMPARE(csv.at(2).at(header.indexOf("status")), QStringLiteral("Upload failed, twice"));
        QCOMPARE(csv.at(2).at(header.indexOf("result")), QStringLiteral("failed"));

        // The runs are of 2 November and 3 December, so this date keeps the second one.
        run = cli({"history", "--since", "2026-12-01", "--format", "json"});
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(lines.first()).object().value("serial").toString(), QStringLiteral("S2"));

        run = cli({"history", "--displays", "--format", "json"});
        const QJsonObject display = QJsonDocument::fromJson(run.out.trimmed().split('\n').first()).object();
        // One MAC address, two serial numbers: two displays, each with its own last outcome.
        QCOMPARE(run.out.trimmed().split('\n').size(), 2);
        // S1 comes first and was verified; the later failure of S2 must not show up here, although
        // both share a MAC address.
        QCOMPARE(display.value("lastResult").toString(), QStringLiteral("verified"));

        run = cli({"history", "--serial", "S1"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("S1") && !run.out.contains("S2"));

        run = cli({"inventory", "--changes-since", "2026-12-01", "--format", "json"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.isEmpty());
        // The output is one JSON object per line, not one array, so each line is parsed by itself.
        for (const QByteArray &line : run.out.trimmed().split('\n'))
            QVERIFY(QJsonDocument::fromJson(line).isObject());
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad since") << QStringList{"history", "--since", "yesterday"} << "--since needs a date";
        QTest::newRow("no date") << QStringList{"inventory"} << "give --changes-since";
        QTest::newRow("bad format") << QStringList{"history", "--format", "xml"} << "unknown --format";
        QTest::newRow("import nothing") << QStringList{"history", "--import"} << "--import needs";
        QTest::newRow("stray argument") << QStringList{"history", "extra"} << "unexpected argument";
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Cli run = cli(arguments);
        // Exit code 2 stands for arguments that cannot be used; a file that is no report gives 1,
        // as the next test shows.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    }

    void notAReportIsNamed()
    {
        QFile junk(m_data.filePath("junk.csv"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("a,b\r\n");
        junk.close();
        const Cli run = cli({"history", "--import", junk.fileName()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("junk.csv") && run.err.contains("not a run report"), run.err.constData());
    }

    void damagedHistoryIsReplacedAndReportsBringItBack()
    {
        const QString path = m_data.filePath("history.sqlite");
        // Leftover -wal and -shm files go first, because SQLite could otherwise bring pages back
        // from them and hide the damage.
        for (const QString &suffix : {"-wal", "-shm"})
            QFile::remove(path + suffix);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // These 15 bytes are the start of SQLite's 100-byte file header, so the file looks like a
        // database but is cut short.
        file.write("SQLite format 3");
        file.close();
        Cli run = cli({"history"});
        // Damage is reported on stderr and the command still succeeds, with a new history in
        // place.
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("could not be used") && run.err.contains("history --import"), run.err.constData());
        run = cli(QStringList{"history", "--import"} + m_reports);
        QVERIFY2(run.err.contains("2 run(s) imported"), run.err.constData());

        // Read-only: read as it is, nothing written, said so.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        run = cli({"history", "--format", "csv"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("read-only"), run.err.constData());
        QCOMPARE(parseCsvRecords(QString::fromUtf8(run.out)).size(), 3);
        run = cli(QStringList{"history", "--import"} + m_reports);
        // Reading a read-only history works, but an import needs to write and fails, even though
        // both runs are already in it.
        QCOMPARE(run.exitCode, 2);
        // Windows does not delete read-only files, and the temporary folder is removed at the end.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
};

QTEST_MAIN(TestHistoryCli)
#include "tst_history_cli.moc"
