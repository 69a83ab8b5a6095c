// The display simulator answers the application's protocols exactly as the
// protocol tables lay them out: discovery datagrams, control frames of every
// request kind (with the fallbacks of displays that lack a command), the web
// probes and a whole CGI update. Encoders and parsers here are the tests' own.

#include "DisplaySimulator.h"
#include "SimHttp.h"
#include "WireEncoders.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <QUuid>

namespace {

// Starts one simulator with ten displays on loopback addresses and plays the application against
// it over UDP, the control protocol and HTTP. initTestCase builds the displays and their faults;
// the other tests send requests, compare the replies and in places read the simulator's own record
// through display() or requests(). They share that one simulator and run in declaration order, so
// changes last: a fault limited by "times" is used up, and display A leaves cgiUpdateEndToEnd with
// revision 3.52 instead of 3.40. The helpers ahead of the class build headers and stamps and read
// numbers out of JSON-like text.
const QString A = QStringLiteral("127.0.0.2");  // series 3, CGI update, every command
const QString B = QStringLiteral("127.0.0.3");  // older version commands only, web locked
const QString C = QStringLiteral("127.0.0.4");  // newer version commands only, faults
const QString D = QStringLiteral("127.0.0.5");  // refuses TCP, web server off
const QString E = QStringLiteral("127.0.0.6");  // silent to searches
const QString F = QStringLiteral("127.0.0.7");  // wrong answer size, HTTP 500 on deletion
const QString G = QStringLiteral("127.0.0.8");  // series 1, one upload per component
const QString H = QStringLiteral("127.0.0.9");  // series 11, upload API on port 8080
const QString I = QStringLiteral("127.0.0.10"); // series 10, pjctrl
const QString J = QStringLiteral("127.0.0.11"); // series 9, chunked pjctrl
// 44 bytes long, so reading it in 32-byte chunks takes two requests: the first returns 32 bytes,
// up to "departur", and the second the remaining 12.
const QString kTag = QStringLiteral("Terminal 2 / Gate B14 / departures east wall");

using SimHttp::ControlLink;
using HttpResult = SimHttp::Result;

// The caller passes the body length, and it must match the body sent with these headers:
// "undefined\r\n" is 9 + 2 = 11 bytes, hence the 11 used by several tests.
QList<QPair<QByteArray, QByteArray>> formHeaders(const QString &host, int length)
{
    return { { "X-Requested-With", "XMLHttpRequest" }, { "Accept", "text/plain, */*" }, { "Accept-Language", "ja" },
             { "Content-type", "text/plain;charset=UTF-8" }, { "Accept-Encoding", "gzip, deflate" },
             { "Host", host.toLatin1() }, { "Content-Length", QByteArray::number(length) },
             { "Connection", "Keep-Alive" }, { "Cache-Control", "no-cache" } };
}

// Nine digits from hours to milliseconds, without separators: 09:05:07.042 gives "090507042".
QByteArray stamp()
{
    return QTime::currentTime().toString(QStringLiteral("hhmmsszzz")).toLatin1();
}

// Value of the n-th occurrence of "key" in a JSON-like reply, read the way
// the application scans it (up to the next ',' or '}', quotes and '}' removed).
int scan(const QByteArray &reply, const QByteArray &key, int occurrence = 0)
{
    // For [{"result_code": 100}, {"result_code": 204}] and occurrence 1, the loop finds the key
    // twice, stepping past it after each find, and the value read is 204. A missing occurrence
    // gives -1000, which no test expects as a value, so polling loops simply go on.
    int pos = 0;
    for (int i = 0; i <= occurrence; ++i) {
        pos = reply.indexOf("\"" + key + "\"", pos);
        if (pos < 0)
            return -1000;
        // The 2 covers the quotes around the key; without the step the next search would find the
        // same occurrence again.
        pos += key.size() + 2;
    }
    const int colon = reply.indexOf(':', pos);
    int end = reply.indexOf(',', colon);
    if (end < 0)
        end = reply.indexOf('}', colon);
    QByteArray v = reply.mid(colon + 1, end - colon - 1).trimmed();
    // The next comma may lie behind a closing brace: the first value of the example above is cut
    // out as "100}" and would not convert without this.
    v.replace('"', "").replace('}', "");
    bool ok = false;
    const int n = v.toInt(&ok);
    // -2000 marks a key that was found with a value that is not an integer, apart from the -1000
    // of a missing key.
    return ok ? n : -2000;
}

// The quotes belong to the search text, so a longer key that merely ends in the same word is not
// counted.
int occurrences(const QByteArray &reply, const QByteArray &key)
{
    return int(reply.count("\"" + key + "\""));
}

// Upper case matters because the answers are compared as text: "3.40" becomes "332E3430".
QByteArray hexOf(const QByteArray &text)
{
    return text.toHex().toUpper();
}

} // namespace

// QtTest runs the private slots in the order declared here. Moving one can break others:
// discoveryAnswersFollowTheAnswerTable expects revision 3.40 on A, which cgiUpdateEndToEnd
// replaces.
class TestSimProtocols final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void discoveryAnswersFollowTheAnswerTable();
    void discoveryFaultsAndAcknowledgement();
    void controlRequests_data();
    void controlRequests();
    void controlCommandsChangeTheDisplay();
    void controlFaults();
    void webProbes();
    void cgiUpdateEndToEnd();
    void cgiUploadFaults();
    void multipartUploadReplies();
    void uploadApiNeedsChallengeAndKey();
    void pjctrlUpdate();
    void httpFaults_data();
    void httpFaults();
    void survivesGarbageOnEveryPort();
    void chunkedPjctrlUpdate();

private:
    // Started once in initTestCase and kept for the whole run, so power state, uploads, request
    // logs and used-up faults carry over from one test to the next.
    DisplaySimulator m_sim;
    // The package content. Tests send it whole or cut a prefix with left(), and compare MD5 sums
    // with what the simulator recorded.
    QByteArray m_firmware;
};

