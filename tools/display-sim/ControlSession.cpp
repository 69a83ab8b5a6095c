/*
 * Turns the bytes of one TCP connection into requests and sends back answers, bent by the
 * profile's faults. onReadyRead cuts frames from m_buffer and hands complete ones to handleFrame,
 * which takes the first usable fault rule, asks ControlResponder for an answer or makes up a wrong
 * one, then logs and sends it, at once or by timer. Rules and knobs live in the display's profile,
 * so their use counts carry over from one connection to the next. The session owns its socket and
 * deletes itself on disconnection.
 */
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
    // Bytes may have arrived before readyRead was connected, and no further signal need come for
    // them; this reads them from the event loop once construction is over.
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
            // An unfinished frame this long is given up, so a peer that does not complete one
            // cannot grow the buffer without end.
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

    // The first matching rule with uses left wins. A negative times has no limit, while times 2
    // matches at used 0 and 1 and is skipped from then on. An empty match fits any request.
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

    FaultKnobs &knobs = d.knobs;
    const qint64 now = m_display->clock()->nowMs();
    ControlResponder::Answer answer;
    if (faultName == QLatin1String("unsupported")) {
        answer.type = type == 'A' ? 'B' : char(type + 1);
        answer.body = "BE";
    } else if (type == 'C' && !knobs.wrongAnswerCode.isEmpty()) {
        // An answer that belongs to another request, for clients that do
        // not match answers to their requests.
        entry.insert("fault", "wrongAnswerCode");
        if (knobs.wrongAnswerCode == QLatin1String("assetTag")) {
            answer.type = 'B';
            answer.body = "C10B" + d.assetTag.toUtf8().left(32);
        } else if (knobs.wrongAnswerCode == QLatin1String("componentVersion")) {
            answer.type = 'B';
            answer.body = "CB020001" + d.components.value(0).toUtf8();
        } else {
            // A read of 00D6 gets the answer for 11F0, and other reads get the one for 00D6.
            answer = ControlResponder::respond(d, 'C', body == "00D6" ? QByteArray("11F0") : QByteArray("00D6"), now);
        }
    } else {
        bool refused = false;
        for (const QString &prefix : std::as_const(knobs.refuseSetRequests)) {
            if (prefix.isEmpty() || !body.startsWith(prefix.toLatin1()))
                continue;
            // Only a non-empty refusal counts. A read that happens to match a prefix gets an empty
            // one and goes on to the normal answer.
            answer = ControlResponder::refusal(d, type, body);
            refused = !answer.body.isEmpty();
            if (refused) {
                entry.insert("fault", "refuseSetRequests");
                break;
            }
        }
        if (!refused)
            answer = ControlResponder::respond(d, type, body, now);
    }
    const char id = char('A' + qBound(0, d.idChar - 1, 25));
    QByteArray frame = ControlFrameCodec::build(answer.type, answer.body, '0', id);
    // The check code is the last byte but one, before CR; XOR with a non-zero value is sure to
    // change it.
    if (faultName == QLatin1String("badCheckCode"))
        frame[frame.size() - 2] = char(frame.at(frame.size() - 2) ^ 0x5A);
    else if (faultName == QLatin1String("malformed"))
        frame[7] = 'X'; // no STX where it belongs
    entry.insert("answerType", QString(QLatin1Char(answer.type)));
    entry.insert("answer", QString::fromLatin1(answer.body.toHex()));
    entry.insert("answerText", QString::fromLatin1(answer.body));

    // Delays add up: a slow rule without delayMs and a slowAnswerMs of 200 give 1700 ms.
    int delay = faultName == QLatin1String("slow") ? (fault->delayMs > 0 ? fault->delayMs : 1500) : 0;
    delay += knobs.slowAnswerMs;
    // Evaluated after the answer was made, so the request that starts an update is already slowed,
    // while the read that reports its end is not.
    if (knobs.slowWhileFlashingMs > 0 && ControlResponder::controlUpdateFlashing(d, now)) {
        delay += knobs.slowWhileFlashingMs;
        entry.insert("fault", "slowWhileFlashing");
    }
    const bool dropHalfWay = knobs.dropControlOnce && !knobs.dropControlUsed;
    if (dropHalfWay) {
        knobs.dropControlUsed = true;
        entry.insert("fault", "dropControlOnce");
    }
    if (delay > 0)
        entry.insert("delayMs", delay);
    m_display->log()->append(entry);

    const QByteArray first = frame.left(frame.size() / 2);
    const QByteArray rest = frame.mid(frame.size() / 2);
    const int split = knobs.splitAnswersMs;
    // This may run after the function has returned, so it holds copies of the bytes and a guarded
    // socket pointer, and checks the connection again. With this object as timer context, deleting
    // the session cancels waiting sends.
    auto send = [this, socket = m_socket, frame, first, rest, split, dropHalfWay] {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (dropHalfWay) {
            // Half an answer, then the connection goes away.
            socket->write(first);
            // abort discards unsent data, so the first half has to be flushed before it.
            socket->flush();
            socket->abort();
            return;
        }
        if (split <= 0) {
            socket->write(frame);
            return;
        }
        socket->write(first);
        socket->flush();
        QTimer::singleShot(split, this, [socket, rest] {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                socket->write(rest);
        });
    };
    if (delay > 0)
        QTimer::singleShot(delay, this, send);
    else
        send();
    // The profile already holds the new values, so the display is told now, even when the answer
    // is still waiting for its timer.
    if (answer.settingsChanged)
        m_display->settingsChanged();
    if (answer.updateFinalRead)
        m_display->updateReported(answer.updateSucceeded, {}, d.controlUpdateMarker);
}

// Answers still waiting on a timer are lost with this object.
void ControlSession::closeForRestart()
{
    if (m_socket)
        m_socket->disconnectFromHost();
    deleteLater();
}
