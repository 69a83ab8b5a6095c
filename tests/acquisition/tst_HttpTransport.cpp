// File downloads on their own socket: certificate checks, HTTP framing,
// redirects and the proxy rule, through the downloader's interface.

#include "foundation/DirectFileGet.h"
#include "foundation/FileDownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Answers each request with the raw bytes configured for its path (headers
// included), over TLS when given a certificate, then closes the connection.
class RawHttpServer final : public QTcpServer
{
public:
    RawHttpServer(const QString &address, const QString &certFile, const QString &keyFile)
    {
        if (!certFile.isEmpty()) {
            m_cert = QSslCertificate::fromPath(certFile).value(0);
            QFile key(keyFile);
            if (key.open(QIODevice::ReadOnly))
                m_key = QSslKey(key.readAll(), QSsl::Ec);
        }
        listen(QHostAddress(address), 0);
    }

    void setAnswer(const QByteArray &path, const QByteArray &raw) { m_answers.insert(path, raw); }

    QUrl url(const QByteArray &path) const
    {
        return QUrl(QStringLiteral("%1://%2:%3%4")
                        .arg(m_cert.isNull() ? "http" : "https", serverAddress().toString())
                        .arg(serverPort())
                        .arg(QString::fromLatin1(path)));
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->abort(); });
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, this, [this, socket, pending] {
            *pending += socket->readAll();
            const int end = pending->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray path = pending->left(end).split(' ').value(1);
            pending->clear();
            const auto answer = m_answers.constFind(path);
            if (answer == m_answers.constEnd())
                return; // silent
            socket->write(*answer);
            socket->disconnectFromHost();
        });
        if (!m_cert.isNull()) {
            socket->setLocalCertificate(m_cert);
            socket->setPrivateKey(m_key);
            socket->startServerEncryption();
        }
    }

private:
    QSslCertificate m_cert;
    QSslKey m_key;
    QHash<QByteArray, QByteArray> m_answers;
};

QByteArray answer(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray bodyOf(int size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char((i * 7 + i / 251) & 0xff);
    return body;
}

int finalStatus(QSignalSpy &spy)
{
    if (spy.isEmpty() && !spy.wait(10000))
        return -100;
    QTest::qWait(50);
    return spy.size() == 1 ? spy.first().at(1).toInt() : -200;
}

} // namespace

