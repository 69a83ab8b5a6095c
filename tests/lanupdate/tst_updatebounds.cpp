// Every update job ends: a display that keeps saying "not yet" after a cut
// upload, or never finishes, is given up with its own log line; a display
// that lost the package gets it again; the operator can cancel a job until
// the display starts writing firmware. Against a small scripted CGI display
// over real sockets, in a private network namespace (port 80 on 127.0.0.2).

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "CgiReleaseFixture.h"
#include "LogCapture.h"
#include "catalog/FirmwareDatabase.h"
#include "lanupdate/CgiReplyJudges.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/UpdateQueue.h"
#include "lanupdate/UpdateRunTracker.h"
#include "lanupdate/UpdateStatus.h"
#include "presentation/DisplayRowText.h"

namespace {
const QString kDisplay = QStringLiteral("127.0.0.2");

UpdateTimings fastTimings()
{
    UpdateTimings t;
    t.stepIntervalMs = 10;
    t.errorRetryMs = 20;
    t.secondMs = 20; // a 60 s time-out becomes 1.2 s
    return t;
}

// A display of the CGI protocol whose answers the test scripts: how uploads
// end, what the file check says afterwards, whether the update ever ends.
class ScriptedCgiDisplay final : public QObject
{
    Q_OBJECT
public:
    // Uploads cut half way through the body: none, the first one (with the
    // client's own resends, until the job asks for the file check), or all.
    enum Cut { NoCut, CutFirst, CutAll };
    Cut cut = NoCut;
    QByteArray afterCut = "{\"upload\":0,\"paccheck_result\":0,\"fwcheck_result\":[]}";
    bool checkNeverEnds = false;  // the package check stays at 50 % for ever
    bool holdUpload = false;      // stops reading once an upload's body has begun
    qint64 heldBodyBytes = 0;     // body bytes of the held upload read so far
    int openConnections = 0;
    QStringList targets;          // request targets in arrival order
    int uploadsReceived = 0;      // complete uploads

    bool listen() { return m_server.listen(QHostAddress(kDisplay), 80); }

    ScriptedCgiDisplay()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++openConnections;
                s->setReadBufferSize(64 * 1024); // a held upload stalls its sender
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    --openConnections;
                    m_held.remove(s);
                    m_buffers.remove(s);
                    s->deleteLater();
                });
            }
        });
    }

    int count(const QString &part) const { return int(targets.filter(part).size()); }
    // Reads and drops what held uploads sent, so their closing is seen.
    void releaseHeld()
    {
        m_releaseHeld = true;
        for (QTcpSocket *s : std::as_const(m_held))
            QMetaObject::invokeMethod(s, [this, s] { onRead(s); }, Qt::QueuedConnection);
    }

private:
    void onRead(QTcpSocket *s)
    {
        if (m_held.contains(s)) {
            if (m_releaseHeld)
                s->readAll(); // dropped, so that the socket sees its end
            return;           // else it stays in the socket
        }
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        for (;;) {
            const int end = int(buf.indexOf("\r\n\r\n"));
            if (end < 0)
                return;
            const QByteArray head = buf.left(end);
            const QByteArray target = head.split(' ').value(1);
            qint64 length = 0;
            for (const QByteArray &line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            const bool upload = target.contains("?CM=00t=");
            if (upload && holdUpload) {
                heldBodyBytes = buf.size() - end - 4;
                m_held.insert(s);
                return;
            }
            if (upload && (cut == CutAll || (cut == CutFirst && !m_firstCutOver)) && buf.size() - end - 4 >= length / 2) {
                m_hadCut = true;
                targets << QString::fromLatin1(target);
                m_buffers.remove(s);
                s->abort();
                return;
            }
            if (buf.size() - end - 4 < length)
                return; // the body is still coming
            buf.remove(0, end + 4 + int(length));
            targets << QString::fromLatin1(target);
            if (upload) {
                ++uploadsReceived;
                m_hadCut = false;
                m_checkPolls = 0;
            }
            reply(s, answer(target));
        }
    }

    QByteArray answer(const QByteArray &target)
    {
        if (target.startsWith("/update/FileCheckResult.json")) {
            if (m_hadCut)
                m_firstCutOver = true;
            if (uploadsReceived == 0 && !m_hadCut)
                return "{\"upload\":1,\"paccheck_result\":0,\"fwcheck_result\":[]}";
            if (m_hadCut)
                return afterCut;
            if (checkNeverEnds || ++m_checkPolls < 3)
                return "{\"upload\":2,\"paccheck_result\":50,\"fwcheck_result\":[]}";
            return "{\"upload\":2,\"paccheck_result\":100,\"fwcheck_result\":[{\"result_code\":100}]}";
        }
        if (target.startsWith("/update/UpdateResult.json"))
            return "{\"update_sts\":[{\"result_code\":204}]}";
        return "OK\r\n";
    }

    static void reply(QTcpSocket *s, const QByteArray &body)
    {
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: keep-alive\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_held;
    bool m_releaseHeld = false;
    bool m_hadCut = false;
    bool m_firstCutOver = false;
    int m_checkPolls = 0;
    QTcpServer m_server; // last: its sockets report their end while it goes
};
} // namespace

