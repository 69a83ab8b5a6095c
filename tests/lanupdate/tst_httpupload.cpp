// The upload client's requests against a scripted loopback peer, side by side
// with the network access manager sending the same request: the same bytes on
// the wire, and the same outcome (error code and text, status, body) for each
// shape of reply, broken connection and refusal.

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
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

#include "lanupdate/HttpUploadClient.h"
#include "lanupdate/LanUpdateJobTransport.h"
#include "lanupdate/MultipartFileDevice.h"
#include "lanupdate/UpdateRequestBuilder.h"

namespace {

// What the peer does with each connection.
struct PeerScript
{
    QByteArray reply;             // sent once the whole request is in (or at cutAt)
    qint64 cutAt = -1;            // >= 0: once this many request bytes are in, act then
    bool closeAfterReply = false; // close once the reply is written
    bool abortAtCut = false;      // at cutAt: reset the connection without a word
    int silentCloses = 0;         // the first n connections of a run close after the request, unanswered
    bool neverAnswer = false;
};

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
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                const int index = connections++;
                requests.append(QByteArray());
                connect(s, &QTcpSocket::readyRead, this, [this, s, index] { onRead(s, index); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    void onRead(QTcpSocket *s, int index)
    {
        QByteArray &in = requests[index];
        in += s->readAll();
        if (s->property("done").toBool())
            return;
        const qsizetype end = in.indexOf("\r\n\r\n");
        qint64 length = 0;
        for (const QByteArray &line : in.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        const bool cut = script.cutAt >= 0 && in.size() >= script.cutAt;
        const bool complete = end >= 0 && in.size() >= end + 4 + length;
        if (!cut && !complete)
            return;
        s->setProperty("done", true);
        if (script.neverAnswer)
            return;
        if (cut && script.abortAtCut) {
            s->abort();
            return;
        }
        if (index - m_runStart < script.silentCloses) {
            s->disconnectFromHost();
            return;
        }
        s->write(script.reply);
        if (script.closeAfterReply)
            s->disconnectFromHost();
    }

    int m_runStart = 0;
    QTcpServer m_server;
};

struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::NetworkError> errorSignals;
    qint64 lastSent = -1;
    qint64 lastTotal = -1;
};

// A request with a file body, the way the update variants build it.
struct Upload
{
    QUrl url;
    HeaderList headers;
    QString path;
    bool form = false;
    QString disposition;

    QIODevice *openBody() const
    {
        QIODevice *device = nullptr;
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
        TransportRequest request;
        request.request.setUrl(url);
        for (const auto &h : headers)
            request.request.setRawHeader(h.first, h.second);
        request.verb = "POST";
        request.bodyDevice = openBody();
        return request;
    }
};

bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

// As the transport sent these requests through the network access manager.
Outcome sendThroughManager(const Upload &u, int abortAfterMs = -1)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QNetworkRequest request(u.url);
    for (const auto &h : u.headers)
        request.setRawHeader(h.first, h.second);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QIODevice *body = u.openBody();
    QNetworkReply *reply = nullptr;
    if (u.form) {
        auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, u.disposition);
        part.setBodyDevice(body);
        body->setParent(multiPart);
        multiPart->append(part);
        reply = manager.post(request, multiPart);
        multiPart->setParent(reply);
    } else {
        reply = manager.sendCustomRequest(request, "POST", body);
        body->setParent(reply);
    }
    Outcome out;
    QObject::connect(reply, &QNetworkReply::errorOccurred, [&out](QNetworkReply::NetworkError e) { out.errorSignals << e; });
    bool finished = false;
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        finished = true;
        out.error = reply->error();
        out.errorString = reply->errorString();
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->isOpen())
            out.body = reply->readAll();
    });
    if (abortAfterMs >= 0)
        QTimer::singleShot(abortAfterMs, reply, [reply] { reply->abort(); });
    if (!waitFor([&] { return finished; }))
        out.errorString = QStringLiteral("no end");
    delete reply;
    return out;
}

