// The upload-API protocol of series 11 against the display simulator: the
// control-link preparation, the keyed upload, the HTTP server switched on and
// restored, the update started and followed to the end, and every way it can
// fail, each checked for the display's web server being left as it was.
// Own network namespace.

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
// The simulator is asked for its state by this address and the job connects to it, so both must
// use the same constant.
const QString kDisplay = QStringLiteral("127.0.0.2");

// The starting state makes the job do all its preparation: the HTTP server is off (mode 1, on is
// 2) and power save isn't Normal (1, Normal is 2). A value of -1 stands for a display without that
// setting.
QJsonObject display(const QJsonObject &extra = {})
{
    QJsonObject d{{"address", kDisplay}, {"modelName", "SIR-98"}, {"serial", "61000021"},
                  {"seriesByUdp", 11}, {"catalogSeries", 11}, {"revision", "11.0"},
                  {"httpServerMode", 1}, {"powerSaveModeVcp", 1}, {"uploadPort", 8080},
                  {"update", QJsonObject{{"durationSecs", 1}}}};
    // A key in extra replaces the whole value and isn't merged into it. A row that changes
    // something inside "update" must therefore give durationSecs again.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}
// The application settings handed to the job. The defaults permit every preparation step, and the
// endings table turns off one of the last two at a time.
struct Switches
{
    bool needPowerSaveNormal = true;
    bool enableHttpServerAutomatically = true;
    bool switchPowerSaveToNormal = true;
};

// The table uses this text in two ways. Rows that list it as logged expect the server to be off
// again. A row that lists it as not logged, with status 4 and the server still at 2, makes
// endings() expect a result detail saying that the server stayed on.
const QString kRestored = QStringLiteral("Firmware upload failed. HTTP Server was restored to disabled state.");
} // namespace