void TestSimProtocols::initTestCase()
{
    // 3,145,745 bytes: the extra 17 keep the length from being a multiple of a power-of-two buffer
    // size, so the last piece read is a partial one. The fixed seed gives the same bytes in every
    // run.
    m_firmware.resize(3 * 1024 * 1024 + 17);
    QRandomGenerator gen(42);
    for (int i = 0; i < m_firmware.size(); ++i)
        m_firmware[i] = char(gen.generate());
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(m_firmware, QCryptographicHash::Md5).toHex());
    // The tests rely on these values: three components mean three result codes to wait for,
    // expectMd5 is the sum of the whole m_firmware, and newRevision is what A must report after
    // its update.
    const QJsonObject update { { "numComponents", 3 }, { "durationSecs", 30 }, { "progressSteps", 10 },
                               { "fileCheckSecs", 4 }, { "deleteSecs", 100 }, { "expectMd5", md5 },
                               { "newRevision", "3.52" } };
    // Values here come back in later expectations: vcp023E "B" is read as 0042, the character code
    // of B, and a powerSave of -1 makes B answer BE. A TCP or HTTP fault applies to requests
    // containing its match text, and "times" limits how often it fires. The faults of C are used
    // up one after another by controlFaults, so no earlier test may send C a request that matches
    // one. That is why the rows for C in controlRequests_data use C03F and C03E.
    const QJsonArray displays {
        QJsonObject { { "address", A }, { "address2", "127.0.1.2" }, { "modelName", "CV5-650" }, { "serial", "53000002" },
                      { "mac", "00-1A-2B-3C-4D-5E" }, { "seriesByUdp", 3 }, { "catalogSeries", 3 }, { "idChar", 42 },
                      { "revision", "3.40" }, { "components", QJsonArray { "3.40", "1.12", "0.98", "7.7" } },
                      { "assetTag", kTag }, { "powerSave", 1 }, { "vcp023E", "B" }, { "powerSaveModeVcp", 1 },
                      { "httpServerMode", 2 }, { "update", update } },
        QJsonObject { { "address", B }, { "address2", "127.0.1.3" }, { "address2Reachable", false },
                      { "modelName", "QHD-860" }, { "seriesByUdp", 2 }, { "revision", "R2.10" },
                      { "versionCommands", "older" }, { "powerSave", -1 }, { "powerSaveModeVcp", -1 },
                      { "httpServerMode", -1 }, { "webLocked", true },
                      { "faults", QJsonObject { { "udp", "wrongSequence" } } } },
        QJsonObject { { "address", C }, { "address2", "127.0.1.4" }, { "address2PageEmpty", true },
                      { "modelName", "MER-75" }, { "seriesByUdp", 4 }, { "revision", "4.01" },
                      { "versionCommands", "newer" },
                      { "faults", QJsonObject { { "udp", "type8" },
                                                { "tcp", QJsonArray {
                                                      QJsonObject { { "fault", "badCheckCode" }, { "match", "C217" }, { "times", 1 } },
                                                      QJsonObject { { "fault", "malformed" }, { "match", "C216" }, { "times", 1 } },
                                                      QJsonObject { { "fault", "noAnswer" }, { "match", "01D6" }, { "times", 1 } },
                                                      QJsonObject { { "fault", "slow" }, { "match", "CA0200" }, { "times", 1 }, { "delayMs", 600 } },
                                                      QJsonObject { { "fault", "drop" }, { "match", "CA0201" }, { "times", 1 } } } } } } },
        QJsonObject { { "address", D }, { "modelName", "CV4-551" }, { "seriesByUdp", 1 }, { "webServer", false },
                      { "faults", QJsonObject { { "udp", "highIdChar" }, { "tcpRefuse", true } } } },
        QJsonObject { { "address", E }, { "modelName", "STB-32" }, { "faults", QJsonObject { { "udp", "silent" } } } },
        QJsonObject { { "address", G }, { "modelName", "CV4-551" }, { "seriesByUdp", 1 }, { "catalogSeries", 1 },
                      { "update", QJsonObject { { "uploadReplies", QJsonArray { "writing", "fail", "ok" } } } } },
        QJsonObject { { "address", H }, { "modelName", "SIR-98" }, { "seriesByUdp", 11 }, { "catalogSeries", 11 },
                      { "uploadPort", 8080 }, { "uploadKeyWord", "K7wQ2zPa" }, { "revision", "11.0" },
                      { "update", QJsonObject { { "durationSecs", 20 }, { "newRevision", "11.2" } } } },
        QJsonObject { { "address", I }, { "modelName", "RXH-6000" }, { "catalogSeries", 10 },
                      { "update", QJsonObject { { "durationSecs", 20 }, { "fileCheckSecs", 4 } } } },
        QJsonObject { { "address", J }, { "modelName", "RXL-4000" }, { "catalogSeries", 9 },
                      { "update", QJsonObject { { "durationSecs", 20 }, { "fileCheckSecs", 4 }, { "numComponents", 2 } } } },
        QJsonObject { { "address", F }, { "modelName", "CV5-850UHD" }, { "seriesByUdp", 5 }, { "catalogSeries", 5 },
                      { "faults", QJsonObject { { "udp", "wrongSize" },
                                                { "http", QJsonArray { QJsonObject { { "fault", "status500" }, { "match", "TCM=" } } } } } } },
    };
    // Taken as a factor, 0.02 turns the 100 s deletion of A into 2 s and its 30 s update into 0.6
    // s, which fit the 5 and 10 s waits of the tests. The delayMs of a slow fault has to stay
    // unscaled, since controlFaults expects a 600 ms delay to last at least 500 ms.
    m_sim.setTimeScale(0.02);
    QVERIFY2(m_sim.start(QJsonObject { { "displays", displays } }), qPrintable(m_sim.errorString()));
}

// Sends one search straight to A and checks the answer field by field at fixed offsets against the
// values given in initTestCase.
void TestSimProtocols::discoveryAnswersFollowTheAnswerTable()
{
    QUdpSocket app;
    // The simulator uses port 5320 on its own addresses and answers to that port, so this wildcard
    // socket has to share the port with it.
    QVERIFY2(app.bind(QHostAddress::AnyIPv4, 5320, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint),
             qPrintable(app.errorString()));
    const QByteArray search = Wire::searchDatagram(0x1234, 0xA1B2C3D4, 3);
    QCOMPARE(app.writeDatagram(search, QHostAddress(A), 5320), 128);
    // This wait blocks the thread without running its event loop, so the answer can arrive only
    // because the simulator does its work elsewhere.
    QVERIFY(app.waitForReadyRead(2000));
    QHostAddress from;
    quint16 port = 0;
    QByteArray d(int(app.pendingDatagramSize()), '\0');
    app.readDatagram(d.data(), d.size(), &from, &port);
    QCOMPARE(QHostAddress(from.toIPv4Address()).toString(), A);
    QCOMPARE(port, quint16(5320));
    QCOMPARE(d.size(), 256);
    QVERIFY(d.startsWith("ZQMD") || d.startsWith("ZQMJ"));
    // The answer repeats the sequence number and, on a search sent to a single address, the type 3
    // of the search.
    QCOMPARE(Wire::le16(d, 8), quint16(0x1234));
    QCOMPARE(Wire::le32(d, 16), 3u);
    QVERIFY(!Wire::text(d, 32).isEmpty());
    // The address is sent as six raw bytes, not as the dashed text of the configuration.
    QCOMPARE(d.mid(56, 6), QByteArray::fromHex("001A2B3C4D5E"));
    QCOMPARE(Wire::text(d, 96), QByteArray("CV5-650"));
    // One bit is tested; the other bits of this 32-bit value may be anything.
    QVERIFY(Wire::le32(d, 148) & 0x100);
    QCOMPARE(quint8(d.at(152)), quint8(42));
    QCOMPARE(quint8(d.at(156)), quint8(3));
    QCOMPARE(d.mid(168, 4), QByteArray::fromHex("7F000102")); // 127.0.1.2, network byte order
    // The four component versions start 9 bytes apart, at 180, 189, 198 and 207. Offset 226 must
    // show the display's revision and is read again after the update in cgiUpdateEndToEnd, where
    // it has become 3.52.
    QCOMPARE(Wire::text(d, 180), QByteArray("3.40"));
    QCOMPARE(Wire::text(d, 189), QByteArray("1.12"));
    QCOMPARE(Wire::text(d, 198), QByteArray("0.98"));
    QCOMPARE(Wire::text(d, 207), QByteArray("7.7"));
    QCOMPARE(Wire::text(d, 226), QByteArray("3.40"));
}

