// The update job's requests through its transport against a scripted
// loopback peer: the exact bytes of every request kind on the wire (header
// sets F, J and M, body M, the upload API's form-data body), and the outcome
// (error code and text, status, decoded body) for each shape of reply, broken
// connection and refusal.

#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "lanupdate/LanUpdateJobTransport.h"
#include "lanupdate/MultipartFileDevice.h"
#include "lanupdate/UpdateRequestBuilder.h"

namespace {

// What the peer does with each connection.
struct PeerScript
{
    QByteArray reply;             // sent once the whole request is in (or at cutAt)
    // Counts every byte received, head included. Unless abortAtCut is set, reaching it sends the
    // scripted answer early, while the rest of the request is still on its way.
    qint64 cutAt = -1;            // >= 0: once this many request bytes are in, act then
    bool closeAfterReply = false; // close once the reply is written
    bool abortAtCut = false;      // at cutAt: reset the connection without a word
    int silentCloses = 0;         // the first n connections of a run close after the request, unanswered
    bool neverAnswer = false;
};

// Connections are numbered in order of arrival; that number is the index into requests and is what
// m_runStart is compared with. The peer shares the test's thread, so it accepts, reads and answers
// only while the test runs the event loop, as waitFor does.
class ScriptedPeer final : public QObject
{
public:
    PeerScript script;
    QList<QByteArray> requests; // every connection's bytes, in order
    int connections = 0;

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    // The next connection is the first of a new run of the script.
    void beginRun() { m_runStart = connections; }
    quint16 port() const { return m_server.serverPort(); }

    ScriptedPeer()
    {
        // One newConnection signal can stand for several waiting sockets, hence the loop until
        // none is left.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // The lambda below keeps this number by value, since connections moves on with the
                // next arrival. The empty entry must be appended before any read, because onRead
                // indexes requests without a check.
                const int index = connections++;
                requests.append(QByteArray());
                connect(s, &QTcpSocket::readyRead, this, [this, s, index] { onRead(s, index); });
                // Deferred deletion matters here: abort() in onRead emits disconnected while that
                // method still runs on the same socket.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    // Runs for each piece that arrives, adds it to the connection's record and acts on the script
    // once, when the request is complete or the cut is reached.
    void onRead(QTcpSocket *s, int index)
    {
        QByteArray &in = requests[index];
        in += s->readAll();
        // Bytes that come after the decision are still recorded above, so surplus data from the
        // client can show up in a test's size comparison, but they cannot trigger a second answer.
        if (s->property("done").toBool())
            return;
        const qsizetype end = in.indexOf("\r\n\r\n");
        qint64 length = 0;
        for (const QByteArray &line : in.left(end).split('\n')) {
            // Skips the 15 characters of "content-length:"; trimmed() also drops the carriage
            // return left by splitting at the line feed, so "Content-Length: 2\r" gives 2. Without
            // such a header the length stays 0 and the request ends at its blank line, as for a
            // GET.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        const bool cut = script.cutAt >= 0 && in.size() >= script.cutAt;
        // The 4 is the blank-line sequence itself. With it at offset 100 and a length of 8, the
        // request is complete from 112 bytes on. While it has not arrived, end is -1 and whatever
        // the loop above read is of no account.
        const bool complete = end >= 0 && in.size() >= end + 4 + length;
        if (!cut && !complete)
            return;
        // Marked before acting, so that every branch below is taken at most once per connection,
        // including the one that does nothing.
        s->setProperty("done", true);
        // The connection stays open, which leaves it to the client's abort or its stall limit to
        // end the request.
        if (script.neverAnswer)
            return;
        // Tested before silentCloses and the reply, so a script that resets does so on every
        // connection that reaches the cut. abort() drops the socket at once, unlike the orderly
        // disconnectFromHost() below.
        if (cut && script.abortAtCut) {
            s->abort();
            return;
        }
        // With silentCloses 1 and a run starting at 0, connection 0 is closed unanswered and
        // connection 1 gets the reply.
        if (index - m_runStart < script.silentCloses) {
            s->disconnectFromHost();
            return;
        }
        s->write(script.reply);
        // disconnectFromHost() first lets the pending bytes go out, so the reply arrives whole
        // before the close.
        if (script.closeAfterReply)
            s->disconnectFromHost();
    }

    // Starts at 0, so the first run needs no beginRun().
    int m_runStart = 0;
    QTcpServer m_server;
};

struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int status = 0;
    QByteArray body;
    // Kept apart from error, which comes with the finished signal, so that a test can tell whether
    // a failure was also signalled on its own, and how many times.
    QList<QNetworkReply::NetworkError> errorSignals;
    // Stays at -1, as does lastTotal, when no progress was reported at all.
    qint64 lastSent = -1;
    qint64 lastTotal = -1;
};

// A request with a file body, the way the update variants build it.
struct Upload
{
    QUrl url;
    HeaderList headers;
    QString path;
    // Chooses the shape of the body: the bare file handed over with a disposition, or the file
    // already wrapped in head and tail.
    bool form = false;
    QString disposition;

