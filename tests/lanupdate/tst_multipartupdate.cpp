// The multipart-upload protocol of series 1 and 2 against the display
// simulator: order of the component files, exact bytes, the display's
// "writing" wait, retries and their end. Own network namespace.

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "DisplaySimulator.h"
#include "LogCapture.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/MultipartUploadVariant.h"

namespace {
const QString kDisplay = QStringLiteral("127.0.0.2");

// Builds one simulator entry. The simulator uses the strings in replies one per upload in the
// order given, so {"ok", "writing", "ok"} scripts three uploads.
QJsonObject display(int series, const QJsonArray &replies)
{
    return QJsonObject{{"address", kDisplay}, {"modelName", "CV4-551"}, {"serial", "4100"},
                       {"seriesByUdp", series}, {"catalogSeries", series}, {"revision", "R1.20"},
                       {"update", QJsonObject{{"uploadReplies", replies}}}};
}

// Returns the uploads of the first unit that recorded them, or an empty array if none did, so
// callers compare the size before they index into it.
QJsonArray uploads(DisplaySimulator &sim)
{
    for (const auto &u : sim.display(kDisplay).value("web").toObject().value("units").toArray()) {
        if (u.toObject().contains("uploads"))
            return u.toObject().value("uploads").toArray();
    }
    return {};
}
} // namespace

// Each test scripts the simulator's replies, lets runJob drive one LanUpdateJob to its end, then
// compares the job's final status with what the simulator recorded. The six firmware files and
// their MD5 sums are made once in initTestCase and shared by the tests that follow.
class TestMultipartUpdate : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_files[6];
    QByteArray m_md5[6];

    // Selects the first components slots and polls the job until its status leaves 2, the running
    // state. QTest::qWait keeps the event loop turning, which the job's timers and sockets need.
    // After 20 s the loop gives up and returns 2, so the caller's comparison fails instead of
    // hanging.
    int runJob(LanUpdateJob &job, int series, int components)
    {
        bool selected[6] = {};
        for (int k = 0; k < components; ++k)
            selected[k] = true;
        UpdateParams params;
        params.seriesCode = series;
        UpdateTimings t;
        t.stepIntervalMs = 20;
        t.uploadWaitMs = 100;
        job.setTimings(t);
        job.setupUpdate(0, kDisplay, m_files, selected, params);
        job.startUpdate();
        QElapsedTimer timer;
        timer.start();
        while (job.status() == 2 && timer.elapsed() < 20000)
            QTest::qWait(10);
        return job.status();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int k = 0; k < 6; ++k) {
            m_files[k] = m_dir.filePath(QStringLiteral("fw%1.bin").arg(k + 1));
            // Size and fill byte both differ per file (fw1 is 200000 times 'a', fw2 is 201000
            // times 'b'), so an MD5 match also proves which file was sent.
            QByteArray data(200000 + k * 1000, char('a' + k));
            QFile f(m_files[k]);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
            m_md5[k] = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
        }
    }

    void orderAndTimeouts()
    {
        QCOMPARE(MultipartUploadVariant::uploadTimeoutSecs(1, 0), 600);
        // The limit depends on both arguments: for the same second argument 2, series 1 gives 180
        // and series 2 gives 900.
        QCOMPARE(MultipartUploadVariant::uploadTimeoutSecs(1, 2), 180);
        QCOMPARE(MultipartUploadVariant::uploadTimeoutSecs(2, 2), 900);
        // The success text is found inside surrounding markup. Outcome 3 means the display is
        // still writing, and a text that fits neither, such as "Error", gives -1.
        QCOMPARE(MultipartUploadVariant::replyOutcome("<p>File written successfully</p>"), 0);
        QCOMPARE(MultipartUploadVariant::replyOutcome("Image file writing."), 3);
        QCOMPARE(MultipartUploadVariant::replyOutcome("Error"), -1);
    }

    void series1UploadsInItsOrderWithTheWritingWait()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display(1, {"ok", "writing", "ok"})}}}),
                 qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job, 1, 3), 3);
        const QJsonArray got = uploads(sim);
        QCOMPARE(got.size(), 3);
        const int expectedOrder[3] = {2, 1, 0}; // 1-based 3, 2, 1
        for (int i = 0; i < 3; ++i) {
            const QJsonObject u = got.at(i).toObject();
            QCOMPARE(u.value("fileName").toString(), QFileInfo(m_files[expectedOrder[i]]).fileName());
            QCOMPARE(u.value("md5").toString().toLatin1(), m_md5[expectedOrder[i]]);
        }
        for (int k = 0; k < 3; ++k)
            QCOMPARE(job.componentStatusAt(k), 3);
        QVERIFY(log.contains("Uploading FW# 3  file: "));
        // One reply was "writing", yet only three uploads arrived above, so the job waited and
        // went on without sending that file again.
        QCOMPARE(log.count("Reply result: 3"), 1);
    }

    void retriesTwiceThenGivesUp()
    {
        LogCapture log;
        DisplaySimulator sim;
        // The first component takes the "ok". The second gets its first try and two retries, all
        // failing, which makes 1 + 3 = 4 uploads.
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display(2, {"ok", "fail", "fail", "fail"})}}}),
                 qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job, 2, 3), -4);
        QCOMPARE(updateStatusText(job.status()), QStringLiteral("Error: Upload retry failed."));
        // Series 2 starts at index 0, unlike series 1 above. The third component keeps status 0
        // because the job ends before reaching it.
        QCOMPARE(job.componentStatusAt(0), 3);
        QCOMPARE(job.componentStatusAt(1), -4);
        QCOMPARE(job.componentStatusAt(2), 0);
        QCOMPARE(uploads(sim).size(), 4);
        QCOMPARE(log.count("Reply result: -1"), 3);
    }

    void nothingSelectedCompletesAtOnce()
    {
        LanUpdateJob job;
        // No simulator runs here, so status 3 can only come from a job that needs no answer from a
        // display.
        QCOMPARE(runJob(job, 1, 0), 3);
    }
};

QTEST_GUILESS_MAIN(TestMultipartUpdate)
#include "tst_multipartupdate.moc"