// Reaches the displays with one loopback broadcast, checks the faults set for B, C, D, E and F in
// their answers, then sends A an acknowledgement and a datagram too short to be a search.
void TestSimProtocols::discoveryFaultsAndAcknowledgement()
{
    QUdpSocket app;
    QVERIFY(app.bind(QHostAddress::AnyIPv4, 5320, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    const QByteArray search = Wire::searchDatagram(0x0777, 1, 2);
    QCOMPARE(app.writeDatagram(search, QHostAddress(QStringLiteral("127.255.255.255")), 5320), 128);
    QHash<QString, QByteArray> answers;
    const QDeadlineTimer deadline(1500);
    // Runs for the full 1.5 s instead of stopping at nine answers: a late tenth one must still be
    // seen, and nothing may be left over for the check below that no datagram arrives.
    while (!deadline.hasExpired()) {
        if (!app.waitForReadyRead(100))
            continue;
        while (app.hasPendingDatagrams()) {
            QHostAddress from;
            QByteArray d(int(app.pendingDatagramSize()), '\0');
            app.readDatagram(d.data(), d.size(), &from);
            if (from.toIPv4Address() == 0x7F000001)
                continue; // our own broadcast
            // Keyed by sender, so the size is the number of displays that answered, not the number
            // of datagrams.
            answers.insert(QHostAddress(from.toIPv4Address()).toString(), d);
        }
    }
    QCOMPARE(answers.size(), 9); // every display but the silent one
    QVERIFY(!answers.contains(E));
    QCOMPARE(Wire::le32(answers.value(A), 16), 2u);                 // type 2 to a broadcast search
    QCOMPARE(Wire::le16(answers.value(A), 8), quint16(0x0777));
    QCOMPARE(Wire::le16(answers.value(B), 8), quint16(0x0778));     // wrong sequence number
    QCOMPARE(Wire::le32(answers.value(C), 16), 8u);                 // type 8
    QCOMPARE(quint8(answers.value(D).at(152)), quint8(165));        // idChar above 164
    QCOMPARE(answers.value(F).size(), 255);                         // wrong size

    // The acknowledgement is recorded; garbage is survived and not answered.
    QCOMPARE(app.writeDatagram(Wire::acknowledgement(search), QHostAddress(A), 5320), 256);
    QCOMPARE(app.writeDatagram(QByteArray("ZQ"), QHostAddress(A), 5320), 2);
    // The simulator handles the datagram in its own time, so the counter is polled rather than
    // read once.
    QTRY_COMPARE(m_sim.display(A).value("acknowledgements").toInt(), 1);
    // Neither datagram may be answered. The 300 ms also give the simulator time to log the short
    // one, which has to be the last entry when the log is read next.
    QVERIFY(!app.waitForReadyRead(300));
    const QJsonArray got = m_sim.requests(A);
    QCOMPARE(got.last().toObject().value("kind").toString(), QStringLiteral("ignored"));
}

// Each row is one request to one display. Requests of type A are answered with type B and those of
// type C with type D.
void TestSimProtocols::controlRequests_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<char>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<char>("answerType");
    QTest::addColumn<QString>("answerPattern"); // whole answer body, as a regular expression

    const QByteArray tag = kTag.toUtf8();
    // The pattern is matched as a regular expression, so plain text with special characters, such
    // as the dot in 3.40, has to be escaped by the row. Hex text needs no escaping.
    auto row = [](const char *name, const QString &display, char type, const QByteArray &body, char answerType,
                  const QString &pattern) {
        QTest::newRow(name) << display << type << body << answerType << pattern;
    };
    // These answers repeat the command with its first byte raised by one: C217 becomes C317, C03F
    // becomes C13F and CA02 becomes CB02.
    row("model name", A, 'A', "C217", 'B', "C317" + hexOf("CV5-650"));
    // The last four digits are the power state: 0001 is on, and controlCommandsChangeTheDisplay
    // shows 0004 for off. The four digits before it may be anything.
    row("power status", A, 'A', "01D6", 'B', "0200D600[0-9A-F]{4}0001");
    row("serial", A, 'A', "C216", 'B', "C316" + hexOf("53000002"));
    row("revision older", A, 'A', "C03F", 'B', "C13F" + hexOf("3.40"));
    // Each version is padded with zero bytes to 8, so four of them make 32 bytes, or 64 hex digits
    // after C13E. The padding is part of the answer and must be matched.
    row("components older", A, 'A', "C03E", 'B',
        "C13E" + hexOf(QByteArray("3.40").leftJustified(8, '\0') + QByteArray("1.12").leftJustified(8, '\0')
                       + QByteArray("0.98").leftJustified(8, '\0') + QByteArray("7.7").leftJustified(8, '\0')));
    // A parameter answer has 16 characters: 2 for the result (00 here), 4 for the code, 2 and 4
    // that are left open, and 4 for the value. 0042 is the character B.
    row("parameter 023E", A, 'C', "023E", 'D', "00023E[0-9A-F]{2}[0-9A-F]{4}0042");
    // After C00B come the offset and the length in hex: 0020 asks for 32 bytes from 0, and 2020 in
    // the next row for 32 bytes from 32. The tag comes back as plain text, not as hex digits.
    row("asset tag first chunk", A, 'A', "C00B0020", 'B', "C10B" + QRegularExpression::escape(QString::fromUtf8(tag.left(32))));
    row("asset tag second chunk", A, 'A', "C00B2020", 'B', "C10B" + QRegularExpression::escape(QString::fromUtf8(tag.mid(32, 32))));
    row("power save read", A, 'A', "CA0B00", 'B', "CB0B0001");
    // The newer command returns the version as plain text, where C03F above returns hex digits.
    // The last byte picks the item: 00 is the revision, and 01 to 04 are the components, counted
    // from 1.
    row("revision newer", A, 'A', "CA0200", 'B', "CB020000" + QRegularExpression::escape("3.40"));
    row("component 1 newer", A, 'A', "CA0201", 'B', "CB020001" + QRegularExpression::escape("3.40"));
    row("component 4 newer", A, 'A', "CA0204", 'B', "CB020004" + QRegularExpression::escape("7.7"));
    // 00C8 is 200, outside the range of 0 to 100 that a running update reports.
    row("update progress idle", A, 'C', "1306", 'D', "001306[0-9A-F]{2}[0-9A-F]{4}00C8");
    row("http server mode", A, 'C', "11F0", 'D', "0011F0[0-9A-F]{2}[0-9A-F]{4}0002");
    row("power save mode parameter", A, 'C', "11EE", 'D', "0011EE[0-9A-F]{2}[0-9A-F]{4}0001");
    row("unknown command", A, 'A', "C999", 'B', "BE");
    // Displays without the newer or the older version commands answer BE.
    row("older display, newer revision", B, 'A', "CA0200", 'B', "BE");
    row("older display, revision", B, 'A', "C03F", 'B', "C13F" + hexOf("R2.10"));
    row("newer display, older revision", C, 'A', "C03F", 'B', "BE");
    row("newer display, older components", C, 'A', "C03E", 'B', "BE");
    row("no power save", B, 'A', "CA0B00", 'B', "BE");
    // A refused parameter read still has 16 characters; its leading 01 in place of 00 marks the
    // refusal, unlike the bare BE given to requests of type A.
    row("no 11EE", B, 'C', "11EE", 'D', "0111EE[0-9A-F]{10}");
}

// Opens a new connection for each row, so one row's exchange cannot leave bytes behind for the
// next.
void TestSimProtocols::controlRequests()
{
    QFETCH(QString, display);
    QFETCH(char, type);
    QFETCH(QByteArray, body);
    QFETCH(char, answerType);
    QFETCH(QString, answerPattern);
    ControlLink link(display);
    QVERIFY(link.connected());
    const QByteArray raw = link.ask(Wire::frame(type, body));
    const Wire::Answer a = Wire::parseAnswer(raw);
    QVERIFY2(a.ok, raw.toHex().constData());
    QCOMPARE(a.type, answerType);
    // Parameter answers have one fixed length, except the bare BE, so a field that is too long or
    // too short fails here even where the pattern would be hard to read.
    if (answerType == 'D' || answerType == 'F')
        QVERIFY(a.body == "BE" || a.body.size() == 16);
    // The group makes both anchors apply to the whole pattern, even if a row used alternatives.
    const QRegularExpression re(QStringLiteral("^(?:%1)$").arg(answerPattern));
    QVERIFY2(re.match(QString::fromLatin1(a.body)).hasMatch(), a.body.constData());
}

// Sends writing commands to A over one connection and checks each in the reply, in the simulator's
// state, or in both. A is switched on again at the end of the power steps, because later tests
// need it running.
void TestSimProtocols::controlCommandsChangeTheDisplay()
{
    ControlLink link(A);
    QVERIFY(link.connected());
    QCOMPARE(link.request('A', "C203D60004").body, QByteArray("00C203D60004"));  // power off
    QVERIFY(link.request('A', "01D6").body.endsWith("0004"));
    // From here on A answers identity requests with BE while it is off; it is switched at run time
    // so that the earlier rows were not affected.
    QVERIFY(m_sim.setDisplay(A, QJsonObject { { "readsNeedPower", true } }));
    QCOMPARE(link.request('A', "C217").body, QByteArray("BE"));                  // off: no identity
    QCOMPARE(link.request('A', "C203D60001").body, QByteArray("00C203D60001"));  // power on
    QCOMPARE(m_sim.display(A).value("powerState").toInt(), 1);
    QCOMPARE(link.request('A', "C217").body, "C317" + hexOf("CV5-650"));
    // CA0B01 with a value writes, while CA0B00 reads. The write is answered in the form of the
    // read, CB0B00 and the value now set.
    QCOMPARE(link.request('A', "CA0B0102").body, QByteArray("CB0B0002"));        // power save Off
    QCOMPARE(link.request('A', "CA0B0100").body, QByteArray("CB0B0000"));        // Auto Power Save
    QCOMPARE(m_sim.display(A).value("powerSave").toInt(), 0);
    QVERIFY(link.request('E', "11EE0002").body.startsWith("0011EE"));
    QCOMPARE(m_sim.display(A).value("powerSaveModeVcp").toInt(), 2);

    // HTTP server mode 1 closes the web server, 2 opens it again.
    QVERIFY(link.request('E', "11F00001").body.endsWith("0001"));
    // Connecting must fail altogether, not return an error status. The control connection is not
    // affected and carries the command that opens the web server again.
    QVERIFY(!SimHttp::request(A, "GET", "/index.html").connected);
    QVERIFY(link.request('E', "11F00002").body.endsWith("0002"));
    QCOMPARE(SimHttp::request(A, "GET", "/index.html").status, 200);

    // Upload permission hands out a challenge; the update start is then
    // followed by progress through 0x1306 until 100.
    const Wire::Answer challenge = link.request('E', "13070001");
    QCOMPARE(challenge.type, 'F');
    QVERIFY(challenge.body.startsWith("001307"));
    // The value sits behind 2 + 4 + 2 + 4 = 12 characters: "00130700FFFF1A2B" gives 1A2B, or 6699.
    // A short or unreadable body gives 0, which the next check rejects.
    const int value = challenge.body.mid(12, 4).toInt(nullptr, 16);
    QVERIFY(value > 0);
    QCOMPARE(m_sim.display(A).value("challenge").toInt(), value);
    // Reading the parameter has to return the challenge already issued, not create a new one.
    QCOMPARE(link.request('C', "1307").body.mid(12, 4).toInt(nullptr, 16), value);
    QVERIFY(link.request('E', "13030001").body.startsWith("001303"));
    QList<int> seen;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && !seen.contains(100)) {
        const int p = link.request('C', "1306").body.mid(12, 4).toInt(nullptr, 16);
        // Repeated readings are stored once, so the list shows the steps of the progress rather
        // than the number of polls.
        if (seen.isEmpty() || seen.last() != p)
            seen << p;
        QThread::msleep(20);
    }
    QVERIFY2(seen.contains(100), qPrintable(QString::number(seen.size())));
    // Needs at least one value strictly between start and end. The idle 200 does not count, and a
    // jump straight to 100 fails. The 20 ms polls are short against an update of about 0.6 s.
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }));
}

