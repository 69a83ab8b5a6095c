// The update job against the display simulator's CGI web server over real
// sockets: the firmware arrives byte for byte, and every fault ends in its own
// status and log line. Runs in its own network namespace (HTTP port 80 on
// 127.0.0.x).

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "DisplaySimulator.h"
#include "CgiReleaseFixture.h"
#include "LogCapture.h"
#include "catalog/FirmwareDatabase.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/RunReport.h"
#include "lanupdate/UpdateQueue.h"
#include "lanupdate/UpdateRunTracker.h"
#include "lanupdate/UpdateStatus.h"

namespace {
// Address the single-display tests share. runJob connects here, so a simulator set up for it must
// include a display at this address.
const QString kDisplay = QStringLiteral("127.0.0.2");

// The waits shrink but their order of size stays: a step at 20 ms, a retry at 50 ms, a counted
// second at 50 ms. Fields not set here keep their defaults. Raising these values can push the
// time-out and retry rows past the 30 s that runJob allows.
UpdateTimings fastTimings()
{
    UpdateTimings t;
    t.stepIntervalMs = 20;
    t.errorRetryMs = 50;
    t.secondMs = 50; // a 60 s time-out becomes 3 s
    return t;
}

// Builds one display entry for the simulator's configuration. By default it reports three
// components and accepts the package; the tests bend single settings through the two optional
// arguments.
QJsonObject cgiDisplay(const QString &address, const QJsonObject &update = {}, const QJsonArray &httpFaults = {})
{
    QJsonObject u{{"numComponents", 3}, {"durationSecs", 2}, {"progressSteps", 4}, {"fileCheckSecs", 0.5},
                  {"deleteSecs", 0}};
    // insert() replaces a key that exists and adds one that does not. Passing resultCodes
    // therefore keeps numComponents at 3, while passing durationSecs would override the 2.
    for (auto it = update.begin(); it != update.end(); ++it)
        u.insert(it.key(), it.value());
    QJsonObject d{{"address", address}, {"modelName", "CV5-650"}, {"serial", "5300" + address.section('.', 3)},
                  {"seriesByUdp", 3},   {"catalogSeries", 3},     {"revision", "3.40"},
                  {"update", u}};
    // The faults object is added only when there is something in it. Tests that need another kind
    // of fault, such as gzipReplies, insert their own faults object afterwards, and that would
    // replace this one whole.
    if (!httpFaults.isEmpty())
        d.insert("faults", QJsonObject{{"http", httpFaults}});
    return d;
}

// Picks the first web unit of the display that speaks the cgi protocol. Without one the result is
// an empty object, from which callers read an empty uploads array and zero counts.
QJsonObject cgiUnit(DisplaySimulator &sim, const QString &address)
{
    const QJsonArray units = sim.display(address).value("web").toObject().value("units").toArray();
    for (const auto &u : units) {
        if (u.toObject().value("protocol").toString() == QLatin1String("cgi"))
            return u.toObject();
    }
    return {};
}
} // namespace

class TestCgiUpdate : public QObject
{
    Q_OBJECT

private:
    // Holds the generated package and doubles as the cache folder of the queue tests; the reports
    // go into a subfolder. It is removed with the test object.
    QTemporaryDir m_dir;
    // Full path of the package. Its file name matters too: the upload test expects the display to
    // receive exactly that name.
    QString m_package;
    // Lower-case hex digits, not the 16 raw bytes, so it compares directly with the text the
    // simulator reports.
    QByteArray m_packageMd5;

