#pragma once
// One GET of a file over HTTP or HTTPS on a socket of its own, received on a
// worker thread straight into the blocks of a HashingFileWriter: no network
// thread in between, no hand-over of every piece to another thread, no
// bounded read buffer that throttles the TLS receive. Certificates are checked
// as for every other HTTPS request of the application (the default TLS
// configuration: system CAs plus the extra ones of TlsTrust, host name, TLS 1.2
// or later). Redirects are followed unless they go from HTTPS to HTTP.
//
// Only for a transfer that no proxy applies to (canHandle()); the others go
// through the network access manager.

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <memory>

class HashingFileWriter;
class QThread;

class DirectFileGet final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DirectFileGet)

public:
    static constexpr int kMaxRedirects = 50;

    // The writer must be open; the transfer is its only producer until finished
    // (or until cancel() or the destructor returned).
    DirectFileGet(const QUrl &url, const QByteArray &userAgent, HashingFileWriter *writer,
                  QObject *parent = nullptr);
    ~DirectFileGet() override; // cancels and waits for the worker

    // http or https, no user name, and no proxy for the URL.
    static bool canHandle(const QUrl &url);

    void start();
    // Stops the transfer and waits for the worker; no finished() follows.
    void cancel();

signals:
    // From the worker thread. The first one as soon as a successful answer's
    // headers are in, then at most every 50 ms. total is -1 when unknown.
    void progress(qint64 bytesReceived, qint64 bytesTotal);
    // networkError is 0 or a QNetworkReply::NetworkError; writeFailed tells a
    // failure of the writer apart from the network's.
    void finished(int networkError, bool writeFailed, qint64 bodyBytes);

private:
    void run();

    const QUrl m_url;
    const QByteArray m_userAgent;
    HashingFileWriter *const m_writer;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_cancel{false};
};
