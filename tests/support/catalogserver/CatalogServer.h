#pragma once
// Starts tests/support/catalogserver/catalog_server.py: the maker's web server
// played on loopback over HTTP and HTTPS, with a test CA made at run time.
// One object, one server process; the process ends with the object (and by
// itself when the test process dies, since it watches its stdin).

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class QByteArray;
class QProcess;
class QTemporaryDir;

class CatalogServer final
{
public:
    // workDir empty: a temporary folder removed with the object.
    explicit CatalogServer(const QString &workDir = QString());
    ~CatalogServer();
    CatalogServer(const CatalogServer &) = delete;
    CatalogServer &operator=(const CatalogServer &) = delete;

    // Generates the content (releases from releasesFile, JSON, or a small default;
    // see README.md), starts both servers on free ports of host (loopback only)
    // and waits until they listen. False with a reason in errorText otherwise.
    bool start(const QString &releasesFile = QString(), const QString &host = QStringLiteral("127.0.0.1"));
    // Same, with the release list given as a JSON object.
    bool start(const QJsonObject &releases, const QString &host = QStringLiteral("127.0.0.1"));
    void stop();
    bool isRunning() const;
    QString errorText() const { return m_error; }

    QUrl httpBaseUrl() const { return m_httpBase; }    // "http://127.0.0.1:<port>"
    QUrl httpsBaseUrl() const { return m_httpsBase; }  // "https://127.0.0.1:<port>"
    int httpPort() const { return m_httpBase.port(); }
    int httpsPort() const { return m_httpsBase.port(); }
    // "127.0.0.1:<https port>", the value for ARBENIX_CATALOG_HOST.
    QString catalogHost() const;
    QUrl catalogUrl(bool https = true) const;
    QUrl firmwareUrl(const QString &fileName, bool https = true) const;
    // Content made on the fly and streamed (byte i is i % 251); never held in memory.
    QUrl generatedUrl(qint64 size, const QString &name = QStringLiteral("generated.bin"),
                      bool https = true) const;
    static QByteArray generatedMd5(qint64 size); // raw 16 bytes

    QString caFile() const;       // PEM of the test CA
    QString workDir() const { return m_workDir; }
    QString wwwRoot() const;      // files served from here
    QString catalogFilePath() const;

    // The catalog served now; setCatalog replaces it atomically (any bytes).
    QByteArray catalog() const;
    bool setCatalog(const QByteArray &body);
    // The generated catalog parsed as JSON, and a writer for modified copies.
    QJsonObject catalogJson() const;
    bool setCatalogJson(const QJsonObject &catalog);

    // Faults for one path ("/firmware/x.zip") or "*" (every path). Keys, combinable:
    //   status: N        answer with that HTTP status (404, 500 ...)
    //   silent: true     read the request, never answer
    //   drop: true       close the connection without an answer
    //   delay_ms: N      wait before the answer
    //   rate: N          send the body at N bytes per second
    //   truncate: N      announce the full length, send N bytes, close
    //   stall_after: N   send N bytes, then nothing more
    //   corrupt_offset: N flip the byte at N (same length, wrong bytes)
    //   no_length: true  no Content-Length, end by closing
    //   times: N         only the next N requests
    bool setFault(const QString &path, const QJsonObject &fault);
    bool clearFaults();

    // Requests seen so far: {method, path, scheme, headers{...}}.
    QList<QJsonObject> requests() const;

    // Sets ARBENIX_CATALOG_HOST and ARBENIX_EXTRA_CA_CERTS for this process.
    void exportEnvironment() const;

private:
    bool launch(const QStringList &extraArguments, const QString &host);
    bool writeFaults(const QJsonObject &faults);

    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<QProcess> m_process;
    QString m_workDir;
    QUrl m_httpBase;
    QUrl m_httpsBase;
    QJsonObject m_faults;
    QString m_error;
};
