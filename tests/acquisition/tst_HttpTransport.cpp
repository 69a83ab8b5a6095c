// The HTTP transport against one fixture server: every kind of hostile or
// broken peer ends the exchange with its error in bounded time and memory,
// nothing kept past the bound and no false success; compressed bodies are
// decoded; redirects and certificates are checked; and the error table maps
// each libcurl result onto the codes and texts the rest of the application
// judges.

#include "foundation/FileDownloader.h"
#include "foundation/HttpTransport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <curl/curl.h>
#include <zlib.h>

#include <memory>

namespace {

// What the fixture server does once a request's head is in.
struct PeerAction
{
    // Sent once for each request received. It may hold a whole reply or stop in the middle of a
    // header. When it is empty, the client sees only what repeat sends.
    QByteArray head;              // written first
    // Empty means that nothing follows head. The connection then stays open unless one of the two
    // closing flags is set.
    QByteArray repeat;            // then written again and again while the client reads
    // Tested first in answer(), so head, repeat and the closing flags have no effect when this is
    // set.
    bool silent = false;          // answers nothing, keeps the connection
    bool closeAfter = false;      // closes once head is written
    bool resetAfter = false;      // resets once head is written
    // Empty means plain HTTP. Otherwise the name selects the entry in the server's certs and keys,
    // except that "tls10" borrows the "server" pair and lowers the protocol version.
    QString tls;                  // certificate name: "server", "expired", "wronghost", "untrusted", "tls10"
};

// One instance serves every row. A test sets action before it starts its request; the TLS part is
// read when a connection is accepted, the rest when a request head is complete. Changing action
// during an exchange would therefore mix two behaviours. The server lives on the test's thread and
// answers only while that thread's event loop runs.
class FixtureServer final : public QTcpServer
{
public:
    QHash<QString, QSslCertificate> certs;
    QHash<QString, QSslKey> keys;
    PeerAction action;
    // Counts bytes handed to the sockets over all connections, including those still queued, so it
    // can run ahead of what the client has read. Tests set it back to zero because it also feeds
    // the stop bound in answer().
    qint64 bytesSent = 0;
    int connections = 0;

    // The scheme follows action.tls and the port comes from listen(), so action must be set and
    // the server listening before this is called. The path needs its own leading slash.
    QUrl url(const QByteArray &path) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(action.tls.isEmpty() ? "http" : "https")
                        .arg(serverPort())
                        .arg(QString::fromLatin1(path)));
    }

protected:
    // Uses QSslSocket for plain peers too: until encryption is started it behaves as an ordinary
    // TCP socket, so both kinds share one code path.
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // A client that refuses the certificate or leaves early ends up here. Aborting drops what
        // is still queued, and the disconnected signal then frees the socket.
        connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->abort(); });
        // A request head may arrive split over several reads, so the bytes are gathered per
        // connection. The lambda shares ownership, which keeps the buffer alive as long as the
        // signal connection.
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, this, [this, socket, pending] {
            *pending += socket->readAll();
            // Each request head on a connection (kept alive or not) is answered.
            while (pending->indexOf("\r\n\r\n") >= 0) {
                // Removes the head with its four-byte terminator and keeps what follows. For "GET
                // / HTTP/1.1" and a blank line the index is 14, so 18 bytes go. Two heads in one
                // read give two answers.
                pending->remove(0, pending->indexOf("\r\n\r\n") + 4);
                answer(socket);
            }
        });
        if (!action.tls.isEmpty()) {
            // The TLS 1.0 peer presents the good certificate, so the protocol version is the only
            // reason for the client to refuse it.
            const QString name = action.tls == QLatin1String("tls10") ? QStringLiteral("server") : action.tls;
            socket->setLocalCertificate(certs.value(name));
            socket->setPrivateKey(keys.value(name));
            if (action.tls == QLatin1String("tls10")) {
                QT_WARNING_PUSH
                QT_WARNING_DISABLE_DEPRECATED
                socket->setProtocol(QSsl::TlsV1_0);
                QT_WARNING_POP
            }
            // Certificate, key and protocol have to be in place before the handshake starts, so
            // this call comes last.
            socket->startServerEncryption();
        }
    }

