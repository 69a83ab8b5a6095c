/*
 * Plays the server side of one HTTP connection. Socket bytes collect in a buffer, a state machine
 * splits them into a head and a plain or chunked body, and the exchange opened by the service
 * takes the body piece by piece and returns the response at the end. Requests are handled one at a
 * time: in the Waiting state nothing more is parsed, and after a response that keeps the
 * connection the machine goes back to Head. Closed is final and is reached by errors, cuts,
 * restarts and fault responses as well as by a normal close.
 */
#include "HttpConnection.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int kMaxHead = 64 * 1024;
constexpr qint64 kReadBlock = 256 * 1024;
}

HttpConnection::HttpConnection(QTcpSocket *socket, HttpService *service, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_service(service)
{
    // Ties the socket's lifetime to this object, which deletes itself once the socket reports the
    // disconnect.
    socket->setParent(this);
    // Bounded so that many large uploads at once are held back by TCP rather
    // than piling up in memory.
    socket->setReadBufferSize(kReadBlock);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_state = State::Closed;
        deleteLater();
    });
    // Bytes that arrived before readyRead was connected are not signalled again, so the first read
    // is started from the event loop.
    QTimer::singleShot(0, this, &HttpConnection::onReadyRead);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::onReadyRead()
{
    if (!m_socket || m_state == State::Closed)
        return;
    while (m_socket && m_socket->bytesAvailable() > 0 && m_state != State::Closed) {
        // While a response is delayed the connection takes no new request;
        // the socket keeps the bytes until then.
        if (m_state == State::Waiting)
            return;
        m_buffer += m_socket->read(kReadBlock);
        process();
    }
}

void HttpConnection::process()
{
    while (m_state != State::Closed && m_state != State::Waiting) {
        if (m_state == State::Head) {
            const int end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // Limits what a peer can pile up in the buffer without ever sending the empty line
                // that ends the head.
                if (m_buffer.size() > kMaxHead)
                    fail(431);
                return;
            }
            m_request = HttpRequest();
            const QByteArray head = m_buffer.left(end);
            // The 4 covers the empty line; what stays in the buffer is the body or the next
            // request.
            m_buffer.remove(0, end + 4);
            if (!parseRequestHead(head, m_request)) {
                fail(400);
                return;
            }
            m_request.localAddress = m_socket->localAddress();
            m_request.localPort = m_socket->localPort();
            m_request.peerAddress = m_socket->peerAddress();
            // A client that sends this header may hold its body back until the interim reply
            // arrives, so it goes out before the body is awaited.
            if (m_request.header("Expect").toLower() == "100-continue")
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            startBody();
        } else if (m_state == State::Body) {
            const qint64 n = qMin<qint64>(m_remaining, m_buffer.size());
            if (n > 0 && !feedBody(n))
                return;
            if (m_remaining > 0)
                return;
            complete();
        } else {
            if (!feedChunked())
                return;
        }
    }
}

void HttpConnection::startBody()
{
    // Opened before any body byte is handled, so that uploads stream through the exchange instead
    // of being collected here.
    m_exchange.reset(m_service->open(m_request));
    if (m_request.chunked) {
        m_state = State::ChunkSize;
    } else {
        // A negative length counts as no body: nothing remains, and the Body state completes at
        // once.
        m_remaining = qMax<qint64>(0, m_request.contentLength);
        m_state = State::Body;
    }
}

