/*
 * Sends one HTTP/1.1 request over a plain TCP socket, reading its body from a device in blocks,
 * and parses the reply as it arrives. After start, onConnected writes the head and fillSocket
 * queues the body, refilled from onBytesWritten as the socket drains. Meanwhile onReadyRead feeds
 * parseReply, which keeps its place in m_phase between calls. The exchange ends in finish or fail;
 * both set m_done, which stops later socket events from acting, and emit finished.
 */
#include "lanupdate/HttpUploadClient.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QLocale>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <utility>

#include "lanupdate/ReplyDecoding.h"

namespace {
// One read from the file, and at most this much queued in the socket beyond
// what the kernel has taken: bounded memory per upload, few large writes.
constexpr qint64 kBlockBytes = 512 * 1024;
constexpr qint64 kQueuedBytes = 1024 * 1024;
// Progress reports at most this often (and once at the end of the body).
constexpr qint64 kProgressIntervalMs = 20;

// Ignores case, so a caller's "host" also suppresses the default Host line in buildHead.
bool hasHeader(const HeaderList &headers, const char *name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The error the network access manager reports for an HTTP status.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        // Codes without their own case fall into a class: 502 is an unknown server error, 429 an
        // unknown content error. Anything below 400 counts as success, so a redirect is handed to
        // the caller and not followed.
        if (status >= 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

// Looks the text up in the QNetworkReply context, so translations made for that class apply.
QString trNetwork(const char *text)
{
    return QCoreApplication::translate("QNetworkReply", text);
}
} // namespace

// "de_DE" gives "de-DE,en,*" and "en_US" gives "en-US,*". The locale "C" names no language and
// becomes "en,*".
QByteArray HttpUploadClient::defaultAcceptLanguage()
{
    QString locale = QLocale::system().name();
    if (locale == QLatin1String("C"))
        locale = QStringLiteral("en");
    locale.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale.startsWith(QLatin1String("en")))
        return (locale + QLatin1String(",*")).toLatin1();
    return (locale + QLatin1String(",en,*")).toLatin1();
}

// Takes ownership of the body device. It must already be open and know its size, because the size
// is read once here and fixes the announced length.
HttpUploadClient::HttpUploadClient(const QUrl &url, const QByteArray &verb, const HeaderList &headers,
                                   QIODevice *body, const QString &formDisposition, QObject *parent)
    : QObject(parent), m_url(url), m_verb(verb), m_body(body)
{
    m_body->setParent(this);
    buildHead(headers, formDisposition);
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(int(kProgressIntervalMs));
    connect(&m_progressTimer, &QTimer::timeout, this, &HttpUploadClient::reportProgress);
}

// Drops a running exchange without emitting any signal.
HttpUploadClient::~HttpUploadClient()
{
    dropSocket();
}

void HttpUploadClient::buildHead(const HeaderList &headers, const QString &formDisposition)
{
    // Null means a bare body; an empty but non-null disposition still makes a form.
    const bool form = !formDisposition.isNull();
    if (form) {
        // The 24 bytes are filled as six 32-bit numbers. As 24 is a multiple of 3, the Base64 text
        // has 32 characters and no "=" padding.
        QByteArray random(24, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        m_boundary = "boundary_.oOo._" + random.toBase64();
        m_bodyPrefix = "--" + m_boundary + "\r\nContent-Disposition: " + formDisposition.toUtf8() + "\r\n\r\n";
        m_bodySuffix = "\r\n--" + m_boundary + "--\r\n";
    }
    // The length covers the form wrapping as well as the file. fillSocket uses it as the end mark,
    // so it must match what is written byte for byte.
    m_bodyTotal = m_bodyPrefix.size() + m_body->size() + m_bodySuffix.size();

    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray &h = m_head;
    h = m_verb + ' ' + target + " HTTP/1.1\r\n";
    if (!hasHeader(headers, "Host")) {
        // QUrl returns an IPv6 host without brackets, but the header needs them to tell address
        // from port: "fe80::1" becomes "[fe80::1]".
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        // A port given in the URL is named even when it is the default one.
        if (m_url.port() != -1)
            host += ':' + QByteArray::number(m_url.port());
        h += "Host: " + host + "\r\n";
    }
    for (const auto &header : headers)
        h += header.first + ": " + header.second + "\r\n";
    if (form) {
        if (!hasHeader(headers, "Content-Type"))
            h += "Content-Type: multipart/form-data; boundary=\"" + m_boundary + "\"\r\n";
        if (!hasHeader(headers, "MIME-Version"))
            h += "MIME-Version: 1.0\r\n";
    }
    if (!hasHeader(headers, "Content-Length"))
        h += "Content-Length: " + QByteArray::number(m_bodyTotal) + "\r\n";
    if (!hasHeader(headers, "Connection"))
        h += "Connection: Keep-Alive\r\n";
    // These encodings are offered because endWithReply decodes the body itself.
    if (!hasHeader(headers, "Accept-Encoding"))
        h += "Accept-Encoding: zstd, br, gzip, deflate\r\n";
    if (!hasHeader(headers, "Accept-Language"))
        h += "Accept-Language: " + defaultAcceptLanguage() + "\r\n";
    if (!hasHeader(headers, "User-Agent"))
        h += "User-Agent: Mozilla/5.0\r\n";
    h += "\r\n";
}

void HttpUploadClient::start()
{
    connectSocket();
}

// Begins the exchange from nothing, for start and for the one resend. All state of an earlier
// attempt is reset except m_resent, which limits the resends to one.
void HttpUploadClient::connectSocket()
{
    dropSocket();
    m_queued = 0;
    m_written = 0;
    m_fileRead = 0;
    m_suffixQueued = false;
    m_headLeft = m_head.size();
    m_phase = ReplyPhase::StatusLine;
    m_in.clear();
    m_anyReplyBytes = false;
    m_status = 0;
    m_reason.clear();
    m_contentEncoding.clear();
    m_replyBody.clear();
    // A resend finds the device where the first attempt stopped. If it cannot be rewound, fail
    // emits its signals before start returns, so receivers must be connected before that call.
    if (m_body->pos() != 0 && !m_body->seek(0)) {
        fail(QNetworkReply::UnknownNetworkError, m_body->errorString());
        return;
    }
    m_socket = new QTcpSocket(this);
    // Connects directly, whatever proxy the application has set.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &HttpUploadClient::onConnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpUploadClient::onBytesWritten);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpUploadClient::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpUploadClient::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpUploadClient::onDisconnected);
    m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
}

// The order matters: m_socket is cleared and the signals are cut before abort, which would
// otherwise call back into onDisconnected. The socket is deleted later because this often runs
// inside one of its own signals.
void HttpUploadClient::dropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpUploadClient::onConnected()
{
    // Turns off the collecting of small writes, so the end of the body is not held back.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_progressClock.start();
    m_socket->write(m_head);
    fillSocket();
}

// Queues prefix, file and suffix in turn; m_queued tells where to go on when the next call comes.
// An empty bare body has a total of 0, so the loop does not run.
void HttpUploadClient::fillSocket()
{
    // The limit is tested before each write, so one more block may be added to a queue just below
    // it: almost 1.5 MiB at the peak.
    while (m_socket && !m_done && m_queued < m_bodyTotal && m_socket->bytesToWrite() < kQueuedBytes) {
        if (m_queued < m_bodyPrefix.size()) {
            m_socket->write(m_bodyPrefix);
            m_queued += m_bodyPrefix.size();
            continue;
        }
        // Derived from the announced length, not from the file's present size, so a file that
        // grows meanwhile is not sent beyond Content-Length.
        const qint64 fileSize = m_bodyTotal - m_bodyPrefix.size() - m_bodySuffix.size();
        if (m_fileRead < fileSize) {
            const qint64 want = qMin(kBlockBytes, fileSize - m_fileRead);
            if (m_block.size() < want)
                m_block.resize(want);
            const qint64 got = m_body->read(m_block.data(), want);
            if (got <= 0) {
                // The file shrank or failed: the announced length cannot be met.
                fail(QNetworkReply::UnknownNetworkError, m_body->errorString());
                return;
            }
            m_socket->write(m_block.constData(), got);
            m_fileRead += got;
            m_queued += got;
            continue;
        }
        m_socket->write(m_bodySuffix);
        m_queued += m_bodySuffix.size();
        m_suffixQueued = true;
    }
    if (m_queued >= m_bodyTotal)
        m_block = QByteArray(); // the whole body is queued: its buffer goes
}

void HttpUploadClient::onBytesWritten(qint64 bytes)
{
    // The head leaves the socket first and is not part of the progress. With 300 bytes of head, a
    // first report of 1000 counts 700 for the body.
    if (m_headLeft > 0) {
        const qint64 head = qMin(bytes, m_headLeft);
        m_headLeft -= head;
        bytes -= head;
    }
    if (bytes > 0) {
        m_written += bytes;
        if (m_written >= m_bodyTotal || m_progressClock.elapsed() >= kProgressIntervalMs)
            reportProgress();
        else if (!m_progressTimer.isActive())
            m_progressTimer.start(); // what was written before a stall is reported too
    }
    fillSocket();
}

// Stops the timer and restarts the clock, so a direct report and a pending one do not follow each
// other closely.
void HttpUploadClient::reportProgress()
{
    m_progressTimer.stop();
    m_progressClock.restart();
    emit uploadProgress(m_written, m_bodyTotal);
}

void HttpUploadClient::onReadyRead()
{
    if (!m_socket || m_done)
        return;
    const QByteArray data = m_socket->readAll();
    if (data.isEmpty())
        return;
    m_anyReplyBytes = true;
    m_in += data;
    if (!parseReply()) {
        fail(QNetworkReply::ProtocolFailure, trNetwork("Invalid HTTP response"));
        return;
    }
    // A complete reply ends the exchange even when part of the body is still unsent; the rest is
    // dropped with the socket.
    if (m_phase == ReplyPhase::Done)
        endWithReply();
}

// Consumes m_in as far as it can. False means a malformed reply; true means the reply is complete
// or more data is needed, and m_phase tells which.
bool HttpUploadClient::parseReply()
{
    for (;;) {
        switch (m_phase) {
        case ReplyPhase::StatusLine: {
            const qsizetype eol = m_in.indexOf('\n');
            // An unfinished line may wait for more data, but only up to this size, so a peer that
            // sends no line break cannot fill the memory.
            if (eol < 0)
                return m_in.size() < 64 * 1024;
            const QByteArray line = m_in.left(eol).trimmed();
            m_in.remove(0, eol + 1);
            if (line.isEmpty())
                continue; // stray line break before a status line
            const QList<QByteArray> parts = line.split(' ');
            if (!line.startsWith("HTTP/") || parts.size() < 2)
                return false;
            bool ok = false;
            m_status = parts.at(1).toInt(&ok);
            if (!ok)
                return false;
            // Skips version, code and the two spaces: in "HTTP/1.1 404 Not Found" that is 8 + 3 +
            // 2, leaving "Not Found". Without a reason the result is empty.
            m_reason = line.mid(parts.at(0).size() + parts.at(1).size() + 2);
            m_serverCloses = line.startsWith("HTTP/1.0");
            // Cleared with each status line, so that headers of an interim answer do not affect
            // the real one.
            m_contentLength = -1;
            m_chunked = false;
            m_contentEncoding.clear();
            m_phase = ReplyPhase::Headers;
            break;
        }
        case ReplyPhase::Headers: {
            const qsizetype eol = m_in.indexOf('\n');
            if (eol < 0)
                return m_in.size() < 64 * 1024;
            const QByteArray line = m_in.left(eol).trimmed();
            m_in.remove(0, eol + 1);
            if (!line.isEmpty()) {
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    bool ok = false;
                    m_contentLength = value.toLongLong(&ok);
                    if (!ok || m_contentLength < 0)
                        return false;
                } else if (name == "transfer-encoding") {
                    m_chunked = value.toLower().contains("chunked");
                } else if (name == "content-encoding") {
                    m_contentEncoding = value;
                } else if (name == "connection") {
                    if (value.toLower().contains("close"))
                        m_serverCloses = true;
                }
                continue;
            }
            if (m_status >= 100 && m_status < 200) {
                m_phase = ReplyPhase::StatusLine; // an interim answer: the real one follows
                continue;
            }
            m_replyBody.clear();
            m_untilClose = false;
            // The order of these tests decides how the body ends. Replies that have no body come
            // first, even if they announce a length; chunked coding wins over Content-Length; with
            // neither, the body lasts until the connection closes.
            if (m_verb == "HEAD" || m_status == 204 || m_status == 304) {
                m_phase = ReplyPhase::Done;
            } else if (m_chunked) {
                m_phase = ReplyPhase::ChunkSize;
            } else if (m_contentLength >= 0) {
                m_phase = m_contentLength == 0 ? ReplyPhase::Done : ReplyPhase::Body;
            } else {
                m_untilClose = true;
                m_phase = ReplyPhase::Body;
            }
            break;
        }
        case ReplyPhase::Body: {
            if (m_untilClose) {
                // This phase does not end here: onDisconnected completes it.
                m_replyBody += m_in;
                m_in.clear();
                return true;
            }
            const qint64 take = qMin<qint64>(m_contentLength - m_replyBody.size(), m_in.size());
            m_replyBody += m_in.left(take);
            m_in.remove(0, take);
            if (m_replyBody.size() < m_contentLength)
                return true;
            m_phase = ReplyPhase::Done;
            break;
        }
        case ReplyPhase::ChunkSize: {
            const qsizetype eol = m_in.indexOf('\n');
            if (eol < 0)
                return m_in.size() < 1024;
            QByteArray line = m_in.left(eol).trimmed();
            m_in.remove(0, eol + 1);
            // A chunk size is hexadecimal and may carry an extension: "1a;x=y" is cut to "1a",
            // which is 26 bytes.
            const qsizetype ext = line.indexOf(';');
            if (ext >= 0)
                line.truncate(ext);
            bool ok = false;
            m_chunkLeft = line.trimmed().toLongLong(&ok, 16);
            if (!ok || m_chunkLeft < 0)
                return false;
            m_phase = m_chunkLeft == 0 ? ReplyPhase::ChunkTrailer : ReplyPhase::ChunkData;
            break;
        }
        case ReplyPhase::ChunkData: {
            if (m_chunkLeft > 0) {
                const qint64 take = qMin<qint64>(m_chunkLeft, m_in.size());
                m_replyBody += m_in.left(take);
                m_in.remove(0, take);
                m_chunkLeft -= take;
                if (m_chunkLeft > 0)
                    return true;
            }
            // The line break that ends the chunk's data.
            const qsizetype eol = m_in.indexOf('\n');
            // Only a lone carriage return may be waiting here; two bytes without a line break mean
            // the chunk size was wrong.
            if (eol < 0)
                return m_in.size() < 2;
            m_in.remove(0, eol + 1);
            m_phase = ReplyPhase::ChunkSize;
            break;
        }
        case ReplyPhase::ChunkTrailer: {
            const qsizetype eol = m_in.indexOf('\n');
            if (eol < 0)
                return m_in.size() < 64 * 1024;
            // Trailer lines are thrown away; the empty line ends the reply.
            const bool last = m_in.left(eol).trimmed().isEmpty();
            m_in.remove(0, eol + 1);
            if (last)
                m_phase = ReplyPhase::Done;
            break;
        }
        case ReplyPhase::Done:
            return true;
        }
    }
}

// The encoding is cleared only after successful decoding, so receivers can tell from
// contentEncoding whether the body still needs it. An error status goes through fail, which passes
// on the status and body too.
void HttpUploadClient::endWithReply()
{
    if (m_done)
        return;
    // The network access manager decodes what it asked for itself.
    if (!m_contentEncoding.isEmpty() && decodeReplyBody(m_contentEncoding, m_replyBody, &m_replyBody))
        m_contentEncoding.clear();
    const QNetworkReply::NetworkError code = errorForStatus(m_status);
    if (code == QNetworkReply::NoError) {
        finish();
        return;
    }
    QString text;
    if (code == QNetworkReply::AuthenticationRequiredError)
        text = trNetwork("Host requires authentication");
    else
        text = trNetwork("Error transferring %1 - server replied: %2")
                   .arg(m_url.toString(), QString::fromLatin1(m_reason));
    fail(code, text);
}

void HttpUploadClient::onSocketError()
{
    if (!m_socket || m_done)
        return;
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(QNetworkReply::ConnectionRefusedError, trNetwork("Connection refused"));
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(QNetworkReply::HostNotFoundError, trNetwork("Host %1 not found").arg(m_url.host()));
        return;
    case QAbstractSocket::SocketTimeoutError:
        fail(QNetworkReply::TimeoutError, trNetwork("Socket operation timed out"));
        return;
    default:
        // Once the exchange was under way, an error is treated like a closed connection, since a
        // usable reply may already have arrived.
        if (m_socket->state() == QAbstractSocket::ConnectedState || m_queued > 0 || m_anyReplyBytes) {
            onDisconnected(); // the connection went; judged by how far the exchange got
            return;
        }
        fail(QNetworkReply::UnknownNetworkError, m_socket->errorString());
        return;
    }
}