Outcome sendThroughClient(const Upload &u, int abortAfterMs = -1, QByteArray *boundary = nullptr)
{
    HttpUploadClient client(u.url, "POST", u.headers, u.openBody(), u.form ? u.disposition : QString());
    if (boundary)
        *boundary = client.boundary();
    Outcome out;
    bool finished = false;
    QObject::connect(&client, &HttpUploadClient::errorOccurred,
                     [&out](QNetworkReply::NetworkError e, const QString &) { out.errorSignals << e; });
    QObject::connect(&client, &HttpUploadClient::uploadProgress, [&out](qint64 sent, qint64 total) {
        out.lastSent = sent;
        out.lastTotal = total;
    });
    QObject::connect(&client, &HttpUploadClient::finished, [&](const UpdateReply &r) {
        finished = true;
        out.error = r.error;
        out.errorString = r.errorString;
        out.status = r.httpStatus;
        out.body = r.body;
    });
    client.start();
    if (abortAfterMs >= 0)
        QTimer::singleShot(abortAfterMs, &client, [&client] { client.abort(); });
    if (!waitFor([&] { return finished; }))
        out.errorString = QStringLiteral("no end");
    return out;
}

// The boundary of a form-data body as the manager drew it.
QByteArray managerBoundary(const QByteArray &wire)
{
    const qsizetype at = wire.indexOf("boundary=\"");
    return at < 0 ? QByteArray() : wire.mid(at + 10, wire.indexOf('"', at + 10) - at - 10);
}

} // namespace

Q_DECLARE_METATYPE(PeerScript)

