// A simulated display restarts after a successful update and then reports,
// over the control protocol and in discovery answers, the firmware it was
// actually sent (read from the version line of the file, else from the fleet
// file); the fault knobs of the next round of client tests; the report a
// test compares a run with; the version lines of the test catalog server.

#include "DisplaySimulator.h"
#include "SimHttp.h"
#include "WireEncoders.h"
#include "catalogserver/CatalogServer.h"

#include <JlCompress.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

using SimHttp::ControlLink;

namespace {

// Address written into the fleet entry and used by the HTTP, control and discovery helpers, and
// also the key for sim.report() and sim.setDisplay(). One shared address means a simulator must be
// gone before the next one starts, which is why each lives in its own scope.
const QString kHost = QStringLiteral("127.0.0.2");
// Applies to the settings given in seconds. The fault knobs given in milliseconds are real time:
// splitAnswersMs 300 has to show up as at least 280 ms on the test's clock.
constexpr double kTimeScale = 0.05; // 10 simulated seconds take half a second

// Test file whose version line replaces the first bytes instead of being put in front, so the size
// stays as asked: a 24-byte line plus the last 199976 bytes gives 200000. An empty line leaves
// random bytes only.
QByteArray firmware(const QByteArray &versionLine, int size = 200000)
{
    QByteArray data(size, '\0');
    // The fixed seed yields the same bytes on every call, so sizes and MD5 sums are repeatable
    // between runs.
    QRandomGenerator gen(7);
    for (char &c : data)
        c = char(gen.generate());
    return versionLine.isEmpty() ? data : versionLine + data.mid(versionLine.size());
}

// Fleet entry for one display. Keys in extra replace the defaults, except "update", which is
// merged key by key: passing only durationSecs 60 keeps numComponents 3 and the rest.
QJsonObject display(int series, QJsonObject extra = {})
{
    // The version sets are kept apart so a test can tell where a reported version came from: 3.40
    // is the state before an update, 9.99 can only come from these fleet keys, and the version
    // lines in the files use other numbers. An empty string in newComponents leaves that component
    // as it was.
    QJsonObject d { { "address", kHost }, { "modelName", "CV5-650" }, { "seriesByUdp", series },
                    { "catalogSeries", series }, { "revision", "3.40" },
                    { "components", QJsonArray { "3.40", "1.12", "0.98", "7.7" } },
                    { "uploadPort", 8080 }, { "uploadKeyWord", "ARBXUPLD" },
                    { "update", QJsonObject { { "numComponents", 3 }, { "durationSecs", 2 }, { "fileCheckSecs", 1 },
                                              { "deleteSecs", 0.2 }, { "restartSecs", 10 },
                                              { "newRevision", "9.99" },
                                              { "newComponents", QJsonArray { "9.99", "9.98", "", "" } } } } };
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.key() == QLatin1String("update")) {
            // toObject() returns a copy, so the merged object has to be inserted back into d
            // afterwards.
            QJsonObject u = d.value("update").toObject();
            const QJsonObject more = it.value().toObject();
            for (auto j = more.begin(); j != more.end(); ++j)
                u.insert(j.key(), j.value());
            d.insert("update", u);
        } else {
            d.insert(it.key(), it.value());
        }
    }
    return d;
}

// Starts a fleet of exactly one display, with the time scale set before it comes up. On false the
// reason is in sim.errorString().
bool startSim(DisplaySimulator &sim, const QJsonObject &d)
{
    sim.setTimeScale(kTimeScale);
    return sim.start(QJsonObject { { "displays", QJsonArray { d } } });
}

// Appends the t= value directly to the query, with no separator: "MM=00" becomes
// "MM=00t=123456789". Only the body is returned, so tests that need the HTTP status call
// SimHttp::request themselves.
QByteArray post(const QByteArray &query, const QByteArray &body = "undefined\r\n")
{
    return SimHttp::request(kHost, "POST", "/cgi-bin/cgictrl?" + query + "t=123456789", {}, body).body;
}

// Gives -1 for a missing key, a value that is not a number or a body that is not JSON, so no
// failed read can pass for a real 0 or 1.
int scan(const QByteArray &json, const char *key)
{
    return QJsonDocument::fromJson(json).object().value(QLatin1String(key)).toInt(-1);
}

