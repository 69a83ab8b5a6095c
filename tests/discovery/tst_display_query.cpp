// The control client against a scripted display over real sockets (own
// network namespace: port 7142 and the web probes' port 80 on 127.0.0.x).
#include "ScriptedDisplay.h"
#include "discovery/DisplayQuery.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {
// The two addresses have separate web servers, so the paths each one logs show which probe reached
// it.
const QHostAddress kMain(QStringLiteral("127.0.0.2"));
const QHostAddress kSecond(QStringLiteral("127.0.0.3"));
const QHostAddress kNoSecond(QStringLiteral("0.0.0.0"));

// Many bounds below are worked out from these values, so they have to change together with the
// tests' expectations.
const DisplayQuery::Timing kFast{1500, 250, 800};

// Some answers carry their text as hex digits: "P556" becomes "50353536".
QByteArray hexText(const QByteArray &t) { return t.toHex().toUpper(); }
// The three helpers differ only in the type letter given to the frame. In this script B carries
// command answers, D the parameter values read and F the replies to parameters being set.
QByteArray B(const QByteArray &body) { return ScriptedControl::frame('B', body); }
QByteArray D(const QByteArray &body) { return ScriptedControl::frame('D', body); }
QByteArray F(const QByteArray &body) { return ScriptedControl::frame('F', body); }

// A display that supports every request.
QByteArray fullDisplay(const QByteArray &b)
{
    // The cases are tried from the top, so exact bodies and narrow prefixes must stay above the
    // general rule for eight characters at the end. C00B0020 and CA0B0102 are also eight
    // characters long and would otherwise be answered as parameters.
    if (b == "C217") return B("C317" + hexText("P556"));
    if (b == "01D6") return B("0200D60000040001");
    if (b == "C203D60001") return B("00C203D60001");
    if (b == "C203D60004") return B("00C203D60004");
    if (b == "C216") return B("C316" + hexText("SN0001"));
    if (b == "C03F") return B("C13F" + hexText("R1.100"));
    if (b == "C03E") {
        QByteArray rest;
        // Each version fills a field of eight bytes, padded with zero bytes, before it is turned
        // into hex. "1.01" thus takes 16 digits and the four versions 64.
        for (const char *v : {"1.01", "2.02", "3.03", "4.04"})
            rest += hexText(QByteArray(v).leftJustified(8, '\0'));
        return B("C13E" + rest);
    }
    if (b == "CA0200") return B("CB020000R2.000");
    // The component number is repeated in the answer, which lets the client match it to the
    // request: CA0203 gives CB020003V3. CA0200 has to be handled before this prefix.
    if (b.startsWith("CA020")) return B("CB02000" + b.right(1) + "V" + b.right(1));
    // The asset tag comes in two chunks of plain text, which the client joins to TAG-ONE-TWO.
    if (b == "C00B0020") return B("C10BTAG-ONE");
    if (b == "C00B2020") return B("C10B-TWO");
    if (b == "CA0B00") return B("CB0B0001");
    // Repeats the requested setting as the new one, so CA0B0102 is answered with CB0B0002.
    if (b.startsWith("CA0B01")) return B("CB0B00" + b.right(2));
    // The value is in the last four digits: 0041 is the letter A. The parameters below follow the
    // same layout, so 0032 in the answer to 1306 is read as 0x32.
    if (b == "023E") return D("00023E0000FF0041");
    if (b == "11EE") return D("0011EE0000020002");
    if (b == "11F0") return D("0011F00000020001");
    if (b == "1306") return D("0013060000640032");
    // A parameter being set is confirmed with its own code and value: 13070001 gives
    // 0013070000FF0001.
    if (b.size() == 8) return F("00" + b.left(4) + "0000FF" + b.right(4));
    // Anything else is answered as not supported, which is also what the fallback tests send on
    // purpose.
    return B("BE");
}
} // namespace

// Each test gets new servers from init(), so logs, connection counts and scripts never carry over.
// The pointers own the servers, and a test that deletes one must set its pointer to null, because
// cleanup() deletes it again.
class TestTcpClient : public QObject
{
    Q_OBJECT

    ScriptedControl *control = nullptr;
    ScriptedWeb *mainWeb = nullptr;
    ScriptedWeb *secondWeb = nullptr;