// Triggers the faults of C one by one over a single connection. Each fires once, so the order of
// requests matters, and the drop comes last because it ends the connection.
void TestSimProtocols::controlFaults()
{
    {
        ControlLink link(C);
        // ask() returns the raw bytes, so the test can see that an answer came even though
        // parseAnswer rejects it.
        const QByteArray bad = link.ask(Wire::frame('A', "C217"));
        QVERIFY(!bad.isEmpty());
        QVERIFY(!Wire::parseAnswer(bad).ok);              // wrong check code, layout intact
        QCOMPARE(bad.at(bad.size() - 1), '\r');
        QCOMPARE(link.request('A', "C217").body, "C317" + hexOf("MER-75")); // only once
        const QByteArray malformed = link.ask(Wire::frame('A', "C216"));
        // An intact answer has 0x02 at index 7. The answer must have at least eight bytes for this
        // access.
        QVERIFY(!malformed.isEmpty() && malformed.at(7) != 0x02);
        // The connection stays open after the missing answer; the requests below use the same
        // link.
        QVERIFY(link.ask(Wire::frame('A', "01D6"), 500).isEmpty()); // no answer
        QElapsedTimer slow;
        slow.start();
        QVERIFY(link.request('A', "CA0200").ok);
        // The fault delays by 600 ms, which leaves 100 ms of tolerance.
        QVERIFY(slow.elapsed() >= 500);
        // Garbage before a frame is skipped; the display answers the frame.
        QVERIFY(Wire::parseAnswer(link.ask("\x05garbage" + Wire::frame('A', "C217"))).ok);
        // An empty reply alone could also mean no answer, so the next check waits for the socket
        // to be closed as well.
        QVERIFY(link.ask(Wire::frame('A', "CA0201"), 1000).isEmpty()); // dropped
        QTRY_COMPARE(link.socket().state(), QAbstractSocket::UnconnectedState);
    }
    ControlLink refused(D);
    QVERIFY(!refused.connected());
    // Switching the fault off at run time opens the port.
    QVERIFY(m_sim.setDisplay(D, QJsonObject { { "faults", QJsonObject { { "tcpRefuse", false } } } }));
    // A new link is needed, as the first one failed to connect. The test does not retry, so the
    // port has to be open by the time setDisplay returns.
    ControlLink open(D);
    QVERIFY(open.connected());
    QCOMPARE(open.request('A', "C217").body, "C317" + hexOf("CV4-551"));
}

