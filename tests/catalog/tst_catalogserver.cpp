// The catalog server that stands in for the maker's web server: the catalog
// and real archives over HTTPS for a client that trusts the test CA, refusal
// for one that does not, and the fault knobs the download tests rely on.

#include "catalogserver/CatalogServer.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

namespace {

// Outcome of one request, copied out of the reply before the reply is deleted. httpStatus stays 0
// when no HTTP response arrived, because an invalid attribute converts to 0.
struct Fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int httpStatus = 0;
    QByteArray body;
    bool timedOut = false;
};

// Runs one GET to its end in a local event loop, so the tests can read it like a plain function
// call. With trustedCa empty the request keeps the default TLS configuration.
Fetched fetch(const QUrl &url, const QString &trustedCa = QString(), int timeoutMs = 20000)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!trustedCa.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The CA is added to a copy of the default configuration, so it counts for this request
        // alone and untrustedClientIsRefused() still meets a client that does not know it.
        tls.addCaCertificates(QSslCertificate::fromPath(trustedCa));
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    Fetched result;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        // abort() makes the reply emit finished(), and that ends the loop; the handler needs no
        // quit() of its own.
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    result.error = reply->error();
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    // exec() has returned, so no signal of the reply is still being delivered and a plain delete
    // will do.
    delete reply;
    return result;
}

} // namespace

class TestCatalogServer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, which all expect a running server
        // or its files.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    }

    void trustedClientGetsCatalogAndArchive()
    {
        const Fetched catalog = fetch(m_server.catalogUrl(), m_server.caFile());
        QCOMPARE(catalog.error, QNetworkReply::NoError);
        const QJsonObject document = QJsonDocument::fromJson(catalog.body).object();
        const QJsonArray releases = document.value("firmware").toArray();
        QVERIFY(!releases.isEmpty());

        // Every release file is served with the size and MD5 the catalog states;
        // archives list their members.
        bool sawArchive = false;
        for (const QJsonValue &value : releases) {
            const QJsonObject release = value.toObject();
            const Fetched file = fetch(QUrl(release.value("downloadLoc").toString()), m_server.caFile());
            QCOMPARE(file.error, QNetworkReply::NoError);
            QCOMPARE(file.body.size(), release.value("fileSize").toInt());
            // toHex() writes lower case, so the catalog has to state its checksums in lower case
            // too.
            QCOMPARE(QCryptographicHash::hash(file.body, QCryptographicHash::Md5).toHex(),
                     release.value("fileChecksum").toString().toLatin1());
            if (!release.value("unpackedFileInfo").toArray().isEmpty()) {
                sawArchive = true;
                QVERIFY(file.body.startsWith("PK\x03\x04"));
            }
        }
        // Without the flag, a catalog that lists no archive would pass the loop with the signature
        // check never run.
        QVERIFY(sawArchive);
    }

    void untrustedClientIsRefused()
    {
        const Fetched catalog = fetch(m_server.catalogUrl());
        // The handshake fails before any HTTP is exchanged, hence the empty body.
        QCOMPARE(catalog.error, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(catalog.body.isEmpty());
    }

    void faults()
    {
        // This form of the URL must work without the test CA, since the fetches below pass none.
        const QUrl url = m_server.catalogUrl(false);
        const QByteArray original = fetch(url).body;

        QVERIFY(m_server.setFault(url.path(), QJsonObject{{"status", 404}}));
        QCOMPARE(fetch(url).httpStatus, 404);
        // A new fault replaces the one on the same path: after the single 500 the original body
        // comes back, not the earlier 404.
        QVERIFY(m_server.setFault(url.path(), QJsonObject{{"status", 500}, {"times", 1}}));
        QCOMPARE(fetch(url).httpStatus, 500);
        QCOMPARE(fetch(url).body, original); // "times" used up

        QVERIFY(m_server.setFault(url.path(), QJsonObject{{"truncate", 10}}));
        Fetched truncated = fetch(url);
        // A cut body may surface as a network error or as a short reply without one; both are
        // accepted, but more than 10 bytes are not.
        QVERIFY(truncated.error != QNetworkReply::NoError || truncated.body.size() == 10);
        QVERIFY(truncated.body.size() <= 10);

        QVERIFY(m_server.setFault(url.path(), QJsonObject{{"corrupt_offset", 3}}));
        const QByteArray corrupt = fetch(url).body;
        // The length has to stay the same, so that a client can notice the damage by checksum but
        // not by size.
        QCOMPARE(corrupt.size(), original.size());
        QVERIFY(corrupt != original);

        QVERIFY(m_server.setFault(url.path(), QJsonObject{{"silent", true}}));
        // No answer will come, so the call lasts as long as its timeout; 500 ms replaces the
        // default 20 s.
        QVERIFY(fetch(url, QString(), 500).timedOut);
        QVERIFY(m_server.clearFaults());
        QCOMPARE(fetch(url).body, original);

        // The replacement is not undone here. Qt Test runs slots in declaration order, so a test
        // that reads the real catalog belongs above this one.
        QVERIFY(m_server.setCatalog("not json"));
        QCOMPARE(fetch(url).body, QByteArray("not json"));
    }

    void generatedContentIsStreamedWithKnownDigest()
    {
        // 3145745 bytes: the 17 extra make the size odd, so the last block is a short one for any
        // even block size.
        const qint64 size = 3 * 1024 * 1024 + 17;
        const Fetched file = fetch(m_server.generatedUrl(size), m_server.caFile());
        QCOMPARE(file.error, QNetworkReply::NoError);
        QCOMPARE(file.body.size(), size);
        QCOMPARE(QCryptographicHash::hash(file.body, QCryptographicHash::Md5),
                 CatalogServer::generatedMd5(size));
        QVERIFY(!m_server.requests().isEmpty());
    }

    void refusesNonLoopbackHosts()
    {
        CatalogServer other;
        // The host is from a block reserved for documentation, so it is not a loopback address. A
        // separate object keeps the running m_server out of this.
        QVERIFY(!other.start(QString(), QStringLiteral("192.0.2.1")));
    }

private:
    CatalogServer m_server;
};

// Creates a QCoreApplication, which the network classes and event loops need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestCatalogServer)
#include "tst_catalogserver.moc"
