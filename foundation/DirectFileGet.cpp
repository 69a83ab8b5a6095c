/*
 * Downloads a URL on a worker thread over its own socket, plain or TLS, and passes the body
 * straight to a HashingFileWriter. start() launches the thread, whose run() makes a new Exchange
 * for each hop until one succeeds, fails or is canceled. Within an Exchange a local event loop
 * drives the socket signals: the request goes out, the headers are parsed, the body is copied
 * according to its framing, and end() stops the loop. The cancel flag is shared between the
 * threads; cancel() sets it and waits for the thread to end. A canceled run emits no finished
 * signal.
 */
#include "foundation/DirectFileGet.h"

#include "foundation/HashingFileWriter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <limits>

namespace {

constexpr int kMaxHeaderBytes = 64 * 1024;
constexpr int kProgressIntervalMs = 50;
// Used both for the timer in the event loop and for the waits on the writer, so a cancel is
// noticed quickly in either place.
constexpr int kCancelPollMs = 20;

// The error a network access manager reports for an HTTP status.
int errorForStatus(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: break;
    }
    // Codes without an entry of their own fall back by class: 422 becomes UnknownContentError and
    // 502 UnknownServerError. Anything else, such as 304, is a protocol failure.
    if (status >= 400 && status < 500)
        return QNetworkReply::UnknownContentError;
    if (status >= 500 && status < 600)
        return QNetworkReply::UnknownServerError;
    return QNetworkReply::ProtocolFailure;
}