    // Starts the job and blocks until its status leaves 2, the running state, or timeoutMs has
    // passed. On a time-out it returns 2, which no test expects, so a hanging job shows up as a
    // failed comparison. components must lie between 0 and 6, the size of the arrays below.
    int runJob(LanUpdateJob &job, int components = 3, int timeoutMs = 30000, const QString &path = QString())
    {
        // Only the first of the six paths is filled, in line with fileCount 1: a single package
        // serves all the selected components.
        QString paths[6];
        paths[0] = path.isEmpty() ? m_package : path;
        bool selected[6] = {};
        for (int k = 0; k < components; ++k)
            selected[k] = true;
        UpdateParams params;
        params.seriesCode = 3;
        params.fileCount = 1;
        // The short timings have to be in place before startUpdate, so that the first waits
        // already use them.
        job.setTimings(fastTimings());
        job.setupUpdate(0, kDisplay, paths, selected, params);
        job.startUpdate();
        QElapsedTimer t;
        t.start();
        // qWait keeps the event loop turning between checks. A plain sleep would hold up the
        // timers and socket signals that this thread has to deliver.
        while (job.status() == 2 && t.elapsed() < timeoutMs)
            QTest::qWait(10);
        return job.status();
    }

private slots:
    // Runs once before the other tests; a skip or a failed check here keeps them all from running.
    // It writes the package they upload.
    void initTestCase()
    {
        // Skips only when a path is configured and nothing exists there. An empty path goes on,
        // and a simulator that cannot start is then reported by each test's own start check.
        if (!DisplaySimulator::executablePath().isEmpty() && !QFile::exists(DisplaySimulator::executablePath()))
            QSKIP("the display simulator is not built");
        QVERIFY(m_dir.isValid());
        // Larger than any single network buffer, not a multiple of a chunk size.
        QByteArray data(3 * 1024 * 1024 + 4321, Qt::Uninitialized);
        // The fixed seed gives the same 3150049 bytes on every run, so a failure can be repeated.
        QRandomGenerator gen(42);
        for (char &c : data)
            c = char(gen.generate());
        m_package = m_dir.filePath("CV5-650_v3.52.pac");
        QFile f(m_package);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        // Closing flushes the buffered tail to disk before a job opens the file.
        f.close();
        // Hashed from memory rather than from the file, so a short or failed write would also
        // surface as a mismatch after the upload.
        m_packageMd5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    }

