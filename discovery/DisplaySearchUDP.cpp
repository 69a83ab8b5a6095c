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
{
    m_paceTimer->setSingleShot(true);
    m_paceTimer->setTimerType(Qt::PreciseTimer);
    connect(m_paceTimer, &QTimer::timeout, this, &DisplaySearchUDP::sendNextPacedBatch);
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
    m_paceTimer->stop();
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
    m_searchKind = kind;
    if (!bindSocket())
        return -1;
    const QList<QHostAddress> &addresses = kind == 0 ? m_broadcastAddresses : m_targetAddresses;
    if (addresses.isEmpty())
        return -2;
    const quint32 type = kind == 0 ? kTypeBroadcastSearch : kTypeTargetedSearch;

    // A search started while another runs replaces it.
    m_timer->stop();
    m_paceTimer->stop();
    m_resendAddresses.clear();
    m_endDue = false;
    m_searching = false;
    m_results.clear();
    m_resultAddresses.clear();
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
    // Everything that arrived within the window counts, batch or not.
    if (m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams())
        readPendingAnswers(-1);
    if (!m_searching)
        return; // the reader ended a targeted search
    if (m_timerTick > 3) {
        if (m_paceTimer->isActive()) {
            // The repeat to silent targets is still under way: the search
            // ends as soon as its last datagram is out.
            m_timer->stop();
            m_endDue = true;
            return;
        }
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
                if (!m_answeredSet.contains(target))
                    silent.append(target);
            }
            startPacedResend(silent);
        }
    }
    ++m_timerTick;
}

void DisplaySearchUDP::startPacedResend(const QList<QHostAddress> &addresses)
{
    // Paced by a timer instead of pauses inside this handler: the event loop
    // (and the search timer) run on while the repeat goes out.
    m_resendAddresses = addresses;
    m_resendNext = 0;
    sendNextPacedBatch();
}

void DisplaySearchUDP::sendNextPacedBatch()
{
    if (!m_searching) {
        m_resendAddresses.clear();
        return;
    }
    const qsizetype end = qMin(m_resendNext + kDatagramsPerPause, m_resendAddresses.size());
    for (; m_resendNext < end; ++m_resendNext)
        writeFully(m_requestImage, m_resendAddresses.at(m_resendNext));
    if (m_resendNext < m_resendAddresses.size()) {
        m_paceTimer->start(qMax(m_timing.pauseMs, 0));
        return;
    }
    m_resendAddresses.clear();
    if (m_endDue) {
        if (m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams())
            readPendingAnswers(-1);
        endSearch();
    }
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
    m_resendAddresses.clear();
    m_endDue = false;
    if (!m_searching)
        return;
    m_searching = false;
    emit finished();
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