int errorForSocket(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::NetworkError: return QNetworkReply::UnknownNetworkError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

bool isRedirect(int status)
{
    // Other 3xx codes are not followed; they end the download through errorForStatus.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// One request and its answer on one connection. Lives on the worker thread.
class Exchange final : public QObject
{
public:
    enum class Outcome { Done, Redirect, Failed, Canceled };

    Exchange(const QUrl &url, const QByteArray &userAgent, HashingFileWriter *writer,
             const std::atomic<bool> &cancel, DirectFileGet *owner, qint64 *bodyBytes)
        : m_url(url), m_userAgent(userAgent), m_writer(writer), m_cancel(cancel), m_owner(owner),
          m_bodyBytes(bodyBytes)
    {
    }

    // Blocks the worker thread until the exchange has ended. An Exchange serves one call only,
    // since its parser state is never reset.
    Outcome run()
    {
        m_https = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        // canHandle() accepts only URLs that need no proxy, and the socket must not pick one up
        // from the application's settings.
        m_socket.setProxy(QNetworkProxy::NoProxy);
        // No read limit (a limit makes the TLS socket read in small pieces);
        // the body is drained into the writer as it is decrypted, and while
        // every block is taken nothing is read: the rest waits in the kernel.
        m_socket.setReadBufferSize(0);
        // For https this signal comes before the handshake, so the request waits for encrypted
        // instead.
        connect(&m_socket, &QSslSocket::connected, this, [this] {
            if (!m_https)
                sendRequest();
        });
        connect(&m_socket, &QSslSocket::encrypted, this, &Exchange::sendRequest);
        connect(&m_socket, &QSslSocket::readyRead, this, &Exchange::onReadyRead);
        connect(&m_socket, &QSslSocket::disconnected, this, &Exchange::onDisconnected);
        connect(&m_socket, &QSslSocket::errorOccurred, this, &Exchange::onError);
        connect(&m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            // Never ignored: the handshake fails with them.
            for (const QSslError &e : errors)
                qInfo().noquote() << "TLS error for" << m_url.host() << ":" << e.errorString();
        });

        // The flag is set from another thread and wakes nothing by itself, so the event loop has
        // to look at it regularly.
        QTimer cancelPoll;
        connect(&cancelPoll, &QTimer::timeout, this, [this] {
            if (m_cancel.load())
                end(Outcome::Canceled);
        });
        cancelPoll.start(kCancelPollMs);

        const quint16 port = quint16(m_url.port(m_https ? 443 : 80));
        if (m_https) {
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setPeerVerifyMode(QSslSocket::VerifyPeer);
            // Raises the minimum to TLS 1.2 but leaves a default configuration that already
            // demands 1.3 as it is.
            if (config.protocol() != QSsl::TlsV1_3OrLater)
                config.setProtocol(QSsl::TlsV1_2OrLater);
            m_socket.setSslConfiguration(config);
            m_socket.connectToHostEncrypted(m_url.host(), port);
        } else {
            m_socket.connectToHost(m_url.host(), port);
        }
        // A quit() issued before exec() has no effect, so an exchange that ended during the
        // connect call must not enter the loop.
        if (!m_ended)
            m_loop.exec();
        // The slots are detached first because abort() can emit disconnected, which should not
        // reach an exchange that is over.
        m_socket.disconnect(this);
        m_socket.abort();
        return m_outcome;
    }

    // Stays 0 when the writer failed, so the caller has to look at writeFailed() as well.
    int networkError() const { return m_error; }
    bool writeFailed() const { return m_writeFailed; }
    QUrl redirectTarget() const { return m_redirect; }
    int status() const { return m_status; }
    bool gotData() const { return m_gotData; }

private:
    enum class Body { Length, Chunked, UntilClose };
    enum class ChunkState { Size, Data, DataEnd, Trailer };

    void sendRequest()
    {
        // The encoded form keeps spaces and non-ASCII characters out of the request line.
        QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        // An IPv6 literal comes back from QUrl without brackets, and the Host header needs them to
        // tell the address from the port.
        if (host.contains(':'))
            host = '[' + host + ']';
        // The port is named only when it differs from the scheme's default, so 8080 is sent but an
        // explicit 443 on https is not.
        if (m_url.port() != -1 && m_url.port() != (m_https ? 443 : 80))
            host += ':' + QByteArray::number(m_url.port());
        QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        if (!m_userAgent.isEmpty())
            request += "User-Agent: " + m_userAgent + "\r\n";
        // One connection carries one request, so the server is asked to close afterwards; a body
        // without a length relies on that close to mark its end.
        request += "Accept: */*\r\nConnection: close\r\n\r\n";
        m_socket.write(request);
    }

    void end(Outcome outcome, int error = 0)
    {
        // The first outcome wins. Later signals, such as the disconnect after a finished body,
        // cannot change the result.
        if (m_ended)
            return;
        m_ended = true;
        m_outcome = outcome;
        m_error = error;
        m_loop.quit();
    }

    // Bytes of the answer: what the header read left over first, then the socket.
    qint64 readSome(char *to, qint64 max)
    {
        if (max <= 0)
            return 0;
        if (m_leftOffset < m_leftover.size()) {
            // Leftover bytes and socket bytes are not mixed in one call, so a caller may get less
            // than it asked for and has to loop.
            const qint64 n = qMin<qint64>(max, m_leftover.size() - m_leftOffset);
            memcpy(to, m_leftover.constData() + m_leftOffset, size_t(n));
            m_leftOffset += n;
            if (m_leftOffset == m_leftover.size()) {
                m_leftover.clear();
                m_leftOffset = 0;
            }
            return n;
        }
        // A read error of -1 is turned into 0, which callers take as nothing available.
        return qMax<qint64>(m_socket.read(to, max), 0);
    }

    qint64 available() const { return (m_leftover.size() - m_leftOffset) + m_socket.bytesAvailable(); }

    void onReadyRead()
    {
        if (m_ended)
            return;
        if (m_socket.bytesAvailable() > 0)
            m_gotData = true;
        if (!m_headersDone) {
            // Until the headers are complete everything is gathered here, including any body bytes
            // that came in the same packet; readSome() hands those out first.
            m_leftover += m_socket.readAll();
            if (!parseHeaders())
                return;
        }
        readBody();
    }

    // False while the headers are incomplete or the exchange has ended.
    bool parseHeaders()
    {
        for (;;) {
            const int end = m_leftover.indexOf("\r\n\r\n");
            if (end < 0) {
                // The limit applies while no blank line has been found, so a server that never
                // finishes its headers cannot make the buffer grow without end.
                if (m_leftover.size() > kMaxHeaderBytes)
                    this->end(Outcome::Failed, QNetworkReply::ProtocolFailure);
                return false;
            }
            const QList<QByteArray> lines = m_leftover.left(end).split('\n');
            // Removes the header block with its blank line, so that the buffer starts at the body,
            // or at the next header block after an interim answer.
            m_leftover.remove(0, end + 4);
            const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
            bool ok = false;
            // "HTTP/1.1 200 OK" splits into three parts, of which the second is the status.
            // value() gives an empty array for a missing part, which then fails the number check.
            m_status = statusLine.value(1).toInt(&ok);
            if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) {
                this->end(Outcome::Failed, QNetworkReply::ProtocolFailure);
                return false;
            }
            if (m_status >= 100 && m_status < 200)
                continue; // an interim answer; the real one follows

            m_length = -1;
            bool chunked = false;
            QByteArray location;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    const qint64 length = value.toLongLong(&ok);
                    // Repeated lengths are accepted when they agree. Two different ones leave the
                    // end of the body undefined, so the answer is refused.
                    if (!ok || length < 0 || (m_length >= 0 && length != m_length)) {
                        this->end(Outcome::Failed, QNetworkReply::ProtocolFailure);
                        return false;
                    }
                    m_length = length;
                } else if (name == "transfer-encoding") {
                    // The last coding in the list is the outermost one and decides how the body is
                    // framed.
                    chunked = value.toLower().split(',').last().trimmed() == "chunked";
                } else if (name == "location") {
                    location = value;
                }
            }
            m_headersDone = true;

            if (isRedirect(m_status)) {
                if (location.isEmpty()) {
                    this->end(Outcome::Failed, QNetworkReply::ProtocolFailure);
                } else {
                    // Location may be relative: "/b" in the answer to a request for "/a" keeps the
                    // scheme and host of the current URL.
                    m_redirect = m_url.resolved(QUrl::fromEncoded(location));
                    this->end(Outcome::Redirect);
                }
                return false;
            }
            if (m_status < 200 || m_status > 299) {
                this->end(Outcome::Failed, errorForStatus(m_status));
                return false;
            }
            // Chunked framing takes precedence over a Content-Length, and the total is then
            // reported as -1, meaning unknown.
            if (chunked) {
                m_body = Body::Chunked;
                m_length = -1;
            } else {
                m_body = m_length >= 0 ? Body::Length : Body::UntilClose;
            }
            m_progressClock.start();
            emit m_owner->progress(0, m_length);
            // No body byte will arrive to make readBody() finish, and with a length of 0 the
            // server's close would otherwise be taken for a broken transfer.
            if (m_status == 204 || (m_body == Body::Length && m_length == 0))
                this->end(Outcome::Done);
            return !m_ended;
        }
    }

    // Waits until the writer has room; false when the exchange is to end.
    char *room(qint64 *space)
    {
        // This loop holds up the thread's event loop, so the cancel timer cannot fire meanwhile
        // and the flag has to be checked here.
        for (;;) {
            // The order matters little for speed but decides the result: free room is used first,
            // then a writer failure is reported ahead of a cancel.
            if (char *to = m_writer->writePointer(space))
                return to;
            if (m_writer->failed()) {
                m_writeFailed = true;
                end(Outcome::Failed);
                return nullptr;
            }
            if (m_cancel.load()) {
                end(Outcome::Canceled);
                return nullptr;
            }
            m_writer->waitForRoom(kCancelPollMs);
        }
    }

    // Copies up to max body bytes into the writer; the count copied.
    qint64 copyBody(qint64 max)
    {
        qint64 copied = 0;
        while (copied < max && available() > 0) {
            qint64 space = 0;
            char *to = room(&space);
            if (!to)
                break;
            // Bounded by both the block's free space and the body bytes still wanted: with 65536
            // free and 100 wanted, at most 100 are read, leaving the framing that follows
            // untouched.
            const qint64 n = readSome(to, qMin(space, max - copied));
            if (n <= 0)
                break;
            // Only what was really read is committed, since readSome() may return less than the
            // room offered.
            m_writer->commit(n);
            copied += n;
            *m_bodyBytes += n;
        }
        // Progress is limited to one signal per interval, so the last bytes may go unreported
        // here; finished() carries the final count.
        if (copied > 0 && m_progressClock.elapsed() >= kProgressIntervalMs) {
            m_progressClock.restart();
            emit m_owner->progress(*m_bodyBytes, m_length);
        }
        return copied;
    }

    // One line of the chunk framing, without its line end; false while incomplete.
    bool readLine(QByteArray *line)
    {
        char c = 0;
        // Reading byte by byte stops exactly at the line end and leaves the chunk data for
        // copyBody(). An incomplete line stays in m_line and is continued when more bytes arrive.
        while (readSome(&c, 1) == 1) {
            if (c == '\n') {
                *line = m_line.trimmed();
                m_line.clear();
                return true;
            }
            m_line += c;
            // Keeps a line that never ends from filling memory.
            if (m_line.size() > 4096) {
                end(Outcome::Failed, QNetworkReply::ProtocolFailure);
                return false;
            }
        }
        return false;
    }

    void readBody()
    {
        // Each pass takes one step of the framing. Chunked bodies need several passes for the
        // bytes of one readyRead, because a state change alone does not move on to the next state.
        while (!m_ended && available() > 0) {
            switch (m_body) {
            case Body::Length:
                // Asks for no more than the announced length, so surplus bytes are never written.
                copyBody(m_length - *m_bodyBytes);
                if (*m_bodyBytes >= m_length)
                    end(Outcome::Done);
                else if (m_writeFailed || m_ended)
                    return;
                break;
            case Body::UntilClose:
                // There is no end to detect in the data itself; onDisconnected() completes this
                // kind of body.
                copyBody(std::numeric_limits<qint64>::max());
                break;
            case Body::Chunked:
                readChunked();
                break;
            }
        }
    }

    void readChunked()
    {
        QByteArray line;
        // The states run Size, Data, DataEnd and back to Size until a zero size leads to Trailer.
        // For "5", "hello", "0" and an empty line, five bytes are copied, DataEnd takes the line
        // end after them, the zero switches to Trailer and the empty line ends the exchange.
        switch (m_chunkState) {
        case ChunkState::Size: {
            if (!readLine(&line))
                return;
            bool ok = false;
            const int semicolon = line.indexOf(';');
            // Sizes are hexadecimal and may carry an extension after a semicolon, which is
            // dropped: "1a;x=y" gives 26.
            m_chunkLeft = (semicolon >= 0 ? line.left(semicolon) : line).trimmed().toLongLong(&ok, 16);
            if (!ok || m_chunkLeft < 0) {
                end(Outcome::Failed, QNetworkReply::ProtocolFailure);
                return;
            }
            m_chunkState = m_chunkLeft == 0 ? ChunkState::Trailer : ChunkState::Data;
            return;
        }
        case ChunkState::Data:
            // A chunk may be spread over many reads; the state stays at Data until the count
            // reaches 0.
            m_chunkLeft -= copyBody(m_chunkLeft);
            if (m_chunkLeft == 0)
                m_chunkState = ChunkState::DataEnd;
            return;
        case ChunkState::DataEnd:
            if (!readLine(&line))
                return;
            // Text here means the chunk was longer than its stated size, so the framing can no
            // longer be relied on.
            if (!line.isEmpty()) {
                end(Outcome::Failed, QNetworkReply::ProtocolFailure);
                return;
            }
            m_chunkState = ChunkState::Size;
            return;
        case ChunkState::Trailer:
            if (!readLine(&line))
                return;
            // Trailer fields are read and dropped; only the empty line after them completes the
            // body.
            if (line.isEmpty())
                end(Outcome::Done);
            return;
        }
    }

    void onDisconnected()
    {
        if (m_ended)
            return;
        onReadyRead(); // whatever arrived with the close
        if (m_ended)
            return;
        // A close is a regular end only for a body without length or chunks. For the others it
        // means the file was cut short and must not count as complete.
        if (m_headersDone && m_body == Body::UntilClose)
            end(Outcome::Done);
        else
            end(Outcome::Failed, QNetworkReply::RemoteHostClosedError);
    }

    void onError(QAbstractSocket::SocketError error)
    {
        if (m_ended)
            return;
        // An orderly close by the server is also reported as an error, and whether it is one
        // depends on the framing. The disconnected signal that follows then finds the exchange
        // already ended.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onDisconnected();
            return;
        }
        // Bytes received before the error can still complete the body or bring an HTTP error
        // status, which says more than the socket error.
        if (m_socket.bytesAvailable() > 0)
            onReadyRead();
        if (m_ended)
            return;
        qInfo().noquote() << "Download from" << m_url.host() << "failed:" << m_socket.errorString();
        end(Outcome::Failed, errorForSocket(error));
    }

    const QUrl m_url;
    const QByteArray m_userAgent;
    HashingFileWriter *const m_writer;
    // Refers to the owner's flag, not a copy, so a cancel from the other thread is seen here.
    const std::atomic<bool> &m_cancel;
    DirectFileGet *const m_owner;
    // Points at the counter in DirectFileGet::run(), which outlives each Exchange and ends up in
    // finished().
    qint64 *const m_bodyBytes;

    QSslSocket m_socket;
    QEventLoop m_loop;
    bool m_https = false;
    bool m_ended = false;
    bool m_gotData = false;
    bool m_writeFailed = false;
    Outcome m_outcome = Outcome::Failed;
    int m_error = 0;
    int m_status = 0;
    bool m_headersDone = false;
    Body m_body = Body::UntilClose;
    // -1 while the length is unknown, also in the progress signal.
    qint64 m_length = -1;
    ChunkState m_chunkState = ChunkState::Size;
    qint64 m_chunkLeft = 0;
    QByteArray m_leftover;
    qsizetype m_leftOffset = 0;
    QByteArray m_line;
    QUrl m_redirect;
    QElapsedTimer m_progressClock;
};

} // namespace