// Returns false when more bytes are needed.
bool HttpConnection::feedChunked()
{
    if (m_state == State::ChunkSize) {
        const int eol = m_buffer.indexOf("\r\n");
        if (eol < 0) {
            if (m_buffer.size() > 1024)
                fail(400);
            return false;
        }
        QByteArray sizeText = m_buffer.left(eol);
        // Chunk extensions are ignored: "1A;x=y" is a chunk of 26 bytes.
        const int semi = sizeText.indexOf(';');
        if (semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        m_buffer.remove(0, eol + 2);
        if (!ok || size < 0) {
            fail(400);
            return false;
        }
        m_remaining = size;
        m_state = size == 0 ? State::ChunkTrailer : State::ChunkData;
        return true;
    }
    if (m_state == State::ChunkData) {
        const qint64 n = qMin<qint64>(m_remaining, m_buffer.size());
        if (n > 0 && !feedBody(n))
            return false;
        // The line break after the data is not part of the chunk size. When it has not fully
        // arrived, the next call finds m_remaining at 0 and feeds nothing twice.
        if (m_remaining > 0 || m_buffer.size() < 2)
            return false;
        if (!m_buffer.startsWith("\r\n")) {
            fail(400);
            return false;
        }
        m_buffer.remove(0, 2);
        m_state = State::ChunkSize;
        return true;
    }
    // Trailer: header lines up to an empty line.
    const int eol = m_buffer.indexOf("\r\n");
    if (eol < 0)
        return false;
    m_buffer.remove(0, eol + 2);
    // Trailer lines are dropped one by one; the empty line finishes the request.
    if (eol == 0)
        complete();
    return true;
}

// Hands n buffered body bytes to the exchange; false when the display cut
// the connection in the middle of the body (upload faults).
bool HttpConnection::feedBody(qint64 n)
{
    m_exchange->bodyData(m_buffer.constData(), n);
    m_buffer.remove(0, int(n));
    m_remaining -= n;
    // Asked after each piece, so the cut can fall inside the body. The state becomes Closed before
    // the abort, because the abort can run the disconnected handler at once.
    if (!m_exchange->cutNow())
        return true;
    m_exchange.reset();
    m_state = State::Closed;
    m_buffer.clear();
    if (m_socket)
        m_socket->abort();
    deleteLater();
    return false;
}

void HttpConnection::closeForRestart()
{
    m_exchange.reset();
    m_state = State::Closed;
    m_buffer.clear();
    if (m_socket)
        m_socket->disconnectFromHost(); // what was written still goes out
    deleteLater();
}

void HttpConnection::complete()
{
    HttpResponse response = m_exchange->finish();
    m_exchange.reset();
    // Copied into the lambda together with the response, because delivery may run later from a
    // timer.
    const bool keepAlive = m_request.keepAlive();
    auto deliver = [this, response, keepAlive] {
        if (!m_socket)
            return;
        switch (response.action) {
        case HttpResponse::Action::Drop:
            m_state = State::Closed;
            m_socket->abort();
            deleteLater();
            return;
        case HttpResponse::Action::NoAnswer:
            // Hold the connection open and never answer; the peer times out.
            m_state = State::Closed;
            return;
        case HttpResponse::Action::Garbage: {
            // Bytes that are no HTTP reply, then the close.
            QByteArray junk(3000, '\0');
            // The fixed seed makes the junk the same every time.
            quint32 x = 0x9E3779B9u;
            for (char &c : junk) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = char(x);
            }
            m_state = State::Closed;
            m_socket->write("\x16\x03\x01garbage\r\n" + junk);
            m_socket->disconnectFromHost();
            return;
        }
        case HttpResponse::Action::Endless: {
            // A reply whose body never ends: a chunk every 50 ms until the
            // peer gives up and closes the connection.
            m_state = State::Closed;
            m_socket->write("HTTP/1.1 200 OK\r\nServer: display-web\r\nContent-Type: text/plain\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n");
            auto *trickle = new QTimer(this);
            connect(trickle, &QTimer::timeout, this, [this] {
                // Skips a beat while 64 KiB are still unsent, so a peer that stops reading does
                // not make the write buffer grow without end. The chunk size 400 is hexadecimal
                // and matches the 0x400 bytes that follow.
                if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < 65536)
                    m_socket->write("400\r\n" + QByteArray(0x400, 'z') + "\r\n");
            });
            trickle->start(50);
            return;
        }
        case HttpResponse::Action::Send:
            break;
        }
        // With Close framing the end of the connection marks the end of the body, so it overrides
        // the client's wish to keep the connection.
        const bool keep = keepAlive && response.framing != HttpResponse::Framing::Close;
        m_socket->write(response.serialize(keep));
        if (!keep) {
            m_state = State::Closed;
            m_socket->disconnectFromHost();
            return;
        }
        // Requests already buffered go first, then the bytes left in the socket during the wait;
        // their readyRead has passed, so they must be fetched here.
        m_state = State::Head;
        process();
        onReadyRead();
    };
    if (response.delayMs > 0) {
        m_state = State::Waiting;
        // Bound to this object, so a connection deleted during the delay delivers nothing.
        QTimer::singleShot(response.delayMs, this, deliver);
    } else {
        m_state = State::Waiting;
        deliver();
    }
}

// Answers with the status and closes after the reply is written. The Closed state stops the
// parsing loops of the callers, and the rest of the input is thrown away because its request
// boundaries are no longer known.
void HttpConnection::fail(int status)
{
    m_exchange.reset();
    if (m_socket) {
        m_socket->write(HttpResponse::text(status, "bad request\n").serialize(false));
        m_socket->disconnectFromHost();
    }
    m_state = State::Closed;
    m_buffer.clear();
}
