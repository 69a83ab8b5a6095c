// The pjctrl update protocols of series 9 (chunked, JSON reports) and 10 (CGI
// procedure under /pjctrl with waits) against the display simulator: the
// whole runs, and their failures and retries. Own network namespace.

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "DisplaySimulator.h"
#include "LogCapture.h"
#include "lanupdate/ChunkedPjctrlVariant.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/UpdateJobState.h"

namespace {
const QString kDisplay = QStringLiteral("127.0.0.2");

// Builds one simulator entry with short default durations. The entries of update are laid over
// those defaults, and httpFaults is added only when it holds something.
QJsonObject display(int series, const QString &model, const QJsonObject &update = {}, const QJsonArray &httpFaults = {})
{
    QJsonObject u{{"numComponents", 1}, {"durationSecs", 1}, {"progressSteps", 3}, {"fileCheckSecs", 0.3},
                  {"deleteSecs", 0}};
    // QJsonObject::insert replaces the value of an existing key, so a test can override a default
    // such as numComponents as well as add a key such as packageCheckCode.
    for (auto it = update.begin(); it != update.end(); ++it)
        u.insert(it.key(), it.value());
    QJsonObject d{{"address", kDisplay}, {"modelName", model}, {"serial", "59000019"},
                  {"seriesByUdp", series == 9 ? 13 : 14}, {"catalogSeries", series}, {"revision", "9.10"},
                  {"update", u}};
    if (!httpFaults.isEmpty())
        d.insert("faults", QJsonObject{{"http", httpFaults}});
    return d;
}

// Describes one HTTP fault for requests that match the given text. A positive times ends the fault
// after that many requests; the default of -1 keeps it active, which the rows that exhaust the
// retries depend on.
QJsonArray httpFault(const char *kind, const char *match, int times = -1, int delayMs = 0)
{
    QJsonObject f{{"fault", kind}, {"match", match}, {"times", times}};
    if (delayMs > 0)
        f.insert("delayMs", delayMs);
    return QJsonArray{f};
}

// Counts by substring of the request target, so "CIM=" also counts requests that contain "CIM=0".
int requestsMatching(DisplaySimulator &sim, const QString &part)
{
    int n = 0;
    for (const auto &r : sim.requests(kDisplay))
        n += r.toObject().value("target").toString().contains(part) ? 1 : 0;
    return n;
}

// Reads the first unit only, which is enough because the entries here describe a single display.
// Missing keys give an empty object rather than an error.
QJsonObject unitState(DisplaySimulator &sim)
{
    return sim.display(kDisplay).value("web").toObject().value("units").toArray().at(0).toObject();
}
} // namespace

