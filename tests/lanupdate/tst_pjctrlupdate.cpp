// The pjctrl update protocols of series 9 (chunked, JSON reports) and 10 (CGI
// procedure under /pjctrl with waits): the JSON judges on their own, and both
// variants against the display simulator. Own network namespace.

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

QJsonObject display(int series, const QString &model)
{
    return QJsonObject{{"address", kDisplay}, {"modelName", model}, {"serial", "59000019"},
                       {"seriesByUdp", series == 9 ? 13 : 14}, {"catalogSeries", series}, {"revision", "9.10"},
                       {"update", QJsonObject{{"numComponents", 1}, {"durationSecs", 1}, {"progressSteps", 3},
                                              {"fileCheckSecs", 0.3}, {"deleteSecs", 0}}}};
}

QJsonObject unitState(DisplaySimulator &sim)
{
    return sim.display(kDisplay).value("web").toObject().value("units").toArray().at(0).toObject();
}
} // namespace

class TestPjctrlUpdate : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;
    QByteArray m_md5;

    int runJob(LanUpdateJob &job, int series)
    {
        QString paths[6] = {m_file};
        bool selected[6] = {true};
        UpdateParams params;
        params.seriesCode = series;
        UpdateTimings t;
        t.stepIntervalMs = 20;
        t.modeChangeWaitMs = 50;
        t.secondMs = 50;
        job.setTimings(t);
        job.setupUpdate(0, kDisplay, paths, selected, params);
        job.startUpdate();
        QElapsedTimer timer;
        timer.start();
        while (job.status() == 2 && timer.elapsed() < 30000)
            QTest::qWait(10);
        return job.status();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath("RXL-4000_v9.2.bin");
        QByteArray data(1200000, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 13 + i / 7);
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        m_md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    }

    void jsonJudges()
    {
        UpdateJobState s;
        s.componentSelected[0] = true;
        s.firstComponent = 0;
        // A number where the display writes text is an error.
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD(R"({"paccheck_result": 100, "fwcheck_result": []})", s), -1);
        // Comments and trailing commas as the firmware writes them.
        const QByteArray passed = "// file check\n{\"paccheck_result\": \"100\", \"fwcheck_result\": "
                                  "[{\"Firmware\": 1, \"result_code\": 100},],}";
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD(passed, s), 1);
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD(R"({"paccheck_result": "42"})", s), 0);
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD(
                     R"({"paccheck_result": "100", "fwcheck_result": [{"result_code": 300}]})", s), -1);
        QCOMPARE(s.componentStatus[0], -2);
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD("garbage{", s), -1);

        UpdateJobState e;
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": [{"Firmware": 1, "result_code": 202}]})", e), 0);
        QCOMPARE(e.componentProgress[0], 100);
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": [{"Firmware": 2, "result_code": 55}]})", e), 0);
        QCOMPARE(e.currentFile, 1);
        QCOMPARE(e.componentProgress[1], 55);
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": [{"Firmware": 1, "result_code": 204}]})", e), 1);
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": [{"Firmware": 1, "result_code": 500}]})", e), -1);
        QCOMPARE(e.componentStatus[0], -1);
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": []})", e), 1);
    }

    void series9SendsSizeThenChunks()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display(9, "RXL-4000")}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job, 9), 3);
        QVERIFY(log.contains("started UPD_FILE_CHECK_REQ sent uploadsize= 1200000"));
        QVERIFY(log.contains("started UPD_FILE_CHECK_REQ offset= 512000  size= 512000"));
        QVERIFY(log.contains("started UPD_FILE_CHECK_REQ offset= 1024000  size= 512000"));
        QVERIFY(log.contains("started UPD_FILE_CHECK_REQ offset= 1200000  size= 176000"));
        QVERIFY(log.contains("COMPLETE"));
        const QJsonObject unit = unitState(sim);
        QCOMPARE(qint64(unit.value("received").toDouble()), qint64(1200000));
        const QJsonArray uploads = unit.value("uploads").toArray();
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(uploads.last().toObject().value("md5").toString().toLatin1(), m_md5);
        for (const auto &r : sim.requests(kDisplay))
            QVERIFY(QRegularExpression("&_=[0-9a-f-]{36}$").match(r.toObject().value("target").toString()).hasMatch());
    }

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
        QVERIFY(uploads.first().toObject().value("contentType").toString().contains("multipart/form-data; boundary=AaB03x"));
    }
};

QTEST_GUILESS_MAIN(TestPjctrlUpdate)
#include "tst_pjctrlupdate.moc"