private:
    // The checks run in order of precedence: silent, then head, then reset, then close, then the
    // endless part. A reset or a close therefore excludes repeat.
    void answer(QSslSocket *socket)
    {
        if (action.silent)
            return;
        socket->write(action.head);
        bytesSent += action.head.size();
        if (action.resetAfter) {
            // abort() throws away the write buffer. Without the flush the client could see a bare
            // reset and never get the partial head that the row is about.
            socket->flush();
            socket->abort();
            return;
        }
        if (action.closeAfter) {
            // Unlike abort(), this lets queued bytes go out first, so the client receives the
            // whole head and then an orderly close.
            socket->disconnectFromHost();
            return;
        }
        // The connection stays open here, so the client has to find the end of the reply from its
        // framing. One that waited for a close would run into the stall limit.
        if (action.repeat.isEmpty())
            return;
        // Endless: refilled whenever the client has taken most of it, up to
        // a safety bound far past every limit under test.
        const auto refill = [this, socket] {
            // Keeps about 256 KiB queued rather than writing everything at once, which bounds the
            // memory used on this side. With an 8-byte repeat, filling an empty queue takes 32768
            // writes. A client that stops reading stops the refills, as no more bytes are reported
            // written.
            while (socket->bytesToWrite() < 256 * 1024 && bytesSent < 512LL * 1024 * 1024) {
                socket->write(action.repeat);
                bytesSent += action.repeat.size();
            }
        };
        connect(socket, &QSslSocket::bytesWritten, socket, refill);
        // On an encrypted connection this signal reports progress of the ciphertext on the wire,
        // so the refill is driven for TLS peers as well as plain ones.
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, refill);
        refill();
    }
};