// Both series go through the same runJob, which shortens the waits and samples the upload progress
// while the job runs. The tests then check the outcome from three sides: the job's status, the
// captured log lines and the requests the simulator saw. The firmware file and its MD5 come from
// initTestCase, and m_percents is refilled by each run.
class TestPjctrlUpdate : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;
    QByteArray m_md5;

    // Upload progress values seen while the job ran (also after the transfer), without repeats.
    QList<int> m_percents;

    // Runs one job with a single file in slot 0 and returns its last status. Status 2 means still
    // running, so a job that has not ended after 30 s returns 2 and fails the caller's comparison.
    int runJob(LanUpdateJob &job, int series)
    {
        QString paths[6] = {m_file};
        bool selected[6] = {true};
        UpdateParams params;
        params.seriesCode = series;
        UpdateTimings t;
        t.stepIntervalMs = 20;
        t.modeChangeWaitMs = 50;
        t.errorRetryMs = 50;
        t.secondMs = 50;
        job.setTimings(t);
        job.setupUpdate(0, kDisplay, paths, selected, params);
        job.startUpdate();
        QElapsedTimer timer;
        timer.start();
        m_percents.clear();
        while (job.status() == 2 && timer.elapsed() < 30000) {
            // Reset to -1 on each round, so a round in which the job supplies no progress value is
            // recorded as -1 and not as the previous percentage.
            int percent = -1;
            job.uploadProgress(percent);
            // Drops only neighbouring repeats. Polling happens about every 10 ms, so a value that
            // lasts for less time than that can be missed.
            if (m_percents.isEmpty() || m_percents.last() != percent)
                m_percents.append(percent);
            QTest::qWait(10);
        }
        return job.status();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath("RXL-4000_v9.2.bin");
        QByteArray data(1200000, Qt::Uninitialized);
        // The pattern must not line up with the chunk size. Over 512000 bytes the i * 13 part
        // repeats modulo 256, but i / 7 moves each byte by 182 or 183, so swapped or doubled
        // chunks change the MD5.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 13 + i / 7);
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        m_md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    }

    void series9SendsSizeThenChunks()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display(9, "RXL-4000")}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job, 9), 3);
        QVERIFY(log.contains("started UPD_FILE_CHECK_REQ sent uploadsize= 1200000"));
        // The logged offset is the total after the chunk, not its start: 512000, then 1024000,
        // then 1200000. The last chunk holds the remaining 1200000 - 2 * 512000 = 176000 bytes.
        QVERIFY(log.contains("started UPD_FILE_CHECK_REQ offset= 512000  size= 512000"));
        QVERIFY(log.contains("started UPD_FILE_CHECK_REQ offset= 1024000  size= 512000"));
        QVERIFY(log.contains("started UPD_FILE_CHECK_REQ offset= 1200000  size= 176000"));
        QVERIFY(log.contains("COMPLETE"));
        const QJsonObject unit = unitState(sim);
        QCOMPARE(qint64(unit.value("received").toDouble()), qint64(1200000));
        const QJsonArray uploads = unit.value("uploads").toArray();
        QVERIFY(!uploads.isEmpty());
        // The MD5 is that of the whole file, so this proves the chunks were joined in the right
        // order and without gaps.
        QCOMPARE(uploads.last().toObject().value("md5").toString().toLatin1(), m_md5);
        // Every request must end in a parameter of 36 hex digits and hyphens, the length of a UUID
        // in text form. The $ makes it the last parameter of the target.
        for (const auto &r : sim.requests(kDisplay))
            QVERIFY(QRegularExpression("&_=[0-9a-f-]{36}$").match(r.toObject().value("target").toString()).hasMatch());
    }

    // Each row: series, what the display does, how the job ends, a line it
    // logs, and how often a request was made (target part, count; -1: any).
    void failuresAndRetries_data()
    {
        QTest::addColumn<int>("series");
        QTest::addColumn<QJsonObject>("update");
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("requests");

        // Three unreadable reports are tolerated and the fourth request gets a good one, hence 3 +
        // 1 = 4 requests.
        QTest::newRow("10: state report unreadable three times, then read")
            << 10 << QJsonObject{} << httpFault("wrongBody", "CIM=", 3) << 3 << "Update execute wait finished" << "CIM=" << 4;
        // The same four requests as in the row above, but here the fourth report is bad too and
        // ends the job. Only the status and the log line tell the two rows apart.
        QTest::newRow("10: state report unreadable a fourth time")
            << 10 << QJsonObject{} << httpFault("wrongBody", "CIM=") << -1 << "Reply not accepted. USA5= 5" << "CIM=" << 4;
        // Two failed requests plus the one that succeeds make three.
        QTest::newRow("10: network errors retried")
            << 10 << QJsonObject{} << httpFault("status500", "CIM=", 2) << 3 << "Starting retry timer." << "CIM=" << 3;
        // The number of requests is left unchecked with -1; the log line shows that the error
        // limit ended the job.
        QTest::newRow("10: network errors beyond the retries")
            << 10 << QJsonObject{} << httpFault("status500", "CIM=") << -1 << "Max errors exceeded." << "CIM=" << -1;
        // The count of 0 proves that the job stopped at the rejected upload and never sent the
        // UM=00 request that would follow it.
        QTest::newRow("10: upload answered other than OK")
            << 10 << QJsonObject{} << httpFault("wrongBody", "CM=00t=", 1) << -1 << "Reply not accepted. USA5= 7"
            << "UM=00" << 0;
        QTest::newRow("10: start answered other than OK")
            << 10 << QJsonObject{} << httpFault("wrongBody", "UM=00", 1) << -1 << "Reply not accepted. USA5= 13"
            << "URM=" << 0;
        // A failed package check has its own status, -2, which the test body also expects on the
        // component. UM=00 must not be sent for a package that did not pass.
        QTest::newRow("10: package check fails")
            << 10 << QJsonObject{{"packageCheckCode", 101}} << QJsonArray{} << -2 << "Firmware file check failed. FW= 1"
            << "UM=00" << 0;
        // Series 9 does not retry here: a single failed request ends the job, where series 10
        // survives two of them.
        QTest::newRow("9: network error ends at once")
            << 9 << QJsonObject{} << httpFault("status500", "CIM=0", 1) << -1 << "reply error:" << "CIM=0" << 1;
        // An empty log line makes the test body skip the log check.
        QTest::newRow("9: package check fails")
            << 9 << QJsonObject{{"packageCheckCode", 101}} << QJsonArray{} << -2 << "" << "UM=00" << 0;
        QTest::newRow("9: a component fails its update")
            << 9 << QJsonObject{{"resultCodes", QJsonArray{300}}} << QJsonArray{} << -1 << "" << "URM=0" << -1;
    }
    // Runs one row. Empty log lines and negative request counts are skipped, so a row states only
    // what matters to it.
    void failuresAndRetries()
    {
        QFETCH(int, series);
        QFETCH(QJsonObject, update);
        QFETCH(QJsonArray, faults);
        QFETCH(int, status);
        QFETCH(QString, logLine);
        QFETCH(QString, target);
        QFETCH(int, requests);
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display(series, series == 9 ? "RXL-4000" : "RXH-6000",
                                                                       update, faults)}}}),
                 qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job, series), status);
        if (!logLine.isEmpty())
            QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
        if (status == -2)
            QCOMPARE(job.componentStatusAt(0), -2);
        if (requests >= 0)
            QCOMPARE(requestsMatching(sim, target), requests);
        // Ended for good: nothing more is asked.
        const int seq = sim.nextRequestSeq();
        // 200 ms is several times the shortened retry, step and second intervals (50, 20 and 50
        // ms), so a timer left running would produce a request in this window.
        QTest::qWait(200);
        QCOMPARE(sim.requests(kDisplay, seq).size(), 0);
    }

    // Series 9 sends the file in chunks: the upload progress follows the
    // replies, 0, 42, 85 and 100 % for 1200000 bytes in chunks of 512000.
    void series9UploadProgressFollowsTheChunks()
    {
        DisplaySimulator sim;
        // Each matching request is held back for 250 ms, far longer than the 10 ms polling step,
        // so no progress value passes unseen.
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display(9, "RXL-4000", {},
                                                                       httpFault("slow", "CM=00", -1, 250))}}}),
                 qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job, 9), 3);
        QList<int> seen;
        // Leaves out the -1 samples taken while there was no progress to report. qAsConst keeps
        // the range-for from detaching the shared list.
        for (int p : qAsConst(m_percents)) {
            if (p >= 0)
                seen.append(p);
        }
        // Percentages are cut, not rounded: 512000 of 1200000 is 42.67 and gives 42, 1024000 is
        // 85.33 and gives 85. The list must match exactly, so a value that falls back or returns
        // after a -1 fails the test.
        QCOMPARE(seen, (QList<int>{0, 42, 85, 100}));
    }

    // Covers the undisturbed series 10 run. Unlike series 9, the file has to arrive in one upload,
    // so the first entry already carries the MD5 of the whole file.
    void series10WaitsAndUploadsOnce()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display(10, "RXH-6000")}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job, 10), 3);
        QVERIFY(log.contains("Mode change wait finished"));
        QVERIFY(log.contains("Update execute wait finished"));
        QVERIFY(log.contains("File check received."));
        const QJsonArray uploads = unitState(sim).value("uploads").toArray();
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().toObject().value("md5").toString().toLatin1(), m_md5);
        QVERIFY(!uploads.first().toObject().value("emailPart").toBool());
        // The boundary text is fixed, so a change to how the request is built shows up here.
        QVERIFY(uploads.first().toObject().value("contentType").toString().contains("multipart/form-data; boundary=AaB03x"));
    }
};

QTEST_GUILESS_MAIN(TestPjctrlUpdate)
#include "tst_pjctrlupdate.moc"
