#include "discovery/DisplayQuery.h"

#include "foundation/FileDownloader.h"
#include "foundation/HttpTransport.h"
#include "discovery/WebProbe.h"

#include <QDebug>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Reply time-outs (and dropped connections) in a row, without an answer in
// between, after which the current request is given up and no reconnection is made.
constexpr int kMaxTimeouts = 4;

bool isAnyIPv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok && v4 == 0;
}
} // namespace

DisplayQuery::DisplayQuery(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
    , m_replyTimer(new QTimer(this))
    , m_connectTimer(new QTimer(this))
{
    m_replyTimer->setSingleShot(true);
    m_connectTimer->setSingleShot(true);
    // The waits are what a display is given to answer: never cut them short
    // (a coarse timer may fire up to 5 % early).
    m_replyTimer->setTimerType(Qt::PreciseTimer);
    m_connectTimer->setTimerType(Qt::PreciseTimer);
    connect(m_socket, &QTcpSocket::connected, this, &DisplayQuery::onConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &DisplayQuery::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &DisplayQuery::onSocketError);
    connect(m_socket, &QTcpSocket::readyRead, this, &DisplayQuery::onReadyRead);
    connect(m_replyTimer, &QTimer::timeout, this, &DisplayQuery::onReplyTimeout);
    connect(m_connectTimer, &QTimer::timeout, this, &DisplayQuery::onConnectTimeout);
}

DisplayQuery::~DisplayQuery()
{
    m_socket->disconnect(this);
    m_socket->abort();
    releaseProbe();
}

void DisplayQuery::setTiming(const Timing &timing)
{
    m_timing = timing;
}

void DisplayQuery::setRequestFlags(int bits)
{
    m_state.pendingFlags = quint32(bits);
    m_result.requestFlags = quint32(bits);
}

void DisplayQuery::start(const QHostAddress &main, quint16 tcpPort, const QHostAddress &second)
{
    // A client may be reused with new bits; the previous query is over by now.
    m_reported = true;
    m_replyTimer->stop();
    m_connectTimer->stop();
    releaseProbe();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();

    ++m_generation;
    m_mainAddress = main;
    m_secondAddress = second;
    m_port = tcpPort;
    m_result.ipAddress = main;
    m_result.ip2Status = -1;
    m_result.refusedRequest = 0;
    m_state.currentRequest = 0;
    m_state.requestKind = 0;
    m_state.stalledAnswers = 0;
    m_timeoutCount = 0;
    m_connectionState = 0;
    m_anyAnswer = false;
    m_anyFrameSent = false;
    m_closingOnPurpose = false;
    m_foreignAnswerLogged = false;
    m_resumed = false;
    m_receiveBuffer.clear();
    m_reported = false;

    m_socket->setProxy(QNetworkProxy::NoProxy);
    // Connect from the event loop: an address that fails at once must not
    // report before the caller has finished its own bookkeeping for start().
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            connectToDisplay();
    });
}

