// The fleet history on its own: what a search and a run leave in it, reports
// read back (CSV and JSON, once), damaged files moved aside with the program
// going on, migration of an older file, retention, and two programs writing
// at the same time.

#include "history/HistoryDatabase.h"
#include "history/HistoryRecorder.h"
#include "history/RunReportReader.h"
#include "lanupdate/RunReport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One display as a search reports it. Power state and HTTP server are fixed, so tests differ just
// in identity, address and firmware. An empty serial leaves the MAC address to identify the
// display.
DisplaySighting sighting(const QString &model, const QString &serial, const QString &mac, const QString &ip,
                         const QString &firmware)
{
    DisplaySighting s;
    s.model = model;
    s.serial = serial;
    s.mac = mac;
    s.ip = ip;
    s.firmware = firmware;
    s.powerState = 1;
    s.httpServer = 2;
    return s;
}

// Builds a ten-minute run whose entries follow from their index: even ones are verified and carry
// a version afterwards, odd ones failed and have none. With three displays, 0 and 2 are verified
// and 1 failed.
RunReport sampleReport(const QDateTime &start, int displays)
{
    RunReport report;
    report.setRunStart(start);
    report.setRunEnd(start.addSecs(600));
    for (int i = 0; i < displays; ++i) {
        RunReportEntry e;
        e.model = QStringLiteral("MX-55");
        e.serial = QStringLiteral("SN%1").arg(i, 4, 10, QLatin1Char('0'));
        // The last MAC byte is the index in two hex digits and the last IP number is the index
        // plus 10: entry 10 gets 0a and 10.0.0.20. Above index 245 the IP address would no longer
        // be valid.
        e.mac = QStringLiteral("00-1A-2B-00-00-%1").arg(i, 2, 16, QLatin1Char('0'));
        e.ip = QStringLiteral("10.0.0.%1").arg(10 + i);
        // The first tag starts with an equals sign and holds quotes, so the CSV writer has to
        // guard it as a formula and the reader has to undo that. The others hold a comma, which
        // needs quoting.
        e.assetTag = i == 0 ? QStringLiteral("=HYPERLINK(\"x\")") : QStringLiteral("Lobby, left");
        e.series = QStringLiteral("4");
        e.versionBefore = QStringLiteral("3.40");
        e.targetVersion = QStringLiteral("3.52");
        e.versionAfter = i % 2 == 0 ? QStringLiteral("3.52") : QString();
        e.outcome = i % 2 == 0 ? RunOutcome::Verified : RunOutcome::Failed;
        e.statusText = i % 2 == 0 ? QStringLiteral("Verified: 3.52") : QStringLiteral("Upload failed, \"timeout\"");
        e.jobStart = start.addSecs(10);
        e.jobEnd = start.addSecs(500);
        report.addEntry(e);
    }
    return report;
}

QString historyIn(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("history.sqlite"));
}

// Writer process: records `count` runs and sightings under its own name.
int runWriter(const QString &path, const QString &name, int count)
{
    HistoryDatabase history(path);
    // The caller is another process and sees just the exit code: 3 means no writable history, 4 a
    // run that was not recorded, 5 a display that was not recorded.
    if (!history.open() || !history.isWritable())
        return 3;
    for (int i = 0; i < count; ++i) {
        // Start times move on by a second per round, which keeps the runs of one writer apart.
        // Between two writers the name in the serial number makes the difference.
        const QDateTime start = QDateTime::currentDateTime().addSecs(i);
        RunReport report;
        report.setRunStart(start);
        report.setRunEnd(start.addSecs(1));
        RunReportEntry e;
        e.model = QStringLiteral("MX-55");
        e.serial = QStringLiteral("%1-%2").arg(name).arg(i);
        // Keeps the last number between 1 and 250, whatever the count.
        e.ip = QStringLiteral("10.1.0.%1").arg(i % 250 + 1);
        e.outcome = RunOutcome::Verified;
        e.versionAfter = QStringLiteral("3.52");
        report.addEntry(e);
        // The writer's name is stored as the front end, so the parent can see that both writers
        // got through.
        if (!history.recordRun(historyRunFromReport(report, name, QString(), QString(), QString())))
            return 4;
        // This serial has an extra s before the number, so a round leaves two displays: one from
        // the run and one from this sighting.
        if (!history.recordDisplays({sighting(QStringLiteral("MX-55"), QStringLiteral("%1-s%2").arg(name).arg(i),
                                              QString(), QStringLiteral("10.2.0.1"), QStringLiteral("1.0"))},
                                    QDateTime::currentDateTime()))
            return 5;
    }
    return 0;
}

} // namespace