    // Returns a newly opened device without a parent, which the caller takes over, or null if the
    // file cannot be opened.
    QIODevice *openBody() const
    {
        QIODevice *device = nullptr;
        // Only the file's own bytes: on this path the boundaries and the part's header are not in
        // the device, and the wire test expects them around it all the same.
        if (form)
            device = new QFile(path);
        else
            device = new MultipartFileDevice(path, UpdateRequestBuilder::multipartHead(path, true),
                                             UpdateRequestBuilder::multipartTail());
        if (!device->open(QIODevice::ReadOnly)) {
            delete device;
            return nullptr;
        }
        return device;
    }

    // The POST as the update job hands it to its transport (a streamed body).
    TransportRequest transportRequest() const
    {
        // Each call opens a fresh device, so one Upload can yield several requests, each starting
        // at the first byte of the body.
        TransportRequest request;
        request.request.setUrl(url);
        for (const auto &h : headers)
            request.request.setRawHeader(h.first, h.second);
        request.verb = "POST";
        if (form) {
            request.formFile = openBody();
            request.formDisposition = disposition;
        } else {
            request.bodyDevice = openBody();
        }
        return request;
    }
};

// Runs the event loop until the condition holds or the time is up. The condition is evaluated once
// more for the result, so it has to stay true when asked again, and one that comes true during the
// last wait still counts.
bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

// Sends the request through the job's transport and waits for its end.
Outcome sendThroughTransport(TransportRequest &&request, int abortAfterMs = -1, int stallSeconds = 60)
{
    // A new transport for each request, so no connection or state carries over from one case to
    // the next. The signals are connected before send(), so nothing emitted early is missed.
    LanUpdateJobTransport transport;
    transport.setStallSeconds(stallSeconds);
    Outcome out;
    bool finished = false;
    QObject::connect(&transport, &LanUpdateJobTransport::uploadFailed,
                     [&out](quint64, QNetworkReply::NetworkError e, const QString &) { out.errorSignals << e; });
    QObject::connect(&transport, &LanUpdateJobTransport::uploadProgress, [&out](quint64, qint64 sent, qint64 total) {
        out.lastSent = sent;
        out.lastTotal = total;
    });
    QObject::connect(&transport, &LanUpdateJobTransport::finished, [&](quint64, const UpdateReply &r) {
        finished = true;
        out.error = r.error;
        out.errorString = r.errorString;
        out.status = r.httpStatus;
        out.body = r.body;
    });
    const quint64 id = transport.send(std::move(request));
    // The transport is the timer's context object, so the timer does nothing if the transport is
    // already gone. A negative time means no abort; 0 aborts on the next pass of the event loop.
    if (abortAfterMs >= 0)
        QTimer::singleShot(abortAfterMs, &transport, [&transport, id] { transport.abort(id); });
    // When no end comes, error is still NoError, so this text and the empty body are what give the
    // case away.
    if (!waitFor([&] { return finished; }, 30000))
        out.errorString = QStringLiteral("no end");
    return out;
}

Outcome sendUpload(const Upload &u, int abortAfterMs = -1)
{
    TransportRequest request = u.transportRequest();
    return sendThroughTransport(std::move(request), abortAfterMs);
}

// An unreadable file gives the same empty result as an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Lets the script travel as a column of the data table, through addColumn and QFETCH. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(PeerScript)

class TestHttpUpload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_file;
    qint64 m_fileSize = 0;