class TestUpdateBounds : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_package;

    void setUp(LanUpdateJob &job, int expectedSecs = 0)
    {
        QString paths[6] = {m_package};
        bool selected[6] = {true};
        UpdateParams params;
        params.seriesCode = 3;
        params.fileCount = 1;
        params.expectedDurationSecs = expectedSecs;
        job.setTimings(fastTimings());
        job.setupUpdate(0, kDisplay, paths, selected, params);
    }

    static int waitForEnd(LanUpdateJob &job, int limitMs)
    {
        QElapsedTimer t;
        t.start();
        while (job.status() == 2 && t.elapsed() < limitMs)
            QTest::qWait(10);
        return job.status();
    }

private slots:
    void initTestCase()
    {
        if (QNetworkInterface::allInterfaces().size() > 1)
            QSKIP("needs a private network namespace (run through ctest as root)");
        QVERIFY(m_dir.isValid());
        m_package = m_dir.filePath("CV5-650_v3.52.pac");
        QFile f(m_package);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2 * 1024 * 1024, 'p'));
    }

    void boundsOfTheSeries_data()
    {
        QTest::addColumn<int>("series");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("bound");
        QTest::newRow("three times the estimate") << 3 << 600 << 1800;
        QTest::newRow("unknown estimate") << 10 << 0 << 5400;
        QTest::newRow("never below the upload wait, series 2") << 2 << 100 << 1800;
        QTest::newRow("never below the upload wait, series 1") << 1 << 100 << 1200;
        QTest::newRow("never below the update start, series 11") << 11 << 30 << 240;
        QTest::newRow("short estimate, series 9") << 9 << 10 << 120;
    }
    void boundsOfTheSeries()
    {
        QFETCH(int, series);
        QFETCH(int, expected);
        QFETCH(int, bound);
        QCOMPARE(updateJobBoundSecs(series, expected), bound);
    }

    void cutUploadWithoutPackageEndsAfterBoundedPolls()
    {
        // The upload is cut half way; the display then says "busy, no
        // package" for ever. Before, the job polled it without end.
        LogCapture log;
        ScriptedCgiDisplay display;
        display.cut = ScriptedCgiDisplay::CutAll;
        QVERIFY(display.listen());
        LanUpdateJob job;
        setUp(job, 3600); // the overall bound (3 h) is far away
        job.startUpdate();
        QCOMPARE(waitForEnd(job, 20000), -3);
        QVERIFY2(log.contains(QStringLiteral("UPD_ERR_TIMEOUT The display answered \"not yet\" %1 times after a failed upload")
                                  .arg(CgiReplyJudges::kMaxNotYetAfterFailedUpload)),
                 qPrintable(log.lines().join('\n')));
        QCOMPARE(updateStatusText(job.status()), QStringLiteral("Error: Timeout."));
        QCOMPARE(display.uploadsReceived, 0);
        const int requests = int(display.targets.size());
        QTest::qWait(200);
        QCOMPARE(int(display.targets.size()), requests); // nothing more is sent
    }

    void cutUploadIsSentAgainWhenTheDisplayWaitsForIt()
    {
        LogCapture log;
        ScriptedCgiDisplay display;
        display.cut = ScriptedCgiDisplay::CutFirst;
        display.afterCut = "{\"upload\":1,\"paccheck_result\":0,\"fwcheck_result\":[]}";
        QVERIFY(display.listen());
        LanUpdateJob job;
        setUp(job);
        job.startUpdate();
        QCOMPARE(waitForEnd(job, 20000), 3);
        QCOMPARE(display.uploadsReceived, 1);
        QCOMPARE(log.count("sending it again"), 1);
    }

    void uploadsThatAreAlwaysCutEnd()
    {
        // Sent again twice, then the "not yet" answers are counted to the end.
        LogCapture log;
        ScriptedCgiDisplay display;
        display.cut = ScriptedCgiDisplay::CutAll;
        display.afterCut = "{\"upload\":1,\"paccheck_result\":0,\"fwcheck_result\":[]}";
        QVERIFY(display.listen());
        LanUpdateJob job;
        setUp(job, 3600);
        job.startUpdate();
        QCOMPARE(waitForEnd(job, 20000), -3);
        QCOMPARE(log.count("sending it again"), CgiReplyJudges::kMaxReuploads);
        QCOMPARE(log.count("Starting retry timer."), 1 + CgiReplyJudges::kMaxReuploads);
        QVERIFY(log.contains("times after a failed upload"));
        QCOMPARE(display.uploadsReceived, 0);
    }

    void jobThatNeverFinishesEndsAtItsBound()
    {
        // The display accepts the package and then checks it for ever; every
        // poll is an answer, so the activity time-out never fires.
        LogCapture log;
        ScriptedCgiDisplay display;
        display.checkNeverEnds = true;
        QVERIFY(display.listen());
        LanUpdateJob job;
        setUp(job, 20); // bound: twice the 60 s activity time-out
        QCOMPARE(job.boundSecs(), 0);
        QElapsedTimer t;
        t.start();
        job.startUpdate();
        QCOMPARE(job.boundSecs(), 120);
        QCOMPARE(waitForEnd(job, 20000), -3);
        const qint64 bound = 120LL * fastTimings().secondMs;
        QVERIFY2(t.elapsed() >= bound && t.elapsed() < bound + 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(log.contains("UPD_ERR_TIMEOUT Update did not end within its bound of 120 s."));
        QVERIFY(display.count("FileCheckResult") > 20);
    }

    void operatorCancelsBeforeTheDisplayWritesFirmware()
    {
        LogCapture log;
        ScriptedCgiDisplay display;
        display.checkNeverEnds = true;
        QVERIFY(display.listen());

        FirmwareDatabase db = cgiReleaseCatalog();
        DisplayRows rows;
        DisplayRow r = readyCgiRow(kDisplay, 1);
        r.updateViaHTTPDurationSecs = 3600;
        r.currentVersion = "3.40";
        r.latestVersion = "3.52";
        rows << r;
        UpdateQueue queue(&rows, &db);
        queue.setCacheFolder(m_dir.path());
        queue.setTimings(20, fastTimings());
        UpdateRunTracker tracker(&rows);
        tracker.attach(&queue);
        tracker.setReportsFolder(m_dir.filePath("reports"));
        QList<RunSummary> summaries;
        connect(&tracker, &UpdateRunTracker::runFinished, this, [&](const RunSummary &s) { summaries << s; });
        queue.queueUpdates();
        // Wait until the package is with the display and its check runs.
        QTRY_VERIFY_WITH_TIMEOUT(display.uploadsReceived == 1 && display.count("FileCheckResult") > 3, 10000);
        QCOMPARE(queue.cancellableRunningUpdates(), 1);
        QCOMPARE(queue.runningUpdatesPastCancelPoint(), 0);
        QCOMPARE(queue.cancelRunningUpdates(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isActive(), 5000);
        QCOMPARE(rows[0].updateResult, int(UPDATE_CANCELLED));
        QCOMPARE(updateStatusText(rows[0].updateResult), QStringLiteral("Cancelled."));
        QCOMPARE(rows[0].updateState, 0);
        QVERIFY(!rows[0].updateJob);
        QCOMPARE(rows[0].currentVersion, QStringLiteral("3.40")); // no success without an update
        QCOMPARE(display.count("TUM=00"), 0);                     // never switched to update mode
        QCOMPARE(display.count("UM=00T="), 0);
        // A request sent just before the cancel may still be read from its
        // (now closed) connection; nothing new may follow once they are gone.
        QTRY_COMPARE_WITH_TIMEOUT(display.openConnections, 0, 5000);
        const int requests = int(display.targets.size());
        QTest::qWait(200);
        QCOMPARE(int(display.targets.size()), requests);
        QVERIFY(log.contains("Update cancelled by the operator before the display started writing firmware."));

        // The run's record counts it as cancelled, not failed, and the row says so.
        QTRY_COMPARE_WITH_TIMEOUT(summaries.size(), 1, 5000);
        const RunSummary &summary = summaries.first();
        QCOMPARE(summary.counts.cancelled, 1);
        QCOMPARE(summary.counts.unsuccessful(), 0);
        QVERIFY(summary.failedAddresses.isEmpty());
        QCOMPARE(summary.text, QStringLiteral("0 updated and verified, 1 cancelled"));
        QVERIFY(summary.report.ok);
        QFile csv(summary.report.csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QVERIFY2(lines.value(1).contains(",cancelled,Cancelled,"), lines.value(1).constData());
        QVERIFY(!RowOutcome::lastUpdateFailed(rows[0])); // "Tick failed" leaves it alone
        QCOMPARE(DisplayRowText::status(rows[0], {}), QStringLiteral("Cancelled"));
    }

    void uploadInFlightEndsWithItsJob_data()
    {
        QTest::addColumn<bool>("deleteJob");
        QTest::newRow("operator cancels") << false;
        QTest::newRow("job deleted") << true;
    }
    void uploadInFlightEndsWithItsJob()
    {
        // The display stops reading half way through a large upload; the
        // body is still being read from disk when the job goes. Its request
        // must end with it: the connection closes, nothing else arrives.
        QFETCH(bool, deleteJob);
        const QString large = m_dir.filePath("large.pac");
        {
            QFile f(large);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(64LL * 1024 * 1024));
        }
        ScriptedCgiDisplay display;
        display.holdUpload = true;
        QVERIFY(display.listen());
        auto job = std::make_unique<LanUpdateJob>();
        QString paths[6] = {large};
        bool selected[6] = {true};
        UpdateParams params;
        params.seriesCode = 3;
        params.fileCount = 1;
        job->setTimings(fastTimings());
        job->setupUpdate(0, kDisplay, paths, selected, params);
        job->startUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(display.count("?CM=00t=") == 0 && job->status() == 2
                                     && job->jobState().stepState == 7,
                                 10000);
        QTest::qWait(100); // the upload runs into the held socket
        QVERIFY(display.openConnections >= 1);
        if (deleteJob) {
            job.reset();
        } else {
            QVERIFY(job->cancel());
            QCOMPARE(job->status(), int(UPDATE_CANCELLED));
        }
        display.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(display.openConnections, 0, 5000);
        QCOMPARE(display.uploadsReceived, 0);
        const int requests = int(display.targets.size());
        QTest::qWait(100);
        QCOMPARE(int(display.targets.size()), requests);
        QFile::remove(large);
    }

    void cancelIsRefusedOnceTheDisplayWrites()
    {
        ScriptedCgiDisplay display;
        QVERIFY(display.listen());
        LanUpdateJob job;
        setUp(job);
        QVERIFY(job.canCancel()); // queued
        job.startUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(display.count("TUM=00") == 1 || job.status() != 2, 10000);
        QVERIFY(!job.canCancel());
        QVERIFY(!job.cancel());
        QCOMPARE(waitForEnd(job, 10000), 3);
        QVERIFY(!job.cancel()); // ended jobs stay as they ended
        QCOMPARE(job.status(), 3);
    }

    void confirmationSaysWhenCancellingIsNoLongerPossible()
    {
        const QString some = UpdateQueue::cancelRunningConfirmationText(2, 1);
        QVERIFY(some.contains("After that point it cannot be cancelled"));
        QVERIFY(some.contains("2 running update(s) can be cancelled now."));
        QVERIFY(some.contains("1 display(s) are already writing firmware and will finish."));
        const QString none = UpdateQueue::cancelRunningConfirmationText(0, 3);
        QVERIFY(none.contains("None of the 3 running update(s) can be cancelled now."));
    }
};

QTEST_GUILESS_MAIN(TestUpdateBounds)
#include "tst_updatebounds.moc"
