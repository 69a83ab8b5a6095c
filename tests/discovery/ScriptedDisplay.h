#pragma once
// A display whose control answers and web pages a test scripts exactly, for
// driving the control client through every answer, fall-back and fault.

#include <QByteArray>
#include <QHash>

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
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
    // When above 0, every answer is written in two pieces: its first
    // splitAtByte bytes at once, the rest splitDelayMs later.
    int splitAtByte = 0;
    int splitDelayMs = 0;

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
            if (reply == silent())
                continue;
            if (splitAtByte > 0 && splitAtByte < reply.size()) {
                s->write(reply.left(splitAtByte));
                s->flush();
                const QByteArray rest = reply.mid(splitAtByte);
                QTimer::singleShot(splitDelayMs, s, [s, rest] { s->write(rest); });
            } else {
                s->write(reply);
            }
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

#include <QUdpSocket>
#include <QtEndian>

// Discovery side: one display's UDP responder on its own address, port 5320.
class ScriptedDiscovery final : public QObject
{
    Q_OBJECT
public:
    quint32 answerType = 3;        // 0: stay silent
    int sequenceOffset = 0;        // answer with another sequence number
    quint8 idChar = 1;
    quint8 series = 3;
    QByteArray model = "P556";
    int answersPerRequest = 1;
    QList<QByteArray> received;    // every datagram that reached the display
    QHostAddress address;

    bool listen(const QHostAddress &at)
    {
        address = at;
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams()) {
                QByteArray d(int(m_socket.pendingDatagramSize()), '\0');
                QHostAddress from;
                quint16 port = 0;
                m_socket.readDatagram(d.data(), d.size(), &from, &port);
                received.append(d);
                if (d.size() != 128 || answerType == 0)
                    continue;
                for (int i = 0; i < answersPerRequest; ++i)
                    m_socket.writeDatagram(answerFor(d), from, port);
            }
        });
        return m_socket.bind(at, 5320, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    }

    int requestsOfType(quint32 type) const
    {
        int n = 0;
        for (const QByteArray &d : received)
            n += (d.size() >= 20 && qFromLittleEndian<quint32>(d.constData() + 16) == type) ? 1 : 0;
        return n;
    }

    QByteArray answerFor(const QByteArray &request) const
    {
        QByteArray a(256, '\0');
        char *p = a.data();
        memcpy(p, "ZQMD", 4);
        const quint16 seq = quint16(qFromLittleEndian<quint16>(request.constData() + 8) + sequenceOffset);
        qToLittleEndian<quint16>(seq, p + 8);
        qToLittleEndian<quint32>(answerType, p + 16);
        memcpy(p + 32, "DISPLAY", 7);
        const quint32 v4 = address.toIPv4Address();
        const char mac[6] = {0x00, 0x11, 0x22, char(v4 >> 16), char(v4 >> 8), char(v4)};
        memcpy(p + 56, mac, 6);
        memcpy(p + 96, model.constData(), size_t(model.size()));
        qToLittleEndian<quint32>(0x100, p + 148);
        p[152] = char(idChar);
        p[156] = char(series);
        qToBigEndian<quint32>(v4 + 0x100, p + 168);
        memcpy(p + 180, "1.0", 3);
        memcpy(p + 226, "R1.0", 4);
        return a;
    }

private:
    QUdpSocket m_socket;
};