// Each test works on a history in its own temporary folder, so the slots can run in any order.
// Where a test reopens a file, the first HistoryDatabase usually sits in an inner block, so that
// it is closed before the file is changed or opened again.
class tst_HistoryDatabase : public QObject
{
    Q_OBJECT

private slots:
    void searchesRecordDisplaysMovesAndVersions();
    void runsRecordedExactlyAsTheirReports();
    void reportsImportOnceFromCsvOrJson();
    void damagedFilesAreMovedAsideAndANewOneStarted_data();
    void damagedFilesAreMovedAsideAndANewOneStarted();
    void readOnlyFileIsLeftAloneAndReadable();
    void olderFileIsMigratedForward();
    void retentionDropsOldRunsAndDisplays();
    void twoProgramsWritingAtOnceLoseNothing();
    void valuesAreBoundNotSpliced();
};

// Records two searches a day apart and checks what the history derives from their difference:
// identity, first and last sighting, the timeline and the inventory changes.
void tst_HistoryDatabase::searchesRecordDisplaysMovesAndVersions()
{
    QTemporaryDir dir;
    HistoryDatabase history(historyIn(dir));
    QVERIFY2(history.open(), qPrintable(history.message()));
    QVERIFY(history.message().isEmpty());
    const QDateTime t0 = QDateTime::currentDateTime().addDays(-3);
    // One display known by MAC only at first (its serial number was not read).
    QVERIFY(history.recordDisplays({sighting("MX-55", "A1", "00-1A-2B-3C-4D-01", "10.0.0.1", "3.40"),
                                    sighting("MX-55", "", "00-1a-2b-3c-4d-02", "10.0.0.2", "3.40")},
                                   t0));
    // Between the searches A1 changes address and firmware, the display without a serial number
    // gets one, and C3 appears. The second display's MAC address comes back with colons and
    // capitals instead of dashes and small letters, and must still match.
    const QDateTime t1 = t0.addDays(1);
    QVERIFY(history.recordDisplays({sighting("MX-55", "A1", "00-1A-2B-3C-4D-01", "10.0.0.9", "3.52"),
                                    sighting("MX-55", "B2", "00:1A:2B:3C:4D:02", "10.0.0.2", "3.40"),
                                    sighting("PX-70", "C3", "00-1A-2B-3C-4D-03", "10.0.0.3", "1.00")},
                                   t1));
    const QList<HistoryDisplay> displays = history.displays();
    QCOMPARE(displays.size(), 3);
    // The model is given in small letters on purpose: the lookup must find MX-55 all the same.
    const auto a1 = history.findDisplay("mx-55", "A1", QString());
    QVERIFY(a1);
    QCOMPARE(a1->ip, QStringLiteral("10.0.0.9"));
    QCOMPARE(a1->firstSeen.toSecsSinceEpoch(), t0.toSecsSinceEpoch());
    QCOMPARE(a1->lastSeen.toSecsSinceEpoch(), t1.toSecsSinceEpoch());
    // With two sightings, the one before the last is also the first.
    QCOMPARE(a1->previousSeen.toSecsSinceEpoch(), t0.toSecsSinceEpoch());
    // The MAC-only display took its serial number: the same display, not a new one.
    const auto b2 = history.findDisplay("MX-55", "B2", QString());
    QVERIFY(b2);
    // Once a serial number is known, the identity is built from model and serial number and no
    // longer from the MAC address.
    QCOMPARE(b2->identity, QStringLiteral("sn:MX-55|B2"));
    QCOMPARE(b2->firstSeen.toSecsSinceEpoch(), t0.toSecsSinceEpoch());

    const QList<HistoryEvent> timeline = history.timeline(a1->id);
    // The timeline runs oldest first. The second search gives two events for this display, the
    // move before the version change.
    QCOMPARE(timeline.size(), 3);
    QCOMPARE(timeline.at(0).kind, HistoryEvent::FirstSeen);
    QCOMPARE(timeline.at(1).kind, HistoryEvent::Moved);
    QCOMPARE(timeline.at(1).oldValue, QStringLiteral("10.0.0.1"));
    QCOMPARE(timeline.at(1).newValue, QStringLiteral("10.0.0.9"));
    QCOMPARE(timeline.at(2).kind, HistoryEvent::VersionChanged);

    // A minute before t1 is still long after t0, so the first search is outside the range and C3
    // is the one new display. A1 is listed twice, once per change; B2 is absent, because learning
    // a serial number is no change.
    const QList<InventoryChange> changes = history.changesSince(t1.addSecs(-60));
    QStringList kinds;
    for (const InventoryChange &c : changes)
        kinds << c.change + QLatin1Char(':') + c.display.serial;
    // Sorted here, so the test does not depend on the order of the changes.
    kinds.sort();
    QCOMPARE(kinds, (QStringList{"moved:A1", "new:C3", "version changed:A1"}));
    // Not seen since a later date: all of them.
    QCOMPARE(history.changesSince(t1.addDays(1)).size(), 3);
}