// The CGI procedure of series 3 up to the final result; true when every
// component reported 204.
bool cgiUpdate(const QByteArray &file)
{
    // The steps build on each other: announce, wait until the display accepts an upload, send the
    // file, wait for its check, then start the update. A reply other than exactly "OK\r\n" ends
    // the procedure.
    if (post("MM=00") != "OK\r\n" || post("TCM=00") != "OK\r\n")
        return false;
    auto check = [] { return SimHttp::request(kHost, "GET", "/update/FileCheckResult.json").body; };
    // One budget of 8 real seconds for all three polling loops together. Running out in an early
    // loop does not return at once; the last loop is then skipped and the result is false.
    QDeadlineTimer deadline(8000);
    while (scan(check(), "upload") != 1 && !deadline.hasExpired())
        QThread::msleep(20);
    if (SimHttp::request(kHost, "POST", "/cgi-bin/cgictrl?CM=00t=123456789", SimHttp::multipartHeaders(),
                         SimHttp::multipart("updatefile", "fw.pac", file)).body != "OK\r\n")
        return false;
    // Counts the entries and does not look at their values: numComponents is 3, so three entries
    // mean that the check has finished.
    while (QJsonDocument::fromJson(check()).object().value("fwcheck_result").toArray().size() < 3
           && !deadline.hasExpired())
        QThread::msleep(20);
    // T=1,2,3 names the components to flash. Unlike the earlier commands, these two are sent with
    // an empty body.
    if (post("TUM=00", {}) != "OK\r\n" || post("UM=00T=1,2,3", {}) != "OK\r\n")
        return false;
    while (!deadline.hasExpired()) {
        const QByteArray r = SimHttp::request(kHost, "GET", "/update/UpdateResult.json?=_1").body;
        const QJsonArray sts = QJsonDocument::fromJson(r).object().value("update_sts").toArray();
        // Codes below 204 are still in progress. The third entry reaching 204 or more ends the
        // wait, and the return value is then read from the first entry.
        if (sts.size() == 3 && sts.at(2).toObject().value("result_code").toInt() >= 204)
            return sts.at(0).toObject().value("result_code").toInt() == 204;
        QThread::msleep(20);
    }
    return false;
}

// Needs both conditions, because a display that has not begun its restart can be "running" too.
// The count is compared with the total in the report, not with restarts since this call.
bool waitRunningAfterRestarts(DisplaySimulator &sim, int restarts, int timeoutMs = 8000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Asks the simulator object and not the network, so it also works while the display
        // refuses connections.
        const QJsonObject r = sim.report(kHost);
        if (r.value("restartCount").toInt() >= restarts && r.value("life").toString() == QLatin1String("running"))
            return true;
        // msleep handles no events, so this wait relies on the simulator making progress without
        // the event loop of the test thread.
        QThread::msleep(20);
    }
    return false;
}

// Revision and components 1-4 as the display reports them now over the
// control protocol (newer commands) and in a discovery answer.
QStringList controlVersions()
{
    // Item 0 is the revision, items 1-4 the components. The first 8 characters of the answer are
    // codes: "CB0200013.40" leaves "3.40". A shorter body gives an empty string, so the list has
    // five entries even when the display does not answer.
    ControlLink link(kHost);
    QStringList v;
    for (int i = 0; i <= 4; ++i)
        v << QString::fromUtf8(link.request('A', "CA020" + QByteArray::number(i)).body.mid(8));
    return v;
}

