#pragma once
// HTTP/1.1 messages as the simulated web servers see them.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>

struct HttpRequest
{
    QByteArray method;
    QByteArray target;          // as sent: path and query
    QByteArray path;
    QByteArray query;           // after '?', undecoded
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    qint64 contentLength = -1;  // -1 when absent
    bool chunked = false;
    QHostAddress localAddress;
    quint16 localPort = 0;
    QHostAddress peerAddress;

    QByteArray header(const QByteArray &name) const; // case-insensitive, first match
    bool keepAlive() const;
    QJsonObject toJson() const;  // for the request log
};

struct HttpResponse
{
    // Send: the reply; Drop: the connection closes; NoAnswer: it stays open
    // and silent; Garbage: bytes that are no HTTP, then the close; Endless: a
    // reply head and a body that never ends.
    enum class Action { Send, Drop, NoAnswer, Garbage, Endless };
    // How the body's end is told: Content-Length, chunked coding (chunks of
    // several hexadecimal digits), or the close of the connection.
    enum class Framing { Length, Chunked, Close };
    int status = 200;
    QByteArray contentType = "text/plain";
    QByteArray body;
    Action action = Action::Send;
    Framing framing = Framing::Length;
    int delayMs = 0;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;

    static HttpResponse text(int status, const QByteArray &body, const QByteArray &type = "text/plain");
    // The whole reply; a Close framing always closes the connection.
    QByteArray serialize(bool keepAlive) const;
    static Framing framingFromName(const QString &name);
};

// Parses a request head (request line and headers, without the final empty
// line). Returns false for anything that is not a well-formed request head.
bool parseRequestHead(const QByteArray &head, HttpRequest &out);

// Receives one request's body as it arrives and produces the response.
class HttpExchange
{
public:
    virtual ~HttpExchange() = default;
    virtual void bodyData(const char *data, qsizetype size) { Q_UNUSED(data); Q_UNUSED(size); }
    virtual HttpResponse finish() = 0;
    // True while the body carries firmware (for the upload faults).
    virtual bool isUpload() const { return false; }
    // The connection is to be closed now, in the middle of the body.
    virtual bool cutNow() const { return false; }
};

// Opens an exchange for each request head that arrived on a connection.
class HttpService
{
public:
    virtual ~HttpService() = default;
    virtual HttpExchange *open(const HttpRequest &request) = 0; // caller owns the result
};

// Collects a small body (up to 64 KiB; the rest is counted, not kept) and
// answers through a function once the body is complete.
#include <functional>
class BufferedExchange final : public HttpExchange
{
public:
    using Answer = std::function<HttpResponse(const QByteArray &body, qint64 totalSize)>;
    explicit BufferedExchange(Answer answer) : m_answer(std::move(answer)) {}
    void bodyData(const char *data, qsizetype size) override
    {
        m_total += size;
        if (m_body.size() < 64 * 1024)
            m_body.append(data, qMin<qsizetype>(size, 64 * 1024 - m_body.size()));
    }
    HttpResponse finish() override { return m_answer(m_body, m_total); }

private:
    Answer m_answer;
    QByteArray m_body;
    qint64 m_total = 0;
};
