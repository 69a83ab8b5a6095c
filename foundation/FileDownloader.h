#pragma once
// One HTTP GET (through HttpTransport), streamed into a file or collected in
// memory, with a running MD5 digest, a speed text and one final status code.
// Exactly the request line, Host and (with agent details) User-Agent go out;
// redirects are followed (at most 50, never from https to http).

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <memory>
#include <QObject>
#include <QString>
#include <QUrl>

class HashingFileWriter;
class HttpTransfer;
struct HttpResult;
class QTimer;

// Download status codes shared by every download of the application.
enum DownloadStatus : int {
    DOWNLOAD_OK = 0,
    DOWNLOAD_CHECKSUM_FAILED = 10000,
    DOWNLOAD_FILE_NOT_WRITABLE = 10001,
    DOWNLOAD_OLD_FILE_NOT_DELETABLE = 10002,
    DOWNLOAD_NETWORK_FAILURE = 10003,
    DOWNLOAD_EXTRACTION_FAILED = 10004,
    DOWNLOAD_CANCELED = 10005,
};

class FileDownloader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDownloader)

public:
    static constexpr int kDefaultReplyTimeoutMs = 5000;
    static constexpr int kMemoryLimitBytes = 1000000;
    // A document in memory is read to its end up to this size (what is
    // beyond kMemoryLimitBytes is not kept); a longer one ends as a network
    // failure instead of running for ever.
    static constexpr qint64 kMemoryReadLimitBytes = 16 * 1024 * 1024;

    // An empty fileName selects memory mode; an empty agentDetails sends no
    // User-Agent; an empty expectedDigest (raw 16 bytes) skips the digest test.
    FileDownloader(int instance, bool useReplyTimer, const QUrl &url, const QString &agentDetails,
                   const QString &fileName, const QByteArray &expectedDigest,
                   QObject *parent = nullptr);
    ~FileDownloader() override;

    // The process-wide agent text ("OS | rows | build") that the catalog and
    // firmware downloads send; the main window sets it.
    static void setSharedAgentDetails(const QString &details);
    static QString sharedAgentDetails();

    // "%1 %2": speed with one decimal, at least three wide, and its unit.
    static QString speedText(double bytesPerSecond);

    QByteArray downloadedData() const;
    int instance() const { return m_instance; }
    int status() const { return m_status; }
    int networkError() const { return m_networkError; }
    bool memoryOnly() const { return m_memoryOnly; }
    QString fileName() const { return m_fileName; }

    // Tests shorten the response time-out here; the product keeps 5000 ms.
    void setReplyTimeoutMs(int ms);

    // The longest body accepted. A file download given its catalog size
    // refuses a larger announced length before writing and ends with 10000
    // the moment the body passes it, leaving no file; a document in memory
    // ends as a network failure. Negative: no bound beyond the defaults.
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    // Tests shorten the 60 s without a byte that ends a transfer.
    void setStallSeconds(int seconds) { m_stallSeconds = seconds; }

public slots:
    void start();
    void cancel();

signals:
    void progressChanged(int instance, int m_progressValue, int m_progressTotal, QString m_progressMessage);
    void statusChanged(int instance, int status);

private slots:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onReplyTimeout();
    void onWriterBlockFreed();

private:
    void transferFinished(const HttpResult &result);
    void closeAndRemoveOutputFile();
    void releaseTransfer();
    void fail(int status);

    const int m_instance;
    const bool m_useReplyTimer;
    const QUrl m_url;
    QString m_agentDetails;
    const QString m_fileName;
    const QByteArray m_expectedDigest;
    const bool m_memoryOnly;

    int m_status = -1;
    int m_networkError = 0;
    int m_bytesReceived = 0;
    int m_bytesTotal = 0;
    qint64 m_maxBodyBytes = -1;
    int m_stallSeconds = 60;
    QString m_progressMessage;
    QByteArray m_memoryBuffer;
    QElapsedTimer m_elapsed;
    QTimer *m_replyTimer = nullptr;
    HashingFileWriter *m_writer = nullptr; // file mode: writes and digests off the transfer thread
    class WriterSink;
    std::unique_ptr<WriterSink> m_sink;
    HttpTransfer *m_transfer = nullptr;
};