    // Runs one query; exactly one result must come, and no second one later.
    bool run(quint32 bits, const QHostAddress &second, DisplayQueryReply *out, int limitMs = 8000,
             const DisplayQuery::Timing &timing = kFast, const QHostAddress &main = kMain)
    {
        // The client lives only for this call, so nothing it still had pending can reach the
        // servers during the next run. The reply is copied to out only on success.
        DisplayQuery client;
        client.setTiming(timing);
        QSignalSpy spy(&client, &DisplayQuery::resultReady);
        client.setRequestFlags(int(bits));
        client.start(main, 7142, second);
        QElapsedTimer t;
        t.start();
        while (spy.isEmpty() && t.elapsed() < limitMs)
            QTest::qWait(20);
        // A query without a result fails here at once. Only after a first result is it worth
        // waiting two reply time-outs for a second one.
        if (spy.size() != 1)
            return false;
        QTest::qWait(timing.replyMs * 2);
        if (spy.size() != 1)
            return false;
        *out = spy.at(0).at(0).value<DisplayQueryReply>();
        return true;
    }

private slots:
    void initTestCase()
    {
        registerDisplayRecordTypes();
        // Port 80 and 7142 on 127.0.0.x and a dummy link: only in a namespace of our own.
        if (QNetworkInterface::allInterfaces().size() > 1)
            QSKIP("needs a private network namespace (run through ctest as root)");
    }

    void init()
    {
        control = new ScriptedControl;
        // The default script; a test that needs other behaviour replaces it before its query.
        control->answer = fullDisplay;
        QVERIFY(control->listen(kMain));
        mainWeb = new ScriptedWeb;
        QVERIFY(mainWeb->listen(kMain));
        secondWeb = new ScriptedWeb;
        QVERIFY(secondWeb->listen(kSecond));
    }
    void cleanup()
    {
        delete control;
        delete mainWeb;
        delete secondWeb;
    }

    void fullQuery()
    {
        // The lock probe takes a page that refers to the logon script as a locked web server,
        // status 1. With the server's default page the status is 0.
        mainWeb->body = "<html><script src=\"/Logon/logon.js\"></script></html>";
        DisplayQueryReply r;
        const quint32 bits = 0x7 | 0x8 | 0x10 | 0x80 | 0x100 | 0x200 | 0x1000 | 0x2000 | 0x100000 | 0x800000;
        QVERIFY(run(bits, kSecond, &r));
        QCOMPARE(r.result, 0);
        // The reply carries the flags it was asked with, which lets a receiver tell the results of
        // successive queries apart.
        QCOMPARE(r.requestFlags, bits);
        QCOMPARE(r.ipAddress, kMain);
        QCOMPARE(r.modelName, QString("P556"));
        QCOMPARE(r.serialNumber, QString("SN0001"));
        QCOMPARE(r.powerState, 1);
        QCOMPARE(r.revision, QString("R1.100"));
        QCOMPARE(r.firmwareVersions.mid(0, 4), QStringList({"1.01", "2.02", "3.03", "4.04"}));
        QCOMPARE(r.vcp023EChar, QString("A"));
        QCOMPARE(r.assetTag, QString("TAG-ONE-TWO"));
        QCOMPARE(r.ip2Status, 0);
        QCOMPARE(r.lockStatus, 1);
        QCOMPARE(r.powerSaveMode, 1);
        QCOMPARE(r.powerSaveModeVcp, 2);
        QCOMPARE(r.httpServerModeVcp, 1);
        // The client sends in a fixed order of its own, not by bit value: 01D6, asked by 0x4, goes
        // out before C216, asked by 0x2, and C03E comes after the asset tag.
        const QList<QByteArray> order{"C217", "01D6", "C216", "C03F", "023E", "C00B0020", "C00B2020",
                                      "CA0B00", "C03E", "11F0", "11EE"};
        QCOMPARE(control->requests, order);
        QCOMPARE(control->connections, 1);
        // The lock probe asks the main address for /index.html, and the reachability probe asks
        // the second address for the root page.
        QCOMPARE(mainWeb->paths, QList<QByteArray>{"/index.html"});
        QCOMPARE(secondWeb->paths, QList<QByteArray>{"/"});
    }