    void updateCompletesWithExactBytes()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{cgiDisplay(kDisplay)}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        // Status 3 is the successful end, both for the job and for each component.
        QCOMPARE(runJob(job), 3);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(job.componentStatusAt(k), 3);
            QCOMPARE(job.componentProgressAt(k), 100);
        }
        int percent = 0;
        // Once the job has ended there is no upload to report on, so the call must return false;
        // percent is only there to receive the value.
        QVERIFY(!job.uploadProgress(percent));

        const QJsonObject unit = cgiUnit(sim, kDisplay);
        const QJsonArray uploads = unit.value("uploads").toArray();
        // Exactly one upload: a job that sent the package twice would fail here even if both
        // copies were intact.
        QCOMPARE(uploads.size(), 1);
        const QJsonObject upload = uploads.first().toObject();
        QCOMPARE(upload.value("md5").toString().toLatin1(), m_packageMd5);
        QCOMPARE(upload.value("fileName").toString(), QStringLiteral("CV5-650_v3.52.pac"));
        QVERIFY(upload.value("emailPart").toBool());
        QVERIFY(upload.value("valid").toBool());
        QCOMPARE(unit.value("updatesCompleted").toInt(), 1);

        // The request sequence as the display saw it.
        QStringList targets;
        for (const auto &r : sim.requests(kDisplay))
            targets << r.toObject().value("target").toString();
        // value() yields an empty string when the list is too short, so a missing request fails
        // the check instead of reading out of range.
        QVERIFY(targets.value(0).startsWith("/cgi-bin/cgictrl?MM=00t="));
        QVERIFY(targets.value(1).startsWith("/cgi-bin/cgictrl?TCM=00t="));
        QVERIFY(targets.value(2).startsWith("/update/FileCheckResult.json?_="));
        // The anchor and the escaped question mark matter, because TCM=00t= also contains CM=00t=.
        // The pattern also demands exactly nine digits up to the end of the target, and the size
        // check allows just one such request.
        QVERIFY(targets.filter(QRegularExpression("^/cgi-bin/cgictrl\\?CM=00t=\\d{9}$")).size() == 1);
        QVERIFY(targets.filter(QRegularExpression("^/cgi-bin/cgictrl\\?TUM=00t=\\d{9}$")).size() == 1);
        // All three components travel in one request as the list 1,2,3; three separate requests
        // would not match.
        QVERIFY(targets.filter(QRegularExpression("^/cgi-bin/cgictrl\\?UM=00T=1,2,3t=\\d{9}$")).size() == 1);
        // The result is polled, so the number of these requests depends on timing and only their
        // presence is checked.
        QVERIFY(!targets.filter(QRegularExpression("^/update/UpdateResult.json\\?=_\\d{9}$")).isEmpty());
        QVERIFY(log.contains("started UPD_STANDBY_REQ"));
        QVERIFY(log.contains("Uploading file: "));
        QVERIFY(log.contains("started UPD_UPDATE_REQ"));
    }

    // Each row gives changes to the display's update settings, a list of HTTP faults, the expected
    // final status and a piece of the log. An empty log text means that no line is checked for
    // that row.
    void faultsEndWithTheirOwnStatus_data()
    {
        QTest::addColumn<QJsonObject>("update");
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logLine");
        // Wraps one fault in the array form that cgiDisplay takes. match is a piece of the request
        // target, and times limits how often the fault strikes; the default of -1 serves the rows
        // where it has to persist.
        auto fault = [](const char *kind, const char *match, int times = -1) {
            return QJsonArray{QJsonObject{{"fault", kind}, {"match", match}, {"times", times}}};
        };
        QTest::newRow("command answered with something else than OK")
            << QJsonObject{} << fault("wrongBody", "MM=00") << -1 << "Reply not accepted. USA5= 1";
        // The fault strikes only once, so a second request would get a good reply. Expecting -1
        // pins down that a malformed reply ends the job instead of being retried.
        QTest::newRow("malformed file-check reply")
            << QJsonObject{} << fault("wrongBody", "FileCheckResult", 1) << -1 << "Reply not accepted";
        QTest::newRow("package rejected by the display")
            << QJsonObject{{"packageCheckCode", 101}} << QJsonArray{} << -2 << "Firmware file check failed.";
        QTest::newRow("package of the wrong firmware")
            << QJsonObject{{"expectMd5", "00000000000000000000000000000000"}} << QJsonArray{} << -2
            << "Firmware file check failed.";
        // The middle code differs, so the second component fails while its neighbours succeed. The
        // job then ends with 4, not with one of the negative codes.
        QTest::newRow("one component fails")
            << QJsonObject{{"resultCodes", QJsonArray{204, 300, 204}}} << QJsonArray{} << 4 << "";
        // The 60 in the log line counts shortened seconds of 50 ms, so this row waits about 3 s.
        QTest::newRow("display stops answering")
            << QJsonObject{} << fault("noAnswer", "TUM=00") << -3 << "UPD_ERR_TIMEOUT UTM= 60";
        // The drop never stops, so every retry fails as well until the job runs out of attempts.
        // failedRepliesAreRetriedThenSucceed covers the case where the errors end in time.
        QTest::newRow("connection dropped while polling, for good")
            << QJsonObject{} << fault("drop", "UpdateResult") << -1 << "Max errors exceeded.";
        QTest::newRow("server error on the file deletion")
            << QJsonObject{} << fault("status500", "TCM=00") << -1 << "Retry not handled. Max errors exceeded.";
    }
    void faultsEndWithTheirOwnStatus()
    {
        QFETCH(QJsonObject, update);
        QFETCH(QJsonArray, faults);
        QFETCH(int, status);
        QFETCH(QString, logLine);
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{cgiDisplay(kDisplay, update, faults)}}}),
                 qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job), status);
        if (!logLine.isEmpty())
            QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
        // Component indexes start at 0: index 1 carries the failing code 300 and gets -4, and the
        // components on both sides of it still count as updated.
        if (status == 4) {
            QCOMPARE(job.componentStatusAt(0), 3);
            QCOMPARE(job.componentStatusAt(1), -4);
            QCOMPARE(job.componentStatusAt(2), 3);
        }
        // Whatever happened, the job is finished for good: no request follows.
        const int seq = sim.nextRequestSeq();
        // 300 ms spans 15 step intervals and 6 retry delays of fastTimings, long enough for a
        // timer left running to send something.
        QTest::qWait(300);
        QCOMPARE(sim.requests(kDisplay, seq).size(), 0);
        QCOMPARE(job.status(), status);
    }

    // Temporary server errors must cost only retries: the job still ends with 3.
    void failedRepliesAreRetriedThenSucceed()
    {
        LogCapture log;
        DisplaySimulator sim;
        // The second pattern starts with the question mark so that it does not also hit the
        // TCM=00t= request.
        const QJsonArray faults{QJsonObject{{"fault", "status500"}, {"match", "UpdateResult"}, {"times", 3}},
                                QJsonObject{{"fault", "status500"}, {"match", "?CM=00t="}, {"times", 1}}};
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{cgiDisplay(kDisplay, {}, faults)}}}),
                 qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job), 3);
        // Three errors on the result poll and one on the CM request make 4 retries. A higher count
        // would mean that something else failed too.
        QCOMPARE(log.count("Starting retry timer."), 4);
        QCOMPARE(log.count("attempting retry UTM="), 4);
        // A lost upload reply is followed by a file check, not a second upload.
        QVERIFY(log.contains("attempting retry UTM= 60 FW= 1 US= 2 USA5= 8"));
    }

    // The path points into the valid folder, but no such file was created. The status is the same
    // -2 as for a package the display rejects, so the uploads are checked as well to show that
    // nothing was sent.
    void unreadablePackageEndsAtOnce()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{cgiDisplay(kDisplay)}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job, 3, 30000, m_dir.filePath("missing.pac")), -2);
        QCOMPARE(updateStatusText(job.status()), QStringLiteral("Error: Unable to upload file."));
        QVERIFY(cgiUnit(sim, kDisplay).value("uploads").toArray().isEmpty());
    }

    // A display that compresses its replies, as the requests allow: the
    // replies are read as the display meant them.
    void compressedRepliesAreUnderstood()
    {
        LogCapture log;
        DisplaySimulator sim;
        QJsonObject d = cgiDisplay(kDisplay);
        // cgiDisplay was called without HTTP faults, so no earlier faults object is lost here.
        d.insert("faults", QJsonObject{{"gzipReplies", true}});
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{d}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job), 3);
        int compressed = 0;
        for (const auto &r : sim.requests(kDisplay))
            compressed += r.toObject().value("contentEncoding").toString() == QLatin1String("gzip") ? 1 : 0;
        // Proves that the simulator really compressed several replies; without this the test would
        // also pass on plain ones.
        QVERIFY2(compressed > 3, qPrintable(QString::number(compressed)));
    }

    // Every way a display's web server may end its replies: chunked coding
    // with sizes of several digits, the close of the connection, and either
    // of them compressed. The update reads them all as the display meant.
    void everyReplyFramingIsUnderstood_data()
    {
        QTest::addColumn<QString>("framing");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("chunked") << "chunked" << false;
        QTest::newRow("close-delimited") << "close" << false;
        QTest::newRow("chunked, gzip") << "chunked" << true;
        QTest::newRow("close-delimited, gzip") << "close" << true;
    }
    void everyReplyFramingIsUnderstood()
    {
        QFETCH(QString, framing);
        QFETCH(bool, gzip);
        LogCapture log;
        DisplaySimulator sim;
        QJsonObject d = cgiDisplay(kDisplay);
        // The same word configures the simulator and is looked for in its request records below,
        // so both must spell it alike.
        d.insert("httpFraming", framing);
        if (gzip)
            d.insert("faults", QJsonObject{{"gzipReplies", true}});
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{d}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job), 3);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(job.componentStatusAt(k), 3);
        const QJsonArray uploads = cgiUnit(sim, kDisplay).value("uploads").toArray();
        // A misread reply could be hidden by a retry that sends the package again, so one upload
        // is required as well as the right checksum.
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().toObject().value("md5").toString().toLatin1(), m_packageMd5);
        // These counters confirm from the simulator's own records that the replies had the form
        // under test.
        int framed = 0;
        int compressed = 0;
        int longReplies = 0;
        for (const auto &r : sim.requests(kDisplay)) {
            const QJsonObject o = r.toObject();
            framed += o.value("framing").toString() == framing ? 1 : 0;
            compressed += o.value("contentEncoding").toString() == QLatin1String("gzip") ? 1 : 0;
            // Replies longer than 0x2a bytes go out in more than one chunk.
            longReplies += o.value("response").toString().size() > 0x2a ? 1 : 0;
        }
        QVERIFY2(framed > 5, qPrintable(QString::number(framed)));
        // 0x2a is 42, a size that takes two hex digits in a chunk header. At least four replies
        // must be longer than that, or the chunked rows would not exercise several chunks.
        QVERIFY(longReplies > 3);
        if (gzip)
            QVERIFY2(compressed > 3, qPrintable(QString::number(compressed)));
    }

    // A component whose update the display reports as failed: the log says
    // so, not that an upload failed, and the run records a failure: the
    // display is not read again as if it had been updated. Ticked displays
    // the queue could not take (no firmware file, no LAN update) are in the
    // run's report too.
    void queueLogsAComponentTheDisplayReportedFailed()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{cgiDisplay(kDisplay, {{"resultCodes", QJsonArray{204, 300, 204}}})}}}),
                 qPrintable(sim.errorString()));
        FirmwareDatabase db = cgiReleaseCatalog();
        // Only this row has a display behind it in the simulator. The next two carry addresses
        // that the queue must skip before contacting them.
        DisplayRow r = readyCgiRow(kDisplay, 3);
        r.currentVersion = QStringLiteral("3.40");
        r.latestVersion = QStringLiteral("3.52");
        DisplayRow notDownloaded = readyCgiRow(QStringLiteral("127.0.0.3"), 3);
        // Makes this row ineligible through its download state alone; the report must name the
        // missing firmware file as the reason.
        notDownloaded.downloadState = 1;
        DisplayRow noProtocol = readyCgiRow(QStringLiteral("127.0.0.4"), 3);
        // Without a catalogue series the row has no LAN update, which gives a different skip
        // reason from the row before.
        noProtocol.catalogSeries = SERIES_NONE;
        DisplayRows rows{r, notDownloaded, noProtocol};
        // The queue and the tracker work on the address of rows, so rows is declared before them
        // and outlives both.
        UpdateQueue queue(&rows, &db);
        // The package written by initTestCase lies in this folder, so the queue finds it without a
        // download.
        queue.setCacheFolder(m_dir.path());
        queue.setTimings(30, fastTimings());
        UpdateRunTracker tracker(&rows);
        // Attached before queueUpdates so that the tracker sees the run from its start, including
        // the rows skipped at once.
        tracker.attach(&queue);
        tracker.setReportsFolder(m_dir.filePath("reports"));
        QList<RunSummary> summaries;
        connect(&tracker, &UpdateRunTracker::runFinished, this, [&](const RunSummary &s) { summaries << s; });
        queue.queueUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isActive(), 60000);
        QCOMPARE(rows[0].updateResult, 4);
        // The log counts from 1: display 1 is row 0, and firmware 2 is component index 1, the one
        // with code 300.
        QVERIFY2(log.contains("Display # 1 The display reported that the update of firmware # 2 failed. Model: CV5-650"),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(!log.contains("Upload retry failed"));
        QVERIFY(log.contains("Display # 1 Update result: Error: Update failed."));

        // A failure at once: the display is never waited for as if updated.
        QCOMPARE(int(tracker.report().entry(0).outcome), int(RunOutcome::Failed));
        QVERIFY(!log.contains("for the restart"));
        // The run summary may arrive after the queue has gone idle, so it gets a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(summaries.size(), 1, 30000);
        // The row must keep the old version even though two of the three components were updated.
        QCOMPARE(rows[0].currentVersion, QStringLiteral("3.40"));
        QVERIFY(rows[0].firmwareStatus != 4);
        const RunSummary &summary = summaries.first();
        QCOMPARE(summary.counts.failed, 1);
        QCOMPARE(summary.counts.verified, 0);
        // The two ineligible rows count as skipped, not failed, and so stay out of failedAddresses
        // below.
        QCOMPARE(summary.counts.skipped, 2);
        QCOMPARE(summary.failedAddresses, QList<QHostAddress>{QHostAddress(kDisplay)});
        QVERIFY2(summary.report.ok, qPrintable(summary.report.error));
        const RunReport &report = tracker.report();
        QCOMPARE(report.size(), 3);
        QCOMPARE(report.entry(0).ip, kDisplay);
        QCOMPARE(int(report.entry(0).outcome), int(RunOutcome::Failed));
        // No version was read back after the failure, so this field must stay empty rather than
        // repeat 3.40.
        QVERIFY(report.entry(0).versionAfter.isEmpty());
        QVERIFY2(!report.entry(0).statusText.startsWith("Verified"), qPrintable(report.entry(0).statusText));
        QCOMPARE(report.entry(1).ip, QStringLiteral("127.0.0.3"));
        QCOMPARE(int(report.entry(1).outcome), int(RunOutcome::Skipped));
        QCOMPARE(report.entry(1).statusText, QStringLiteral("Not updated: the firmware file is not downloaded."));
        QCOMPARE(report.entry(2).ip, QStringLiteral("127.0.0.4"));
        QCOMPARE(int(report.entry(2).outcome), int(RunOutcome::Skipped));
        QCOMPARE(report.entry(2).statusText, QStringLiteral("Not updated: no LAN update for this display."));
        QFile csv(summary.report.csvPath);
        // Opened without the Text flag, so the line ends reach the count below untranslated.
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count("\r\n"), 4); // header and the three displays
    }

    // Three displays are ready at once, but the limit lets only one update run; each must end
    // fully updated before the next one starts.
    void queueRunsOneAtATimeUnderLimitOne()
    {
        LogCapture log;
        const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4"};
        QJsonArray displays;
        for (const QString &a : addresses)
            displays << cgiDisplay(a);
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", displays}}), qPrintable(sim.errorString()));

        FirmwareDatabase db = cgiReleaseCatalog();
        DisplayRows rows;
        for (const QString &a : addresses) {
            DisplayRow r = readyCgiRow(a, 3);
            r.updateViaHTTPDurationSecs = 120;
            r.latestVersion = "3.52";
            rows << r;
        }
        UpdateQueue queue(&rows, &db);
        queue.setCacheFolder(m_dir.path());
        queue.setSimultaneousUpdateLimit(1);
        queue.setTimings(30, fastTimings());
        int mostRunning = 0;
        // Counts the running rows at every status message and keeps the highest number seen. The
        // final value of 1 shows both that updates were observed running and that no two
        // overlapped at those moments.
        connect(&queue, &UpdateQueue::statusMessage, this, [&] {
            int running = 0;
            for (const auto &r : rows)
                running += r.updateState == 2 ? 1 : 0;
            mostRunning = qMax(mostRunning, running);
        });
        queue.queueUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isActive(), 60000);
        QCOMPARE(mostRunning, 1);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].updateResult, 3);
            QCOMPARE(rows[i].currentVersion, QStringLiteral("3.52"));
            QCOMPARE(rows[i].firmwareStatus, 4);
            // A finished row is no longer ticked and holds no job, so queueing again would not
            // pick it up by accident.
            QVERIFY(!rows[i].updateSelected);
            QVERIFY(!rows[i].hasUpdateJob);
            const QJsonArray uploads = cgiUnit(sim, addresses[i]).value("uploads").toArray();
            QCOMPARE(uploads.size(), 1);
            QCOMPARE(uploads.first().toObject().value("md5").toString().toLatin1(), m_packageMd5);
        }
        // Started in list order, each after the previous one ended.
        const QStringList lines = log.lines();
        int lastEnd = -1;
        for (int i = 0; i < 3; ++i) {
            // The pattern must match the whole line, hence the trailing wildcard. For i = 0 it
            // looks for the line that begins with Display # 1 Starting update.
            const int start = lines.indexOf(QRegularExpression(QStringLiteral("^Display # %1 Starting update.*").arg(i + 1)));
            const int end = lines.indexOf(QRegularExpression(QStringLiteral("^Display # %1 Update complete.*").arg(i + 1)));
            QVERIFY(start > lastEnd);
            QVERIFY(end > start);
            lastEnd = end;
        }
        QVERIFY(log.contains("All updates finished"));
    }
};

// The guiless main creates a QCoreApplication, which gives the sockets and timers an event loop
// without needing a screen.
QTEST_GUILESS_MAIN(TestCgiUpdate)
#include "tst_cgiupdate.moc"
