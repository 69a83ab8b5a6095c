// The upload-API protocol of series 11 against the display simulator: the
// control-link preparation, the keyed upload, the HTTP server switched on and
// restored, the update started and followed to the end; a wrong key ends with
// the password hint. Own network namespace.

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "DisplaySimulator.h"
#include "LogCapture.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/UploadApiVariant.h"

namespace {
const QString kDisplay = QStringLiteral("127.0.0.2");

QJsonObject display(const QJsonObject &extra = {})
{
    QJsonObject d{{"address", kDisplay}, {"modelName", "SIR-98"}, {"serial", "61000021"},
                  {"seriesByUdp", 11}, {"catalogSeries", 11}, {"revision", "11.0"},
                  {"httpServerMode", 1}, {"powerSaveModeVcp", 1}, {"uploadPort", 8080},
                  {"update", QJsonObject{{"durationSecs", 1}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}
} // namespace

class TestUploadApiUpdate : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;
    QByteArray m_md5;

    int runJob(LanUpdateJob &job)
    {
        QString paths[6] = {m_file};
        bool selected[6] = {true};
        UpdateParams params;
        params.seriesCode = 11;
        params.uploadPort = 8080;
        params.needPowerSaveNormal = true;
        params.enableHttpServerAutomatically = true;
        params.switchPowerSaveToNormal = true;
        UpdateTimings t;
        t.stepIntervalMs = 50;
        t.secondMs = 100;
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
        m_file = m_dir.filePath("SIR-98_v11.2.bin");
        QByteArray data(2 * 1024 * 1024 + 99, 'x');
        for (int i = 0; i < data.size(); i += 97)
            data[i] = char(i);
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        m_md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    }

    void uploadKey()
    {
        auto md5 = [](const QByteArray &t) { return QCryptographicHash::hash(t, QCryptographicHash::Md5).toHex(); };
        QCOMPARE(UploadApiVariant::uploadKey("ARBXUPLD", 10), md5("ARBXUPLD000a\n"));
        QCOMPARE(UploadApiVariant::uploadKey("ARBXUPLD", 255), md5("ARBXUPLD00ff\n"));
        QCOMPARE(UploadApiVariant::uploadKeyWord(), QStringLiteral("ARBXUPLD"));
    }

    void fullSequenceCompletes()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display()}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job), 3);
        for (const char *line : {"Requesting Power state and Power Save Mode.",
                                 "Requesting Set Power state On and Power Save Mode Normal.",
                                 "Requesting firmware upload.", "HTTP Server is not enabled.",
                                 "HTTP Server is now enabled.", "Starting firmware upload.",
                                 "Firmware upload successful.", "HTTP Server restored to disabled state.",
                                 "Start firmware update received.", "COMPLETE"})
            QVERIFY2(log.contains(line), line);
        const QJsonObject state = sim.display(kDisplay);
        QCOMPARE(state.value("httpServerMode").toInt(), 1); // restored
        QCOMPARE(state.value("powerSaveModeVcp").toInt(), 2);
        const QJsonArray units = state.value("web").toObject().value("units").toArray();
        const QJsonArray uploads = units.at(0).toObject().value("uploads").toArray();
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().toObject().value("md5").toString().toLatin1(), m_md5);
        QCOMPARE(job.componentProgressAt(0), 100);
    }

    void wrongKeyEndsWithThePasswordHint()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display({{"uploadKeyWord", "OTHERKEY"}})}}}),
                 qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job), 4);
        QVERIFY2(log.contains("Firmware upload failed. Error code AuthenticationRequiredError"),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(log.contains("temporarily disable the HTTP password on the display."));
        QCOMPARE(job.componentStatusAt(0), -1);
    }
};

QTEST_GUILESS_MAIN(TestUploadApiUpdate)
#include "tst_uploadapiupdate.moc"