    void newerVersionCommands()
    {
        DisplayQueryReply r;
        // 0x40 asks for the revision with CA0200, and 0x20 for the components, which takes one
        // request each from CA0201 to CA0204.
        QVERIFY(run(0x20 | 0x40, kNoSecond, &r));
        QCOMPARE(r.revision, QString("R2.000"));
        QCOMPARE(r.firmwareVersions.mid(0, 4), QStringList({"V1", "V2", "V3", "V4"}));
        QCOMPARE(control->requests, QList<QByteArray>({"CA0200", "CA0201", "CA0202", "CA0203", "CA0204"}));
    }

    void unsupportedOlderCommandsFallBack()
    {
        control->answer = [](const QByteArray &b) {
            return (b == "C03F" || b == "C03E") ? B("BE") : fullDisplay(b);
        };
        DisplayQueryReply r;
        QVERIFY(run(0x8 | 0x10 | 0x20, kNoSecond, &r));
        QCOMPARE(r.result, 0);
        // BE to C03F asks CA0200; BE to C03E drops CA0200 and CA02nn with it.
        QCOMPARE(control->requests, QList<QByteArray>({"C03F", "C03E"}));
        // The same server takes both runs, so the log is emptied to compare the second one alone.
        control->requests.clear();
        // With 0x10 left out there is no C03E to cancel the newer requests, so the CA0200 added
        // after C03F is really sent and supplies the revision.
        QVERIFY(run(0x8 | 0x20, kNoSecond, &r));
        QCOMPARE(control->requests.mid(0, 3), QList<QByteArray>({"C03F", "CA0200", "CA0201"}));
        QCOMPARE(r.revision, QString("R2.000"));
    }

    // Silence on C03F is taken as not supported after a single try. Other unanswered requests are
    // tried four times, with a new connection for each further try.
    void silentC03FFallsBackWithoutReconnecting()
    {
        control->answer = [](const QByteArray &b) { return b == "C03F" ? ScriptedControl::silent() : fullDisplay(b); };
        DisplayQueryReply r;
        QVERIFY(run(0x1 | 0x8, kNoSecond, &r));
        QCOMPARE(r.result, 0);
        QCOMPARE(r.revision, QString("R2.000"));
        QCOMPARE(control->requests, QList<QByteArray>({"C217", "C03F", "CA0200"}));
        QCOMPARE(control->connections, 1);
    }

    void secondAddressProbe()
    {
        DisplayQueryReply r;
        QVERIFY(run(0x200, kNoSecond, &r));
        QCOMPARE(r.ip2Status, 1); // 0.0.0.0: no request at all
        QVERIFY(secondWeb->paths.isEmpty());
        // This bit concerns the second address alone, so the main web server must not be asked
        // either.
        QVERIFY(mainWeb->paths.isEmpty());

        secondWeb->body.clear();
        QVERIFY(run(0x200, kSecond, &r));
        QCOMPARE(r.ip2Status, 1); // an empty page is not reachable
        QCOMPARE(secondWeb->paths.size(), 1);

        QVERIFY(run(0x200, QHostAddress(QStringLiteral("127.0.0.4")), &r)); // nothing listens
        QCOMPARE(r.ip2Status, 1);
        QVERIFY(run(0x200, QHostAddress(), &r)); // a null address is probed and fails
        QCOMPARE(r.ip2Status, 1);
        // A failed probe is a finding, not an error, so the query itself still succeeds.
        QCOMPARE(r.result, 0);
    }

    void lockProbe()
    {
        DisplayQueryReply r;
        QVERIFY(run(0x1000, kNoSecond, &r));
        QCOMPARE(r.lockStatus, 0);
        // An empty page gives 2, just as a silent or missing web server does below; the probe does
        // not tell these apart.
        mainWeb->body.clear();
        QVERIFY(run(0x1000, kNoSecond, &r));
        QCOMPARE(r.lockStatus, 2);
        mainWeb->silent = true; // bounded by the probe's response time-out
        QElapsedTimer t;
        t.start();
        // The added model request shows that a hanging web probe does not keep the control
        // connection from getting its answer.
        QVERIFY(run(0x1000 | 0x1, kNoSecond, &r));
        QCOMPARE(r.lockStatus, 2);
        QCOMPARE(r.modelName, QString("P556"));
        QVERIFY(t.elapsed() >= kFast.probeMs);
        delete mainWeb; // web server switched off
        // Cleared because cleanup() would otherwise delete the server a second time.
        mainWeb = nullptr;
        QVERIFY(run(0x1000, kNoSecond, &r));
        QCOMPARE(r.lockStatus, 2);
        QCOMPARE(r.result, 0);
    }