class tst_DirectFileGet final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_certs.isValid());
        m_defaultTls = QSslConfiguration::defaultConfiguration();
        const QString ec = QStringLiteral("-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes");
        QFile ext(m_certs.filePath("server.ext"));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        const QStringList commands{
            "req -x509 " + ec + " -keyout ca.key -out ca.pem -days 3 -subj /CN=Test-CA"
                " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign",
            "req " + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1",
            "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
                " -extfile server.ext",
            "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out expired.pem -days -1"
                " -extfile server.ext",
        };
        for (const QString &command : commands) {
            QProcess openssl;
            openssl.setWorkingDirectory(m_certs.path());
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            openssl.start(QStringLiteral("openssl"), command.split(' '));
            if (!openssl.waitForFinished(30000) && openssl.error() == QProcess::FailedToStart)
                QSKIP("openssl is needed to make the test certificates");
            QVERIFY2(openssl.exitCode() == 0, openssl.readAll().constData());
        }
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        trustTestCa(true);
    }

    void cleanupTestCase()
    {
        QSslConfiguration::setDefaultConfiguration(m_defaultTls);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // The certificate check is not negotiable: each failure ends as a failed
    // handshake with no file left.
    void certificateChecks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<int>("networkError");
        QTest::newRow("valid") << "127.0.0.1" << "server.pem" << true << 0;
        QTest::newRow("untrusted CA") << "127.0.0.1" << "server.pem" << false << int(QNetworkReply::SslHandshakeFailedError);
        QTest::newRow("wrong host name") << "127.0.0.2" << "server.pem" << true << int(QNetworkReply::SslHandshakeFailedError);
        QTest::newRow("expired") << "127.0.0.1" << "expired.pem" << true << int(QNetworkReply::SslHandshakeFailedError);
    }
    void certificateChecks()
    {
        QFETCH(QString, address);
        QFETCH(QString, cert);
        QFETCH(bool, trusted);
        QFETCH(int, networkError);
        trustTestCa(trusted);
        RawHttpServer server(address, m_certs.filePath(cert), m_certs.filePath("server.key"));
        if (!server.isListening())
            QSKIP("cannot listen on this loopback address");
        const QByteArray body = bodyOf(300000);
        server.setAnswer("/fw.bin", answer(body));

        const int status = download(server.url("/fw.bin"), body);
        QCOMPARE(m_networkError, networkError);
        QCOMPARE(status, networkError == 0 ? int(DOWNLOAD_OK) : int(DOWNLOAD_NETWORK_FAILURE));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
                 networkError == 0 ? QStringList{"fw.bin"} : QStringList());
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("networkError");
        const QByteArray body = bodyOf(200000);
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "10;ext=1\r\n" + body.left(16) + "\r\n"
                                   + QByteArray::number(body.size() - 16, 16) + "\r\n" + body.mid(16)
                                   + "\r\n0\r\nX-Trailer: 1\r\n\r\n";
        QTest::newRow("content length") << answer(body) << 0;
        QTest::newRow("chunked") << chunked << 0;
        QTest::newRow("ends by closing") << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body << 0;
        QTest::newRow("interim answer first")
            << "HTTP/1.1 100 Continue\r\n\r\n" + answer(body) << 0;
        QTest::newRow("redirect, relative") << QByteArray("HTTP/1.1 302 Found\r\nLocation: /real.bin\r\n\r\n") << 0;
        QTest::newRow("truncated") << "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + body
                                   << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("truncated chunks") << chunked.left(chunked.size() - 40) << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                        << int(QNetworkReply::ProtocolFailure);
        QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!")
                                   << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("server error") << QByteArray("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n")
                                      << int(QNetworkReply::ServiceUnavailableError);
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-x\r\n\r\n") << int(QNetworkReply::ProtocolFailure);
    }
    void answers()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, networkError);
        RawHttpServer server("127.0.0.1", m_certs.filePath("server.pem"), m_certs.filePath("server.key"));
        const QByteArray body = bodyOf(200000);
        server.setAnswer("/fw.bin", raw);
        server.setAnswer("/real.bin", answer(body));

        const int status = download(server.url("/fw.bin"), body);
        QCOMPARE(m_networkError, networkError);
        QCOMPARE(status, networkError == 0 ? int(DOWNLOAD_OK) : int(DOWNLOAD_NETWORK_FAILURE));
        if (networkError == 0) {
            QFile file(m_dir->filePath("fw.bin"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), body);
        }
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
                 networkError == 0 ? QStringList{"fw.bin"} : QStringList());
    }

    void redirects_data()
    {
        QTest::addColumn<bool>("fromHttps");
        QTest::addColumn<bool>("toHttps");
        QTest::addColumn<int>("networkError");
        QTest::newRow("http to https") << false << true << 0;
        QTest::newRow("https to http refused") << true << false << int(QNetworkReply::InsecureRedirectError);
    }
    void redirects()
    {
        QFETCH(bool, fromHttps);
        QFETCH(bool, toHttps);
        QFETCH(int, networkError);
        RawHttpServer plain("127.0.0.1", QString(), QString());
        RawHttpServer tls("127.0.0.1", m_certs.filePath("server.pem"), m_certs.filePath("server.key"));
        RawHttpServer &from = fromHttps ? tls : plain;
        RawHttpServer &to = toHttps ? tls : plain;
        const QByteArray body = bodyOf(50000);
        from.setAnswer("/fw.bin", "HTTP/1.1 301 Moved\r\nLocation: " + to.url("/real.bin").toEncoded() + "\r\n\r\n");
        to.setAnswer("/real.bin", answer(body));
        download(from.url("/fw.bin"), body);
        QCOMPARE(m_networkError, networkError);
    }

    // A silent server after the handshake: the injected time-out ends it.
    void silentServerTimesOut()
    {
        RawHttpServer server("127.0.0.1", m_certs.filePath("server.pem"), m_certs.filePath("server.key"));
        FileDownloader dl(1, true, server.url("/silent"), QString(), m_dir->filePath("fw.bin"), QByteArray());
        dl.setReplyTimeoutMs(300);
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        dl.start();
        QCOMPARE(finalStatus(status), int(DOWNLOAD_NETWORK_FAILURE));
        QCOMPARE(dl.networkError(), int(QNetworkReply::TimeoutError));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    }

    // A proxy set for the application is never bypassed (loopback never
    // goes through one; checking a name connects nowhere).
    void onlyWithoutProxy()
    {
        const QUrl url(QStringLiteral("https://firmware.example.com/fw.bin"));
        QVERIFY(DirectFileGet::canHandle(url));
        QVERIFY(DirectFileGet::canHandle(QUrl(QStringLiteral("http://127.0.0.1:9/fw.bin"))));
        QVERIFY(!DirectFileGet::canHandle(QUrl(QStringLiteral("ftp://127.0.0.1/fw.bin"))));
        QVERIFY(!DirectFileGet::canHandle(QUrl(QStringLiteral("https://user@127.0.0.1/fw.bin"))));
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128));
        QVERIFY(!DirectFileGet::canHandle(url));
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(DirectFileGet::canHandle(url));
    }

private:
    void trustTestCa(bool trusted)
    {
        QSslConfiguration config = m_defaultTls;
        if (trusted) {
            QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
            cas += QSslCertificate::fromPath(m_certs.filePath("ca.pem"));
            config.setCaCertificates(cas);
        }
        QSslConfiguration::setDefaultConfiguration(config);
    }

    // The final status of a file download with the body's digest.
    int download(const QUrl &url, const QByteArray &body)
    {
        FileDownloader dl(1, false, url, QStringLiteral("test"), m_dir->filePath("fw.bin"),
                          QCryptographicHash::hash(body, QCryptographicHash::Md5));
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        dl.start();
        const int result = finalStatus(status);
        m_networkError = dl.networkError();
        return result;
    }

    QTemporaryDir m_certs;
    std::unique_ptr<QTemporaryDir> m_dir;
    QSslConfiguration m_defaultTls;
    int m_networkError = -1;
};

QTEST_GUILESS_MAIN(tst_DirectFileGet)
#include "tst_DirectFileGet.moc"