// Tells the web states of the displays apart: open, locked, switched off, and second addresses
// with a page, with an empty page or out of reach.
void TestSimProtocols::webProbes()
{
    const HttpResult plain = SimHttp::request(A, "GET", "/index.html");
    QCOMPARE(plain.status, 200);
    // An open and a locked display both return status 200; the text /Logon/ in the body is what
    // tells them apart.
    QVERIFY(!plain.body.isEmpty() && !plain.body.contains("/Logon/"));
    const HttpResult locked = SimHttp::request(B, "GET", "/index.html");
    QCOMPARE(locked.status, 200);
    QVERIFY(locked.body.contains("/Logon/"));
    QVERIFY(!SimHttp::request(D, "GET", "/index.html").connected);              // web server off
    const HttpResult second = SimHttp::request(QStringLiteral("127.0.1.2"), "GET", "/");
    QCOMPARE(second.status, 200);
    QVERIFY(!second.body.isEmpty());
    // An unreachable second address shows as a failed connection, while the empty page of C below
    // is a normal 200 without a body.
    QVERIFY(!SimHttp::request(QStringLiteral("127.0.1.3"), "GET", "/").connected); // unreachable second address
    const HttpResult empty = SimHttp::request(QStringLiteral("127.0.1.4"), "GET", "/");
    QCOMPARE(empty.status, 200);
    QVERIFY(empty.body.isEmpty());
    // Malformed request heads get 400 and the server lives on.
    QTcpSocket junk;
    junk.connectToHost(A, 80);
    QVERIFY(junk.waitForConnected(2000));
    // Sent over a plain socket to get past the request helper. The blank line completes the head,
    // so the server can judge it without waiting for more.
    junk.write("\x01\x02 nonsense\r\n\r\n");
    QVERIFY(junk.waitForReadyRead(2000));
    QVERIFY(junk.readAll().startsWith("HTTP/1.1 400"));
    QCOMPARE(SimHttp::request(A, "GET", "/index.html").status, 200);
}