    void noBitsReportsAtOnce()
    {
        DisplayQueryReply r;
        QVERIFY(run(0, kNoSecond, &r));
        QCOMPARE(r.result, 0);
        QVERIFY(control->requests.isEmpty());
        // Even with nothing to ask, the client connects first and reports success afterwards.
        QCOMPARE(control->connections, 1);
    }

    // The first two digits of the power answer decide: 00 accepts the request and gives the new
    // state, 01 refuses it and ends the query with -3003.
    void powerCommands()
    {
        DisplayQueryReply r;
        QVERIFY(run(0x400, kNoSecond, &r));
        QCOMPARE(r.powerState, 1);
        QVERIFY(run(0x800, kNoSecond, &r));
        QCOMPARE(r.powerState, 4);
        // The display refuses: the query fails as refused, naming the request.
        control->answer = [](const QByteArray &) { return B("01C203D60001"); };
        QVERIFY(run(0x400, kNoSecond, &r));
        QCOMPARE(r.result, -3003);
        QCOMPARE(r.refusedRequest, 0x400u);
    }

    void updatePreparationParameters()
    {
        DisplayQueryReply r;
        QVERIFY(run(0x20000 | 0x40000 | 0x80000 | 0x200000 | 0x2000000 | 0x4000, kNoSecond, &r));
        QCOMPARE(r.result, 0);
        // The script confirms 13070001 with the value 0001, and that is what the reply must
        // contain.
        QCOMPARE(r.vcp1307Value, 1);
        QCOMPARE(r.vcp1306Value, 0x32);
        QCOMPARE(r.httpServerModeVcp, 2);
        QCOMPARE(r.powerSaveModeVcp, 2);
        QCOMPARE(r.powerSaveMode, 2);
        // The power-save command goes first although 0x4000 is the lowest of these bits only by
        // chance of numbering; the two mode settings come after the upload and update requests,
        // not in the order given above.
        QCOMPARE(control->requests, QList<QByteArray>({"CA0B0102", "13070001", "13030001", "1306", "11F00002", "11EE0002"}));
    }

