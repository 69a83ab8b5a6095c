#include "discovery/DisplaySearchUDP.h"

#include "discovery/DiscoveryDatagram.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

using namespace DiscoveryDatagram;

namespace {
constexpr int kDatagramsPerPause = 11;

bool isNonZeroIPv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok && v4 != 0;
}

quint32 nowLow32()
{
    return quint32(QDateTime::currentMSecsSinceEpoch() & 0xFFFFFFFFu);
}
} // namespace

DisplaySearchUDP::DisplaySearchUDP(QObject *parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
    , m_timer(new QTimer(this))
{
    // Direct: a queued reader that runs after the queue was drained elsewhere
    // leaves the socket's read notification switched off until the next
    // tick. A guard in the reader keeps a pause from re-entering it.
    connect(m_socket, &QUdpSocket::readyRead, this, &DisplaySearchUDP::readAnswers);
    connect(m_timer, &QTimer::timeout, this, &DisplaySearchUDP::onSearchTick);
    m_sequenceNumber = quint16(QRandomGenerator::global()->generate64() & 0xFFFF);
    bindSocket();
}

DisplaySearchUDP::~DisplaySearchUDP()
{
    m_timer->stop();
    m_socket->disconnect(this);
    m_socket->close();
}

void DisplaySearchUDP::setTiming(const Timing &timing)
{
    m_timing = timing;
}

void DisplaySearchUDP::setFilterKind(int kind)
{
    m_filterKind = kind;
}

int DisplaySearchUDP::setBroadcastAddresses(const QList<QHostAddress> &addresses)
{
    m_broadcastAddresses.clear();
    for (const QHostAddress &address : addresses) {
        if (!isNonZeroIPv4(address))
            return -1;
        const QHostAddress plain = plainIPv4(address);
        if (!m_broadcastAddresses.contains(plain))
            m_broadcastAddresses.append(plain);
    }
    return 0;
}

int DisplaySearchUDP::setTargetAddresses(const QList<QHostAddress> &addresses)
{
    QList<QHostAddress> plain;
    for (const QHostAddress &address : addresses) {
        if (!isNonZeroIPv4(address))
            return -1;
        plain.append(plainIPv4(address));
    }
    m_targetAddresses = plain;
    return 0;
}

bool DisplaySearchUDP::bindSocket()
{
    if (m_socket->state() == QAbstractSocket::BoundState)
        return true;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->close();
    // Windows shares the port by default; elsewhere address reuse gives the
    // same (displays on other addresses of this host may hold port 5320 too),
    // and a program that holds the port exclusively still wins.
#ifdef Q_OS_WIN
    const QAbstractSocket::BindMode mode = QAbstractSocket::DefaultForPlatform;
#else
    const QAbstractSocket::BindMode mode = QAbstractSocket::ReuseAddressHint;
#endif
    if (m_socket->bind(QHostAddress::AnyIPv4, kPort, mode)) {
        // A targeted search of thousands of addresses can bring answers in
        // faster than one pass of the event loop drains them; the kernel's
        // default receive buffer then drops some. Ask for room for a few
        // thousand answers (the kernel caps it at what the system allows).
        m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
        return true;
    }
    qCritical() << "Unable to bind display discovery UDP port" << kPort << m_socket->errorString();
    return false;
}

int DisplaySearchUDP::startSearch(int kind)
{
    m_searchKind = kind;
    if (!bindSocket())
        return -1;
    const QList<QHostAddress> &addresses = kind == 0 ? m_broadcastAddresses : m_targetAddresses;
    if (addresses.isEmpty())
        return -2;
    const quint32 type = kind == 0 ? kTypeBroadcastSearch : kTypeTargetedSearch;

    // A search started while another runs replaces it.
    m_timer->stop();
    m_searching = false;
    m_results.clear();
    ++m_sequenceNumber;
    m_searchStartTime = nowLow32();
    m_requestImage = buildRequest(m_sequenceNumber, m_searchStartTime, type);

    const QList<QHostAddress> targets = addresses; // a pause must not see the list change under it
    // Answers read during the pauses of a long target list already count.
    m_searching = true;
    m_timerTick = 1;
    if (sendToAll(targets, kind == 1) == 0) {
        m_searching = false;
        qCritical() << "Unable to send display discovery datagrams:" << m_socket->errorString();
        return -4;
    }
    if (m_searching) // not ended already by answers from every target
        m_timer->start(m_timing.tickMs);
    return 0;
}

int DisplaySearchUDP::sendToAll(const QList<QHostAddress> &addresses, bool paced)
{
    int sent = 0;
    int written = 0;
    for (const QHostAddress &address : addresses) {
        if (writeFully(m_requestImage, address))
            ++sent;
        if (paced && ++written % kDatagramsPerPause == 0)
            pause(m_timing.pauseMs);
    }
    return sent;
}

bool DisplaySearchUDP::writeFully(const QByteArray &datagram, const QHostAddress &to)
{
    // A UDP write completes in the call; a full send buffer is retried until
    // the write wait runs out.
    QDeadlineTimer deadline(m_timing.writeWaitMs);
    for (;;) {
        const qint64 n = m_socket->writeDatagram(datagram, to, kPort);
        if (n == datagram.size())
            return true;
        if (n >= 0 || m_socket->error() != QAbstractSocket::TemporaryError || deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
}

void DisplaySearchUDP::pause(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DisplaySearchUDP::onSearchTick()
{
    if (m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams())
        readAnswers();
    if (!m_searching)
        return; // the reader ended a targeted search
    if (m_timerTick > 3) {
        endSearch();
        return;
    }
    if (m_timerTick == 3 && m_repeatEnabled) {
        m_searchStartTime = nowLow32();
        if (m_searchKind == 0) {
            sendToAll(m_broadcastAddresses, false);
        } else {
            QList<QHostAddress> silent;
            for (const QHostAddress &target : qAsConst(m_targetAddresses)) {
                if (!m_answeredSenders.contains(target))
                    silent.append(target);
            }
            sendToAll(silent, true);
        }
    }
    ++m_timerTick;
}

bool DisplaySearchUDP::isTarget(const QHostAddress &sender) const
{
    const QHostAddress plain = plainIPv4(sender);
    return m_targetAddresses.contains(plain);
}

void DisplaySearchUDP::endSearch()
{
    m_timer->stop();
    if (!m_searching)
        return;
    m_searching = false;
    emit finished();
}

void DisplaySearchUDP::readAnswers()
{
    if (m_reading)
        return; // the outer call reads on when the receiver returns
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });
    while (m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        if (size != kAnswerSize) {
            const QNetworkDatagram discarded = m_socket->receiveDatagram(0);
            m_answeredSenders.append(plainIPv4(discarded.senderAddress()));
            if (size < 0)
                break; // nothing readable after all
            continue;
        }
        QByteArray datagram(kAnswerSize, '\0');
        QHostAddress sender;
        const qint64 read = m_socket->readDatagram(datagram.data(), kAnswerSize, &sender);
        if (read < kAnswerSize)
            continue;
        sender = plainIPv4(sender);
        m_answeredSenders.append(sender);

        // Late answers after the end of a search are ignored.
        if (!m_searching)
            continue;
        Answer answer;
        if (!parseAnswer(datagram, &answer))
            continue;
        if (answer.type != kTypeUnconditional) {
            if (!passesChecks(answer, m_sequenceNumber))
                continue;
            if (answer.type == kTypeBroadcastSearch) {
                writeFully(buildAcknowledgement(m_requestImage), sender);
            } else if (!isTarget(sender)) {
                continue;
            }
        }
        if (answer.idChar > kMaxIdChar)
            continue;

        const DiscoveryAnswer info = toRecord(answer, sender);
        bool known = false;
        for (const DiscoveryAnswer &r : qAsConst(m_results)) {
            if (r.ipAddress == info.ipAddress) {
                known = true;
                break;
            }
        }
        if (known)
            continue;
        m_results.append(info);
        emit resultReady(info);

        if (m_searchKind == 1 && m_targetAddresses.size() == m_results.size())
            endSearch(); // the rest of the queue is read and ignored as late
    }
}
