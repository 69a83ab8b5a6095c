#pragma once
// One HTTP GET, streamed into a file or collected in memory, with a running
// MD5 digest, a speed text and one final status code.

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class DirectFileGet;
class HashingFileWriter;
class QNetworkAccessManager;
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

    // The manager that in-memory requests (web probes, small documents) of
    // this thread share: one network thread for a thousand probes instead of
    // one each. File downloads keep a manager of their own, so a few long
    // transfers from one host never queue behind its connection limit.
    static QNetworkAccessManager *sharedManager();

public slots:
    void start();
    void cancel();

signals:
    void progressChanged(int instance, int m_progressValue, int m_progressTotal, QString m_progressMessage);
    void statusChanged(int instance, int status);

private slots:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished();
    void downloadReadyRead();
    void downloadError(QNetworkReply::NetworkError error);
    void onReplyTimeout();
    void onWriterBlockFreed();

private:
    void closeAndRemoveOutputFile();
    void releaseReply();
    void fail(int status);
    void completeDownload();
    void directFinished(int networkError, bool writeFailed, qint64 bodyBytes);
    void stopDirect();
    // The end shared by both receive paths: file checks, digest, final status.
    void deliverResult();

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
    qint64 m_bodyBytes = 0;     // body bytes handed to the writer (file mode)
    int m_bytesTotal = 0;
    QString m_progressMessage;
    QByteArray m_memoryBuffer;
    QCryptographicHash m_hash{QCryptographicHash::Md5}; // memory mode; files are digested by m_writer
    QElapsedTimer m_elapsed;
    QTimer *m_replyTimer = nullptr;
    HashingFileWriter *m_writer = nullptr; // file mode: writes and digests off this thread
    bool m_finishPending = false;          // the reply ended while every write block was in flight
    QNetworkReply *m_reply = nullptr;
    // File mode without a proxy: the body arrives on a socket of its own.
    DirectFileGet *m_direct = nullptr;
    quint64 m_directSerial = 0; // tells late notifications of a stopped transfer apart
    QNetworkAccessManager *m_manager = nullptr;
};
