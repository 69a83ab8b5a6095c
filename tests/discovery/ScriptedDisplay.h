#pragma once
// A display whose control answers and web pages a test scripts exactly, for
// driving the control client through every answer, fall-back and fault.

#include <QByteArray>
#include <QHash>

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// Control-protocol side: each received request body goes to 'answer', which
// returns the bytes to send back; Silent sends nothing, Drop closes the connection.
class ScriptedControl final : public QObject
{
    Q_OBJECT
public:
    static QByteArray silent() { return QByteArrayLiteral("<silent>"); }
    static QByteArray drop() { return QByteArrayLiteral("<drop>"); }

    std::function<QByteArray(const QByteArray &body)> answer;
    QList<QByteArray> requests;   // bodies, in arrival order
    int connections = 0;

    bool listen(const QHostAddress &address, quint16 port = 7142)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return m_server.listen(address, port);
    }

    // The answer frame a display sends for a body.
    static QByteArray frame(char type, const QByteArray &body)
    {
        QByteArray f("\x01" "00*");
        f.append(type);
        f.append(QByteArray::number(body.size() + 2, 16).toUpper().rightJustified(2, '0'));
        f.append('\x02');
        f.append(body);
        f.append('\x03');
        char x = 0;
        for (int i = 1; i < f.size(); ++i)
            x ^= f.at(i);
        f.append(x);
        f.append('\r');
        return f;
    }

private:
    void onRead(QTcpSocket *s)
    {
        m_buffer[s] += s->readAll();
        QByteArray &buf = m_buffer[s];
        int end;
        while ((end = buf.indexOf('\r')) >= 0) {
            const QByteArray request = buf.left(end + 1);
            buf.remove(0, end + 1);
            const QByteArray f = parseRequest(request);
            requests.append(f);
            const QByteArray reply = answer ? answer(f) : silent();
            if (reply == drop()) {
                m_buffer.remove(s);
                s->abort();
                return;
            }
            if (reply != silent())
                s->write(reply);
        }
    }
    static QByteArray parseRequest(const QByteArray &request)
    {
        // Sent frames carry '*' where answers carry '0'; the body sits between STX and ETX.
        const int stx = request.indexOf('\x02');
        const int etx = request.lastIndexOf('\x03');
        return (stx >= 0 && etx > stx) ? request.mid(stx + 1, etx - stx - 1) : QByteArray();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffer;
};

// Web side: answers every GET with 'body' (or stays silent), recording the paths.
class ScriptedWeb final : public QObject
{
    Q_OBJECT
public:
    QByteArray body = "<html>index</html>";
    bool silent = false;
    QList<QByteArray> paths;

    bool listen(const QHostAddress &address, quint16 port = 80)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    const QByteArray request = s->readAll();
                    const QList<QByteArray> words = request.split(' ');
                    paths.append(words.value(1));
                    if (silent)
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return m_server.listen(address, port);
    }

private:
    QTcpServer m_server;
};
