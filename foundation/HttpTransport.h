#pragma once
// Every HTTP exchange of the application goes through here: one request in,
// one result out, carried by libcurl on a small fixed pool of transfer
// threads (each drives all of its transfers through one multi handle).
//
// What goes on the wire is exactly the request's header list, in its order,
// plus a Host header when the list has none (first) and Content-Length with
// the body's real length for a request with a body. No header of libcurl's
// own is sent (no Accept, no Expect: 100-continue, no Accept-Encoding unless
// the list names it), yet libcurl decodes every coding it knows (gzip,
// deflate, br, zstd) before the body reaches the caller.
//
// Everything a peer sends is bounded: the headers, the body (a cap per
// request), the time without a single byte either way (the stall limit), the
// redirects (at most 50, never to another scheme, never from https to http,
// none at all unless asked). Errors come out as the network error codes and
// texts the rest of the application already judges (QNetworkReply's).

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QIODevice;
class HttpTransfer;
struct HttpRequest;
class QObject;
namespace HttpTransport {
HttpTransfer *start(HttpRequest &&request, QObject *parent);
}

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// Takes a file download's body on the transfer thread, without waiting.
class HttpBodySink
{
public:
    virtual ~HttpBodySink() = default;
    // Takes what it has room for and returns how much that was; the rest is
    // offered again after HttpTransfer::resume().
    virtual qint64 take(const char *data, qint64 size) = 0;
};

struct HttpRequest
{
    static constexpr qint64 kDefaultReplyLimit = 256 * 1024; // replies are short texts and JSON
    static constexpr int kDefaultStallSeconds = 60;
    static constexpr int kMaxRedirects = 50;
    static constexpr int kMaxHeaderBytes = 64 * 1024;

    QByteArray method = "GET";
    QUrl url;
    HttpHeaderList headers;           // sent as they stand, in this order
    // The body: prefix, then the device's bytes (size() of them), then suffix.
    QByteArray bodyPrefix;
    std::unique_ptr<QIODevice> bodyDevice; // open; read on the transfer thread
    QByteArray bodySuffix;
    bool hasBody = false;             // a POST with an empty body still sends Content-Length: 0

    bool followRedirects = false;
    // Largest body accepted; a longer one ends the request (bodyTooLarge).
    // A file download's bound is the size the catalog gives.
    qint64 maxBodyBytes = kDefaultReplyLimit;
    // Collect at most this much of the body in memory; the rest is read and
    // counted but not kept (-1: keep up to maxBodyBytes).
    qint64 keepBodyBytes = -1;
    HttpBodySink *sink = nullptr;     // the body goes here instead of into the result
    bool failOnHttpError = false;     // a status of 400 or more ends the request before any body byte
    int stallSeconds = kDefaultStallSeconds;
    // Whether the connection may stay open for a later request. A display
    // sees no idle connection of ours once its exchange is over.
    bool keepConnection = true;
    // Tests may send a request through a proxy given here; otherwise the
    // application's HTTP proxy (QNetworkProxy::applicationProxy) applies.
    QString proxy;
};

struct HttpResult
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int httpStatus = 0;             // 0: no answer
    QByteArray reason;              // the status line's reason phrase
    QByteArray body;                // decoded; empty with a sink
    qint64 bodyBytes = 0;           // decoded body bytes received (kept or not)
    qint64 contentLength = -1;      // as announced, -1 when not
    QByteArray contentEncoding;     // as announced (the body is already decoded)
    bool bodyTooLarge = false;      // maxBodyBytes ended it
    bool sinkFailed = false;        // the sink refused for good
    QUrl finalUrl;
};

// One request in flight. Lives on the thread that started it, which gets
// its signals; deleting it cancels the transfer.
class HttpTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpTransfer)

public:
    ~HttpTransfer() override;

    // Stops the transfer: once this returns, the body device and the sink are
    // no longer used. No finished() follows.
    void cancel();
    // The sink has room again (any thread).
    void resume();
    // The sink cannot take anything any more (any thread): ends the transfer.
    void failSink();
    // What resume() does, callable from any thread for as long as anyone
    // holds it (the transfer may be gone by then: it then does nothing).
    std::function<void()> resumer() const;

    struct Shared;

signals:
    // At most every 50 ms, and once when the answer's headers are in.
    void progress(qint64 received, qint64 receiveTotal, qint64 sent, qint64 sendTotal);
    void finished(const HttpResult &result);

private:
    friend HttpTransfer *HttpTransport::start(HttpRequest &&request, QObject *parent);
    explicit HttpTransfer(QObject *parent);
    std::shared_ptr<Shared> m_shared;
};

namespace HttpTransport {

// Starts the request; the transfer belongs to parent (or to the caller).
HttpTransfer *start(HttpRequest &&request, QObject *parent = nullptr);

// The error a finished transfer reports: libcurl's result, the HTTP status
// and what ended it on this side, mapped in one table.
struct ErrorMapping
{
    QNetworkReply::NetworkError error;
    QString text;
};
ErrorMapping mapError(int curlCode, int httpStatus, const QByteArray &reason, const QUrl &url,
                      const QString &detail);

// The few facts read from each line of a reply's head (libcurl frames the
// reply; these checks are ours): the status line's code (three digits,
// 100 to 599) and reason, Content-Length (strict, every copy equal),
// Content-Encoding and Location.
struct ReplyHead
{
    int status = 0;
    QByteArray reason;
    qint64 contentLength = -1;
    QByteArray contentEncoding;
    QByteArray location;
};
enum class HeadLine { StatusLine, Field, End, InvalidStatus, InvalidLength };
// A status line starts a new head; the empty line ends it.
HeadLine readReplyHeadLine(const QByteArray &line, ReplyHead *head);

// A Content-Length value: decimal digits only, at most 18 of them; -1 otherwise.
qint64 parseContentLength(const QByteArray &value);

// The transfer threads (a fixed number, started on first use).
int threadCount();

} // namespace HttpTransport