    // The ready-made upload with set M in comma form. Tests that need other headers replace them
    // afterwards.
    Upload cgiUpload(quint16 port) const
    {
        Upload u;
        u.url = QUrl(QStringLiteral("http://127.0.0.1:%1/cgi-bin/update.cgi?CM=00t=120000123").arg(port));
        u.path = m_file;
        // Opened just to learn the body's full size, head and tail included, and closed again on
        // return; the request gets a device of its own later. If it cannot be opened, -1 is passed
        // as the length.
        std::unique_ptr<QIODevice> body(u.openBody());
        u.headers = UpdateRequestBuilder::headerSetM(body ? body->size() : -1, UpdateRequestBuilder::MultipartForm::Comma);
        return u;
    }

    Upload formUpload(quint16 port) const
    {
        Upload u;
        u.url = QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(port));
        u.path = m_file;
        u.form = true;
        u.headers.append(HeaderList::value_type("X-Api-Key", "0123abcd"));
        // The whole path goes in as the file name, so the non-ASCII characters of the test file
        // reach the part's header too.
        u.disposition = QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(m_file);
        return u;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Larger than the client's queue, not a multiple of its blocks, and
        // under a name that is not plain ASCII.
        m_file = m_dir.filePath(QStringLiteral("ファーム ware.bin"));
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 3158073 bytes, an odd number, so the last block of a power-of-two size is a partial one.
        QByteArray data(3 * 1024 * 1024 + 12345, Qt::Uninitialized);
        // Varied content makes a lost, repeated or swapped block show in the byte comparison,
        // which a constant fill would hide.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        f.write(data);
        m_fileSize = data.size();
    }