void DisplayQuery::connectToDisplay()
{
    if (m_reported || m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    // Bounds the first connection and every reconnection alike.
    m_connectTimer->start(m_timing.connectMs);
    m_socket->connectToHost(m_mainAddress, m_port, QIODevice::ReadWrite);
}

void DisplayQuery::onConnected()
{
    if (m_reported)
        return;
    m_connectTimer->stop();
    m_connectionState = 1;
    m_receiveBuffer.clear();
    m_result.result = 0;
    // Values read over an earlier connection of this query stay; only what
    // is still to be read starts afresh. The component versions and the asset
    // tag go on where they stopped: read again from the start, a display that
    // answers the first part and never the next would hold the query for ever.
    if (m_state.pendingFlags & (ControlRequest::PowerStatus | ControlRequest::PowerOn | ControlRequest::PowerOff))
        m_result.powerState = 0;
    if (m_state.pendingFlags & ControlRequest::Read1306)
        m_result.vcp1306Value = 0;
    if (!m_resumed) {
        m_state.versionIndex = 0;
        m_state.assetOffset = 0;
    }
    m_resumed = true;
    if (m_probe)
        return; // the running web probe continues the sequence
    sendNextRequest();
}

void DisplayQuery::sendNextRequest()
{
    while (!m_reported) {
        m_state.requestKind = 0;
        const quint32 bit = ControlProtocol::nextRequestBit(m_state.pendingFlags);
        m_state.currentRequest = bit;
        if (bit == 0) {
            finishQuery();
            return;
        }
        if (bit == ControlRequest::SecondAddressProbe) {
            if (isAnyIPv4(m_secondAddress)) {
                m_result.ip2Status = 1;
                m_state.pendingFlags &= ~bit;
                continue;
            }
            startProbe(WebProbe::secondAddressProbeUrl(m_secondAddress).toString(), false);
            return;
        }
        if (bit == ControlRequest::LockProbe) {
            startProbe(WebProbe::lockProbeUrl(m_mainAddress).toString(), true);
            return;
        }
        int kind = 0;
        const QByteArray frame = ControlProtocol::requestFrame(bit, m_state, &kind);
        if (frame.isEmpty()) {
            // Nothing left to ask for this bit (every component version read).
            m_state.pendingFlags &= ~bit;
            continue;
        }
        m_state.requestKind = kind;
        m_receiveBuffer.clear();
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->write(frame);
            m_anyFrameSent = true;
        }
        m_replyTimer->start(m_timing.replyMs);
        return;
    }
}

void DisplayQuery::onReadyRead()
{
    const QByteArray bytes = m_socket->readAll();
    // Bytes nobody asked for (while a probe runs, or after the query) are dropped.
    if (m_reported || m_state.currentRequest == 0 || m_probe)
        return;
    // TCP keeps no message boundaries: an answer may come in several reads.
    // The reply timer keeps running until a whole frame is there, so a frame
    // that never completes times out like a missing answer.
    m_receiveBuffer += bytes;
    while (!m_receiveBuffer.isEmpty()) {
        const int extent = ControlProtocol::frameExtent(m_receiveBuffer);
        if (extent == 0)
            return; // wait for the rest
        const QByteArray frame = extent > 0 ? m_receiveBuffer.left(extent) : m_receiveBuffer;
        m_receiveBuffer.remove(0, extent > 0 ? extent : m_receiveBuffer.size());

        const int parsed = ControlProtocol::interpretAnswer(frame, m_state, m_result);
        if (parsed == ControlProtocol::kParseNotForRequest) {
            // Not the answer to this request: it is not taken, and it does not
            // count as an answer; the request waits for its own until the timer.
            if (!m_foreignAnswerLogged) {
                m_foreignAnswerLogged = true;
                qInfo().noquote() << "TCP answer ignored: IpAddress=" + m_mainAddress.toString()
                        + " answer does not belong to the request in flight:"
                                  << QString::fromLatin1(frame.mid(4, qMin(frame.size() - 4, 12)).toHex(' '));
            }
            continue;
        }
        m_replyTimer->stop();
        m_receiveBuffer.clear(); // anything after the answer belongs to no request
        m_anyAnswer = true;
        m_timeoutCount = 0;
        if (parsed == ControlProtocol::kParseOk) {
            sendNextRequest();
        } else if (parsed == ControlProtocol::kParseUnsupported) {
            ControlProtocol::dropUnsupported(m_state);
            sendNextRequest();
        } else if (parsed == ControlProtocol::kParseRefused) {
            const ControlProtocol::Frame answer = ControlProtocol::parseFrame(frame);
            qInfo().noquote() << "TCP request refused: IpAddress=" + m_mainAddress.toString() + " Request="
                    + QString::fromLatin1(ControlProtocol::requestPurpose(m_state.currentRequest))
                    + " Answer=" + QString::fromLatin1(answer.body.left(32));
            m_result.refusedRequest = m_state.currentRequest;
            failQuery(parsed);
        } else {
            failQuery(parsed);
        }
        return;
    }
}