// Writes a report, records the same run in the history and compares the two field by field. The
// displays of the run must be known afterwards, although no search recorded them.
void tst_HistoryDatabase::runsRecordedExactlyAsTheirReports()
{
    QTemporaryDir dir;
    HistoryDatabase history(historyIn(dir));
    QVERIFY(history.open());
    // The run started 15 minutes ago and lasted 10, so it lies wholly in the past.
    const RunReport report = sampleReport(QDateTime::currentDateTime().addSecs(-900), 3);
    const RunReport::WriteResult written = report.write(dir.filePath("reports"));
    QVERIFY(written.ok);
    QVERIFY(history.recordRun(historyRunFromReport(report, HistoryFrontEnd::kWindow, "3 display(s), 2 at once",
                                                   written.csvPath, written.jsonPath)));
    const QList<HistoryRunInfo> runs = history.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().frontEnd, QStringLiteral("window"));
    QCOMPARE(runs.first().plan, QStringLiteral("3 display(s), 2 at once"));
    QCOMPARE(runs.first().csvPath, written.csvPath);
    // Compared in whole seconds, so a stored time without milliseconds still matches.
    QCOMPARE(runs.first().runStart.toSecsSinceEpoch(), report.runStart().toSecsSinceEpoch());
    const QList<HistoryRunRow> rows = history.runRows(runs.first().id);
    QCOMPARE(rows.size(), 3);
    // Rows come back in the order of the report's entries; the comparison by index relies on it.
    for (int i = 0; i < 3; ++i) {
        const RunReportEntry &e = report.entry(i);
        QCOMPARE(rows.at(i).serial, e.serial);
        QCOMPARE(rows.at(i).assetTag, e.assetTag);
        QCOMPARE(rows.at(i).versionBefore, e.versionBefore);
        QCOMPARE(rows.at(i).versionAfter, e.versionAfter);
        QCOMPARE(rows.at(i).outcome, RunReport::outcomeKey(e.outcome));
        QCOMPARE(rows.at(i).reason, e.statusText);
    }
    // The run's displays are known, with the version they reported afterwards.
    const auto d0 = history.findDisplay("MX-55", "SN0000", QString());
    QVERIFY(d0);
    // Entry 0 is verified, so its version afterwards, 3.52, and not the 3.40 from before, becomes
    // the display's firmware.
    QCOMPARE(d0->firmware, QStringLiteral("3.52"));
    const auto last = history.lastRunOf(d0->id);
    QVERIFY(last);
    QCOMPARE(last->row.outcome, QStringLiteral("verified"));
    QCOMPARE(history.runEntries("SN0001", QDateTime()).size(), 1);
    // A start date in the future leaves nothing, which shows that the date filter works without a
    // serial number too.
    QCOMPARE(history.runEntries(QString(), QDateTime::currentDateTime().addSecs(60)).size(), 0);
}

