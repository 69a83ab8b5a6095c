/*
 * Answers HTTP requests from a table of canned routes, which can misbehave in chosen ways. Bytes
 * from a socket gather in a buffer of its own until the blank line ending the request head has
 * arrived; the head is then logged, its path selects a route, and the route's fields decide what
 * is written and whether the connection is closed. A path without a route gets a 404, so routes
 * are set before the request is made. The work is done in slots on the Qt event loop, which the
 * test must keep running.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the downloader's edge cases that a
// well-behaved file server cannot play: silence, stalls, cut connections.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

// The fields are looked at in a fixed order: silent wins over stallAfter, and stallAfter wins over
// paceBytes. closeAfterStall has an effect only when stallAfter is 0 or more.
struct TinyRoute
{
    int status = 200;
    QByteArray body;
    bool silent = false;        // accept the request, never answer
    qint64 stallAfter = -1;     // send the headers and this many body bytes, then nothing
    bool announceLength = true; // Content-Length header
    qint64 announcedLength = -1; // a Content-Length other than the body's
    bool closeAfterStall = false; // cut the connection after the stalled part
    int paceBytes = 0;            // send the body in pieces of this size, one per few ms
};

class TinyHttpServer final : public QObject
{
    Q_OBJECT
public:
    explicit TinyHttpServer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TinyHttpServer::onConnection);
        // Port 0 lets the system pick a free port, which url() reads back.
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }

    void setRoute(const QByteArray &path, const TinyRoute &route) { m_routes.insert(path, route); }
    QUrl url(const QByteArray &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path)));
    }
    QList<QByteArray> requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }

private slots:
    void onConnection()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            m_sockets.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

private:
    void onRead(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        const int end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = pending.left(end);
        pending.clear();
        // Logged before the route is looked up, so requests that get a 404 or no answer count too.
        m_requests.append(head);
        const QList<QByteArray> first = head.split('\n').value(0).trimmed().split(' ');
        const QByteArray path = first.value(1);
        if (!m_routes.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            socket->disconnectFromHost();
            return;
        }
        // A copy, so a later setRoute() does not change a paced reply already under way.
        const TinyRoute route = m_routes.value(path);
        if (route.silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
        if (route.announceLength)
            reply += "Content-Length: "
                + QByteArray::number(route.announcedLength >= 0 ? route.announcedLength : route.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        socket->write(reply);
        if (route.stallAfter >= 0) {
            // With stallAfter 0 only the headers go out; a value beyond the body's size sends the
            // whole body.
            socket->write(route.body.left(route.stallAfter));
            if (route.closeAfterStall)
                socket->disconnectFromHost();
            return;
        }
        if (route.paceBytes > 0) {
            // As a child of the socket the timer ends with it, so no piece is written to a deleted
            // socket.
            auto *timer = new QTimer(socket);
            auto offset = std::make_shared<qsizetype>(0);
            connect(timer, &QTimer::timeout, socket, [socket, timer, offset, route] {
                // A 10-byte body with paceBytes 4 goes out as 4, 4 and 2 bytes; the offset is then
                // 12, which ends the reply.
                socket->write(route.body.mid(*offset, route.paceBytes));
                *offset += route.paceBytes;
                if (*offset >= route.body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(3);
            return;
        }
        socket->write(route.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, TinyRoute> m_routes;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QByteArray> m_requests;
};