void DisplayQuery::onReplyTimeout()
{
    if (m_reported)
        return;
    const quint32 current = m_state.currentRequest;
    if (current == ControlRequest::VersionOld) {
        // Older displays never answer C03F: ask the newer command at once.
        m_state.pendingFlags &= ~current;
        m_state.pendingFlags |= ControlRequest::VersionNew;
        m_timeoutCount = 0;
        sendNextRequest();
        return;
    }
    // The count carries over reconnections and only an answer resets it, so a
    // display that takes connections but never answers still comes to an end.
    if (++m_timeoutCount < kMaxTimeouts) {
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            // The disconnection handler reconnects; the request is sent again then.
            m_closingOnPurpose = true;
            m_socket->abort();
        }
        return;
    }
    m_state.pendingFlags &= ~current;
    sendNextRequest();
}

void DisplayQuery::onDisconnected()
{
    m_connectionState = 2;
    const bool onPurpose = m_closingOnPurpose;
    m_closingOnPurpose = false;
    if (m_reported)
        return;
    m_replyTimer->stop();
    if (!onPurpose)
        ++m_timeoutCount; // the display dropped the connection under a request
    if (m_timeoutCount < kMaxTimeouts && m_state.pendingFlags != 0) {
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                connectToDisplay();
        });
        return;
    }
    if (m_state.pendingFlags != 0)
        failQuery(-1); // the display keeps dropping the connection
}

void DisplayQuery::onSocketError(QAbstractSocket::SocketError socketError)
{
    if (m_reported)
        return;
    m_connectTimer->stop();
    qInfo("TCP Socket Error: IpAddress=%s Error=%s", qPrintable(m_mainAddress.toString()),
          qPrintable(m_socket->errorString()));
    // A display closing an established connection is followed by the
    // disconnection, which reconnects while the query may still continue.
    if (socketError == QAbstractSocket::RemoteHostClosedError && m_connectionState == 1)
        return;
    m_connectionState = 5;
    failQuery(-1);
}

void DisplayQuery::onConnectTimeout()
{
    if (m_reported)
        return;
    failQuery(-1);
}

void DisplayQuery::startProbe(const QString &url, bool lockProbe)
{
    releaseProbe();
    m_probe = new FileDownloader(0, true, QUrl(url), QString(), QString(), QByteArray());
    m_probe->setReplyTimeoutMs(m_timing.probeMs);
    // A web page is short: a display sending more is cut off, not collected.
    m_probe->setMaxBodyBytes(HttpRequest::kDefaultReplyLimit);
    if (lockProbe)
        connect(m_probe, &FileDownloader::statusChanged, this, &DisplayQuery::onLockProbeDone);
    else
        connect(m_probe, &FileDownloader::statusChanged, this, &DisplayQuery::onSecondAddressProbeDone);
    m_probe->start();
}

void DisplayQuery::releaseProbe()
{
    if (!m_probe)
        return;
    m_probe->disconnect(this);
    m_probe->deleteLater();
    m_probe = nullptr;
}

void DisplayQuery::onLockProbeDone(int instance, int status)
{
    Q_UNUSED(instance)
    if (m_reported || !m_probe || sender() != m_probe)
        return;
    m_result.lockStatus = WebProbe::lockStatusFromProbe(status, m_probe->downloadedData());
    releaseProbe();
    m_state.pendingFlags &= ~quint32(ControlRequest::LockProbe);
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        sendNextRequest();
    // Otherwise a reconnection is under way and continues the sequence.
}

void DisplayQuery::onSecondAddressProbeDone(int instance, int status)
{
    Q_UNUSED(instance)
    if (m_reported || !m_probe || sender() != m_probe)
        return;
    m_result.ip2Status = WebProbe::ip2StatusFromProbe(status, m_probe->downloadedData());
    releaseProbe();
    m_state.pendingFlags &= ~quint32(ControlRequest::SecondAddressProbe);
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        sendNextRequest();
}

void DisplayQuery::finishQuery()
{
    // Every control message timed out: the display took the connection but
    // never answered, which is no success.
    if (m_anyFrameSent && !m_anyAnswer)
        m_result.result = -1;
    m_state.currentRequest = 0;
    failQuery(m_result.result);
}

void DisplayQuery::failQuery(int result)
{
    if (m_reported)
        return;
    m_reported = true;
    m_replyTimer->stop();
    m_connectTimer->stop();
    releaseProbe();
    m_result.result = result;
    if (result != 0)
        m_connectionState = 5;
    m_socket->abort();
    const DisplayQueryReply reply = m_result;
    emit resultReady(reply);
}