class TestHttpUpload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_file;
    qint64 m_fileSize = 0;

    Upload cgiUpload(quint16 port) const
    {
        Upload u;
        u.url = QUrl(QStringLiteral("http://127.0.0.1:%1/cgi-bin/update.cgi?CM=00t=120000123").arg(port));
        u.path = m_file;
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
        QByteArray data(3 * 1024 * 1024 + 12345, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        f.write(data);
        m_fileSize = data.size();
    }

    void wireBytesMatchNetworkManager_data()
    {
        QTest::addColumn<bool>("form");
        QTest::newRow("multipart body with the variant's headers") << false;
        QTest::newRow("form-data part built for the body") << true;
    }

    void wireBytesMatchNetworkManager()
    {
        QFETCH(bool, form);
        ScriptedPeer peer;
        peer.script.reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        QVERIFY(peer.listen());
        const Upload u = form ? formUpload(peer.port()) : cgiUpload(peer.port());

        const Outcome byManager = sendThroughManager(u);
        QByteArray boundary;
        const Outcome byClient = sendThroughClient(u, -1, &boundary);
        QCOMPARE(byManager.error, QNetworkReply::NoError);
        QCOMPARE(byClient.error, QNetworkReply::NoError);
        QCOMPARE(peer.requests.size(), 2);

        QByteArray expected = peer.requests.at(0);
        const QByteArray &actual = peer.requests.at(1);
        if (form) {
            const QByteArray drawn = managerBoundary(expected);
            QCOMPARE(drawn.size(), boundary.size());
            QVERIFY(drawn.startsWith("boundary_.oOo._"));
            expected.replace(drawn, boundary);
        }
        const qsizetype headEnd = expected.indexOf("\r\n\r\n") + 4;
        QCOMPARE(actual.left(actual.indexOf("\r\n\r\n") + 4), expected.left(headEnd)); // readable on failure
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
        QCOMPARE(byClient.lastSent, byClient.lastTotal);
        QCOMPARE(byClient.lastTotal, expected.size() - headEnd);
    }

    // Each shape runs through the manager and through the client against the
    // same peer; both must end the same way.
    void replyShapesEndAsWithNetworkManager_data()
    {
        QTest::addColumn<PeerScript>("script");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("connectionsEach");

        const auto reply = [](const QByteArray &r, bool close = false) {
            PeerScript s;
            s.reply = r;
            s.closeAfterReply = close;
            return s;
        };
        QTest::newRow("content-length") << reply("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nFile written")
                                        << int(QNetworkReply::NoError) << 200 << QByteArray("File written") << 1;
        QTest::newRow("chunked") << reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                          "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n")
                                 << int(QNetworkReply::NoError) << 200 << QByteArray("hello world") << 1;
        QTest::newRow("close-delimited") << reply("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nold body", true)
                                         << int(QNetworkReply::NoError) << 200 << QByteArray("old body") << 1;
        QTest::newRow("interim answer first")
            << reply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK")
            << int(QNetworkReply::NoError) << 200 << QByteArray("OK") << 1;
        QTest::newRow("compressed")
            << reply("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: "
                     + QByteArray::number(qCompress(QByteArray("File written successfully")).size() - 4) + "\r\n\r\n"
                     + qCompress(QByteArray("File written successfully")).mid(4))
            << int(QNetworkReply::NoError) << 200 << QByteArray("File written successfully") << 1;
        QTest::newRow("redirect not followed") << reply("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n")
                                               << int(QNetworkReply::NoError) << 302 << QByteArray() << 1;
        QTest::newRow("404") << reply("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnah")
                             << int(QNetworkReply::ContentNotFoundError) << 404 << QByteArray("nah") << 1;
        QTest::newRow("401") << reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"d\"\r\n"
                                      "Content-Length: 4\r\n\r\ndeny")
                             << int(QNetworkReply::AuthenticationRequiredError) << 401 << QByteArray("deny") << 1;
        QTest::newRow("500") << reply("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\nbad")
                             << int(QNetworkReply::InternalServerError) << 500 << QByteArray("bad") << 1;
        QTest::newRow("503 close-delimited")
            << reply("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n\r\nbusy", true)
            << int(QNetworkReply::ServiceUnavailableError) << 503 << QByteArray("busy") << 1;
        QTest::newRow("peer closes mid-reply")
            << reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true)
            << int(QNetworkReply::RemoteHostClosedError) << 200 << QByteArray("partial") << 1;
        PeerScript cut;
        cut.cutAt = 300 * 1024;
        cut.abortAtCut = true;
        QTest::newRow("peer resets mid-upload, twice")
            << cut << int(QNetworkReply::RemoteHostClosedError) << 0 << QByteArray() << 2;
        PeerScript silentOnce = reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        silentOnce.silentCloses = 1;
        QTest::newRow("unanswered once: sent again")
            << silentOnce << int(QNetworkReply::NoError) << 200 << QByteArray("ok") << 2;
        PeerScript silentAlways;
        silentAlways.silentCloses = 100;
        QTest::newRow("unanswered twice")
            << silentAlways << int(QNetworkReply::RemoteHostClosedError) << 0 << QByteArray() << 2;
    }

    void replyShapesEndAsWithNetworkManager()
    {
        QFETCH(PeerScript, script);
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, connectionsEach);

        ScriptedPeer peer;
        peer.script = script;
        QVERIFY(peer.listen());
        const Upload u = cgiUpload(peer.port());
        const Outcome byManager = sendThroughManager(u);
        const int managerConnections = peer.connections;
        peer.beginRun();
        const Outcome byClient = sendThroughClient(u);
        QCOMPARE(peer.connections - managerConnections, connectionsEach);

        QCOMPARE(int(byClient.error), error);
        QCOMPARE(byClient.status, status);
        QCOMPARE(byClient.body, body);
        QCOMPARE(byClient.errorSignals.size(), error == QNetworkReply::NoError ? 0 : 1);
        if (QTest::currentDataTag() == QLatin1String("peer resets mid-upload, twice")) {
            // The manager's ending races between its writing and reading the
            // reset: "Unknown error" at once or "Connection closed" after its
            // resend. The client always resends once and says the latter.
            QVERIFY(byManager.error == QNetworkReply::RemoteHostClosedError
                    || byManager.error == QNetworkReply::UnknownNetworkError);
            QCOMPARE(byClient.errorString, QStringLiteral("Connection closed"));
            return;
        }
        QVERIFY(managerConnections >= connectionsEach); // it may open a spare one
        QCOMPARE(byClient.error, byManager.error);
        QCOMPARE(byClient.errorString, byManager.errorString);
        QCOMPARE(byClient.status, byManager.status);
        QCOMPARE(byClient.body, byManager.body);
        QCOMPARE(byClient.errorSignals, byManager.errorSignals);
    }

    void refusedAndCancelledEndAsWithNetworkManager()
    {
        quint16 closedPort = 0;
        {
            QTcpServer s;
            QVERIFY(s.listen(QHostAddress::LocalHost));
            closedPort = s.serverPort();
        }
        const Outcome refusedByManager = sendThroughManager(cgiUpload(closedPort));
        const Outcome refusedByClient = sendThroughClient(cgiUpload(closedPort));
        QCOMPARE(refusedByClient.error, QNetworkReply::ConnectionRefusedError);
        QCOMPARE(refusedByClient.error, refusedByManager.error);
        QCOMPARE(refusedByClient.errorString, refusedByManager.errorString);

        // A peer that takes the request and never answers: the job's time-out
        // ends it by aborting.
        ScriptedPeer peer;
        peer.script.neverAnswer = true;
        QVERIFY(peer.listen());
        const Outcome silentByManager = sendThroughManager(cgiUpload(peer.port()), 100);
        const Outcome silentByClient = sendThroughClient(cgiUpload(peer.port()), 100);
        QCOMPARE(silentByClient.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(silentByClient.error, silentByManager.error);
        QCOMPARE(silentByClient.errorString, silentByManager.errorString);
        QCOMPARE(silentByClient.errorSignals, silentByManager.errorSignals);
        QVERIFY(silentByClient.body.isEmpty());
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
        QVERIFY(waitFor([&] { return held && sent > 0; }));
        qint64 before = -1;
        QVERIFY(waitFor([&] { // the kernel's buffers fill, then nothing moves
            const qint64 now = sent;
            QTest::qWait(150);
            return std::exchange(before, now) == sent;
        }));
        QVERIFY2(sent < m_fileSize, qPrintable(QString::number(sent)));
        QVERIFY(replies.isEmpty());

        transport.abort(id);
        QVERIFY(waitFor([&] { return !replies.isEmpty(); }));
        QCOMPARE(replies.first().error, QNetworkReply::OperationCanceledError);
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
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                         proxy.port()));
        const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
        LanUpdateJobTransport transport;
        QList<UpdateReply> replies;
        connect(&transport, &LanUpdateJobTransport::finished, this,
                [&](quint64, const UpdateReply &r) { replies << r; });
        Upload u = cgiUpload(0);
        u.url = QUrl(QStringLiteral("http://192.0.2.7/cgi-bin/cgictrl?CM=00t=1")); // never reached directly
        TransportRequest request = u.transportRequest();
        transport.send(std::move(request));
        QVERIFY(waitFor([&] { return !replies.isEmpty(); }));
        QCOMPARE(replies.first().error, QNetworkReply::NoError);
        QCOMPARE(replies.first().body, QByteArray("ok"));
        QCOMPARE(proxy.requests.size(), 1);
        QVERIFY2(proxy.requests.first().startsWith("POST http://192.0.2.7/cgi-bin/cgictrl?CM=00t=1 HTTP/1.1\r\n"),
                 proxy.requests.first().left(80).constData());
    }
};

QTEST_GUILESS_MAIN(TestHttpUpload)
#include "tst_httpupload.moc"