    // Every request kind of the update protocols, byte for byte as the header
    // tables give it: no header of the HTTP library's own, Content-Length
    // always the body's.
    void wireBytesOfEveryRequestKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("upload, set M comma form, body M") << 0;
        QTest::newRow("upload, set M semicolon form") << 1;
        QTest::newRow("upload, set M with a wrong length given") << 2;
        QTest::newRow("upload API, form-data part") << 3;
        QTest::newRow("form POST, set F") << 4;
        QTest::newRow("form GET, set F") << 5;
        QTest::newRow("JSON poll, set J") << 6;
    }

    void wireBytesOfEveryRequestKind()
    {
        QFETCH(int, kind);
        ScriptedPeer peer;
        peer.script.reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        QVERIFY(peer.listen());
        const QString host = QStringLiteral("127.0.0.1:%1").arg(peer.port());
        const QByteArray file = fileBytes(m_file);
        TransportRequest request;
        QByteArray expected;
        QByteArray formBoundary;
        if (kind <= 2) {
            Upload u = cgiUpload(peer.port());
            const auto form = kind == 1 ? UpdateRequestBuilder::MultipartForm::Semicolon
                                        : UpdateRequestBuilder::MultipartForm::Comma;
            const QByteArray bodyM = UpdateRequestBuilder::multipartHead(m_file, true) + file
                                     + UpdateRequestBuilder::multipartTail();
            // For kind 2 the header claims 5 bytes, while the expected text below carries the
            // body's real size: the row passes only if the length given by the caller is replaced.
            u.headers = UpdateRequestBuilder::headerSetM(kind == 2 ? 5 : bodyM.size(), form);
            request = u.transportRequest();
            expected = "POST /cgi-bin/update.cgi?CM=00t=120000123 HTTP/1.1\r\n"
                       "Host: arbenix-updater\r\n"
                       "Content-type: multipart/form-data" + QByteArray(kind == 1 ? ";" : ",") + " boundary=AaB03x\r\n"
                       "Cache-Control: no-cache\r\n"
                       "Accept: */*\r\n"
                       "Content-Length: " + QByteArray::number(bodyM.size()) + "\r\n\r\n" + bodyM;
        } else if (kind == 3) {
            request = formUpload(peer.port()).transportRequest();
            // Stands for the boundary drawn for the request, which has its length.
            formBoundary = "boundary_.oOo._" + QByteArray(32, '#');
            const QByteArray body = "--" + formBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
                                    + m_file.toUtf8() + "\"\r\n\r\n" + file + "\r\n--" + formBoundary + "--\r\n";
            // No Host header was given for this kind, so the address and port from the URL are
            // expected, unlike the fixed name in set M.
            expected = "POST /upload HTTP/1.1\r\n"
                       "Host: " + host.toLatin1() + "\r\n"
                       "X-Api-Key: 0123abcd\r\n"
                       "Content-Type: multipart/form-data; boundary=\"" + formBoundary + "\"\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        } else {
            const QByteArray path = "/cgi-bin/cgictrl?U=1t=120000123";
            request.request.setUrl(UpdateRequestBuilder::displayUrl(host, QString::fromLatin1(path)));
            // 8 characters that must go out as they stand, with the percent signs neither decoded
            // nor encoded again. The GET kinds have an empty body, and set F gets -1 in place of a
            // length.
            const QByteArray body = kind == 4 ? QByteArray("D=%02%01") : QByteArray();
            const HeaderList headers = kind == 6 ? UpdateRequestBuilder::headerSetJ(host)
                                                 : UpdateRequestBuilder::headerSetF(host, kind == 4 ? body.size() : -1);
            for (const auto &h : headers)
                request.request.setRawHeader(h.first, h.second);
            request.verb = kind == 4 ? "POST" : "GET";
            request.body = body;
            // The comparison is byte for byte, so the order and the letter case of the headers
            // below count as much as their values.
            expected = request.verb + ' ' + path + " HTTP/1.1\r\n";
            if (kind == 6) {
                expected += "X-Requested-With: XMLHttpRequest\r\n"
                            "Accept: application/json, text/javascript, */*\r\n"
                            "Accept-Language: ja\r\n"
                            "Accept-Encoding: gzip, deflate\r\n"
                            "Host: " + host.toLatin1() + "\r\n"
                            "Connection: Keep-Alive\r\n\r\n";
            } else {
                expected += "X-Requested-With: XMLHttpRequest\r\n"
                            "Accept: text/plain, */*\r\n"
                            "Accept-Language: ja\r\n"
                            "Content-type: text/plain;charset=UTF-8\r\n"
                            "Accept-Encoding: gzip, deflate\r\n"
                            "Host: " + host.toLatin1() + "\r\n"
                            + (kind == 4 ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : QByteArray())
                            + "Connection: Keep-Alive\r\n"
                              "Cache-Control: no-cache\r\n\r\n" + body;
            }
        }
        const Outcome out = sendThroughTransport(std::move(request));
        QCOMPARE(out.error, QNetworkReply::NoError);
        QCOMPARE(out.body, QByteArray("ok"));
        // One request on one connection: nothing was sent twice.
        QCOMPARE(peer.requests.size(), 1);
        const QByteArray &actual = peer.requests.first();
        if (!formBoundary.isEmpty()) {
            const qsizetype at = actual.indexOf("boundary=\"");
            QVERIFY(at > 0);
            // The 10 skips boundary=" with its opening quote, and the text runs up to the closing
            // quote. The replacement below then puts the drawn boundary in all three places: the
            // header, the opening line and the closing line.
            const QByteArray drawn = actual.mid(at + 10, actual.indexOf('"', at + 10) - at - 10);
            QVERIFY2(drawn.startsWith("boundary_.oOo._") && drawn.size() == 47, drawn.constData());
            expected.replace(formBoundary, drawn);
        }
        // Offset of the first body byte. The heads are compared first, then the sizes, and the
        // full contents with QVERIFY, so that a mismatch does not print megabytes of binary data.
        const qsizetype headEnd = expected.indexOf("\r\n\r\n") + 4;
        QCOMPARE(actual.left(actual.indexOf("\r\n\r\n") + 4), expected.left(headEnd)); // readable on failure
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
        // Progress is expected to count body bytes without the head, but with the multipart
        // framing around the file, and to end at its total.
        if (kind <= 3) {
            QCOMPARE(out.lastSent, out.lastTotal);
            QCOMPARE(out.lastTotal, expected.size() - headEnd);
        }
    }

    // Each shape of reply to an upload, and how it ends.
    void replyShapes_data()
    {
        QTest::addColumn<PeerScript>("script");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorText"); // the end of the text
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // How many connections one upload should make: 1 when the first outcome stands, 2 when the
        // request is sent once more.
        QTest::addColumn<int>("connectionsEach");

        const auto reply = [](const QByteArray &r, bool close = false) {
            PeerScript s;
            s.reply = r;
            s.closeAfterReply = close;
            return s;
        };
        const int ok = int(QNetworkReply::NoError);
        QTest::newRow("content-length") << reply("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nFile written")
                                        << ok << QString() << 200 << QByteArray("File written") << 1;
        // The lengths are chosen for their hexadecimal forms: 26 is 1a and 256 is 100, so the
        // sizes have two and three digits. With "hello", whose size line also carries an
        // extension, the body comes to 287 bytes.
        const QByteArray chunkA(26, 'a');
        const QByteArray chunkB(256, 'b');
        QTest::newRow("chunked, multi-digit sizes, trailer")
            << reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "5;x=1\r\nhello\r\n1a\r\n" + chunkA + "\r\n100\r\n" + chunkB + "\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << ok << QString() << 200 << QByteArray("hello" + chunkA + chunkB) << 1;
        // With neither a length nor chunks, the end of the connection marks the end of the body,
        // so this reply has to be followed by a close.
        QTest::newRow("close-delimited") << reply("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nold body", true)
                                         << ok << QString() << 200 << QByteArray("old body") << 1;
        QTest::newRow("interim answer first")
            << reply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK")
            << ok << QString() << 200 << QByteArray("OK") << 1;
        // qCompress puts a four-byte length before the zlib stream; without it, what remains is
        // what the deflate content coding names.
        const QByteArray deflated = qCompress(QByteArray("File written successfully")).mid(4);
        QTest::newRow("compressed")
            << reply("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: "
                     + QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated)
            << ok << QString() << 200 << QByteArray("File written successfully") << 1;
        // A redirect counts as a finished answer: no error, status 302, and no second connection
        // to the new location.
        QTest::newRow("redirect not followed") << reply("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n")
                                               << ok << QString() << 302 << QByteArray() << 1;
        // An error status still delivers the decoded body next to the error code, here and in the
        // rows for 401, 500 and 503.
        QTest::newRow("404") << reply("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnah")
                             << int(QNetworkReply::ContentNotFoundError) << QStringLiteral("server replied: Not Found")
                             << 404 << QByteArray("nah") << 1;
        QTest::newRow("401") << reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"d\"\r\n"
                                      "Content-Length: 4\r\n\r\ndeny")
                             << int(QNetworkReply::AuthenticationRequiredError)
                             << QStringLiteral("server replied: Unauthorized") << 401 << QByteArray("deny") << 1;
        QTest::newRow("500") << reply("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\nbad")
                             << int(QNetworkReply::InternalServerError)
                             << QStringLiteral("server replied: Internal Server Error") << 500 << QByteArray("bad") << 1;
        QTest::newRow("503 close-delimited")
            << reply("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n\r\nbusy", true)
            << int(QNetworkReply::ServiceUnavailableError) << QStringLiteral("server replied: Service Unavailable")
            << 503 << QByteArray("busy") << 1;
        // 7 of the 100 promised bytes arrive. The status and the partial body are kept although
        // the outcome is an error, and a reply once begun is not asked for again.
        QTest::newRow("peer closes mid-reply")
            << reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true)
            << int(QNetworkReply::RemoteHostClosedError) << QStringLiteral("Connection closed") << 200
            << QByteArray("partial") << 1;
        // The 0 in the status column means that the status is not compared.
        QTest::newRow("status 2 is no success") << reply("HTTP/1.1 002 OK\r\nContent-Length: 2\r\n\r\nok", true)
                                                << int(QNetworkReply::ProtocolFailure)
                                                << QStringLiteral("Invalid HTTP status line") << 0 << QByteArray() << 1;
        PeerScript cut;
        // 307200 bytes, about a tenth of the body, so the reset falls in the middle of the
        // sending. The reset hits each connection, so the one repeat fails as well.
        cut.cutAt = 300 * 1024;
        cut.abortAtCut = true;
        QTest::newRow("peer resets mid-upload, twice")
            << cut << int(QNetworkReply::RemoteHostClosedError) << QStringLiteral("Connection closed") << 0
            << QByteArray() << 2;
        PeerScript silentOnce = reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        silentOnce.silentCloses = 1;
        QTest::newRow("unanswered once: sent again") << silentOnce << ok << QString() << 200 << QByteArray("ok") << 2;
        PeerScript silentAlways;
        // More than any expected number of attempts, so every connection closes unanswered; the
        // count of 2 shows that the request is repeated once and then given up.
        silentAlways.silentCloses = 100;
        QTest::newRow("unanswered twice") << silentAlways << int(QNetworkReply::RemoteHostClosedError)
                                          << QStringLiteral("Connection closed") << 0 << QByteArray() << 2;
    }

    void replyShapes()
    {
        QFETCH(PeerScript, script);
        QFETCH(int, error);
        QFETCH(QString, errorText);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, connectionsEach);

        ScriptedPeer peer;
        peer.script = script;
        QVERIFY(peer.listen());
        const Outcome out = sendUpload(cgiUpload(peer.port()));
        QCOMPARE(peer.connections, connectionsEach);
        QCOMPARE(int(out.error), error);
        QVERIFY2(out.errorString.endsWith(errorText), qPrintable(out.errorString));
        // Every text ends with an empty string, so the check above proves nothing for the success
        // rows; this one makes sure their text is empty.
        QCOMPARE(out.errorString.isEmpty(), errorText.isEmpty());
        if (status != 0)
            QCOMPARE(out.status, status);
        QCOMPARE(out.body, body);
        // A failure is signalled exactly once, even when two connections were tried, and a success
        // not at all.
        QCOMPARE(out.errorSignals.size(), error == QNetworkReply::NoError ? 0 : 1);
    }

    void refusedCancelledAndStalled()
    {
        // A port that was free a moment ago: the server picks it and gives it up at the end of the
        // block, so nothing should be listening when the upload connects.
        quint16 closedPort = 0;
        {
            QTcpServer s;
            QVERIFY(s.listen(QHostAddress::LocalHost));
            closedPort = s.serverPort();
        }
        const Outcome refused = sendUpload(cgiUpload(closedPort));
        QCOMPARE(refused.error, QNetworkReply::ConnectionRefusedError);
        QCOMPARE(refused.errorString, QStringLiteral("Connection refused"));

        // A peer that takes the request and never answers: the job's time-out
        // ends it by aborting.
        ScriptedPeer peer;
        peer.script.neverAnswer = true;
        QVERIFY(peer.listen());
        const Outcome silent = sendUpload(cgiUpload(peer.port()), 100);
        QCOMPARE(silent.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(silent.errorString, QStringLiteral("Operation canceled"));
        QCOMPARE(silent.errorSignals, QList<QNetworkReply::NetworkError>{QNetworkReply::OperationCanceledError});
        QVERIFY(silent.body.isEmpty());

        // Without the job's abort, the time without a byte ends it (60 s in
        // the product, 1 s here).
        QElapsedTimer clock;
        clock.start();
        // The same peer still never answers. No abort is scheduled, so the one-second limit has to
        // end the request; the bound of 20 s below is far from the default of 60 s, which shows
        // that the shorter limit was used.
        const Outcome stalled = sendThroughTransport(cgiUpload(peer.port()).transportRequest(), -1, 1);
        QCOMPARE(stalled.error, QNetworkReply::TimeoutError);
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }
    // Through the job's transport: a display that stops reading stalls the
    // upload's progress (so the job's time-out can run out) with a bounded
    // amount in flight, and the abort the time-out sends ends the request
    // and its connection.
    void stalledUploadStopsProgressAndEndsOnAbort()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket *held = nullptr;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            held = server.nextPendingConnection();
            // With Qt's buffer capped and nobody reading from it, the kernel's receive buffer
            // fills and TCP holds the sender back. ScriptedPeer would not do here, since it reads
            // everything that arrives.
            held->setReadBufferSize(16 * 1024); // reads no more than this
        });
        LanUpdateJobTransport transport;
        qint64 sent = 0;
        QList<UpdateReply> replies;
        connect(&transport, &LanUpdateJobTransport::uploadProgress, this,
                [&](quint64, qint64 bytesSent, qint64) { sent = bytesSent; });
        connect(&transport, &LanUpdateJobTransport::finished, this,
                [&](quint64, const UpdateReply &r) { replies << r; });
        const Upload u = cgiUpload(server.serverPort());
        TransportRequest request = u.transportRequest();
        QVERIFY(request.bodyDevice);
        const quint64 id = transport.send(std::move(request));
        // Waits for the first progress, so that the standstill measured next is a stall and not a
        // slow start.
        QVERIFY(waitFor([&] { return held && sent > 0; }));
        qint64 before = -1;
        // Each call compares the count at the start of the previous call with the count after its
        // own 150 ms, so progress must rest for about 300 ms. The initial -1 makes the first call
        // fail, and waitFor's closing call asks for the standstill once more.
        QVERIFY(waitFor([&] { // the kernel's buffers fill, then nothing moves
            const qint64 now = sent;
            QTest::qWait(150);
            return std::exchange(before, now) == sent;
        }));
        // Less than the file was reported as sent and no end has come, so the upload is really
        // held up halfway.
        QVERIFY2(sent < m_fileSize, qPrintable(QString::number(sent)));
        QVERIFY(replies.isEmpty());

        transport.abort(id);
        QVERIFY(waitFor([&] { return !replies.isEmpty(); }));
        QCOMPARE(replies.first().error, QNetworkReply::OperationCanceledError);
        // The held data has to be read off first: while the capped buffer is full, the socket does
        // not get as far as the end of the connection.
        QVERIFY(waitFor([&] {
            held->readAll();
            return held->state() == QAbstractSocket::UnconnectedState;
        }));
    }

    // Where the application sends its requests through a proxy, uploads keep
    // going through it (by the network access manager): the proxy sees the
    // request with the display's address in its request line.
    void uploadsGoThroughTheApplicationsProxy()
    {
        ScriptedPeer proxy;
        proxy.script.reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        QVERIFY(proxy.listen());
        // This setting holds for the whole process, so it is made before the transport exists and
        // undone by the guard below, even when a failed check leaves the test early.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                         proxy.port()));
        const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
        LanUpdateJobTransport transport;
        QList<UpdateReply> replies;
        connect(&transport, &LanUpdateJobTransport::finished, this,
                [&](quint64, const UpdateReply &r) { replies << r; });
        // The port is of no account, because the URL is replaced at once; the call supplies the
        // file and the headers.
        Upload u = cgiUpload(0);
        // An address from the range reserved for documentation, where no display answers, so an
        // "ok" can only have come from the proxy.
        u.url = QUrl(QStringLiteral("http://192.0.2.7/cgi-bin/cgictrl?CM=00t=1")); // never reached directly
        TransportRequest request = u.transportRequest();
        transport.send(std::move(request));
        QVERIFY(waitFor([&] { return !replies.isEmpty(); }));
        QCOMPARE(replies.first().error, QNetworkReply::NoError);
        QCOMPARE(replies.first().body, QByteArray("ok"));
        QCOMPARE(proxy.requests.size(), 1);
        // The full URL in the request line is the form HTTP clients use towards a proxy; a direct
        // request would start with the path alone.
        QVERIFY2(proxy.requests.first().startsWith("POST http://192.0.2.7/cgi-bin/cgictrl?CM=00t=1 HTTP/1.1\r\n"),
                 proxy.requests.first().left(80).constData());
    }
};

QTEST_GUILESS_MAIN(TestHttpUpload)
#include "tst_httpupload.moc"