// Each test starts a simulator with one display, takes one job through runJob() and then compares
// three views: the job's status, the log lines and the state the simulator holds. initTestCase()
// runs first and writes the firmware file that the other tests upload.
class TestUploadApiUpdate : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;
    // Hex text, not the raw digest, so that it compares directly with the string the simulator
    // reports.
    QByteArray m_md5;

    // Returns the job's last status: 3 when the update completed, 4 or a negative value when it
    // failed. An empty file name means the good firmware file. secondMs is the real length of one
    // of the job's seconds; at 100 its time-outs pass ten times faster.
    int runJob(LanUpdateJob &job, const Switches &switches = {}, const QString &file = QString(), int secondMs = 100)
    {
        // A job takes six component slots. Only the first is filled and selected; the initializers
        // leave the others empty and unselected.
        QString paths[6] = {file.isEmpty() ? m_file : file};
        bool selected[6] = {true};
        UpdateParams params;
        params.seriesCode = 11;
        // Must be the same port as uploadPort in display(), or the upload wouldn't reach the
        // simulator.
        params.uploadPort = 8080;
        params.needPowerSaveNormal = switches.needPowerSaveNormal;
        params.enableHttpServerAutomatically = switches.enableHttpServerAutomatically;
        params.switchPowerSaveToNormal = switches.switchPowerSaveToNormal;
        UpdateTimings t;
        t.stepIntervalMs = 50;
        t.secondMs = secondMs;
        // Set before the job is set up and started, so that the short times apply from the first
        // step on.
        job.setTimings(t);
        job.setupUpdate(0, kDisplay, paths, selected, params);
        job.startUpdate();
        QElapsedTimer timer;
        timer.start();
        // Status 2 means still running. Waiting with qWait keeps the event loop going, which the
        // job's timed steps need. A job that hangs leaves the loop after 30 real seconds with
        // status 2, so the caller's comparison fails and the test run goes on.
        while (job.status() == 2 && timer.elapsed() < 30000)
            QTest::qWait(10);
        return job.status();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath("SIR-98_v11.2.bin");
        // 2 x 1,048,576 + 99 = 2,097,251 bytes: the odd tail shows whether a last, partly filled
        // block is sent too.
        QByteArray data(2 * 1024 * 1024 + 99, 'x');
        // Every 97th byte gets the low eight bits of its offset: 0, 97, 194, then 291 - 256 = 35.
        // Neighbouring blocks therefore differ, and a swapped or repeated one changes the hash.
        for (int i = 0; i < data.size(); i += 97)
            data[i] = char(i);
        // The file is closed, and its last bytes written out, when f goes out of scope at the end
        // of this function, before any test reads it.
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        // Hashed from the data in memory, not from the file read back, so the comparison covers
        // the whole way from disk to display.
        m_md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    }

    void fullSequenceCompletes()
    {
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display()}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        QCOMPARE(runJob(job), 3);
        // Each line is looked up separately, so this loop checks that the steps took place, not
        // their order.
        for (const char *line : {"Requesting Power state and Power Save Mode.",
                                 "Requesting Set Power state On and Power Save Mode Normal.",
                                 "Requesting firmware upload.", "HTTP Server is not enabled.",
                                 "HTTP Server is now enabled.", "Starting firmware upload.",
                                 "Firmware upload successful.", "HTTP Server restored to disabled state.",
                                 "Start firmware update received.", "COMPLETE"})
            QVERIFY2(log.contains(line), line);
        // The state comes from the simulator, so it shows what reached the display and not what
        // the job believes it has set.
        const QJsonObject state = sim.display(kDisplay);
        QCOMPARE(state.value("httpServerMode").toInt(), 1); // restored
        // Unlike the HTTP server setting, power save isn't put back: it started at 1 and stays at
        // Normal.
        QCOMPARE(state.value("powerSaveModeVcp").toInt(), 2);
        const QJsonArray units = state.value("web").toObject().value("units").toArray();
        const QJsonArray uploads = units.at(0).toObject().value("uploads").toArray();
        // Exactly one upload: the job didn't send the file a second time.
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().toObject().value("md5").toString().toLatin1(), m_md5);
        QCOMPARE(job.componentProgressAt(0), 100);
    }

    // Each row: the display, the application's switches, how the job ends,
    // lines that must and must not be logged, and the display's HTTP server
    // setting afterwards (the job switches it back off whenever it switched
    // it on, whatever the ending).
    void endings_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("allowServerOn");
        QTest::addColumn<bool>("switchPowerSave");
        QTest::addColumn<bool>("readableFile");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QStringList>("notLogged");
        // In the display's own values: 1 off, 2 on, -1 for a display without the setting.
        QTest::addColumn<int>("serverAfter");
        // Whether the start request was sent, not whether it was accepted: rows with a refused or
        // unanswered start have true here.
        QTest::addColumn<bool>("started");
        // The rows with 400 are ones in which a control request gets no answer. Longer job seconds
        // let the missing reply be noticed before the job's own time-out ends the step.
        QTest::addColumn<int>("secondMs");
        // Makes the display's web server fail for addresses that contain /upload. The result is
        // the value for the "faults" key.
        auto httpFault = [](const char *fault) {
            return QJsonObject{{"http", QJsonArray{QJsonObject{{"fault", fault}, {"match", "/upload"}}}}};
        };
        // The same for the control link; match picks the request by a part of its message, so the
        // other requests are still answered.
        auto tcpFault = [](const char *fault, const char *match) {
            return QJsonObject{{"tcp", QJsonArray{QJsonObject{{"fault", fault}, {"match", match}}}}};
        };
        const QString restored = kRestored;

        QTest::newRow("server off, not allowed on")
            << QJsonObject{} << false << true << true << 4
            << QStringList{"HTTP Server is not enabled.", "Error: HTTP Server on the display must be enabled to upload firmware."}
            << QStringList{"Starting firmware upload."} << 1 << false << 100;
        // The job goes on without switching anything. It has changed nothing, so it mustn't try to
        // restore anything either.
        QTest::newRow("server switch not supported")
            << QJsonObject{{"httpServerMode", -1}} << true << true << true << 3
            << QStringList{"HTTP Server enable is not supported.", "COMPLETE"}
            << QStringList{"Setting HTTP Server state to Enable.", "Restoring HTTP Server state to Disabled."} << -1 << true << 100;
        // Only a job that switched the server on may switch it off. Here the operator's own
        // setting, 2, has to survive the update.
        QTest::newRow("server already on")
            << QJsonObject{{"httpServerMode", 2}} << true << true << true << 3
            << QStringList{"HTTP Server is already enabled.", "COMPLETE"}
            << QStringList{"Setting HTTP Server state to Enable.", "Restoring HTTP Server state to Disabled."} << 2 << true << 100;
        QTest::newRow("power save already normal: no set request")
            << QJsonObject{{"powerSaveModeVcp", 2}} << true << true << true << 3
            << QStringList{"Read PowerSaveModeVCP= 2", "COMPLETE"}
            << QStringList{"Requesting Set Power state On and Power Save Mode Normal."} << 1 << true << 100;
        QTest::newRow("power save switch off: no set request")
            << QJsonObject{} << true << false << true << 3 << QStringList{"Read PowerSaveModeVCP= 1", "COMPLETE"}
            << QStringList{"Requesting Set Power state On and Power Save Mode Normal."} << 1 << true << 100;
        // The file is opened after the server was switched on, so even this local error, with its
        // own status -2, must end with the server restored.
        QTest::newRow("unreadable file")
            << QJsonObject{} << true << true << false << -2
            << QStringList{"Unable to read file:", restored} << QStringList{"Starting firmware upload."} << 1 << false << 100;
        // An upload that the display answers with a rejection ends with -1. The log also has to
        // tell the operator what to do about the password.
        QTest::newRow("wrong key word (401)")
            << QJsonObject{{"uploadKeyWord", "OTHERKEY"}} << true << true << true << -1
            << QStringList{"Firmware upload failed. Error code AuthenticationRequiredError",
                           "temporarily disable the HTTP password on the display.",
                           "Error: Firmware upload rejected: 401", restored}
            << QStringList{"Start firmware update received."} << 1 << false << 100;
        // The same rejection with the server on from the start: the clean-up must be left out, so
        // neither restore line may appear.
        QTest::newRow("wrong key word (401), server already on")
            << QJsonObject{{"uploadKeyWord", "OTHERKEY"}, {"httpServerMode", 2}} << true << true << true << -1
            << QStringList{"Error: Firmware upload rejected: 401"}
            << QStringList{"Restoring HTTP Server state to Disabled.", "Attempting restoring"} << 2 << false << 100;
        QTest::newRow("server error (500)")
            << QJsonObject{{"faults", httpFault("status500")}} << true << true << true << -1
            << QStringList{"Error: Firmware upload rejected: 500", restored} << QStringList{} << 1 << false << 100;
        QTest::newRow("forbidden (403)")
            << QJsonObject{{"faults", QJsonObject{{"uploadReject", 403}}}} << true << true << true << -1
            << QStringList{"Error: Firmware upload rejected: 403", restored} << QStringList{} << 1 << false << 100;
        // The HTTP status is 200 and only the reply body says no. Success must be read from the
        // body as well, otherwise the job would go on to start an update without a file.
        QTest::newRow("refused in the answer")
            << QJsonObject{{"faults", QJsonObject{{"uploadReject", "json"}}}} << true << true << true << -1
            << QStringList{"Error: Firmware upload rejected: 200", "Reply: {\"result\":\"rejected\"", restored}
            << QStringList{"Firmware upload successful."} << 1 << false << 100;
        QTest::newRow("server error (500) by the display's own rule")
            << QJsonObject{{"faults", QJsonObject{{"uploadReject", 500}}}} << true << true << true << -1
            << QStringList{"Error: Firmware upload rejected: 500", restored} << QStringList{} << 1 << false << 100;
        QTest::newRow("not found (404)")
            << QJsonObject{{"faults", httpFault("status404")}} << true << true << true << -1
            << QStringList{"Error: Firmware upload rejected: 404", restored} << QStringList{} << 1 << false << 100;
        // No HTTP answer arrives, so there is nothing to call a rejection: the status is 4 and not
        // -1.
        QTest::newRow("connection dropped during the upload")
            << QJsonObject{{"faults", httpFault("drop")}} << true << true << true << 4
            << QStringList{"Firmware upload failed. Error code", restored}
            << QStringList{"Firmware upload rejected"} << 1 << false << 100;
        // Only the request to switch off is left unanswered; switching on still works. The
        // rejected upload alone would give -1, but a server left on outranks it and makes the
        // status 4.
        QTest::newRow("server cannot be switched back off after a rejection")
            << QJsonObject{{"uploadKeyWord", "OTHERKEY"}, {"faults", tcpFault("noAnswer", "11F00001")}} << true << true
            << true << 4
            << QStringList{"Warning: Request to restore HTTP Server to disabled state failed."}
            << QStringList{restored} << 2 << false << 400;
        // The update fails after it was started, when the server has already been switched off
        // again, so serverAfter is 1. durationSecs is repeated because display() replaces the
        // whole "update" value.
        QTest::newRow("display reports the update failed (208)")
            << QJsonObject{{"update", QJsonObject{{"durationSecs", 1}, {"resultCodes", QJsonArray{300}}}}} << true << true
            << true << 4 << QStringList{"Error: Display reported firmware update failed."} << QStringList{"COMPLETE"}
            << 1 << true << 100;
        // This row and the next have the same fault and differ in secondMs. Here the job's limit
        // of 30 comes first, after about 30 x 100 ms = 3 seconds, and gives -3.
        QTest::newRow("upload request unanswered")
            << QJsonObject{{"faults", tcpFault("noAnswer", "13070001")}} << true << true << true << -3
            << QStringList{"Requesting firmware upload.", "UPD_ERR_TIMEOUT UTM= 30"}
            << QStringList{"Starting firmware upload."} << 1 << false << 100;
        // At 400 ms the same limit lies at about 12 seconds, so the missing reply is reported
        // first and the job ends with 4.
        QTest::newRow("upload request without answer in time")
            << QJsonObject{{"faults", tcpFault("noAnswer", "13070001")}} << true << true << true << 4
            << QStringList{"Error: Request to start firmware update didn't reply."}
            << QStringList{"Starting firmware upload."} << 1 << false << 400;
        // The server is switched off before the start request is sent. A failure at this point
        // therefore leaves nothing to undo, and the restored line is logged although the job
        // fails.
        QTest::newRow("start request without answer")
            << QJsonObject{{"faults", tcpFault("noAnswer", "13030001")}} << true << true << true << 4
            << QStringList{"HTTP Server restored to disabled state.", "Error: Request to start firmware update was rejected."}
            << QStringList{} << 1 << true << 400;
        QTest::newRow("switching the server on without answer")
            << QJsonObject{{"faults", tcpFault("noAnswer", "11F00002")}} << true << true << true << 4
            << QStringList{"Error: Request to enable HTTP Server didn't reply."} << QStringList{"Starting firmware upload."}
            << 1 << false << 400;
        // Requests the display answers with a refusal (result 01): each one
        // ends the job as a failure, never as an accepted step.
        auto refuse = [](const char *body) {
            return QJsonObject{{"faults", QJsonObject{{"refuseSetRequests", QJsonArray{body}}}}};
        };
        const QString refusal = QStringLiteral("Error: The display refused the request.");
        // A refusal is an answer and comes without waiting, so these rows can keep the short
        // second of 100 ms.
        QTest::newRow("power-save mode Normal refused")
            << refuse("11EE0002") << true << true << true << 4
            << QStringList{refusal, "Error: Set Power state On and Power Save Mode Normal."}
            << QStringList{"Requesting firmware upload."} << 1 << false << 100;
        QTest::newRow("upload permission refused")
            << refuse("13070001") << true << true << true << 4
            << QStringList{refusal, "Error: Request to start firmware update didn't reply."}
            << QStringList{"Starting firmware upload."} << 1 << false << 100;
        QTest::newRow("switching the server on refused")
            << refuse("11F00002") << true << true << true << 4
            << QStringList{refusal, "Error: Request to enable HTTP Server didn't reply."}
            << QStringList{"Starting firmware upload.", "HTTP Server is now enabled."} << 1 << false << 100;
        // The upload has succeeded, but the server can't be switched off. The job then ends
        // without requesting the start, so started is false and the server stays at 2.
        QTest::newRow("switching the server back off refused")
            << refuse("11F00001") << true << true << true << 4
            << QStringList{refusal, "Error: Request to restore HTTP Server to disabled state was rejected."}
            << QStringList{kRestored, "HTTP Server restored to disabled state."} << 2 << false << 100;
        // A display without the power-save mode parameter refuses to set it:
        // nothing to leave, so the update goes on.
        QTest::newRow("power-save mode not available")
            << QJsonObject{{"powerSaveModeVcp", -1}} << true << true << true << 3
            << QStringList{"Read PowerSaveModeVCP= -1", "Power Save Mode setting is not supported.", "COMPLETE"}
            << QStringList{refusal} << 1 << true << 100;
        // The restored line must still be there: the refusal comes after the server was switched
        // off.
        QTest::newRow("start refused")
            << refuse("13030001") << true << true << true << 4
            << QStringList{refusal, "HTTP Server restored to disabled state.", "Error: Request to start firmware update was rejected."}
            << QStringList{"Start firmware update received."} << 1 << true << 100;
    }
    void endings()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, allowServerOn);
        QFETCH(bool, switchPowerSave);
        QFETCH(bool, readableFile);
        QFETCH(int, status);
        QFETCH(QStringList, logged);
        QFETCH(QStringList, notLogged);
        QFETCH(int, serverAfter);
        QFETCH(bool, started);
        QFETCH(int, secondMs);
        // Set up before the simulator and the job, so that lines from the first step on are
        // caught.
        LogCapture log;
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display(extra)}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        Switches switches;
        switches.enableHttpServerAutomatically = allowServerOn;
        switches.switchPowerSaveToNormal = switchPowerSave;
        // missing.bin is never created, so reading it fails. With an empty name runJob() takes the
        // good file.
        QCOMPARE(runJob(job, switches, readableFile ? QString() : m_dir.filePath("missing.bin"), secondMs), status);
        // The whole log goes into the failure message, because a missing line alone doesn't show
        // how far the job got.
        const QString all = log.lines().join('\n');
        for (const QString &line : logged)
            QVERIFY2(log.contains(line), qPrintable(line + "\n---\n" + all));
        for (const QString &line : notLogged)
            QVERIFY2(!log.contains(line), qPrintable(line + "\n---\n" + all));
        const QJsonObject state = sim.display(kDisplay);
        // Checked for every ending, good or bad, since a server left on or wrongly switched off
        // isn't visible in the job's status.
        QCOMPARE(state.value("httpServerMode").toInt(), serverAfter);
        QCOMPARE(log.contains("Requesting start firmware update."), started);
        // The row shows that the server was left on.
        QCOMPARE(job.resultDetail().contains("could not be switched off again"),
                 notLogged.contains(kRestored) && status == 4 && serverAfter == 2);
        // A refusal says so in the row, unless the server left on matters more.
        if (extra.value("faults").toObject().contains("refuseSetRequests") && serverAfter != 2)
            QVERIFY2(job.resultDetail().contains("refused a request"), qPrintable(job.resultDetail()));
    }

    // A display busy flashing answers its progress slower than the poll
    // ticks: each poll waits for the previous answer instead of cutting it
    // off, so progress arrives and the job completes.
    void slowProgressAnswersStillArrive()
    {
        LogCapture log;
        DisplaySimulator sim;
        // The update outlasts the progress time-out (120 "seconds" of 60 ms):
        // only progress that gets through keeps the job alive.
        QJsonObject slow = display({{"update", QJsonObject{{"durationSecs", 12}}}});
        // An answer takes 1200 ms while the job steps every 50 ms, so about 24 steps pass before
        // one arrives. If each poll dropped the request before it, no progress would ever get
        // through.
        slow.insert("faults", QJsonObject{{"slowWhileFlashingMs", 1200}});
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{slow}}}), qPrintable(sim.errorString()));
        LanUpdateJob job;
        // With 60 ms to the second the progress time-out is 120 x 60 ms = 7.2 seconds, shorter
        // than the update's 12. The 30-second limit in runJob() still leaves room for both.
        QCOMPARE(runJob(job, {}, QString(), 60), 3);
        QVERIFY(log.contains("COMPLETE"));
        QCOMPARE(job.componentProgressAt(0), 100);
    }
};

QTEST_GUILESS_MAIN(TestUploadApiUpdate)
#include "tst_uploadapiupdate.moc"