void HttpUploadClient::onDisconnected()
{
    if (!m_socket || m_done)
        return;
    // Data still in the socket may complete the reply, so it is parsed before the closing is
    // judged.
    onReadyRead(); // what arrived before the end
    if (m_done)
        return;
    if (m_phase == ReplyPhase::Body && m_untilClose) {
        m_phase = ReplyPhase::Done;
        endWithReply();
        return;
    }
    if (m_anyReplyBytes) {
        fail(QNetworkReply::RemoteHostClosedError, trNetwork("Connection closed"));
        return;
    }
    // Closed without a word: the request is sent once more on a new
    // connection, as the network access manager does (a server may drop a
    // connection it took for idle).
    if (!m_resent) {
        // Set before connecting, so a second silent close ends in the error below. Progress starts
        // again from 0 on the resend.
        m_resent = true;
        connectSocket();
        return;
    }
    fail(QNetworkReply::RemoteHostClosedError, trNetwork("Connection closed"));
}

// Does nothing once the exchange has ended. Otherwise the receivers still get errorOccurred and
// finished, with any partial body removed.
void HttpUploadClient::abort()
{
    if (m_done)
        return;
    m_replyBody.clear();
    fail(QNetworkReply::OperationCanceledError, trNetwork("Operation canceled"));
}

void HttpUploadClient::fail(QNetworkReply::NetworkError code, const QString &text)
{
    if (m_done)
        return;
    // Set before the signals, so a receiver that calls abort changes nothing. Receivers must not
    // delete this object directly: members are read between the two signals, and onDisconnected
    // reads m_done after fail returns.
    m_done = true;
    m_progressTimer.stop();
    dropSocket();
    emit errorOccurred(code, text);
    UpdateReply reply;
    reply.error = code;
    reply.errorString = text;
    // Without any reply byte the status is 0.
    reply.httpStatus = m_anyReplyBytes ? m_status : 0;
    reply.contentEncoding = m_contentEncoding;
    reply.body = m_replyBody;
    emit finished(reply);
}

void HttpUploadClient::finish()
{
    m_done = true;
    m_progressTimer.stop();
    dropSocket();
    UpdateReply reply;
    // The text is set although nothing failed, so success must be judged by the error code, not by
    // this string.
    reply.errorString = trNetwork("Unknown error");
    reply.httpStatus = m_status;
    reply.contentEncoding = m_contentEncoding;
    reply.body = m_replyBody;
    emit finished(reply);
}