DirectFileGet::DirectFileGet(const QUrl &url, const QByteArray &userAgent, HashingFileWriter *writer,
                             QObject *parent)
    : QObject(parent), m_url(url), m_userAgent(userAgent), m_writer(writer)
{
}

DirectFileGet::~DirectFileGet()
{
    // The thread uses this object's members, so it has to end before they are destroyed.
    cancel();
}

bool DirectFileGet::canHandle(const QUrl &url)
{
    // URLs with a user name are refused because sendRequest() sends no credentials.
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty() || !url.userName().isEmpty())
        return false;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

void DirectFileGet::start()
{
    // A thread that has run to its end still counts as present, so a second start() does nothing
    // until cancel() has cleared it.
    if (m_thread)
        return;
    // Must be cleared before the thread starts, as an earlier cancel() leaves it set.
    m_cancel = false;
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(QStringLiteral("file download"));
    m_thread->start();
}

void DirectFileGet::cancel()
{
    if (!m_thread)
        return;
    // Set before the wait, or the wait would last until the download ended by itself.
    m_cancel = true;
    m_thread->wait();
    m_thread.reset();
}

void DirectFileGet::run()
{
    QUrl url = m_url;
    qint64 bodyBytes = 0;
    int error = 0;
    bool writeFailed = false;
    for (int redirects = 0;; ++redirects) {
        // A new object for each hop gives a new socket and a clean parser, while the writer and
        // the byte count carry on.
        Exchange exchange(url, m_userAgent, m_writer, m_cancel, this, &bodyBytes);
        const Exchange::Outcome outcome = exchange.run();
        if (outcome == Exchange::Outcome::Canceled)
            return;
        if (outcome == Exchange::Outcome::Redirect) {
            const QUrl target = exchange.redirectTarget();
            // The counter holds the redirects already followed, so exactly kMaxRedirects are
            // followed and the next one fails.
            if (redirects >= kMaxRedirects) {
                error = QNetworkReply::TooManyRedirectsError;
            } else if (!isWebScheme(target)) {
                error = QNetworkReply::ProtocolUnknownError;
            } else if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                       && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
                // A download that began on https must not continue unencrypted; going from http to
                // https is allowed.
                error = QNetworkReply::InsecureRedirectError;
            } else {
                url = target;
                continue;
            }
        } else if (outcome == Exchange::Outcome::Failed) {
            error = exchange.networkError();
            writeFailed = exchange.writeFailed();
        }
        break;
    }
    // Covers a cancel that came after the exchange had already ended.
    if (m_cancel.load())
        return;
    // Emitted on the worker thread, so with an automatic connection a receiver living in another
    // thread gets it through its event loop.
    emit finished(error, writeFailed, bodyBytes);
}
