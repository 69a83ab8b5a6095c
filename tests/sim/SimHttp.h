#pragma once
// Small blocking clients for the simulated displays' web servers and control
// ports, written for these tests from the protocol tables.

#include "WireEncoders.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QTcpSocket>

namespace SimHttp {

struct Result
{
    bool connected = false;
    int status = 0;                 // 0: no complete answer
    QByteArray head;                // status line and headers
    QByteArray body;
};

// One request on its own connection (Connection: close); the body is written
// in pieces as the application streams uploads.
inline Result request(const QString &host, const QByteArray &method, const QByteArray &target,
                      const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = QByteArray(),
                      quint16 port = 80, int timeoutMs = 10000)
{
    Result r;
    QTcpSocket s;
    s.connectToHost(host, port);
    if (!s.waitForConnected(2000))
        return r;
    r.connected = true;
    // Host and Content-Length come from the caller's headers when it gives
    // them (to send them where the application does); Connection is always
    // close here, one request per connection.
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\n";
    bool hasHost = false;
    bool hasLength = false;
    for (const auto &h : headers) {
        if (h.first.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        head += h.first + ": " + h.second + "\r\n";
        hasHost = hasHost || h.first.compare("Host", Qt::CaseInsensitive) == 0;
        hasLength = hasLength || h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!hasHost)
        head += "Host: " + host.toLatin1() + "\r\n";
    if (!hasLength && method == "POST")
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    s.write(head);
    for (qsizetype off = 0; off < body.size() && s.state() == QAbstractSocket::ConnectedState; off += 1 << 20) {
        s.write(body.mid(off, 1 << 20));
        while (s.bytesToWrite() > 0 && s.waitForBytesWritten(5000)) {
        }
    }
    QByteArray raw;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const int end = raw.indexOf("\r\n\r\n");
        if (end > 0) {
            const QByteArray lower = raw.left(end).toLower();
            const int cl = lower.indexOf("content-length:");
            const int length = cl < 0 ? 0 : lower.mid(cl + 15, lower.indexOf('\r', cl) - cl - 15).trimmed().toInt();
            if (raw.size() >= end + 4 + length) {
                r.status = raw.mid(9, 3).toInt();
                r.head = raw.left(end);
                r.body = raw.mid(end + 4, length);
                return r;
            }
        }
        if (deadline.hasExpired() || (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0))
            return r;
        if (s.waitForReadyRead(50) || s.bytesAvailable())
            raw += s.readAll();
    }
}

inline QByteArray multipart(const QByteArray &field, const QByteArray &fileName, const QByteArray &content)
{
    return "--AaB03x\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + fileName
        + "\"\r\nContent-Transfer-Encoding: binary\r\n\r\n" + content + "\r\n--AaB03x--\r\n";
}

inline QList<QPair<QByteArray, QByteArray>> multipartHeaders()
{
    return { { "Content-Type", "multipart/form-data; boundary=AaB03x" } };
}

class ControlLink
{
public:
    explicit ControlLink(const QString &host)
    {
        m_socket.connectToHost(host, 7142);
        m_connected = m_socket.waitForConnected(2000);
    }
    bool connected() const { return m_connected; }
    // Raw bytes of the answer (up to CR), empty when none came in time.
    QByteArray ask(const QByteArray &frame, int waitMs = 2000)
    {
        m_socket.write(frame);
        m_socket.waitForBytesWritten(1000);
        QByteArray got;
        const QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired() && !got.endsWith('\r')) {
            if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0)
                break;
            if (m_socket.waitForReadyRead(20) || m_socket.bytesAvailable())
                got += m_socket.readAll();
        }
        return got;
    }
    Wire::Answer request(char type, const QByteArray &body, int waitMs = 2000)
    {
        return Wire::parseAnswer(ask(Wire::frame(type, body), waitMs));
    }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    bool m_connected = false;
};

} // namespace SimHttp