// Returns the same order as controlVersions(), so both can be compared with one expected list. An
// empty list means that the bind failed or no answer came within waitMs.
QStringList discoveryVersions(int waitMs = 2000)
{
    QUdpSocket app;
    // Port 5320 is both the local port and the destination, so it is bound in shared mode to
    // coexist with another socket on that port.
    if (!app.bind(QHostAddress::AnyIPv4, 5320, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return {};
    app.writeDatagram(Wire::searchDatagram(9, 1, 3), QHostAddress(kHost), 5320);
    if (!app.waitForReadyRead(waitMs))
        return {};
    // The buffer is sized from the waiting datagram first, as readDatagram() throws away whatever
    // does not fit.
    QByteArray d(int(app.pendingDatagramSize()), '\0');
    app.readDatagram(d.data(), d.size());
    // The component texts lie 9 bytes apart, at 180, 189, 198 and 207. The revision comes after
    // them at 226 but is read first to match the expected order.
    return { QString::fromUtf8(Wire::text(d, 226)), QString::fromUtf8(Wire::text(d, 180)),
             QString::fromUtf8(Wire::text(d, 189)), QString::fromUtf8(Wire::text(d, 198)),
             QString::fromUtf8(Wire::text(d, 207)) };
}

// Lower-case hex MD5 over the key word, the challenge as four hex digits and a newline: challenge
// 47 is hashed as "002f". The word must equal uploadKeyWord in display().
QByteArray uploadKey(int challenge)
{
    return QCryptographicHash::hash("ARBXUPLD" + QByteArray::number(challenge, 16).rightJustified(4, '0') + "\n",
                                    QCryptographicHash::Md5).toHex();
}

// Fetches a challenge over the control link, then posts the file with the key derived from it.
// This only delivers the file; the caller starts the update with a separate control command. Port
// 8080 must match uploadPort in display().
SimHttp::Result uploadApi(ControlLink &link, const QByteArray &file)
{
    // The challenge is the four hex digits from position 12 of the answer. If they cannot be read,
    // toInt() gives 0 and the key is built from "0000".
    const int challenge = link.request('E', "13070001").body.mid(12, 4).toInt(nullptr, 16);
    QList<QPair<QByteArray, QByteArray>> headers = SimHttp::multipartHeaders();
    headers.append({ "X-Api-Key", uploadKey(challenge) });
    return SimHttp::request(kHost, "POST", "/upload", headers, SimHttp::multipart("file", "/cache/fw.bin", file), 8080);
}

// gzip (RFC 1952) decoded by the system's gzip, independent of the simulator.
QByteArray gunzip(const QByteArray &gz)
{
    QProcess p;
    p.start(QStringLiteral("gzip"), { QStringLiteral("-dc") });
    // A separate text for a missing tool, so that a failed comparison shows the cause instead of
    // looking like a broken gzip stream, which gives an empty result.
    if (!p.waitForStarted(60000))
        return QByteArray("(gzip missing)");
    p.write(gz);
    // gzip reads until the end of its input; without closing the channel it would not exit and
    // waitForFinished() would run into its timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

} // namespace

// Has no fields: each test function starts its own simulator, so none depends on what another left
// behind. Functions ending in _data supply the rows that the function of the same name fetches
// with QFETCH.
class TestSimRestart final : public QObject
{
    Q_OBJECT
private slots:
    void restartTakesTheVersionSent_data();
    void restartTakesTheVersionSent();
    void componentFilesAndUploadApiTakeTheirVersions();
    void restartSilenceAndFactor();
    void transientFaultsHappenOnce();
    void permanentFaults();
    void controlFramingFaults_data();
    void controlFramingFaults();
    void uploadApiRejections_data();
    void uploadApiRejections();
    void gzipReplies();
    void slowWhileFlashing();
    void catalogFilesCarryTheirVersion();
};

void TestSimRestart::restartTakesTheVersionSent_data()
{
    QTest::addColumn<QByteArray>("versionLine");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QStringList>("expected"); // revision, components 1-4
    // The single version covers the revision and the three updated components. Component 4 lies
    // beyond numComponents and stays at 7.7, here and in the rows below.
    QTest::newRow("package line") << QByteArray("ARBENIX-FW version=3.52\n") << QJsonObject()
                                  << QStringList { "3.52", "3.52", "3.52", "3.52", "7.7" };
    // Component 3 is not in the list of two, so it takes the package version 3.52.
    QTest::newRow("per-component versions")
        << QByteArray("ARBENIX-FW version=3.52 components=3.52,1.14\n") << QJsonObject()
        << QStringList { "3.52", "3.52", "1.14", "3.52", "7.7" };
    // The two empty entries of newComponents leave components 3 and 4 at 0.98 and 7.7.
    QTest::newRow("no line: fleet keys") << QByteArray() << QJsonObject()
                                         << QStringList { "9.99", "9.99", "9.98", "0.98", "7.7" };
    // The update succeeds and the display restarts as in the other rows, yet it goes on reporting
    // its old versions.
    QTest::newRow("keep old version") << QByteArray("ARBENIX-FW version=3.52\n")
                                      << QJsonObject { { "keepOldVersion", true } }
                                      << QStringList { "3.40", "3.40", "1.12", "0.98", "7.7" };
}

void TestSimRestart::restartTakesTheVersionSent()
{
    QFETCH(QByteArray, versionLine);
    QFETCH(QJsonObject, faults);
    QFETCH(QStringList, expected);
    DisplaySimulator sim;
    QVERIFY2(startSim(sim, display(3, { { "faults", faults } })), qPrintable(sim.errorString()));
    const QByteArray file = firmware(versionLine);
    QVERIFY(cgiUpdate(file));
    // Versions can be read only once the display is up again; during the restart it accepts no
    // control connection.
    QVERIFY(waitRunningAfterRestarts(sim, 1));
    QCOMPARE(controlVersions(), expected);
    QCOMPARE(discoveryVersions(), expected);
    const QJsonObject report = sim.report(kHost);
    QCOMPARE(report.value("restartCount").toInt(), 1);
    // The report describes the file as it arrived, so name, size and MD5 together show that the
    // multipart body was taken apart without loss.
    const QJsonObject received = report.value("received").toArray().last().toObject();
    QCOMPARE(received.value("fileName").toString(), QStringLiteral("fw.pac"));
    QCOMPARE(qint64(received.value("size").toDouble()), qint64(file.size()));
    QCOMPARE(received.value("md5").toString().toLatin1(), QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex());
}

void TestSimRestart::componentFilesAndUploadApiTakeTheirVersions()
{
    {
        // Series 1: one file per component; the display restarts once they stop.
        DisplaySimulator sim;
        QVERIFY2(startSim(sim, display(1)), qPrintable(sim.errorString()));
        // Component 2 goes first, so the order of the files does not matter to the result.
        // Components 3 and 4 are not sent and keep 0.98 and 7.7.
        for (const QByteArray &line : { QByteArray("ARBENIX-FW component=2 version=1.30\n"),
                                        QByteArray("ARBENIX-FW component=1 version=1.30\n") })
            QVERIFY(SimHttp::request(kHost, "POST", "/cgi-bin/cgictrl?U=77777", SimHttp::multipartHeaders(),
                                     SimHttp::multipart("updatefile", "c.bin", firmware(line, 5000)))
                        .body.contains("File written successfully"));
        QCOMPARE(sim.report(kHost).value("restartCount").toInt(), 0); // more files may follow
        QVERIFY(waitRunningAfterRestarts(sim, 1));
        QCOMPARE(controlVersions(), (QStringList { "1.30", "1.30", "1.30", "0.98", "7.7" }));
    }
    {
        // Series 11: the package goes over /upload, the update over the control link.
        DisplaySimulator sim;
        QVERIFY2(startSim(sim, display(11)), qPrintable(sim.errorString()));
        ControlLink link(kHost);
        QCOMPARE(uploadApi(link, firmware("ARBENIX-FW version=11.2\n")).status, 200);
        // An answer starting with "00" means accepted; a display without a usable file answers
        // "01", as uploadApiRejections() checks.
        QVERIFY(link.request('E', "13030001").body.startsWith("00"));
        // Reading 100 % is the last thing this display answers before it restarts.
        QByteArray progress;
        // The progress value ends in hex, and 0064 is 100. Flashing takes 2 simulated seconds,
        // about 0.1 s here, so 5 s is ample.
        const QDeadlineTimer deadline(5000);
        while (!progress.endsWith("0064") && !deadline.hasExpired())
            progress = link.request('C', "1306").body;
        // The loop also ends at the deadline, so the value has to be checked again.
        QVERIFY2(progress.endsWith("0064"), progress.constData());
        QVERIFY(waitRunningAfterRestarts(sim, 1));
        QCOMPARE(controlVersions(), (QStringList { "11.2", "11.2", "11.2", "11.2", "7.7" }));
        // "marker" says that the version came from the line in the file and not from the fleet
        // keys.
        QCOMPARE(sim.report(kHost).value("updates").toArray().last().toObject().value("versionSource").toString(),
                 QStringLiteral("marker"));
    }
}

void TestSimRestart::restartSilenceAndFactor()
{
    // restartSecs 10 x factor 3 = 30 s, then 10 s silent: 2 s at this time scale.
    DisplaySimulator sim;
    QVERIFY2(startSim(sim, display(3, { { "faults", QJsonObject { { "restartFactor", 3 },
                                                                   { "silentAfterRestart", 10 } } } })),
             qPrintable(sim.errorString()));
    QVERIFY(cgiUpdate(firmware("ARBENIX-FW version=3.52\n")));
    // Started only after cgiUpdate() has seen the result, so a little of the 2 s may already have
    // passed.
    QElapsedTimer since;
    since.start();
    QTRY_COMPARE_WITH_TIMEOUT(sim.report(kHost).value("life").toString(), QStringLiteral("restarting"), 2000);
    QVERIFY(!ControlLink(kHost).connected());
    QVERIFY(!SimHttp::request(kHost, "GET", "/").connected);
    // A short wait, because these three checks must fit into the 1.5 s of restarting. An empty
    // list is the expected outcome.
    QVERIFY(discoveryVersions(200).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(sim.report(kHost).value("life").toString(), QStringLiteral("silent"), 4000);
    QVERIFY(!ControlLink(kHost).connected());
    QVERIFY(waitRunningAfterRestarts(sim, 1));
    // 1700 ms leaves room for the late start of the clock, yet still catches a lost factor: 10 s
    // plus 10 s would take only 1 s here.
    QVERIFY2(since.elapsed() >= 1700, qPrintable(QString::number(since.elapsed())));
    QCOMPARE(controlVersions().value(0), QStringLiteral("3.52"));

    // Silent for ever until a test says otherwise.
    QVERIFY(sim.setDisplay(kHost, { { "faults", QJsonObject { { "silentAfterRestart", -1 }, { "restartFactor", 1 } } } }));
    QVERIFY(cgiUpdate(firmware("ARBENIX-FW version=3.53\n")));
    QTRY_COMPARE_WITH_TIMEOUT(sim.report(kHost).value("life").toString(), QStringLiteral("silent"), 4000);
    // 800 ms is 16 simulated seconds, longer than the 10 s of silence in the first half, so the
    // display is really waiting for the change of the knob.
    QThread::msleep(800);
    QCOMPARE(sim.report(kHost).value("life").toString(), QStringLiteral("silent"));
    // Ends the silence at once: the next line connects without any waiting.
    QVERIFY(sim.setDisplay(kHost, { { "faults", QJsonObject { { "silentAfterRestart", 0 } } } }));
    QVERIFY(ControlLink(kHost).connected());
    QCOMPARE(controlVersions().value(0), QStringLiteral("3.53"));
}

// Each fault is used up by the first matching action: the control request, then the POST, then the
// upload. The same action is repeated after each to show that it now works.
void TestSimRestart::transientFaultsHappenOnce()
{
    DisplaySimulator sim;
    QVERIFY2(startSim(sim, display(3, { { "faults", QJsonObject { { "dropControlOnce", true }, { "http500Once", true },
                                                                   { "cutUploadOnce", true } } } })),
             qPrintable(sim.errorString()));
    {
        ControlLink first(kHost);
        // ask() hands back the raw bytes, so the broken answer can be looked at.
        const QByteArray half = first.ask(Wire::frame('A', "C217"), 1000);
        QVERIFY(!half.isEmpty() && !Wire::parseAnswer(half).ok);     // half an answer, then closed
        // The close can arrive later than the data, hence the retry. The dropped connection is
        // finished, so the request is repeated on a new link.
        QTRY_COMPARE(first.socket().state(), QAbstractSocket::UnconnectedState);
        ControlLink again(kHost);
        QVERIFY(again.request('A', "C217").ok);
    }
    // The same query that post("MM=00") builds, sent directly because the status is needed here.
    QCOMPARE(SimHttp::request(kHost, "POST", "/cgi-bin/cgictrl?MM=00t=123456789", {}, "undefined\r\n").status, 500);
    QCOMPARE(post("MM=00"), QByteArray("OK\r\n"));
    QCOMPARE(post("TCM=00"), QByteArray("OK\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(scan(SimHttp::request(kHost, "GET", "/update/FileCheckResult.json").body, "upload"), 1, 3000);
    const QByteArray file = firmware("ARBENIX-FW version=3.52\n");
    const auto upload = [&] {
        return SimHttp::request(kHost, "POST", "/cgi-bin/cgictrl?CM=00t=123456789", SimHttp::multipartHeaders(),
                                SimHttp::multipart("updatefile", "fw.pac", file));
    };
    // Status 0 stands for no HTTP answer at all.
    QCOMPARE(upload().status, 0);                                   // closed in the middle of the body
    // The display is not left "uploading": it takes the next file.
    QCOMPARE(scan(SimHttp::request(kHost, "GET", "/update/FileCheckResult.json").body, "upload"), 1);
    QCOMPARE(upload().body, QByteArray("OK\r\n"));
    // The cut upload is listed too, marked as not complete, followed by the whole file.
    const QJsonArray received = sim.report(kHost).value("received").toArray();
    QCOMPARE(received.size(), 2);
    QVERIFY(!received.at(0).toObject().value("complete").toBool());
    QCOMPARE(received.at(1).toObject().value("md5").toString().toLatin1(),
             QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex());
}

void TestSimRestart::permanentFaults()
{
    DisplaySimulator sim;
    QVERIFY2(startSim(sim, display(3, { { "faults", QJsonObject { { "http500Always", true } } } })),
             qPrintable(sim.errorString()));
    // Twice, to tell a permanent fault from one that happens once.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(SimHttp::request(kHost, "POST", "/cgi-bin/cgictrl?MM=00t=123456789", {}, "undefined\r\n").status, 500);
    QCOMPARE(SimHttp::request(kHost, "GET", "/").status, 200); // pages are not the update protocol

    // Each change names the fault it ends along with the one it begins, on the same running
    // display.
    QVERIFY(sim.setDisplay(kHost, { { "faults", QJsonObject { { "http500Always", false }, { "uploadAlwaysCut", true } } } }));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(SimHttp::request(kHost, "POST", "/cgi-bin/cgictrl?CM=00t=123456789", SimHttp::multipartHeaders(),
                                  SimHttp::multipart("updatefile", "fw.pac", firmware({}))).status, 0);

    QVERIFY(sim.setDisplay(kHost, { { "faults", QJsonObject { { "uploadAlwaysCut", false }, { "updateFails", true } } } }));
    QVERIFY(!cgiUpdate(firmware("ARBENIX-FW version=3.52\n")));
    // cgiUpdate() also returns false for a refused step or a timeout, so the report is consulted
    // for how the update itself ended.
    const QJsonObject report = sim.report(kHost);
    QVERIFY(!report.value("updates").toArray().last().toObject().value("success").toBool());
    QCOMPARE(report.value("restartCount").toInt(), 0); // a failed update keeps the display up
    QCOMPARE(report.value("revision").toString(), QStringLiteral("3.40"));
}

void TestSimRestart::controlFramingFaults_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QByteArray>("request");   // get-parameter body
    QTest::addColumn<char>("answerType");
    QTest::addColumn<QByteArray>("answerStart");
    // Lower bound in real milliseconds, 20 below the knob to allow for timer tolerance; 0 where no
    // delay is set.
    QTest::addColumn<int>("minimumMs");
    QTest::addColumn<bool>("split");
    QTest::newRow("split answers") << QJsonObject { { "splitAnswersMs", 300 } } << QByteArray("1306") << 'D'
                                   << QByteArray("001306") << 280 << true;
    QTest::newRow("slow answers") << QJsonObject { { "slowAnswerMs", 400 } } << QByteArray("11F0") << 'D'
                                  << QByteArray("0011F0") << 380 << false;
    // The body ends in the assetTag that the test function configures. A get-parameter request is
    // normally answered with type 'D', so 'B' marks the answer to something else.
    QTest::newRow("asset tag instead") << QJsonObject { { "wrongAnswerCode", "assetTag" } } << QByteArray("1306") << 'B'
                                       << QByteArray("C10BGate 7") << 0 << false;
    QTest::newRow("component version instead") << QJsonObject { { "wrongAnswerCode", "componentVersion" } }
                                               << QByteArray("1306") << 'B' << QByteArray("CB0200013.40") << 0 << false;
    // The type is right and the frame is valid, but the body is not for 1306: a client must
    // compare the parameter as well as the type.
    QTest::newRow("other parameter") << QJsonObject { { "wrongAnswerCode", "otherParameter" } } << QByteArray("1306")
                                     << 'D' << QByteArray("0000D6") << 0 << false;
}

void TestSimRestart::controlFramingFaults()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QByteArray, request);
    QFETCH(char, answerType);
    QFETCH(QByteArray, answerStart);
    QFETCH(int, minimumMs);
    QFETCH(bool, split);
    DisplaySimulator sim;
    QVERIFY2(startSim(sim, display(3, { { "assetTag", "Gate 7" }, { "faults", faults } })), qPrintable(sim.errorString()));
    ControlLink link(kHost);
    QElapsedTimer t;
    t.start();
    // Written to the socket directly, since the test has to see the separate pieces as they
    // arrive.
    link.socket().write(Wire::frame('C', request));
    QVERIFY(link.socket().waitForReadyRead(3000));
    QByteArray got = link.socket().readAll();
    QCOMPARE(got.endsWith('\r'), !split);                           // the first piece is not the whole frame
    // A frame ends with a carriage return, so pieces are collected until one arrives or nothing
    // comes for 2 s.
    while (!got.endsWith('\r') && link.socket().waitForReadyRead(2000))
        got += link.socket().readAll();
    QVERIFY2(t.elapsed() >= minimumMs, qPrintable(QString::number(t.elapsed())));
    // The wrong answers must parse as well: they differ in content, not in framing.
    const Wire::Answer a = Wire::parseAnswer(got);
    QVERIFY2(a.ok, got.toHex().constData());
    QCOMPARE(a.type, answerType);
    QVERIFY2(a.body.startsWith(answerStart), a.body.constData());
}

void TestSimRestart::uploadApiRejections_data()
{
    QTest::addColumn<QString>("reject");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bodyPart");
    QTest::newRow("401") << "401" << 401 << QByteArray("invalid key");
    QTest::newRow("403") << "403" << 403 << QByteArray("not requested");
    QTest::newRow("500") << "500" << 500 << QByteArray("internal");
    // The refusal comes with status 200, so it can be recognised only from the body.
    QTest::newRow("refused in JSON") << "json" << 200 << QByteArray("\"rejected\"");
}

void TestSimRestart::uploadApiRejections()
{
    QFETCH(QString, reject);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyPart);
    DisplaySimulator sim;
    QVERIFY2(startSim(sim, display(11, { { "httpServerMode", 1 }, { "powerSaveModeVcp", 1 },
                                         { "faults", QJsonObject { { "uploadReject", reject } } } })),
             qPrintable(sim.errorString()));
    ControlLink link(kHost);
    // The last four digits are the value: 11F0 sets httpServerMode to 2 and 11EE sets
    // powerSaveModeVcp to 2.
    QVERIFY(link.request('E', "11F00002").body.startsWith("00"));  // web server on, as a client does
    QVERIFY(link.request('E', "11EE0002").body.startsWith("00"));
    const SimHttp::Result r = uploadApi(link, firmware({}));
    QCOMPARE(r.status, status);
    QVERIFY2(r.body.contains(bodyPart), r.body.constData());
    QVERIFY(link.request('E', "13030001").body.startsWith("01"));  // nothing to start
    QVERIFY(link.request('E', "11F00001").body.startsWith("00"));  // restored
    const QJsonObject report = sim.report(kHost);
    QCOMPARE(report.value("httpServerMode").toInt(), 1);
    QVERIFY(!report.value("webServerOn").toBool());
    // Still 2, because only 11F0 was set back. This shows that the write took effect and that
    // restoring one setting leaves the other alone.
    QCOMPARE(report.value("powerSaveModeVcp").toInt(), 2);
    QCOMPARE(report.value("received").toArray().first().toObject().value("status").toInt(), status);
}

void TestSimRestart::gzipReplies()
{
    DisplaySimulator sim;
    QVERIFY2(startSim(sim, display(3, { { "faults", QJsonObject { { "gzipReplies", true } } } })),
             qPrintable(sim.errorString()));
    // The display compresses only for a client that offers gzip; the same request without the
    // header, further down, comes back plain even with the fault on.
    const SimHttp::Result zipped = SimHttp::request(kHost, "GET", "/update/FileCheckResult.json",
                                                    { { "Accept-Encoding", "gzip, deflate" } });
    QVERIFY(zipped.head.toLower().contains("content-encoding: gzip"));
    QCOMPARE(gunzip(zipped.body), QByteArray("{\"upload\":1,\"paccheck_result\":0,\"fwcheck_result\":[]}"));
    const SimHttp::Result plain = SimHttp::request(kHost, "GET", "/update/FileCheckResult.json");
    QVERIFY(!plain.head.toLower().contains("content-encoding"));
    QVERIFY(plain.body.startsWith("{\"upload\":1"));
}

void TestSimRestart::slowWhileFlashing()
{
    DisplaySimulator sim;
    // 60 s of flashing last 3 s at this time scale, long enough for an answer delayed by 600 ms to
    // fall within them.
    QVERIFY2(startSim(sim, display(11, { { "update", QJsonObject { { "durationSecs", 60 } } },
                                         { "faults", QJsonObject { { "slowWhileFlashingMs", 600 } } } })),
             qPrintable(sim.errorString()));
    ControlLink link(kHost);
    QElapsedTimer t;
    t.start();
    QVERIFY(link.request('C', "1306").ok);
    // Before flashing the answer is prompt; the limit lies below the 600 ms of the knob.
    QVERIFY(t.elapsed() < 500);
    QCOMPARE(uploadApi(link, firmware({})).status, 200);
    QVERIFY(link.request('E', "13030001").body.startsWith("00"));
    // Restarted after the start command, so only the progress request is timed.
    t.restart();
    const Wire::Answer during = link.request('C', "1306", 3000);
    QVERIFY(during.ok);
    QVERIFY2(t.elapsed() >= 580, qPrintable(QString::number(t.elapsed())));
}

void TestSimRestart::catalogFilesCarryTheirVersion()
{
    // Five ways to describe a file: an archive with members, a fixed size, a generated size, a
    // file too small for its version line (10 bytes against 23) and one with the marker switched
    // off. The last two must come without a line.
    const QJsonObject releases {
        { "scheme", "http" },
        { "info", QJsonObject { { "databaseVersion", 3 } } },
        { "firmware", QJsonArray {
              QJsonObject { { "models", QJsonArray { "CV4-551" } }, { "seriesName", "SERIES_CORVID4" },
                            { "changes", QJsonObject { { "version", "1.30" } } },
                            { "file", QJsonObject { { "name", "cv4.zip" }, { "members", QJsonArray {
                                  QJsonObject { { "name", "c1.bin" }, { "size", 3000 } },
                                  QJsonObject { { "name", "c2.bin" }, { "size", 3000 } },
                                  QJsonObject { { "name", "readme.txt" }, { "text", "notes" } } } } } } },
              QJsonObject { { "models", QJsonArray { "CV5-650" } }, { "seriesName", "SERIES_CORVID5" },
                            { "changes", QJsonObject { { "version", "3.52" } } },
                            { "file", QJsonObject { { "name", "cv5.pac" }, { "size", 5000 } } } },
              QJsonObject { { "models", QJsonArray { "SIR-98" } }, { "seriesName", "SERIES_SIROCCO" },
                            { "changes", QJsonObject { { "version", "11.2" } } },
                            { "file", QJsonObject { { "name", "sir.bin" }, { "generated_size", 700000 } } } },
              QJsonObject { { "models", QJsonArray { "TINY" } }, { "changes", QJsonObject { { "version", "1.0" } } },
                            { "file", QJsonObject { { "name", "tiny.bin" }, { "size", 10 } } } },
              QJsonObject { { "models", QJsonArray { "PLAIN" } }, { "changes", QJsonObject { { "version", "1.0" } } },
                            { "file", QJsonObject { { "name", "plain.bin" }, { "size", 900 }, { "marker", false } } } } } } };
    CatalogServer server;
    QVERIFY2(server.start(releases), qPrintable(server.errorText()));
    const QJsonArray catalog = server.catalogJson().value("firmware").toArray();
    // Indexed like the catalog. Entry 0 is only a placeholder, since the archive is checked member
    // by member after the loop.
    const QStringList expectedHeads { "", "ARBENIX-FW version=3.52\n", "ARBENIX-FW version=11.2\n", "", "" };
    for (int i = 1; i < 5; ++i) {
        const QJsonObject entry = catalog.at(i).toObject();
        const QUrl url(entry.value("downloadLoc").toString());
        const SimHttp::Result got = SimHttp::request(url.host(), "GET", url.path().toLatin1(), {}, {}, quint16(url.port()));
        QCOMPARE(got.status, 200);
        // Size and checksum in the catalog must describe the bytes as served, version line
        // included; a client that verifies its download would reject the file otherwise.
        QCOMPARE(got.body.size(), entry.value("fileSize").toInt());
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(got.body, QCryptographicHash::Md5).toHex()),
                 entry.value("fileChecksum").toString());
        const QString head = expectedHeads.at(i);
        if (head.isEmpty())
            QVERIFY(!got.body.contains("ARBENIX-FW"));
        else
            QVERIFY2(got.body.startsWith(head.toLatin1()), got.body.left(40).constData());
    }
    // Series 1 archives: member f is component f+1.
    QTemporaryDir dir;
    // Read from the server's directory and not over HTTP; members are unpacked into a temporary
    // directory that is removed when the test ends.
    const QString zip = server.wwwRoot() + QStringLiteral("/firmware/cv4.zip");
    const QJsonArray unpacked = catalog.at(0).toObject().value("unpackedFileInfo").toArray();
    // Only the two binaries; readme.txt is the third member and is left out.
    for (int f = 0; f < 2; ++f) {
        const QString name = unpacked.at(f).toObject().value("fileName").toString();
        const QString out = JlCompress::extractFile(zip, name, dir.filePath(name));
        // extractFile() returns an empty path on failure, which makes the open below fail.
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QVERIFY(data.startsWith("ARBENIX-FW component=" + QByteArray::number(f + 1) + " version=1.30\n"));
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()),
                 unpacked.at(f).toObject().value("fileChecksum").toString());
    }
}

// Runs with a QCoreApplication, so no display server is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSimRestart)
#include "tst_sim_restart.moc"