// Reads one run from its CSV and its JSON form, which must give the same key, and records both.
// The key is what makes them one run, so a report imported in either form is stored once.
void tst_HistoryDatabase::reportsImportOnceFromCsvOrJson()
{
    QTemporaryDir dir;
    const RunReport report = sampleReport(QDateTime::currentDateTime().addDays(-2), 2);
    const RunReport::WriteResult written = report.write(dir.filePath("reports"));
    QVERIFY(written.ok);
    const RunReportRead fromCsv = readRunReportCsv(report.toCsv());
    const RunReportRead fromJson = readRunReportJson(report.toJson());
    QVERIFY(fromCsv.ok);
    QVERIFY(fromJson.ok);
    // The spreadsheet guard is undone: both files are the same run.
    QCOMPARE(fromCsv.run.rows.first().assetTag, report.entry(0).assetTag);
    QCOMPARE(fromCsv.run.key(), fromJson.run.key());

    HistoryDatabase history(historyIn(dir));
    QVERIFY(history.open());
    // Starts as true, so the check after the first import fails if recordRun does not set it.
    bool again = true;
    RunReportRead read = readRunReportFile(written.csvPath);
    QVERIFY2(read.ok, qPrintable(read.error));
    // Reading the CSV file also finds the JSON file written with it, so the history knows both
    // paths.
    QCOMPARE(read.run.jsonPath, written.jsonPath);
    QVERIFY(history.recordRun(read.run, &again));
    QVERIFY(!again);
    read = readRunReportFile(written.jsonPath);
    // A run that is already there is no error: recordRun still returns true and tells it through
    // the flag.
    QVERIFY(history.recordRun(read.run, &again));
    QVERIFY(again);
    QCOMPARE(history.runs().size(), 1);
    QCOMPARE(history.runs().first().frontEnd, QStringLiteral("import"));

    // A report with a stage column (and one more this version does not know).
    const QByteArray staged = "runStart,runEnd,model,serial,result,status,stage,extra\r\n"
                              "2026-01-02T03:04:05Z,2026-01-02T03:14:05Z,MX-55,S9,failed,\"Upload failed, twice\",upload,x\r\n";
    // The unknown column is skipped, not refused, and the comma inside the quoted status does not
    // shift the stage column.
    const RunReportRead stagedRead = readRunReportCsv(staged);
    QVERIFY(stagedRead.ok);
    QCOMPARE(stagedRead.run.rows.first().stage, QStringLiteral("upload"));
    QCOMPARE(stagedRead.run.rows.first().reason, QStringLiteral("Upload failed, twice"));
    QVERIFY(history.recordRun(stagedRead.run));
    QCOMPARE(history.runEntries("S9", QDateTime()).first().row.stage, QStringLiteral("upload"));

    // Not reports.
    QVERIFY(!readRunReportJson("{\"x\": 1}").ok);
    // This is well-formed CSV, but its columns are not those of a report.
    QVERIFY(!readRunReportCsv("a,b\r\n1,2\r\n").ok);
    QVERIFY(!readRunReportFile(dir.filePath("missing.csv")).ok);
}

// The names are matched as text in the test below, where one that is not listed there falls into
// the branch for the empty file.
void tst_HistoryDatabase::damagedFilesAreMovedAsideAndANewOneStarted_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("newer schema version") << "newer";
    QTest::newRow("not a history") << "foreign";
    QTest::newRow("empty file with -wal beside") << "empty";
}