// Walks A through a whole update in the order the display demands: MM, deletion with TCM, upload
// with CM, package check, TUM, start with UM, then progress and restart. Each step is confirmed
// before the next one is sent.
void TestSimProtocols::cgiUpdateEndToEnd()
{
    // Takes Content-Length from the body, so "undefined\r\n" sends 11 and an empty body 0.
    auto post = [](const QByteArray &query, const QByteArray &body) {
        return SimHttp::request(A, "POST", "/cgi-bin/cgictrl?" + query, formHeaders(A, body.size()), body);
    };
    const QList<QPair<QByteArray, QByteArray>> json { { "X-Requested-With", "XMLHttpRequest" },
                                                      { "Accept", "application/json, text/javascript, */*" },
                                                      { "Host", A.toLatin1() } };
    // Calls stamp() on every poll, so each request carries the current time in its address.
    auto fileCheck = [&] { return SimHttp::request(A, "GET", "/update/FileCheckResult.json?_=" + stamp(), json).body; };

    QCOMPARE(post("MM=00t=" + stamp(), "undefined\r\n").body, QByteArray("OK\r\n"));
    QCOMPARE(post("TCM=00t=" + stamp(), "undefined\r\n").body, QByteArray("OK\r\n"));
    // Holds only while the deletion is still running, about 2 s at this time scale, so it has to
    // follow the TCM request directly.
    QCOMPARE(scan(fileCheck(), "upload"), 0);                       // still deleting
    QTRY_COMPARE_WITH_TIMEOUT(scan(fileCheck(), "upload"), 1, 5000); // ready for a file

    // The email part comes before the file part, and the simulator reports it separately as
    // emailPart.
    QByteArray body = "--AaB03x\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\nservice@example.invalid\r\n"
                      "--AaB03x\r\nContent-Disposition: form-data; name=\"updatefile\"; filename=\"CV5_0352.pac\"\r\n"
                      "Content-Transfer-Encoding: binary\r\n\r\n";
    body += m_firmware;
    // The line break before the closing boundary belongs to the boundary, not to the file.
    // Counting it as content would change the recorded size and MD5.
    body += "\r\n--AaB03x--\r\n";
    // A comma stands before the boundary parameter here, where pjctrlUpdate uses a semicolon; the
    // simulator has to accept both.
    const HttpResult upload = SimHttp::request(A, "POST", "/cgi-bin/cgictrl?CM=00t=" + stamp(),
                                   { { "Host", "display.local" }, { "Content-type", "multipart/form-data, boundary=AaB03x" },
                                     { "Cache-Control", "no-cache" }, { "Accept", "*/*" },
                                     { "Content-Length", QByteArray::number(body.size()) } },
                                   body);
    QCOMPARE(upload.body, QByteArray("OK\r\n"));
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(m_firmware, QCryptographicHash::Md5).toHex());
    const QJsonObject unit = m_sim.display(A).value("web").toObject().value("units").toArray().first().toObject();
    const QJsonObject recorded = unit.value("uploads").toArray().last().toObject();
    QCOMPARE(recorded.value("md5").toString(), md5);
    // JSON numbers are stored as doubles, which hold a size of this order exactly.
    QCOMPARE(qint64(recorded.value("size").toDouble()), qint64(m_firmware.size()));
    QCOMPARE(recorded.value("fileName").toString(), QStringLiteral("CV5_0352.pac"));
    QVERIFY(recorded.value("emailPart").toBool());

    // The package check runs, then each component's result appears in turn.
    QByteArray check = fileCheck();
    // The upload state has gone from 0 while deleting, through 1 when ready for a file, to 2 once
    // the file has arrived.
    QCOMPARE(scan(check, "upload"), 2);
    // Usually still checking; on a loaded machine the check may be done already.
    const int packageCheck = scan(check, "paccheck_result");
    QVERIFY2(packageCheck >= 0 && packageCheck <= 100, qPrintable(QString::number(packageCheck)));
    // The assignment inside the condition keeps the last polled reply in check, so the lines below
    // examine the very reply that showed three results.
    QTRY_VERIFY_WITH_TIMEOUT(occurrences(check = fileCheck(), "result_code") == 3, 5000);
    QCOMPARE(scan(check, "paccheck_result"), 100);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(scan(check, "result_code", i), 100);

    QCOMPARE(post("UM=00T=1,2,3t=" + stamp(), QByteArray()).body, QByteArray("NG\r\n")); // not in update mode
    // The same UM request that was just refused with NG is accepted once TUM has been sent.
    QCOMPARE(post("TUM=00t=" + stamp(), QByteArray()).body, QByteArray("OK\r\n"));
    QCOMPARE(post("UM=00T=1,2,3t=" + stamp(), QByteArray()).body, QByteArray("OK\r\n"));

    // Collects the codes seen in all polls, because waiting and partial progress show up only
    // while the update runs.
    QSet<int> codes;
    QByteArray result;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        result = SimHttp::request(A, "GET", "/update/UpdateResult.json?=_" + stamp(), json).body;
        QCOMPARE(occurrences(result, "result_code"), 3);
        for (int i = 0; i < 3; ++i)
            codes.insert(scan(result, "result_code", i));
        // The components are updated in turn, so 204 for the third one means the whole update is
        // finished. If the deadline passes first, the checks after the loop fail.
        if (scan(result, "result_code", 2) == 204)
            break;
        QThread::msleep(20);
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(scan(result, "result_code", i), 204);
    QVERIFY(codes.contains(202));                                   // waiting components
    QVERIFY(std::any_of(codes.begin(), codes.end(), [](int c) { return c > 0 && c < 100; }));
    // The display restarts, then the next search and the control protocol
    // report the new firmware.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.display(A).value("revision").toString() == QLatin1String("3.52")
                                 && m_sim.display(A).value("life").toString() == QLatin1String("running"),
                             5000);
    QUdpSocket app;
    QVERIFY(app.bind(QHostAddress::AnyIPv4, 5320, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    app.writeDatagram(Wire::searchDatagram(77, 1, 3), QHostAddress(A), 5320);
    QVERIFY(app.waitForReadyRead(2000));
    QByteArray answer(int(app.pendingDatagramSize()), '\0');
    app.readDatagram(answer.data(), answer.size());
    QCOMPARE(Wire::text(answer, 226), QByteArray("3.52"));
    // Opens a new control connection to the restarted display, and so also shows that the port is
    // served again.
    QCOMPARE(ControlLink(A).request('A', "C03F").body, "C13F" + hexOf("3.52"));

    // Each request was logged with its headers.
    const QJsonObject standby = m_sim.waitForRequest([](const QJsonObject &o) {
        return o.value("command").toString() == QLatin1String("MM"); }, 1000, 0, A);
    QCOMPARE(standby.value("method").toString(), QStringLiteral("POST"));
    QVERIFY(standby.value("stampValid").toBool());
    QCOMPARE(standby.value("body").toString(), QStringLiteral("undefined\r\n"));
}

// Checks a refused package on A, then a status fault on F that must hit the deletion request
// alone.
void TestSimProtocols::cgiUploadFaults()
{
    // A malformed package upload is refused and recorded.
    const QByteArray broken = "--AaB03x\r\nContent-Disposition: form-data; name=\"updatefile\"; filename=\"x.pac\"\r\n\r\nabc";
    QCOMPARE(SimHttp::request(A, "POST", "/cgi-bin/cgictrl?CM=00t=" + stamp(),
                  { { "Content-type", "multipart/form-data, boundary=AaB03x" } }, broken).body,
             QByteArray("NG\r\n"));
    // The refused upload is logged too, as the last entry, with valid set to false.
    const QJsonObject unit = m_sim.display(A).value("web").toObject().value("units").toArray().first().toObject();
    QVERIFY(!unit.value("uploads").toArray().last().toObject().value("valid").toBool());
    // HTTP 500 on the deletion request of F.
    QCOMPARE(SimHttp::request(F, "POST", "/cgi-bin/cgictrl?TCM=00t=" + stamp(), formHeaders(F, 11), "undefined\r\n").status, 500);
    // The fault rule matches "TCM=", which the text "MM=" does not contain, so this request is
    // served normally.
    QCOMPARE(SimHttp::request(F, "POST", "/cgi-bin/cgictrl?MM=00t=" + stamp(), formHeaders(F, 11), "undefined\r\n").status, 200);
}

// Builds a body with an optional email part followed by one file. The content is inserted
// unchanged, so it must not contain the boundary line itself. The boundary given here must be the
// one named in the Content-Type header.
QByteArray multipartBody(const QByteArray &boundary, const QByteArray &field, const QByteArray &fileName,
                         const QByteArray &content, bool email)
{
    QByteArray b;
    if (email)
        b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\nx@y.invalid\r\n";
    b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + fileName
        + "\"\r\nContent-Transfer-Encoding: binary\r\n\r\n" + content + "\r\n--" + boundary + "--\r\n";
    return b;
}

// Sends the same upload three times to G, whose uploadReplies list is used up in order: writing,
// fail, ok.
void TestSimProtocols::multipartUploadReplies()
{
    const QByteArray body = multipartBody("AaB03x", "updatefile", "FW6.bin", m_firmware.left(70000), true);
    const QList<QPair<QByteArray, QByteArray>> headers { { "Host", "display.local" },
                                                         { "Content-type", "multipart/form-data, boundary=AaB03x" } };
    QVERIFY(SimHttp::request(G, "POST", "/cgi-bin/cgictrl?U=77777", headers, body).body.contains("Image file writing."));
    const QByteArray failed = SimHttp::request(G, "POST", "/cgi-bin/cgictrl?U=77777", headers, body).body;
    // A failed upload is recognised by the absence of both known texts, not by a text of its own.
    QVERIFY(!failed.contains("File written successfully") && !failed.contains("Image file writing."));
    QVERIFY(SimHttp::request(G, "POST", "/cgi-bin/cgictrl?U=77777", headers, body).body.contains("File written successfully"));
    const QJsonArray uploads = m_sim.display(G).value("web").toObject().value("units").toArray().first()
                                   .toObject().value("uploads").toArray();
    // All three uploads are recorded with their content, whatever reply was given.
    QCOMPARE(uploads.size(), 3);
    QCOMPARE(uploads.at(2).toObject().value("md5").toString(),
             QString::fromLatin1(QCryptographicHash::hash(m_firmware.left(70000), QCryptographicHash::Md5).toHex()));
}

// Plays the upload on H, where a control command issues a challenge and the HTTP upload has to
// prove knowledge of it. The same requests are sent before and after each step to show that the
// step makes the difference.
void TestSimProtocols::uploadApiNeedsChallengeAndKey()
{
    const QByteArray content = m_firmware.left(500000);
    const QByteArray body = multipartBody("qtboundary42", "file", "/cache/SIR-98_11.2.bin", content, false);
    // Returns the HTTP status. The boundary is quoted in the header but stands without quotes in
    // the body, and the simulator has to treat them as equal.
    auto upload = [&](const QByteArray &key) {
        return SimHttp::request(H, "POST", "/upload", { { "X-Api-Key", key }, { "Content-Type", "multipart/form-data; boundary=\"qtboundary42\"" } },
                    body, 8080).status;
    };
    ControlLink link(H);
    QVERIFY(link.connected());
    QCOMPARE(link.request('E', "13030001").body.left(2), QByteArray("01")); // nothing uploaded: refused
    // Without a challenge the answer is 403; the same key gets 401 further down, once a challenge
    // exists.
    QCOMPARE(upload("0123456789abcdef0123456789abcdef"), 403);              // no challenge yet
    const int challenge = link.request('E', "13070001").body.mid(12, 4).toInt(nullptr, 16);
    QVERIFY(challenge > 0);
    // The hashed text is the uploadKeyWord of H, the challenge as four lower-case hex digits and a
    // line feed: a challenge of 687 adds "02af\n". Dropping the leading zero or the line feed
    // gives another key.
    const QByteArray hashed = "K7wQ2zPa" + QByteArray::number(challenge, 16).rightJustified(4, '0') + "\n";
    const QByteArray key = QCryptographicHash::hash(hashed, QCryptographicHash::Md5).toHex();
    QCOMPARE(upload("0123456789abcdef0123456789abcdef"), 401);
    // Succeeds although a wrong key was tried just before, so a failed attempt must not use up the
    // challenge.
    QCOMPARE(upload(key), 200);
    QCOMPARE(upload(key), 403); // the key served one upload
    QVERIFY(m_sim.display(H).value("packageReady").toBool());
    // The start command refused with 01 above is accepted now that a package has been stored.
    QCOMPARE(link.request('E', "13030001").body.left(2), QByteArray("00"));
    QByteArray progress;
    const QDeadlineTimer deadline(5000);
    // If the deadline ends the loop, progress still holds the last answer, and the next check
    // fails and prints it.
    while (!progress.endsWith("0064") && !deadline.hasExpired()) // 100 %
        progress = link.request('C', "1306").body;
    QVERIFY2(progress.endsWith("0064"), progress.constData());
    // After its restart the display runs the new firmware.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.display(H).value("restartCount").toInt() == 1
                                 && m_sim.display(H).value("life").toString() == QLatin1String("running"),
                             5000);
    // Asks over a new connection, as the display has restarted since the first link was opened.
    QCOMPARE(ControlLink(H).request('A', "CA0200").body, QByteArray("CB020000") + "11.2");
}

