#include "discovery/DisplaySearchUDP.h"

#include "discovery/DiscoveryDatagram.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

using namespace DiscoveryDatagram;

namespace {
constexpr int kDatagramsPerPause = 11;
constexpr qint64 kNsPerMs = 1000000;
// How often a search looks for answers while the socket's read notice is off.
constexpr int kStalledReadPollMs = 5;
// Answers handled per pass of the event loop: a thousand displays answering
// together must not hold the window for the whole lot.
constexpr int kAnswersPerBatch = 32;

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
    , m_paceTimer(new QTimer(this))
    , m_readPollTimer(new QTimer(this))
{
    m_paceTimer->setSingleShot(true);
    m_paceTimer->setTimerType(Qt::PreciseTimer);
    connect(m_paceTimer, &QTimer::timeout, this, &DisplaySearchUDP::advanceTargetedStream);
    // Direct: a queued reader that runs after the queue was drained elsewhere
    // leaves the socket's read notification switched off until the next
    // tick. A guard in the reader keeps a receiver of its results from
    // re-entering it.
    connect(m_socket, &QUdpSocket::readyRead, this, &DisplaySearchUDP::onReadyRead);
    m_readPollTimer->setInterval(kStalledReadPollMs);
    connect(m_readPollTimer, &QTimer::timeout, this, [this] {
        if (!m_searching)
            m_readPollTimer->stop();
        else if (m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams())
            readAnswers();
    });
    connect(m_timer, &QTimer::timeout, this, &DisplaySearchUDP::onSearchTick);
    m_sequenceNumber = quint16(QRandomGenerator::global()->generate64() & 0xFFFF);
    bindSocket();
}

DisplaySearchUDP::~DisplaySearchUDP()
{
    m_timer->stop();
    m_paceTimer->stop();
    m_readPollTimer->stop();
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
    m_targetSet = QSet<QHostAddress>(plain.cbegin(), plain.cend());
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
    if (!bindSocket())
        return -1;
    const QList<QHostAddress> &addresses = kind == 0 ? m_broadcastAddresses : m_targetAddresses;
    if (addresses.isEmpty())
        return -2;
    // Taken only now: a start refused above leaves a running search as it was.
    m_searchKind = kind;
    const quint32 type = kind == 0 ? kTypeBroadcastSearch : kTypeTargetedSearch;

    // A search started while another runs replaces it.
    m_timer->stop();
    m_paceTimer->stop();
    clearTargetedStream();
    m_searching = false;
    m_results.clear();
    m_resultAddresses.clear();
    ++m_sequenceNumber;
    m_searchStartTime = nowLow32();
    m_requestImage = buildRequest(m_sequenceNumber, m_searchStartTime, type);

    if (kind == 0) {
        if (sendToAll(addresses) == 0) {
            qCritical() << "Unable to send display discovery datagrams:" << m_socket->errorString();
            return -4;
        }
        m_timerTick = 1;
        m_searching = true;
        m_timer->start(m_timing.tickMs);
        if (m_readStalled)
            m_readPollTimer->start();
        return 0;
    }

    // The first datagrams go out here, the rest from the event loop. Writes
    // that fail put nothing on the wire, so this first batch runs on past
    // its 11 until one write succeeds: "nothing could be sent" then means
    // what it says even when the list starts with unreachable addresses.
    m_firstPass = addresses;
    m_clock.start();
    m_lastSlotNs = m_clock.nsecsElapsed();
    int attempted = 0;
    int sent = 0;
    while (m_firstNext < m_firstPass.size() && (attempted < kDatagramsPerPause || sent == 0)) {
        sent += sendNextRequest() ? 1 : 0;
        ++attempted;
    }
    if (sent == 0) {
        clearTargetedStream();
        qCritical() << "Unable to send display discovery datagrams:" << m_socket->errorString();
        return -4;
    }
    m_searching = true;
    if (m_readStalled)
        m_readPollTimer->start();
    scheduleTargetedStream();
    return 0;
}

int DisplaySearchUDP::sendToAll(const QList<QHostAddress> &addresses)
{
    int sent = 0;
    for (const QHostAddress &address : addresses) {
        if (writeFully(m_requestImage, address))
            ++sent;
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

void DisplaySearchUDP::onSearchTick()
{
    // Everything that arrived within the window counts, batch or not.
    if (m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams())
        readPendingAnswers(-1);
    if (!m_searching)
        return;
    if (m_timerTick > 3) {
        endSearch();
        return;
    }
    if (m_timerTick == 3 && m_repeatEnabled) {
        m_searchStartTime = nowLow32();
        sendToAll(m_broadcastAddresses);
    }
    ++m_timerTick;
}

bool DisplaySearchUDP::sendNextRequest()
{
    const QHostAddress &address = m_firstPass.at(m_firstNext++);
    const bool sent = writeFully(m_requestImage, address);
    m_lastRequestNs = m_clock.nsecsElapsed();
    // A failed write gets its repeat as well: it is the address's second chance.
    if (m_repeatEnabled)
        m_repeats.append({address, m_lastRequestNs + 3 * qint64(m_timing.tickMs) * kNsPerMs});
    return sent;
}

void DisplaySearchUDP::advanceTargetedStream()
{
    if (!m_searching)
        return;
    const qint64 pauseNs = qMax(m_timing.pauseMs, 0) * kNsPerMs;
    const qint64 now = m_clock.nsecsElapsed();
    if (now - m_lastSlotNs < pauseNs) {
        scheduleTargetedStream(); // woken early
        return;
    }
    // One slot of at most 11 datagrams: the list first (all of it is due
    // from the start), then the repeats that have fallen due, in order.
    int budget = kDatagramsPerPause;
    for (; budget > 0 && m_firstNext < m_firstPass.size(); --budget)
        sendNextRequest();
    while (budget > 0 && m_repeatNext < m_repeats.size() && m_repeats.at(m_repeatNext).dueNs <= now) {
        const QHostAddress address = m_repeats.at(m_repeatNext++).address;
        if (m_answeredSet.contains(address))
            continue;
        if (!m_repeatStarted) {
            m_repeatStarted = true;
            m_searchStartTime = nowLow32(); // the request image keeps its time stamp
        }
        writeFully(m_requestImage, address);
        m_lastRepeatNs = m_clock.nsecsElapsed();
        --budget;
    }
    if (budget < kDatagramsPerPause)
        m_lastSlotNs = now;
    scheduleTargetedStream();
}

void DisplaySearchUDP::scheduleTargetedStream()
{
    if (!m_searching)
        return;
    const qint64 pauseNs = qMax(m_timing.pauseMs, 0) * kNsPerMs;
    const qint64 tickNs = qint64(m_timing.tickMs) * kNsPerMs;
    const qint64 now = m_clock.nsecsElapsed();
    qint64 next = 0;
    if (m_firstNext < m_firstPass.size()) {
        next = m_lastSlotNs + pauseNs;
    } else if (m_repeatNext < m_repeats.size()) {
        next = qMax(m_repeats.at(m_repeatNext).dueNs, m_lastSlotNs + pauseNs);
    } else {
        // Every request has had its window, every repeat its second.
        next = m_lastRequestNs + 4 * tickNs;
        if (m_lastRepeatNs >= 0)
            next = qMax(next, m_lastRepeatNs + tickNs);
        if (now >= next) {
            const quint16 sequence = m_sequenceNumber;
            if (m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams())
                readPendingAnswers(-1);
            if (m_sequenceNumber == sequence) // not restarted by a receiver of the answers
                endSearch();
            return;
        }
    }
    const qint64 waitNs = qMax<qint64>(next - now, 0);
    m_paceTimer->start(int((waitNs + kNsPerMs - 1) / kNsPerMs));
}

void DisplaySearchUDP::clearTargetedStream()
{
    m_firstPass.clear();
    m_firstNext = 0;
    m_repeats.clear();
    m_repeatNext = 0;
    m_lastSlotNs = -1;
    m_lastRequestNs = -1;
    m_lastRepeatNs = -1;
    m_repeatStarted = false;
}

bool DisplaySearchUDP::isTarget(const QHostAddress &sender) const
{
    const QHostAddress plain = plainIPv4(sender);
    return m_targetSet.contains(plain);
}

void DisplaySearchUDP::endSearch()
{
    m_timer->stop();
    m_paceTimer->stop();
    m_readPollTimer->stop();
    clearTargetedStream();
    if (!m_searching)
        return;
    m_searching = false;
    emit finished();
}

void DisplaySearchUDP::onReadyRead()
{
    // The socket announces datagrams once until the next read. A notice whose
    // datagram an earlier read already took reads nothing here, and the
    // socket then stays silent about the next answers: look for them on a
    // short timer until a read succeeds again.
    const quint64 before = m_datagramsRead;
    readAnswers();
    if (m_datagramsRead == before) {
        m_readStalled = true;
        if (m_searching)
            m_readPollTimer->start();
    }
}

void DisplaySearchUDP::readAnswers()
{
    m_batchQueued = false;
    readPendingAnswers(kAnswersPerBatch);
    if (!m_batchQueued && m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams()) {
        // The rest follows after the other pending events (input, paint, timers).
        m_batchQueued = true;
        QMetaObject::invokeMethod(this, &DisplaySearchUDP::readAnswers, Qt::QueuedConnection);
    }
}

void DisplaySearchUDP::readPendingAnswers(int limit)
{
    if (m_reading)
        return; // the outer call reads on when the receiver returns
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });
    int handled = 0;
    while (m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams()
           && (limit < 0 || handled++ < limit)) {
        const qint64 size = m_socket->pendingDatagramSize();
        ++m_datagramsRead;
        if (m_readStalled) {
            m_readStalled = false; // a read turns the socket's notices back on
            m_readPollTimer->stop();
        }
        if (size != kAnswerSize) {
            const QNetworkDatagram discarded = m_socket->receiveDatagram(0);
            m_answeredSenders.append(plainIPv4(discarded.senderAddress()));
            m_answeredSet.insert(m_answeredSenders.constLast());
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
        m_answeredSet.insert(sender);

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
        if (m_resultAddresses.contains(info.ipAddress))
            continue;
        m_resultAddresses.insert(info.ipAddress);
        m_results.append(info);
        emit resultReady(info);

        if (m_searchKind == 1 && m_targetAddresses.size() == m_results.size())
            endSearch(); // the rest of the queue is read and ignored as late
    }
}