    void badAnswersFailTheQuery_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QByteArray badCheck = B("C317" + hexText("P556"));
        // Flips one bit in the byte before the last, so the frame keeps its length and body and
        // only the check can reject it.
        badCheck[badCheck.size() - 2] = char(badCheck.at(badCheck.size() - 2) ^ 0x20);
        QTest::newRow("wrong check code") << badCheck;
        QTest::newRow("garbage") << QByteArray("HTTP/1.0 400 Bad Request\r\n\r\n");
        // The bytes contain no end of a frame. The client must give up on such a stream as
        // malformed instead of collecting it without limit.
        QTest::newRow("oversized") << QByteArray(70000, '\x01');
    }
    void badAnswersFailTheQuery()
    {
        QFETCH(QByteArray, reply);
        // Only C216 is spoiled. It is the last of the three requests, so the model and the power
        // state have been read by then and must still be in the failed reply.
        control->answer = [reply](const QByteArray &b) { return b == "C216" ? reply : fullDisplay(b); };
        DisplayQueryReply r;
        QVERIFY(run(0x7, kNoSecond, &r));
        QCOMPARE(r.result, -3001);
        QCOMPARE(r.modelName, QString("P556")); // read before the failure
        QCOMPARE(r.powerState, 1);
    }

    void answerSplitAcrossReads()
    {
        // Over a VPN or a busy switch an answer may come in pieces.
        control->splitAtByte = 9;
        // The pause is well below the reply time-out of 250 ms, so a split answer must be put
        // together without a repeated request or a new connection.
        control->splitDelayMs = 50;
        DisplayQueryReply r;
        QVERIFY(run(0x7 | 0x100 | 0x800000, kNoSecond, &r));
        QCOMPARE(r.result, 0);
        QCOMPARE(r.modelName, QString("P556"));
        QCOMPARE(r.serialNumber, QString("SN0001"));
        QCOMPARE(r.powerState, 1);
        QCOMPARE(r.assetTag, QString("TAG-ONE-TWO"));
        QCOMPARE(r.powerSaveModeVcp, 2);
        QCOMPARE(control->connections, 1);
    }

    void unfinishedAnswerTimesOut()
    {
        // A frame whose end never comes is a missing answer: the request is
        // sent again and finally dropped, not failed as malformed.
        control->answer = [](const QByteArray &b) {
            // Cutting the frame after 12 bytes leaves a valid beginning, so the client keeps
            // waiting for the rest until its time-out.
            return b == "C216" ? B("C316" + hexText("SN0001")).left(12) : fullDisplay(b);
        };
        DisplayQueryReply r;
        QVERIFY(run(0x7, kNoSecond, &r));
        // The other requests were answered, so losing one still counts as success; its field
        // simply stays empty.
        QCOMPARE(r.result, 0);
        QCOMPARE(r.modelName, QString("P556"));
        QVERIFY(r.serialNumber.isEmpty());
        QCOMPARE(control->requests.count("C216"), 4);
    }

    void answersToOtherRequestsAreIgnored()
    {
        // A display answering every request with an asset-tag chunk, or with
        // component version 1: nothing is taken from the wrong answers, the
        // tag stays within its 64 bytes and the query still ends.
        const QByteArray chunk = B("C10B" + QByteArray(32, 'X'));
        // Two chunks of 32 bytes already fill the 64 the tag may have, so a client that took every
        // one of them would soon exceed the limit.
        for (const QByteArray &wrong : {chunk, B("CB020001V1")}) {
            control->requests.clear();
            control->answer = [wrong](const QByteArray &) { return wrong; };
            QElapsedTimer t;
            t.start();
            DisplayQueryReply r;
            // Each request that gets only wrong answers runs into its time-outs, so this run is
            // allowed far more time than the usual 8 seconds.
            QVERIFY(run(0x7 | 0x20 | 0x40 | 0x100, kNoSecond, &r, 30000));
            QVERIFY(r.assetTag.toUtf8().size() <= 64);
            QVERIFY(r.modelName.isEmpty());
            QVERIFY(r.revision.isEmpty());
            // The second script does answer for component 1, so that entry may be filled.
            // Components 2 to 4 are never answered and have to stay empty.
            QCOMPARE(r.firmwareVersions.mid(1, 3), QStringList({"", "", ""}));
            QVERIFY2(t.elapsed() < 25000, qPrintable(QString::number(t.elapsed())));
        }
        // A stale answer arriving just before the right one is skipped.
        control->requests.clear();
        control->answer = [](const QByteArray &b) {
            // Both frames are sent together. The first is an answer to C217, so the client must
            // drop it and go on reading the same data.
            return b == "C216" ? B("C317" + hexText("OLD")) + fullDisplay(b) : fullDisplay(b);
        };
        DisplayQueryReply r;
        QVERIFY(run(0x7, kNoSecond, &r));
        QCOMPARE(r.result, 0);
        QCOMPARE(r.modelName, QString("P556"));
        QCOMPARE(r.serialNumber, QString("SN0001"));
        // A single C216 shows that skipping the old answer did not cost a repeated request.
        QCOMPARE(control->requests.count("C216"), 1);
    }

    void refusedConnection()
    {
        // With nobody listening on the port, the system refuses the connection immediately.
        delete control;
        control = nullptr;
        QElapsedTimer t;
        t.start();
        DisplayQueryReply r;
        QVERIFY(run(0x7, kNoSecond, &r));
        QCOMPARE(r.result, -1);
        // The limit of 1500 ms includes the 500 ms pause at the end of run(), so the failure
        // cannot have waited for the connection timer.
        QVERIFY(t.elapsed() < kFast.connectMs);
    }

    void failuresNeverReportInsideStart()
    {
        // No route at all: the socket fails at once, yet the caller hears of
        // it only from the event loop, after start() has returned.
        DisplayQuery client;
        client.setTiming(kFast);
        // Raised only around start(). A result signalled during that call would find it set and
        // fail the test.
        bool insideStart = false;
        int reports = 0;
        int result = 0;
        connect(&client, &DisplayQuery::resultReady, this, [&](const DisplayQueryReply &r) {
            QVERIFY(!insideStart);
            ++reports;
            result = r.result;
        });
        client.setRequestFlags(0x7);
        insideStart = true;
        client.start(QHostAddress(QStringLiteral("10.99.0.1")), 7142, QHostAddress());
        insideStart = false;
        QTRY_COMPARE(reports, 1);
        QCOMPARE(result, -1);
        // Gives a second report the chance to arrive before the count is checked again.
        QTest::qWait(300);
        QCOMPARE(reports, 1);
    }

    void connectionNeverMade()
    {
        // A host on a silent link: the connection attempt hangs until the timer.
        // A link whose far end has no address: nobody answers the address lookup.
        QProcess::execute("ip", {"link", "add", "arbx0", "type", "veth", "peer", "name", "arbx1"});
        QProcess::execute("ip", {"addr", "add", "10.77.0.1/24", "dev", "arbx0"});
        // A veth link carries traffic only when both ends are up, so the far end is raised first.
        QProcess::execute("ip", {"link", "set", "arbx1", "up"});
        // Raising the link fails as well when it could not be created above, so checking this last
        // command is enough to skip.
        if (QProcess::execute("ip", {"link", "set", "arbx0", "up"}) != 0)
            QSKIP("cannot create a link here");
        QElapsedTimer t;
        t.start();
        DisplayQueryReply r;
        QVERIFY(run(0x7, kNoSecond, &r, 8000, kFast, QHostAddress(QStringLiteral("10.77.0.9"))));
        QCOMPARE(r.result, -1);
        // Allows 50 ms for an early timer, so the failure must take at least 1450 ms.
        QVERIFY(t.elapsed() >= kFast.connectMs - 50);
        // Deleting one end of a veth pair removes the other too.
        QProcess::execute("ip", {"link", "del", "arbx0"});
    }

    void displayThatNeverAnswers()
    {
        control->answer = [](const QByteArray &) { return ScriptedControl::silent(); };
        QElapsedTimer t;
        t.start();
        DisplayQueryReply r;
        QVERIFY(run(0x7, kNoSecond, &r));
        QCOMPARE(r.result, -1);
        // Four tries of the first request (three reconnections), then each
        // remaining request once; nothing answered is a failure.
        QCOMPARE(control->connections, 4);
        QCOMPARE(control->requests, QList<QByteArray>({"C217", "C217", "C217", "C217", "01D6", "C216"}));
        // Six requests of 250 ms each and the 500 ms pause in run() come to about 2000 ms; the
        // bound is 7 * 250 + 2000 = 3750 ms.
        QVERIFY(t.elapsed() < 7 * kFast.replyMs + 2000);
    }

    void requestThatIsNeverAnsweredIsDropped()
    {
        // Only the power request stays unanswered. It is dropped after its fourth try, the queue
        // goes on with C216, and the power state keeps its initial 0.
        control->answer = [](const QByteArray &b) { return b == "01D6" ? ScriptedControl::silent() : fullDisplay(b); };
        DisplayQueryReply r;
        QVERIFY(run(0x7, kNoSecond, &r));
        QCOMPARE(r.result, 0);
        QCOMPARE(r.modelName, QString("P556"));
        QCOMPARE(r.serialNumber, QString("SN0001"));
        QCOMPARE(r.powerState, 0);
        QCOMPARE(control->requests.count("01D6"), 4);
    }

    void droppedConnectionResumes()
    {
        int drops = 0;
        control->answer = [&drops](const QByteArray &b) {
            // The counter goes up only for C216, since the right side is not evaluated for other
            // bodies. The first C216 drops the connection and the next one is answered.
            if (b == "C216" && drops++ == 0)
                return ScriptedControl::drop();
            return fullDisplay(b);
        };
        DisplayQueryReply r;
        QVERIFY(run(0x7 | 0x100, kNoSecond, &r));
        QCOMPARE(r.result, 0);
        QCOMPARE(r.serialNumber, QString("SN0001"));
        QCOMPARE(r.modelName, QString("P556"));
        QCOMPARE(r.powerState, 1);
        QCOMPARE(r.assetTag, QString("TAG-ONE-TWO"));
        // One new connection is enough, and the values read before the drop are kept.
        QCOMPARE(control->connections, 2);
    }

    void displayThatKeepsDropping()
    {
        control->answer = [](const QByteArray &b) { return b == "C217" ? fullDisplay(b) : ScriptedControl::drop(); };
        DisplayQueryReply r;
        QVERIFY(run(0x7, kNoSecond, &r));
        QCOMPARE(r.result, -1);
        QCOMPARE(r.modelName, QString("P556"));
        // The first connection and three more; after that the query fails but keeps the model it
        // had read.
        QCOMPARE(control->connections, 4);
    }

    void oddPowerAnswersEnd()
    {
        // The frame itself is valid but ends before the power state, so the client asks again.
        // kMaxStalledAnswers bounds this, after which the request is given up and the next one
        // sent.
        control->answer = [](const QByteArray &b) { return b == "01D6" ? B("0200D6") : fullDisplay(b); };
        DisplayQueryReply r;
        QVERIFY(run(0x7, kNoSecond, &r));
        QCOMPARE(r.result, 0);
        QCOMPARE(control->requests.count("01D6"), ControlProtocol::kMaxStalledAnswers);
        QCOMPARE(r.serialNumber, QString("SN0001"));
    }

    void randomAnswersNeverHang()
    {
        // The fixed seed starts each run of the test from the same random sequence.
        QRandomGenerator rng(7142);
        for (int round = 0; round < 30; ++round) {
            const int len = int(rng.bounded(40));
            // The generator is taken by reference so that its sequence continues over all answers,
            // while len is copied and stays the same for the round.
            control->answer = [&rng, len](const QByteArray &b) {
                QByteArray f = fullDisplay(b);
                // Between one and four bytes are overwritten: a len of 25 gives 1 + 2 = 3. The
                // same position may be hit twice.
                for (int i = 0; i < 1 + len / 10; ++i)
                    f[int(rng.bounded(f.size()))] = char(rng.bounded(256));
                // About one answer in three is also cut. bounded(n) stays below n, so the cut
                // frame always lacks at least its last byte.
                return rng.bounded(3) == 0 ? f.left(int(rng.bounded(f.size()))) : f;
            };
            DisplayQueryReply r;
            QVERIFY2(run(0x7 | 0x8 | 0x20 | 0x100 | 0x2000 | 0x800000, kNoSecond, &r, 20000,
                         DisplayQuery::Timing{1500, 100, 500}),
                     qPrintable(QString("round %1").arg(round)));
            // Damaged answers may be rejected, ignored or leave the query without any reply, so
            // each of these results is allowed; what matters is that exactly one arrives in time.
            QVERIFY(r.result == 0 || r.result == -3001 || r.result == -1);
        }
    }

    void reusedForASecondQuery()
    {
        DisplayQuery client;
        client.setTiming(kFast);
        QSignalSpy spy(&client, &DisplayQuery::resultReady);
        // The update preparation reuses one client from inside its result slot.
        connect(&client, &DisplayQuery::resultReady, this, [&client](const DisplayQueryReply &r) {
            // Only the first query has these flags, so the second result does not start a third.
            // The client must be ready for a new start() while it is still signalling the old
            // result.
            if (r.requestFlags == 0x4) {
                client.setRequestFlags(0x80000);
                client.start(kMain, 7142, QHostAddress());
            }
        });
        client.setRequestFlags(0x4);
        client.start(kMain, 7142, QHostAddress());
        // The spy counts both queries, since they come from the same client.
        QTRY_COMPARE(spy.size(), 2);
        QTest::qWait(300);
        QCOMPARE(spy.size(), 2);
        const auto second = spy.at(1).at(0).value<DisplayQueryReply>();
        QCOMPARE(second.result, 0);
        QCOMPARE(second.vcp1306Value, 0x32);
        // Each request appears once, so nothing of the first query is left over in the second.
        QCOMPARE(control->requests, QList<QByteArray>({"01D6", "1306"}));
    }
};

QTEST_GUILESS_MAIN(TestTcpClient)
#include "tst_display_query.moc"