void TestSimProtocols::pjctrlUpdate()
{
    const auto form = formHeaders(I, 11);
    QCOMPARE(SimHttp::request(I, "POST", "/pjctrl?J=" + stamp(), form, "undefined\r\n").body, QByteArray("OK\r\n"));
    QCOMPARE(scan(SimHttp::request(I, "GET", "/pjctrl?CIM=" + stamp()).body, "upload"), 1);
    const QByteArray body = multipartBody("AaB03x", "updatefile", "RXH.pac", m_firmware.left(300000), false);
    QCOMPARE(SimHttp::request(I, "POST", "/pjctrl?CM=00t=" + stamp(), { { "Content-type", "multipart/form-data; boundary=AaB03x" } },
                  body).body, QByteArray("OK\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(occurrences(SimHttp::request(I, "GET", "/pjctrl?CRM=" + stamp()).body, "result_code"), 3, 5000);
    QCOMPARE(SimHttp::request(I, "POST", "/pjctrl?UM=00T=1,2,3t=" + stamp(), formHeaders(I, 0)).body, QByteArray("OK\r\n"));
    int last = 0;
    const QDeadlineTimer deadline(5000);
    // Watches the third component, the last to finish. While its code is missing scan() returns a
    // negative number and the loop goes on.
    while (last != 204 && !deadline.hasExpired())
        last = scan(SimHttp::request(I, "GET", "/pjctrl?URM=" + stamp()).body, "result_code", 2);
    QCOMPARE(last, 204);
}

// The reply cleaning the application does before parsing series 9 JSON.
QJsonObject cleanJson(const QByteArray &reply)
{
    QString text = QString::fromUtf8(reply);
    // Comments go first: a comma followed by a comment and then a bracket becomes a trailing comma
    // only once the comment is gone. The dot stops at the line end, so one line is cut at a time.
    text.remove(QRegularExpression(QStringLiteral("//.*")));
    // Drops a comma that stands before a closing bracket and keeps the space between them: "[1, 2,
    // ]" becomes "[1, 2 ]".
    text.replace(QRegularExpression(QStringLiteral("\\,(\\s*[\\}\\]])")), QStringLiteral("\\1"));
    // Text that still does not parse gives an empty object, so callers that poll see missing
    // values and try again.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Updates J, which takes the file in pieces and answers with JSON that needs cleanJson before it
// can be parsed.
void TestSimProtocols::chunkedPjctrlUpdate()
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Appends the same uuid to every request of this test; the log is checked for it at the end.
    auto target = [&](const QByteArray &query) { return "/pjctrl?" + query + "&_=" + uuid.toLatin1(); };
    const QList<QPair<QByteArray, QByteArray>> urlencoded { { "Content-Type", "application/x-www-form-urlencoded" } };
    QCOMPARE(SimHttp::request(J, "GET", target("J=0")).status, 200);
    QCOMPARE(SimHttp::request(J, "POST", target("CIM=0"), urlencoded).status, 200);
    const QByteArray file = m_firmware.left(1200000);
    // The total size is announced first, in a request with the same CM query as the pieces that
    // follow.
    QCOMPARE(SimHttp::request(J, "POST", target("CM=00"), urlencoded, "filesize=1200000").status, 200);
    // 1,200,000 bytes go out as 512,000, 512,000 and 176,000. The simulator must count three
    // chunks, leaving out the announcement, and join them in order for the MD5 to match.
    for (int off = 0; off < file.size(); off += 512000)
        QCOMPARE(SimHttp::request(J, "POST", target("CM=00"), urlencoded, file.mid(off, 512000)).status, 200);
    const QJsonObject unit = m_sim.display(J).value("web").toObject().value("units").toArray().first().toObject();
    const QJsonObject upload = unit.value("uploads").toArray().first().toObject();
    QCOMPARE(upload.value("chunks").toInt(), 3);
    QCOMPARE(upload.value("md5").toString(),
             QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex()));
    QJsonObject check;
    // The comma expression stores the newest reply and then tests it; the outer parentheses keep
    // the macro from splitting it into arguments. Two results are expected because J has
    // numComponents 2.
    QTRY_VERIFY_WITH_TIMEOUT((check = cleanJson(SimHttp::request(J, "GET", target("CRM=0")).body),
                              check.value("fwcheck_result").toArray().size() == 2
                                  && check.value("fwcheck_result").toArray().at(1).toObject().value("result_code").toInt() == 100),
                             5000);
    QCOMPARE(check.value("paccheck_result").toString(), QStringLiteral("100")); // a string, as this firmware writes it
    QCOMPARE(SimHttp::request(J, "POST", target("UM=00T=9"), urlencoded).status, 200);
    QSet<int> codes;
    const QDeadlineTimer deadline(5000);
    while (!codes.contains(204) && !deadline.hasExpired()) {
        const QJsonObject sts = cleanJson(SimHttp::request(J, "GET", target("URM=0")).body).value("update_sts").toArray().first().toObject();
        // Progress of this series comes as the first object of update_sts, read anew in each poll,
        // so the set gathers the codes the update passes through.
        codes.insert(sts.value("result_code").toInt());
    }
    QVERIFY(codes.contains(204));
    QVERIFY(codes.contains(202) || std::any_of(codes.begin(), codes.end(), [](int c) { return c < 100; }));
    QJsonObject lastHttp;
    // Other protocols share the log, so the loop keeps the last HTTP entry rather than the last
    // entry of all.
    for (const QJsonValue &v : m_sim.requests(J))
        if (v.toObject().value("proto").toString() == QLatin1String("http"))
            lastHttp = v.toObject();
    QVERIFY(lastHttp.value("cacheBuster").toBool());
}

// Each row names one fault and what the client must see. minimumMs is a lower bound on the time
// taken, with 0 where time does not matter.
void TestSimProtocols::httpFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");          // 0: no response at all
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("minimumMs");
    QTest::newRow("wrong body") << "wrongBody" << 200 << QByteArray("ERROR\r\n") << 0;
    QTest::newRow("404") << "status404" << 404 << QByteArray("not found\n") << 0;
    // The delay is set to 500 ms in httpFaults, so 400 leaves some tolerance.
    QTest::newRow("slow") << "slow" << 200 << QByteArray("OK\r\n") << 400;
    QTest::newRow("drop") << "drop" << 0 << QByteArray() << 0;
}

