// Run reports: CSV quoting of hostile display texts, the JSON carrying the same
// values, unique names that never replace an earlier report, and a folder that
// cannot be written.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

#include "CsvRecords.h"
#include "lanupdate/RunReport.h"

namespace {

// Builds a report with one verified and one failed display. All times carry a fixed offset of 3600
// s, so the expected texts end in +01:00 whatever time zone the machine uses.
RunReport sampleReport()
{
    RunReport report;
    report.setRunStart(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30), Qt::OffsetFromUTC, 3600));
    report.setRunEnd(QDateTime(QDate(2026, 3, 4), QTime(10, 41, 2), Qt::OffsetFromUTC, 3600));
    RunReportEntry a;
    a.model = QStringLiteral("CV5-650");
    a.serial = QStringLiteral("5A000123");
    a.mac = QStringLiteral("00-1A-2B-3C-4D-5E");
    a.ip = QStringLiteral("10.0.0.5");
    // Comma, quotes and line break in one value, so the CSV field needs every kind of quoting,
    // while the markup must come through unchanged.
    a.assetTag = QStringLiteral("Lobby, \"north\"\nwall <b>2</b>");
    a.series = QStringLiteral("3");
    a.versionBefore = QStringLiteral("3.40");
    a.targetVersion = QStringLiteral("3.52");
    a.versionAfter = QStringLiteral("3.52");
    a.outcome = RunOutcome::Verified;
    a.statusText = QStringLiteral("Verified: 3.52");
    a.jobStart = QDateTime(QDate(2026, 3, 4), QTime(10, 20, 31), Qt::OffsetFromUTC, 3600);
    a.jobEnd = QDateTime(QDate(2026, 3, 4), QTime(10, 30, 0), Qt::OffsetFromUTC, 3600);
    report.addEntry(a);
    // Copies the first entry and changes only what differs: a tag that looks like a formula, no
    // version after the update, and an invalid end time that has to come out as an empty text.
    RunReportEntry b = a;
    b.assetTag = QStringLiteral("=HYPERLINK(\"x\")");
    b.versionAfter.clear();
    b.outcome = RunOutcome::Failed;
    b.statusText = QStringLiteral("Error: Display is currently locked.");
    b.jobEnd = QDateTime();
    report.addEntry(b);
    return report;
}

} // namespace

