#include "ControlSession.h"

#include "ControlFrameCodec.h"
#include "ControlResponder.h"
#include "DisplayProfile.h"
#include "RequestLog.h"
#include "SimClock.h"
#include "SimDisplay.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int kMaxBuffer = 4096;
}

ControlSession::ControlSession(QTcpSocket *socket, SimDisplay *display)
    : QObject(display)
    , m_socket(socket)
    , m_display(display)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &ControlSession::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_display->log()->append(QJsonObject { { "display", m_display->profile().key() }, { "proto", "tcp" },
                                               { "event", "disconnected" } });
        deleteLater();
    });
    QTimer::singleShot(0, this, &ControlSession::onReadyRead);
}

void ControlSession::onReadyRead()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    while (m_socket && !m_buffer.isEmpty()) {
        const ControlFrameCodec::Extracted e = ControlFrameCodec::extract(m_buffer);
        if (e.status == ControlFrameCodec::Status::NeedMore) {
            if (m_buffer.size() > kMaxBuffer)
                m_buffer.clear();
            return;
        }
        const QByteArray raw = m_buffer.left(e.consumed);
        m_buffer.remove(0, e.consumed);
        if (e.status == ControlFrameCodec::Status::Complete) {
            handleFrame(e.frame.type, e.frame.body, raw);
            continue;
        }
        // Garbage or a frame with a wrong check code: a display stays silent.
        m_display->log()->append(QJsonObject {
            { "display", m_display->profile().key() }, { "proto", "tcp" },
            { "rejected", e.status == ControlFrameCodec::Status::BadCheckCode ? "badCheckCode" : "malformed" },
            { "raw", QString::fromLatin1(raw.toHex()) } });
    }
}

void ControlSession::handleFrame(char type, const QByteArray &body, const QByteArray &raw)
{
    DisplayProfile &d = m_display->profile();
    QJsonObject entry { { "display", d.key() }, { "proto", "tcp" },
                        { "type", QString(QLatin1Char(type)) }, { "body", QString::fromLatin1(body) },
                        { "raw", QString::fromLatin1(raw.toHex()) },
                        { "destination", QString(QLatin1Char(raw.at(2))) },
                        { "source", QString(QLatin1Char(raw.at(3))) } };

    FaultRule *fault = nullptr;
    for (FaultRule &rule : d.tcpFaults) {
        if (rule.times >= 0 && rule.used >= rule.times)
            continue;
        if (!rule.match.isEmpty() && !QString::fromLatin1(body).startsWith(rule.match))
            continue;
        fault = &rule;
        ++rule.used;
        entry.insert("fault", rule.fault);
        break;
    }
    const QString faultName = fault ? fault->fault : QString();
    if (faultName == QLatin1String("noAnswer")) {
        m_display->log()->append(entry);
        return;
    }
    if (faultName == QLatin1String("drop")) {
        m_display->log()->append(entry);
        m_socket->abort();
        return;
    }

    ControlResponder::Answer answer;
    if (faultName == QLatin1String("unsupported")) {
        answer.type = type == 'A' ? 'B' : char(type + 1);
        answer.body = "BE";
    } else {
        answer = ControlResponder::respond(d, type, body, m_display->clock()->nowMs());
    }
    const char id = char('A' + qBound(0, d.idChar - 1, 25));
    QByteArray frame = ControlFrameCodec::build(answer.type, answer.body, '0', id);
    if (faultName == QLatin1String("badCheckCode"))
        frame[frame.size() - 2] = char(frame.at(frame.size() - 2) ^ 0x5A);
    else if (faultName == QLatin1String("malformed"))
        frame[7] = 'X'; // no STX where it belongs
    entry.insert("answerType", QString(QLatin1Char(answer.type)));
    entry.insert("answer", QString::fromLatin1(answer.body.toHex()));
    entry.insert("answerText", QString::fromLatin1(answer.body));
    m_display->log()->append(entry);

    const int delay = faultName == QLatin1String("slow") ? (fault->delayMs > 0 ? fault->delayMs : 1500) : 0;
    auto send = [socket = m_socket, frame] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->write(frame);
    };
    if (delay > 0)
        QTimer::singleShot(delay, this, send);
    else
        send();
    if (answer.settingsChanged)
        m_display->settingsChanged();
}