// Gives F one fault for a single MM request at run time, sends that request twice and expects the
// fault the first time only.
void TestSimProtocols::httpFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, minimumMs);
    QVERIFY(m_sim.setDisplay(F, QJsonObject { { "faults", QJsonObject { { "http", QJsonArray { QJsonObject {
        { "fault", fault }, { "match", "MM=" }, { "times", 1 }, { "delayMs", 500 } } } } } } }));
    // Started after the fault is set, so the time for changing the display does not count towards
    // the minimum.
    QElapsedTimer t;
    t.start();
    const HttpResult r = SimHttp::request(F, "POST", "/cgi-bin/cgictrl?MM=00t=" + stamp(), formHeaders(F, 11), "undefined\r\n");
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
    QVERIFY(t.elapsed() >= minimumMs);
    // The rule fired once; the next request is answered normally.
    QCOMPARE(SimHttp::request(F, "POST", "/cgi-bin/cgictrl?MM=00t=" + stamp(), formHeaders(F, 11), "undefined\r\n").body,
             QByteArray("OK\r\n"));
}

// Sends random bytes to the UDP port and both TCP ports of A, then asks each port a proper
// question to show that it still answers.
void TestSimProtocols::survivesGarbageOnEveryPort()
{
    // The fixed seed makes the sequence of random sizes and bytes repeatable.
    QRandomGenerator gen(99);
    auto junk = [&](int size) {
        QByteArray b(size, '\0');
        for (char &c : b)
            c = char(gen.generate());
        return b;
    };
    QUdpSocket udp;
    for (int i = 0; i < 50; ++i)
        udp.writeDatagram(junk(int(gen.bounded(0, 600))), QHostAddress(A), 5320);
    // 4 + 124 = 128 bytes, the length of a search, with a known start, so that length alone does
    // not give it away as garbage.
    udp.writeDatagram("ZQMJ" + junk(124), QHostAddress(A), 5320);
    for (quint16 port : { quint16(7142), quint16(80) }) {
        for (int i = 0; i < 10; ++i) {
            QTcpSocket s;
            s.connectToHost(A, port);
            QVERIFY(s.waitForConnected(2000));
            // Odd rounds send pure noise, even rounds a fixed start followed by noise. The literal
            // is split because a hex escape takes in all hex digits that follow, and the 0 after
            // \x01 would become part of it.
            s.write(i % 2 ? junk(int(gen.bounded(1, 70000))) : "\x01" "0*0A" + junk(int(gen.bounded(1, 400))));
            s.waitForBytesWritten(2000);
            // Closes at once without an orderly end, so the simulator also has to cope with
            // connections that break off in the middle of the data.
            s.abort();
        }
    }
    // Still answering on every port. The simulator may still be reading the
    // garbage: the answers are waited for, not expected at once.
    constexpr int kPatientMs = 30000;
    ControlLink link(A);
    // If the link did not connect within its own wait, the socket gets up to 30 s more before the
    // test fails.
    QVERIFY(link.connected() || link.socket().waitForConnected(kPatientMs));
    QCOMPARE(link.request('A', "C217", kPatientMs).body, "C317" + hexOf("CV5-650"));
    QCOMPARE(SimHttp::request(A, "GET", "/index.html", {}, QByteArray(), 80, kPatientMs).status, 200);
    QUdpSocket app;
    QVERIFY(app.bind(QHostAddress::AnyIPv4, 5320, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    app.writeDatagram(Wire::searchDatagram(5, 5, 3), QHostAddress(A), 5320);
    QVERIFY(app.waitForReadyRead(kPatientMs));
}

QTEST_GUILESS_MAIN(TestSimProtocols)
#include "tst_sim_protocols.moc"