// Builds a good history, damages it in one of five ways, and opens it again. Opening must succeed
// with a new file, leave the damaged one unchanged under another name, and say so. The run is then
// brought back from its report.
void tst_HistoryDatabase::damagedFilesAreMovedAsideAndANewOneStarted()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = historyIn(dir);
    const RunReport report = sampleReport(QDateTime::currentDateTime().addSecs(-3600), 4);
    const RunReport::WriteResult written = report.write(dir.filePath("reports"));
    QVERIFY(written.ok);
    {
        HistoryDatabase history(path);
        QVERIFY(history.open());
        QVERIFY(history.recordRun(historyRunFromReport(report, HistoryFrontEnd::kCommandLine, QString(),
                                                       written.csvPath, written.jsonPath)));
        // Enough pages that a cut one matters.
        QList<DisplaySighting> many;
        // The 400 displays make the file large enough that cutting it in half loses real content.
        for (int i = 0; i < 400; ++i)
            many << sighting("MX-55", QStringLiteral("FILL%1").arg(i), QString(), "10.9.0.1", "1.0");
        QVERIFY(history.recordDisplays(many, QDateTime::currentDateTime()));
        // Borrows the connection that the open history registered with Qt, taking the first name
        // in the list. The query is declared after the history and so is destroyed before it.
        QSqlQuery q(QSqlDatabase::database(QSqlDatabase::connectionNames().first()));
        // Moves what is still in the -wal file into the main file and empties the former. Without
        // this the damage could miss data that SQLite would later read from the -wal file.
        QVERIFY(q.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile file(path);
    if (damage == "truncated") {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 8192);
        // The extra 100 bytes put the cut inside a page: with 4096-byte pages, a file of 40960
        // bytes becomes 20580, which is five pages and a piece of a sixth.
        QVERIFY(file.resize(file.size() / 2 + 100));
    } else if (damage == "garbage") {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray junk;
        // A fixed pattern rather than random bytes, so a failure can be repeated. It starts with
        // 0, 138, 25, which is not the start of an SQLite file.
        for (int i = 0; i < 20000; ++i)
            junk.append(char((i * 7919) % 251));
        file.write(junk);
    } else if (damage == "newer" || damage == "foreign") {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Both results are sound SQLite files. One has a schema version above the known one, the
        // other lacks a table, so the history has to look at more than the file format.
        QVERIFY(q.exec(damage == "newer" ? "PRAGMA user_version = 99" : "DROP TABLE runs"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("damage");
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QFile wal(path + "-wal");
        QVERIFY(wal.open(QIODevice::WriteOnly));
        wal.write("not a wal");
    }
    // Closing flushes the bytes still buffered in QFile; the copy taken next must be the file as
    // it lies on disk.
    file.close();
    // Taken before opening, because open() moves this file away.
    const QByteArray damagedBytes = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    HistoryDatabase history(path);
    const bool opened = history.open();
    if (damage == "empty") {
        // An empty file is simply a new history (SQLite's own view of it).
        QVERIFY(opened);
        QVERIFY(history.isWritable());
    } else {
        // Damage does not make open() fail: it returns true with an empty, writable history, and
        // the message carries the news.
        QVERIFY2(opened, qPrintable(history.message()));
        QVERIFY(history.isWritable());
        QVERIFY(!history.movedAsidePath().isEmpty());
        // The message has to name both the place of the old file and the command that imports the
        // reports.
        QVERIFY2(history.message().contains(QDir::toNativeSeparators(history.movedAsidePath()))
                     && history.message().contains("arbenix-cli history --import"),
                 qPrintable(history.message()));
        QFile aside(history.movedAsidePath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damagedBytes); // kept as it was, for a closer look
        QCOMPARE(history.runs().size(), 0);
    }
    // Nothing lost: the report brings the run back, and recording goes on.
    const RunReportRead read = readRunReportFile(written.jsonPath);
    QVERIFY(read.ok);
    QVERIFY(history.recordRun(read.run));
    QCOMPARE(history.runEntries(QString(), QDateTime()).size(), 4);
    QVERIFY(history.recordDisplays({sighting("MX-55", "NEW", QString(), "10.0.0.5", "3.52")},
                                   QDateTime::currentDateTime()));
    // A second object on the same path finds nothing to complain about, so the replacement is a
    // proper history and not moved aside again.
    HistoryDatabase again(path);
    QVERIFY(again.open());
    QVERIFY(again.message().isEmpty());
    QCOMPARE(again.runs().size(), 1);
}

// A file without write permission must not be taken for a damaged one. Recording is skipped with a
// single message, reading goes on, and the bytes on disk stay the same.
void tst_HistoryDatabase::readOnlyFileIsLeftAloneAndReadable()
{
    QTemporaryDir dir;
    const QString path = historyIn(dir);
    {
        HistoryDatabase history(path);
        QVERIFY(history.open());
        QVERIFY(history.recordDisplays({sighting("MX-55", "R1", QString(), "10.0.0.1", "1.0")},
                                       QDateTime::currentDateTime()));
    }
    {
        // Closed cleanly: no -wal left beside it, so reading needs no writing.
        HistoryDatabase history(path);
        QVERIFY(history.open());
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    FleetHistoryRecorder::MessageSink sink;
    QStringList messages;
    // The callback holds a reference to the list, which is declared first and so outlives the
    // recorder.
    FleetHistoryRecorder recorder(path, 30, [&messages](const QString &m) { messages << m; });
    recorder.recordDisplays({sighting("MX-55", "R2", QString(), "10.0.0.2", "1.0")});
    recorder.recordRun(historyRunFromReport(sampleReport(QDateTime::currentDateTime(), 1), "window", QString(),
                                            QString(), QString()));
    QCOMPARE(messages.size(), 1); // said once, not at every recording
    QVERIFY2(messages.first().contains("read-only"), qPrintable(messages.first()));
    QVERIFY(recorder.database());
    // This is R1 from before the file was protected; neither R2 nor the display of the run was
    // added.
    QCOMPARE(recorder.database()->displays().size(), 1);
    QVERIFY(!recorder.database()->isWritable());
    const QByteArray after = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QCOMPARE(after, before);
    // No file was moved aside.
    QVERIFY(!QFileInfo::exists(path + ".damaged"));
    // Gives the write permission back, because Windows would refuse to delete the file with its
    // temporary folder.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Makes an old file from a current one by taking back what the later schema added, then checks
// that opening upgrades it in place, keeps its rows and gives no message.
void tst_HistoryDatabase::olderFileIsMigratedForward()
{
    QTemporaryDir dir;
    const QString path = historyIn(dir);
    {
        HistoryDatabase history(path);
        QVERIFY(history.open());
        QVERIFY(history.recordRun(historyRunFromReport(sampleReport(QDateTime::currentDateTime(), 2), "window",
                                                       QString(), QString(), QString())));
    }
    {
        // What the first version of the history wrote: no stage column.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("ALTER TABLE run_rows DROP COLUMN stage"));
        // SQLite keeps this number in the file header. Dropping the column alone would leave a
        // file that claims the current schema and so would not look like an old one.
        QVERIFY(q.exec("PRAGMA user_version = 1"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("old");
    }
    HistoryDatabase history(path);
    QVERIFY(history.open());
    QVERIFY(history.message().isEmpty());
    QCOMPARE(history.schemaVersion(), HistoryDatabase::kSchemaVersion);
    // Both rows written before the migration are still there.
    QCOMPARE(history.runEntries(QString(), QDateTime()).size(), 2);
    // The report has no end time, and its stage can be stored only if the migration has added the
    // column again.
    RunReportRead staged = readRunReportCsv("runStart,runEnd,model,serial,result,status,stage\r\n"
                                            "2026-01-02T03:04:05Z,,MX-55,S9,failed,x,restart\r\n");
    QVERIFY(history.recordRun(staged.run));
    QCOMPARE(history.runEntries("S9", QDateTime()).first().row.stage, QStringLiteral("restart"));
}

void tst_HistoryDatabase::retentionDropsOldRunsAndDisplays()
{
    QTemporaryDir dir;
    HistoryDatabase history(historyIn(dir));
    // Set before open(), so the limit is in force from the start.
    history.setRetentionDays(30);
    QVERIFY(history.open());
    // 40 days ago is 10 days past the limit. The old records are accepted when written; what is
    // checked is the state after a current one has followed.
    const QDateTime old = QDateTime::currentDateTime().addDays(-40);
    QVERIFY(history.recordDisplays({sighting("MX-55", "GONE", QString(), "10.0.0.1", "1.0")}, old));
    QVERIFY(history.recordRun(historyRunFromReport(sampleReport(old, 1), "window", QString(), QString(), QString())));
    QVERIFY(history.recordDisplays({sighting("MX-55", "HERE", QString(), "10.0.0.2", "1.0")},
                                   QDateTime::currentDateTime()));
    QCOMPARE(history.runs().size(), 0);
    QStringList serials;
    for (const HistoryDisplay &d : history.displays())
        serials << d.serial;
    // The old run also brought in a display of its own, so two displays have to go: GONE and
    // SN0000.
    QCOMPARE(serials, QStringList{"HERE"});
}

// Starts this test program twice as a writer, because locking between processes cannot be tested
// with two objects in one. Both write to the same new file, so they also compete for creating it.
void tst_HistoryDatabase::twoProgramsWritingAtOnceLoseNothing()
{
    QTemporaryDir dir;
    const QString path = historyIn(dir);
    // With 60 rounds per writer the history must hold 2 * 60 = 120 runs of one row, and 4 * 60 =
    // 240 displays, since a round adds two.
    constexpr int kEach = 60;
    QProcess a;
    QProcess b;
    const QString self = QCoreApplication::applicationFilePath();
    a.start(self, {"--history-writer", path, "A", QString::number(kEach)});
    b.start(self, {"--history-writer", path, "B", QString::number(kEach)});
    QVERIFY(a.waitForFinished(120000));
    QVERIFY(b.waitForFinished(120000));
    // Exit code 0 means that no recording of this writer failed, so the counts below test what was
    // stored.
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    HistoryDatabase history(path);
    QVERIFY(history.open());
    QVERIFY(history.message().isEmpty());
    QCOMPARE(history.runs().size(), 2 * kEach);
    QCOMPARE(history.runEntries(QString(), QDateTime()).size(), 2 * kEach);
    QCOMPARE(history.displays().size(), 4 * kEach);
    QSet<QString> frontEnds;
    for (const HistoryRunInfo &r : history.runs())
        frontEnds.insert(r.frontEnd);
    QCOMPARE(frontEnds, (QSet<QString>{"A", "B"}));
}

// Uses a value that would end a quoted SQL string and drop a table, and sends it through writing,
// reading and filtering as plain text.
void tst_HistoryDatabase::valuesAreBoundNotSpliced()
{
    QTemporaryDir dir;
    HistoryDatabase history(historyIn(dir));
    QVERIFY(history.open());
    const QString evil = QStringLiteral("x'); DROP TABLE displays; --");
    QVERIFY(history.recordDisplays({sighting(evil, evil, QString(), evil, evil)}, QDateTime::currentDateTime()));
    QCOMPARE(history.displays().size(), 1);
    // The value comes back character for character, so it was neither run nor altered by escaping.
    QCOMPARE(history.displays().first().model, evil);
    // No run was recorded, so the filter finds nothing; the call also shows that the value can be
    // used in a search.
    QCOMPARE(history.runEntries(evil, QDateTime()).size(), 0);
}

// Replaces the usual test main, because the same program also serves as the writer process. That
// choice has to come before QtTest reads the arguments, as it would reject the unknown option.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Five arguments are the program itself, the switch, the path, the name and the count; with
    // another number of them the tests run as usual.
    if (args.size() == 5 && args.at(1) == QLatin1String("--history-writer"))
        return runWriter(args.at(2), args.at(3), args.at(4).toInt());
    tst_HistoryDatabase test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history_database.moc"