// Compresses data in a single pass. zlib takes the wrapper from windowBits: 15 gives the zlib
// format, 31 (15 + 16) gives gzip, and -15 gives raw deflate with no header or checksum.
QByteArray compress(const QByteArray &data, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound() is the worst case for a single Z_FINISH call, so one deflate() is enough and
    // no output loop is needed. The buffer may start uninitialized because it is cut to the bytes
    // really produced.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    // zlib's input pointer is not const by default, though deflate() only reads through it; hence
    // the cast.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Drops the unused tail. Otherwise withBody() would announce and send uninitialized bytes
    // after the compressed stream.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Builds a complete reply whose length is that of the body as sent, so for compressed data it is
// the compressed size. headers must be empty or end with CRLF, because Content-Length follows
// directly: an empty string and "hello" give "Content-Length: 5".
QByteArray withBody(const QByteArray &headers, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Lets the data table store the struct in a QVariant for addColumn and QFETCH. The macro
// specializes a Qt template, so it has to stand at global scope, after the complete type.
Q_DECLARE_METATYPE(PeerAction)

class tst_HttpTransport final : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests: it makes the certificates, names the extra CA in the
    // environment, loads the pairs into the server and starts listening. The rows rely on all of
    // it, and a skip or failure here keeps them from running.
    void initTestCase()
    {
        QVERIFY(m_certs.isValid());
        // The keys are written without a passphrase, so neither openssl nor QSslKey has to ask for
        // one.
        const QString ec = QStringLiteral("-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes");
        // Writes the extensions that the signing commands read through -extfile. The URLs use a
        // numeric host, which is matched against an IP entry of subjectAltName. If the file can't
        // be written, the openssl command that needs it fails and reports it.
        const auto ext = [this](const QString &name, const QByteArray &san) {
            QFile f(m_certs.filePath(name));
            if (f.open(QIODevice::WriteOnly))
                f.write("subjectAltName=" + san + "\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n");
        };
        ext(QStringLiteral("ip.ext"), "IP:127.0.0.1");
        ext(QStringLiteral("other.ext"), "DNS:other.example");
        // Without the CA flag and the certificate-signing usage, verification would not accept
        // these two as issuers, and the trusted row would fail as well.
        const QString ca = " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
        // The order matters: both CAs and the request must exist before anything is signed. The
        // four server certificates come from one request and share its key, and each bad one has a
        // single fault: expired ended a day ago (-days -1), wronghost names another host, and
        // untrusted is signed by the CA that is not exported.
        const QStringList commands{
            "req -x509 " + ec + " -keyout ca.key -out ca.pem -days 3 -subj /CN=Test-CA" + ca,
            "req -x509 " + ec + " -keyout rogue.key -out rogue.pem -days 3 -subj /CN=Rogue-CA" + ca,
            "req " + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1",
            "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ip.ext",
            "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out expired.pem -days -1 -extfile ip.ext",
            "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out wronghost.pem -days 2 -extfile other.ext",
            "x509 -req -in server.csr -CA rogue.pem -CAkey rogue.key -CAcreateserial -out untrusted.pem -days 2 -extfile ip.ext",
        };
        for (const QString &command : commands) {
            QProcess openssl;
            openssl.setWorkingDirectory(m_certs.path());
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            // The command is cut at every space, so no argument may contain one and a doubled
            // space would pass an empty argument.
            openssl.start(QStringLiteral("openssl"), command.split(' '));
            // Only a missing program skips the tests. An openssl that runs but rejects its
            // arguments is a failure, and its merged output becomes the message.
            if (!openssl.waitForFinished(30000) && openssl.error() == QProcess::FailedToStart)
                QSKIP("openssl is needed to make the test certificates");
            QVERIFY2(openssl.exitCode() == 0, openssl.readAll().constData());
        }
        // The one trust configuration: the system's CAs and this extra one.
        qputenv("ARBENIX_EXTRA_CA_CERTS", m_certs.filePath("ca.pem").toLocal8Bit());
        QFile key(m_certs.filePath("server.key"));
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QSslKey serverKey(key.readAll(), QSsl::Ec);
        // All four names get the same key, since their certificates were issued for the same
        // request.
        for (const char *name : {"server", "expired", "wronghost", "untrusted"}) {
            m_server.certs.insert(QLatin1String(name),
                                  QSslCertificate::fromPath(m_certs.filePath(QLatin1String(name) + ".pem")).value(0));
            m_server.keys.insert(QLatin1String(name), serverKey);
        }
        // No port is given, so the system picks a free one, which url() reads back. The address is
        // the one that the good certificate was issued for.
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
    }

    // One row per bad input: how the exchange must end.
    void badInput_data()
    {
        QTest::addColumn<PeerAction>("peer");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<int>("error");       // the NetworkError, -1: any error
        QTest::addColumn<QByteArray>("body"); // the decoded body on success
        // Compared in every row, so false also asserts that a failure was not put down to the
        // size.
        QTest::addColumn<bool>("tooLarge");

        // Leaves the connection open after the reply, so the client must end the exchange by its
        // own judgement. With repeat set the peer never finishes.
        const auto reply = [](const QByteArray &head, const QByteArray &repeat = QByteArray()) {
            PeerAction a;
            a.head = head;
            a.repeat = repeat;
            return a;
        };
        // Sets exactly one of the two flags: an orderly close by default, a reset on request.
        const auto closing = [](const QByteArray &head, bool reset = false) {
            PeerAction a;
            a.head = head;
            a.closeAfter = !reset;
            a.resetAfter = reset;
            return a;
        };
        // The certificate is applied when a connection is accepted. Over a connection kept from an
        // earlier row the request would skip the handshake under test, so each reply closes.
        const auto tls = [](const QString &cert, const QByteArray &head) {
            PeerAction a;
            a.head = head;
            a.tls = cert;
            a.closeAfter = true; // every row makes its own handshake
            return a;
        };
        // For rows where the failure may show itself in more than one way. The exchange must still
        // fail with a text, but the code is left open.
        const int any = -1;
        const int protocol = QNetworkReply::ProtocolFailure;
        const int closed = QNetworkReply::RemoteHostClosedError;
        const int tlsFailed = QNetworkReply::SslHandshakeFailedError;
        const QByteArray ok = withBody("", "hello");

        // No line end is ever sent, so a parser waiting for the complete line would gather bytes
        // without limit.
        QTest::newRow("endless status line") << reply("HTTP/1.1 200 ", "OOOOOOOO") << false << any << QByteArray() << false;
        QTest::newRow("endless headers") << reply("HTTP/1.1 200 OK\r\n", "X-Filler: aaaaaaaaaaaaaaaaaaaa\r\n")
                                         << false << protocol << QByteArray() << false;
        QTest::newRow("one endless header") << reply("HTTP/1.1 200 OK\r\nX-Filler: ", "aaaaaaaa") << false << any
                                            << QByteArray() << false;
        QTest::newRow("endless body, length 10^12")
            << reply("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n", QByteArray(4096, 'x')) << false
            << protocol << QByteArray() << true;
        // Without a length the body ends only when the peer closes, which it does not do, so the
        // cap on received bytes has to end the exchange.
        QTest::newRow("endless body, no length")
            << reply("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", QByteArray(4096, 'x')) << false << protocol
            << QByteArray() << true;
        // The chunk announces 4294967295 bytes, just under 4 GiB, so the client would have to stop
        // inside one chunk, not between two.
        QTest::newRow("endless chunk")
            << reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n", QByteArray(4096, 'x'))
            << false << protocol << QByteArray() << true;
        // The body is already complete after the zero chunk; only the trailers never end. The row
        // demands an error even though "hello" arrived whole.
        QTest::newRow("endless trailers")
            << reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n", "X-Trailer: aaaaaaaa\r\n")
            << false << any << QByteArray() << false;
        // The empty head makes the flood start at once. Each piece is a complete interim reply of
        // 25 bytes, and the final status never comes.
        QTest::newRow("flood of 1xx") << reply("", "HTTP/1.1 100 Continue\r\n\r\n") << false << protocol << QByteArray()
                                      << false;
        // Sizes are hexadecimal: 1a is 26 and 100 is 256, so the body has 282 bytes. Reading them
        // as decimal would break the framing. The trailer must not end up in the body.
        QTest::newRow("chunked, multi-digit sizes and trailer")
            << reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\n" + QByteArray(26, 'a') + "\r\n100\r\n"
                     + QByteArray(256, 'b') + "\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << false << 0 << QByteArray(QByteArray(26, 'a') + QByteArray(256, 'b')) << false;
        QTest::newRow("negative length") << closing("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello") << false << any
                                         << QByteArray() << false;
        // The value is far beyond the signed 64-bit limit of about 9.2 * 10^18, so it must be
        // refused and not wrapped or clamped into a usable length.
        QTest::newRow("overflowing length")
            << closing("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello") << false << any
            << QByteArray() << false;
        // Seven bytes follow, enough for either length, so a missing byte can't be the cause: the
        // disagreement alone has to fail the exchange.
        QTest::newRow("conflicting lengths")
            << closing("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello!!") << false << any
            << QByteArray() << false;
        QTest::newRow("duplicate equal lengths")
            << reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello") << false << 0
            << QByteArray("hello") << false;
        // Only five body bytes come. A client that believed the length would wait for 95 more and
        // end in a timeout.
        QTest::newRow("length with chunked: chunked wins")
            << reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
            << false << 0 << QByteArray("hello") << false;
        // Number parsers such as strtol with base 16 accept both "0x5" and "+5" as 5. The body
        // matches that size, so a lenient reading would show up here as a false success.
        QTest::newRow("chunk size 0x5") << closing("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n")
                                        << false << any << QByteArray() << false;
        QTest::newRow("chunk size +5") << closing("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n")
                                       << false << any << QByteArray() << false;
        QTest::newRow("chunk size not hex") << closing("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n")
                                            << false << any << QByteArray() << false;
        // The peer keeps the connection open, so a client that did not take the bare line feeds as
        // the end of the headers would stall and fail the row.
        QTest::newRow("bare LF, read at once") << reply("HTTP/1.1 200 OK\nContent-Length: 5\n\nhello") << false << 0
                                               << QByteArray("hello") << false;
        // In this and the next three rows the length and body are in order, so the status line is
        // the only thing to object to.
        QTest::newRow("status -200") << closing("HTTP/1.1 -200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << protocol
                                     << QByteArray() << false;
        QTest::newRow("status 0") << closing("HTTP/1.1 0 OK\r\nContent-Length: 5\r\n\r\nhello") << false << protocol
                                  << QByteArray() << false;
        QTest::newRow("status 002") << closing("HTTP/1.1 002 OK\r\nContent-Length: 5\r\n\r\nhello") << false << protocol
                                    << QByteArray() << false;
        QTest::newRow("status 600") << closing("HTTP/1.1 600 OK\r\nContent-Length: 5\r\n\r\nhello") << false << protocol
                                    << QByteArray() << false;
        PeerAction silent;
        silent.silent = true;
        QTest::newRow("accepts, never answers") << silent << false << int(QNetworkReply::TimeoutError) << QByteArray()
                                                << false;
        QTest::newRow("close in headers") << closing("HTTP/1.1 200 OK\r\nContent-Le") << false << closed << QByteArray()
                                          << false;
        // Five of the ten announced bytes arrive before the close. The half body must be reported
        // as a lost connection, not handed over as a short success.
        QTest::newRow("close mid-body") << closing("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello") << false << closed
                                        << QByteArray() << false;
        QTest::newRow("close mid-chunk")
            << closing("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nhello") << false << any << QByteArray()
            << false;
        // A reset can discard bytes that the client has received but not yet read, so how far it
        // got varies between runs and the code is left open.
        QTest::newRow("reset in headers") << closing("HTTP/1.1 200 OK\r\nContent-Le", true) << false << any
                                          << QByteArray() << false;
        QTest::newRow("reset mid-body") << closing("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", true) << false
                                        << any << QByteArray() << false;
        const QByteArray text = "File written successfully";
        QTest::newRow("gzip") << reply(withBody("Content-Encoding: gzip\r\n", compress(text, 31))) << false << 0 << text
                              << false;
        // Peers send the deflate coding both with and without the zlib wrapper, so this row and
        // the next require that both decode to the same text.
        QTest::newRow("deflate (zlib)") << reply(withBody("Content-Encoding: deflate\r\n", compress(text, 15))) << false
                                        << 0 << text << false;
        QTest::newRow("deflate (raw)") << reply(withBody("Content-Encoding: deflate\r\n", compress(text, -15))) << false
                                       << 0 << text << false;
        // zlib can't produce this coding, so the frame is given as finished bytes, with its own
        // expected text.
        QTest::newRow("zstd") << reply(withBody("Content-Encoding: zstd\r\n",
                                                QByteArray::fromHex("28b52ffd045861000046696c65207772697474656e082f6251")))
                              << false << 0 << QByteArray("File written") << false;
        // The length is right, so the transfer itself completes and only the decoder can reject
        // the body.
        QTest::newRow("gzip that is not") << reply(withBody("Content-Encoding: gzip\r\n", "hello")) << false << protocol
                                          << QByteArray() << false;
        // 64 MiB of zeros shrink to roughly 65 KB, as deflate reaches about 1000:1 at best. The
        // announced length thus looks harmless, and only a limit on the decoded bytes catches it.
        QTest::newRow("compression bomb")
            << reply(withBody("Content-Encoding: gzip\r\n", compress(QByteArray(64 * 1024 * 1024, '\0'), 31))) << false
            << protocol << QByteArray() << true;
        // The location is the path that was requested, and every hop gets the same answer, so only
        // a limit on the number of redirects ends it.
        QTest::newRow("redirect loop") << reply("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n")
                                       << true << int(QNetworkReply::TooManyRedirectsError) << QByteArray() << false;
        QTest::newRow("redirect to another scheme")
            << reply("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n") << true
            << int(QNetworkReply::ProtocolUnknownError) << QByteArray() << false;
        QTest::newRow("https, trusted") << tls("server", ok) << false << 0 << QByteArray("hello") << false;
        // The redirect has to be refused before the target is contacted. Following it would at
        // best give a connection error, which the exact code here rules out.
        QTest::newRow("https to http redirect")
            << tls("server", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/x\r\nContent-Length: 0\r\n\r\n") << true
            << int(QNetworkReply::InsecureRedirectError) << QByteArray() << false;
        // This row and the next three serve the same good reply as the trusted one, so a client
        // that skipped the check would return "hello" and fail the test.
        QTest::newRow("untrusted certificate") << tls("untrusted", ok) << false << tlsFailed << QByteArray() << false;
        QTest::newRow("expired certificate") << tls("expired", ok) << false << tlsFailed << QByteArray() << false;
        QTest::newRow("wrong host certificate") << tls("wronghost", ok) << false << tlsFailed << QByteArray() << false;
        QTest::newRow("TLS 1.0 only") << tls("tls10", ok) << false << tlsFailed << QByteArray() << false;
    }

    // Runs one exchange per row. The same checks of time, error text, size flag and kept bytes
    // apply whatever the peer did, so a new row needs only its table entry.
    void badInput()
    {
        QFETCH(PeerAction, peer);
        QFETCH(bool, follow);
        QFETCH(int, error);
        QFETCH(QByteArray, body);
        QFETCH(bool, tooLarge);
        // Set before url() is called below, because the scheme is taken from it.
        m_server.action = peer;
        m_server.bytesSent = 0;

        HttpRequest request;
        request.url = m_server.url("/loop");
        request.followRedirects = follow;
        request.stallSeconds = 2; // 60 in the product
        QElapsedTimer clock;
        clock.start();
        // The test owns the transfer, and the smart pointer frees it even when a failed check
        // returns early. The spy is attached after start(), so the test relies on finished not
        // being emitted before start() has returned.
        std::unique_ptr<HttpTransfer> transfer(HttpTransport::start(std::move(request)));
        QSignalSpy finished(transfer.get(), &HttpTransfer::finished);
        // Waiting runs the event loop, which the server needs in order to answer at all. The 30
        // seconds only keep a hung exchange from blocking the run; the tighter bound follows.
        QVERIFY(finished.wait(30000));
        const HttpResult result = finished.first().first().value<HttpResult>();
        // Bounded time: the stall limit and a margin for a busy machine.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        if (error == 0) {
            QVERIFY2(result.error == QNetworkReply::NoError, qPrintable(result.errorString));
            QCOMPARE(result.body, body);
        } else {
            // If a bad peer was taken for a success, the message shows the first 100 bytes of what
            // was accepted.
            QVERIFY2(result.error != QNetworkReply::NoError, result.body.left(100).constData());
            if (error > 0)
                QVERIFY2(int(result.error) == error, qPrintable(QStringLiteral("%1 %2").arg(result.error).arg(result.errorString)));
            QVERIFY(!result.errorString.isEmpty());
        }
        QCOMPARE(result.bodyTooLarge, tooLarge);
        // Bounded memory: never more kept than the cap.
        QVERIFY(result.body.size() <= HttpRequest::kDefaultReplyLimit);
    }

    // A firmware download longer than the catalog's size: refused before a
    // byte is written when announced, stopped at the bound otherwise, and
    // no file is left either way.
    void downloadStopsAtTheCatalogSize_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("announced length too large") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n");
        QTest::newRow("no length") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    }
    void downloadStopsAtTheCatalogSize()
    {
        QFETCH(QByteArray, head);
        PeerAction endless;
        endless.head = head;
        // Two blocks make 131072 bytes, so the second one already crosses the 100000 set below.
        endless.repeat = QByteArray(64 * 1024, 'x');
        m_server.action = endless;
        m_server.bytesSent = 0;
        QTemporaryDir dir;
        FileDownloader dl(1, false, m_server.url("/fw.zip"), QString(), dir.filePath("fw.zip"), QByteArray());
        // The bound must be in place before start(). It stands in for the size that the catalog
        // gives.
        dl.setMaxBodyBytes(100000);
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        dl.start();
        QVERIFY(status.wait(20000));
        // The first status reported must already be the failure, so no earlier success or progress
        // state may be signalled. A body over the bound is reported under the checksum code.
        QCOMPARE(status.first().at(1).toInt(), int(DOWNLOAD_CHECKSUM_FAILED));
        // The whole folder is listed, not just the target name, so a partial file left under
        // another name fails too.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        // The count includes the server's queue of about 256 KiB, hence the wide margin. It is
        // still far under the server's own 512 MiB stop, so passing shows that the client ended
        // the transfer.
        QVERIFY2(m_server.bytesSent < 64LL * 1024 * 1024, qPrintable(QString::number(m_server.bytesSent)));
    }

    // The one table from libcurl's results to the application's errors.
    void errorTable_data()
    {
        using E = QNetworkReply::NetworkError;
        // Either a libcurl result or one of the transport's own negative codes. libcurl's results
        // are never negative, so the two can't clash.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        // Empty in an error row means that the text is not checked. In a success row it is
        // compared, so the text has to be empty.
        QTest::addColumn<QString>("text");
        const QString url = QStringLiteral("http://192.0.2.1/x");
        QTest::newRow("ok") << int(CURLE_OK) << 200 << int(E::NoError) << QString();
        // When redirects are not followed, a 302 is a valid final reply and must not become an
        // error.
        QTest::newRow("redirect kept") << int(CURLE_OK) << 302 << int(E::NoError) << QString();
        QTest::newRow("400") << int(CURLE_OK) << 400 << int(E::ProtocolInvalidOperationError)
                             << "Error transferring " + url + " - server replied: Reason";
        QTest::newRow("401") << int(CURLE_OK) << 401 << int(E::AuthenticationRequiredError)
                             << "Error transferring " + url + " - server replied: Reason";
        QTest::newRow("403") << int(CURLE_OK) << 403 << int(E::ContentAccessDenied) << QString();
        // libcurl gives this result when it is told to fail on HTTP errors. The status must decide
        // the error here just as it does when the result is CURLE_OK.
        QTest::newRow("404") << int(CURLE_HTTP_RETURNED_ERROR) << 404 << int(E::ContentNotFoundError) << QString();
        QTest::newRow("405") << int(CURLE_OK) << 405 << int(E::ContentOperationNotPermittedError) << QString();
        QTest::newRow("407") << int(CURLE_OK) << 407 << int(E::ProxyAuthenticationRequiredError) << QString();
        QTest::newRow("409") << int(CURLE_OK) << 409 << int(E::ContentConflictError) << QString();
        QTest::newRow("410") << int(CURLE_OK) << 410 << int(E::ContentGoneError) << QString();
        QTest::newRow("418") << int(CURLE_OK) << 418 << int(E::ProtocolInvalidOperationError) << QString();
        // 499 and 599 have no row of their own in the mapping and check the fallback of each
        // class. 418 above differs: it shares the code of 400.
        QTest::newRow("other 4xx") << int(CURLE_OK) << 499 << int(E::UnknownContentError) << QString();
        QTest::newRow("500") << int(CURLE_OK) << 500 << int(E::InternalServerError) << QString();
        QTest::newRow("501") << int(CURLE_OK) << 501 << int(E::OperationNotImplementedError) << QString();
        QTest::newRow("503") << int(CURLE_OK) << 503 << int(E::ServiceUnavailableError) << QString();
        QTest::newRow("other 5xx") << int(CURLE_OK) << 599 << int(E::UnknownServerError) << QString();
        QTest::newRow("refused") << int(CURLE_COULDNT_CONNECT) << 0 << int(E::ConnectionRefusedError)
                                 << QStringLiteral("Connection refused");
        QTest::newRow("no such host") << int(CURLE_COULDNT_RESOLVE_HOST) << 0 << int(E::HostNotFoundError)
                                      << QStringLiteral("Host 192.0.2.1 not found");
        QTest::newRow("stall") << int(CURLE_OPERATION_TIMEDOUT) << 0 << int(E::TimeoutError)
                               << QStringLiteral("Socket operation timed out");
        QTest::newRow("nothing") << int(CURLE_GOT_NOTHING) << 0 << int(E::RemoteHostClosedError)
                                 << QStringLiteral("Connection closed");
        // The status is 200, yet the exchange failed: a transport failure has to outrank a good
        // status, or a cut-off body would pass as success.
        QTest::newRow("partial") << int(CURLE_PARTIAL_FILE) << 200 << int(E::RemoteHostClosedError)
                                 << QStringLiteral("Connection closed");
        QTest::newRow("recv") << int(CURLE_RECV_ERROR) << 0 << int(E::RemoteHostClosedError)
                              << QStringLiteral("Connection closed");
        QTest::newRow("send") << int(CURLE_SEND_ERROR) << 0 << int(E::RemoteHostClosedError)
                              << QStringLiteral("Connection closed");
        // The part after the colon is the detail that the test hands to mapError(), so this row
        // checks that it is carried through.
        QTest::newRow("tls") << int(CURLE_PEER_FAILED_VERIFICATION) << 0 << int(E::SslHandshakeFailedError)
                             << QStringLiteral("SSL handshake failed: why");
        QTest::newRow("tls connect") << int(CURLE_SSL_CONNECT_ERROR) << 0 << int(E::SslHandshakeFailedError)
                                     << QStringLiteral("SSL handshake failed: why");
        QTest::newRow("redirects") << int(CURLE_TOO_MANY_REDIRECTS) << 302 << int(E::TooManyRedirectsError)
                                   << QStringLiteral("Too many redirects");
        QTest::newRow("bad coding") << int(CURLE_BAD_CONTENT_ENCODING) << 200 << int(E::ProtocolFailure)
                                    << QStringLiteral("Reply body could not be decoded");
        QTest::newRow("weird reply") << int(CURLE_WEIRD_SERVER_REPLY) << 0 << int(E::ProtocolFailure)
                                     << QStringLiteral("Invalid reply: why");
        QTest::newRow("headers too large") << -1 << 200 << int(E::ProtocolFailure)
                                           << QStringLiteral("Reply headers too large");
        QTest::newRow("invalid status") << -2 << 0 << int(E::ProtocolFailure) << QStringLiteral("Invalid HTTP status line");
        QTest::newRow("body too large") << -3 << 200 << int(E::ProtocolFailure) << QStringLiteral("Reply body too large");
        QTest::newRow("bad length") << -6 << 200 << int(E::ProtocolFailure)
                                    << QStringLiteral("Invalid or conflicting Content-Length");
        QTest::newRow("body unreadable") << -4 << 0 << int(E::UnknownNetworkError)
                                         << QStringLiteral("Unable to read the data to send");
        QTest::newRow("sink failed") << -5 << 200 << int(E::UnknownNetworkError)
                                     << QStringLiteral("Unable to write the received data");
        // An unlisted result falls back to the general error, with libcurl's own description in
        // front of the detail.
        QTest::newRow("anything else") << int(CURLE_OUT_OF_MEMORY) << 0 << int(E::UnknownNetworkError)
                                       << QStringLiteral("Out of memory: why");
    }
    void errorTable()
    {
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(int, error);
        QFETCH(QString, text);
        // mapError() is called directly, with no transfer and no server, so results that are hard
        // to provoke over a socket can be covered. The URL must equal the one used to build the
        // expected texts.
        const auto mapped = HttpTransport::mapError(code, status, "Reason", QUrl(QStringLiteral("http://192.0.2.1/x")),
                                                    QStringLiteral("why"));
        QCOMPARE(int(mapped.error), error);
        if (!text.isEmpty() || error == 0)
            QCOMPARE(mapped.text, text);
    }

    // libcurl returns one and the same result for every refused scheme, so the mapping has to tell
    // them apart by the target. Here the last argument is that target and not a detail text:
    // leaving https for http is insecure, while ftp is named as unknown.
    void redirectsOfSchemeAreNamed()
    {
        const QUrl https(QStringLiteral("https://192.0.2.1/x"));
        QCOMPARE(HttpTransport::mapError(CURLE_UNSUPPORTED_PROTOCOL, 302, "", https, QStringLiteral("http://h/")).error,
                 QNetworkReply::InsecureRedirectError);
        QCOMPARE(HttpTransport::mapError(CURLE_UNSUPPORTED_PROTOCOL, 302, "", https, QStringLiteral("ftp://h/")).text,
                 QStringLiteral("Protocol \"ftp\" is unknown"));
    }

private:
    // Has to outlive the exchanges, since the environment names the CA file inside it. The folder
    // is deleted with the test object.
    QTemporaryDir m_certs;
    FixtureServer m_server;
};

// No widgets are involved, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(tst_HttpTransport)
#include "tst_HttpTransport.moc"