// The tests go from the single field to the whole report and then to the disk: csvField first,
// then toCsv and toJson compared with each other, then write() with its naming and its failures.
// Most of them share sampleReport, whose fixed times make file names and contents predictable.
// write() produces a CSV and a JSON file as a pair, and the failure tests check that neither is
// left when one can't be written.
class TestRunReport : public QObject
{
    Q_OBJECT

private slots:
    void csvFieldQuoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "CV5-650" << "CV5-650";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("comma") << "a,b" << "\"a,b\"";
        // A quote inside the value is doubled and the whole field is then put in quotes, as CSV
        // readers expect.
        QTest::newRow("quote") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
        QTest::newRow("line break") << "a\nb" << "\"a\nb\"";
        // A lone carriage return also forces quotes, since a reader may take it for the end of a
        // record.
        QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
        QTest::newRow("markup stays as is") << "<b>x</b>" << "<b>x</b>";
        // A leading =, +, - or @ gets an apostrophe in front, so that a spreadsheet shows the text
        // instead of evaluating it.
        QTest::newRow("formula") << "=1+2" << "'=1+2";
        // Both rules apply, the apostrophe first: @SUM(1,2) becomes '@SUM(1,2), and its comma then
        // puts the whole field, apostrophe included, in quotes.
        QTest::newRow("formula with comma") << "@SUM(1,2)" << "\"'@SUM(1,2)\"";
        QTest::newRow("minus") << "-2+3" << "'-2+3";
        // The apostrophes already in the value neither need quotes nor are doubled.
        QTest::newRow("plus") << "+cmd|' /C calc'!A0" << "'+cmd|' /C calc'!A0";
        QTest::newRow("minus with comma") << "-1,2" << "\"'-1,2\"";
        // Only the first character counts; a sign further in is left alone.
        QTest::newRow("inner sign stays") << "CV5-650+" << "CV5-650+";
    }
    void csvFieldQuoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(csvField(value), field);
    }

    void csvAndJsonCarryTheSameValues()
    {
        const RunReport report = sampleReport();
        const QList<QStringList> csv = parseCsvRecords(QString::fromUtf8(report.toCsv()));
        // One header and two displays. The line break inside the first asset tag must not be
        // counted as a record of its own.
        QCOMPARE(csv.size(), 3);
        QCOMPARE(csv.at(0), RunReport::fieldNames());

        const QJsonObject root = QJsonDocument::fromJson(report.toJson()).object();
        QCOMPARE(root.value("runStart").toString(), QStringLiteral("2026-03-04T10:20:30+01:00"));
        const QJsonArray displays = root.value("displays").toArray();
        QCOMPARE(displays.size(), 2);
        const QStringList names = RunReport::fieldNames();
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(csv.at(r + 1).size(), names.size());
            const QJsonObject object = displays.at(r).toObject();
            for (int f = 0; f < names.size(); ++f) {
                // The first two fields belong to the run. The CSV repeats them in each row, while
                // the JSON holds them once at the root, so they are looked up there.
                const QString expected = f < 2 ? root.value(names.at(f)).toString()
                                               : object.value(names.at(f)).toString();
                QString got = csv.at(r + 1).at(f);
                // Takes off the apostrophe that the CSV puts before formula-like values. The JSON
                // has the plain text, as with the =HYPERLINK tag of the second display.
                if (got.startsWith(QLatin1Char('\'')))
                    got.remove(0, 1);
                QCOMPARE(got, expected);
            }
        }
        const QJsonObject first = displays.at(0).toObject();
        QCOMPARE(first.value("assetTag").toString(), QStringLiteral("Lobby, \"north\"\nwall <b>2</b>"));
        QCOMPARE(first.value("result").toString(), QStringLiteral("verified"));
        QCOMPARE(first.value("jobStart").toString(), QStringLiteral("2026-03-04T10:20:31+01:00"));
        const QJsonObject second = displays.at(1).toObject();
        QCOMPARE(second.value("result").toString(), QStringLiteral("failed"));
        QCOMPARE(second.value("status").toString(), QStringLiteral("Error: Display is currently locked."));
        QCOMPARE(second.value("jobEnd").toString(), QString());
    }

    void writeNeverReplacesAnEarlierReport()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // The reports folder is a sibling of the given folder, which need not exist: only its path
        // is used here.
        const QString folder = RunReport::reportsFolderBeside(tmp.filePath("Firmware"));
        QCOMPARE(folder, QDir::cleanPath(tmp.path()) + QStringLiteral("/reports"));

        RunReport first = sampleReport();
        const RunReport::WriteResult w1 = first.write(folder);
        QVERIFY2(w1.ok, qPrintable(w1.error));
        // The name comes from the start of the run, 10:20:30 in the run's own offset, not from the
        // time of writing.
        QVERIFY(w1.csvPath.endsWith("arbenix-run-20260304-102030.csv"));
        // An earlier report with only one of the two files still blocks its name.
        QFile::remove(w1.csvPath);
        RunReport second = sampleReport();
        // Makes the second report differ from the first, so that the comparison with
        // first.toJson() below would reveal an overwritten file.
        second.entry(0).model = QStringLiteral("second run");
        const RunReport::WriteResult w2 = second.write(folder);
        QVERIFY2(w2.ok, qPrintable(w2.error));
        QVERIFY(w2.csvPath.endsWith("arbenix-run-20260304-102030-2.csv"));
        const RunReport::WriteResult w3 = second.write(folder);
        // The third write moves on to -3. Three writes make six files, and without the removed CSV
        // five remain, which is the number checked at the end.
        QVERIFY(w3.jsonPath.endsWith("arbenix-run-20260304-102030-3.json"));

        QFile json(w1.jsonPath);
        QVERIFY(json.open(QIODevice::ReadOnly));
        QCOMPARE(json.readAll(), first.toJson());
        QFile csv(w2.csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), second.toCsv());
        // Only finished files, no temporaries.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 5);
    }

    void unwritableFolderFailsCleanly()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // A plain file stands where a parent folder is needed. Creating the folder then fails even
        // for root, which permission bits would not ensure.
        QFile blocker(tmp.filePath("data"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const RunReport::WriteResult w = sampleReport().write(tmp.filePath("data/reports"));
        QVERIFY(!w.ok);
        QVERIFY(w.error.contains(QDir::toNativeSeparators(tmp.filePath("data/reports"))));
        QVERIFY(w.csvPath.isEmpty() && w.jsonPath.isEmpty());
        // The failed write must leave nothing behind besides the blocking file itself.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"data"});
    }

    void failedJsonLeavesNoCsv()
    {
        // The JSON twin cannot be written (the disk fills up after the CSV):
        // the report promises both files or neither, so the CSV goes too.
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const RunReport report = sampleReport();
        const qint64 csvSize = report.toCsv().size();
        // The size limit set below has to let the CSV through and stop the JSON. This guards that
        // assumption in case the sample report changes.
        QVERIFY(report.toJson().size() > csvSize + 1);
        struct rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Ignored before the limit is lowered, because the default action of SIGXFSZ ends the
        // process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a too-large write fails with EFBIG
        struct rlimit small = saved;
        // Only the soft limit is lowered, so the process may raise it again without special
        // rights.
        small.rlim_cur = rlim_t(csvSize + 1);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const RunReport::WriteResult w = report.write(tmp.filePath("reports"));
        // The limit applies to every file the process writes, so it is restored before the first
        // check: a failing QVERIFY returns from the function at once and would leave it in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!w.ok);
        QVERIFY2(w.error.contains(".json"), qPrintable(w.error));
        QVERIFY(w.csvPath.isEmpty() && w.jsonPath.isEmpty());
        QStringList left;
        // Hidden and system entries are included so that a leftover temporary file with a leading
        // dot is found too.
        QDirIterator it(tmp.filePath("reports"), QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext())
            left << it.next();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }

    void countsByOutcome()
    {
        RunReport report;
        for (RunOutcome o : {RunOutcome::Verified, RunOutcome::Verified, RunOutcome::Mismatch,
                             RunOutcome::NotVerified, RunOutcome::Failed, RunOutcome::Cancelled, RunOutcome::Skipped}) {
            RunReportEntry e;
            e.outcome = o;
            report.addEntry(e);
        }
        const RunReport::Counts c = report.counts();
        QCOMPARE(c.verified, 2);
        // Mismatch, NotVerified and Failed add up to 3. Cancelled and skipped displays are counted
        // separately and not as unsuccessful.
        QCOMPARE(c.unsuccessful(), 3);
        QCOMPARE(c.cancelled, 1);
        QCOMPARE(c.skipped, 1);
    }
};

QTEST_GUILESS_MAIN(TestRunReport)
#include "tst_runreport.moc"
