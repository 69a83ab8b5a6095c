#include "SimulatedFleet.h"

#include "AddressPolicy.h"

#include <QUdpSocket>

SimulatedFleet::SimulatedFleet(const FleetFile &fleet, const SimNetworkOptions &options, QObject *parent)
    : QObject(parent)
    , m_clock(fleet.timeScale)
    , m_log(&m_clock)
    , m_fleet(fleet)
    , m_options(options)
{
}

SimulatedFleet::~SimulatedFleet()
{
    // Displays go first: what they still log needs the log and the clock.
    qDeleteAll(m_displays);
    m_displays.clear();
}

bool SimulatedFleet::start(const QVector<QHostAddress> &extraBroadcast, QString *error)
{
    QVector<QHostAddress> broadcast;
    for (const QHostAddress &b : m_fleet.broadcastAddresses + extraBroadcast)
        if (!broadcast.contains(b))
            broadcast.append(b); // two sockets on one address would answer twice
    for (const QHostAddress &b : broadcast) {
        bool ok = false;
        const quint32 v4 = b.toIPv4Address(&ok);
        // The limited broadcast is heard by the lab's any-address socket only;
        // a directed broadcast address must pass the same checks as displays.
        if (!ok) {
            if (error)
                *error = QStringLiteral("invalid broadcast address \"%1\"").arg(b.toString());
            return false;
        }
        if (v4 != 0xFFFFFFFF && !AddressPolicy::mayBind(b, m_options.labMode, error))
            return false;
        if (v4 == 0xFFFFFFFF && !m_options.labMode) {
            if (error)
                *error = QStringLiteral("255.255.255.255 can only be heard in lab mode");
            return false;
        }
        auto *socket = new QUdpSocket(this);
        const QHostAddress bindTo = v4 == 0xFFFFFFFF ? QHostAddress(QHostAddress::AnyIPv4) : b;
        if (!socket->bind(bindTo, 5320, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            if (error)
                *error = QStringLiteral("cannot listen for broadcast searches on %1: %2").arg(b.toString(), socket->errorString());
            return false;
        }
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readBroadcast(socket); });
        m_broadcast.append(socket);
    }
    for (const DisplayProfile &p : m_fleet.displays) {
        auto *d = new SimDisplay(p, &m_log, &m_clock, m_options, this);
        if (!d->start(error))
            return false;
        m_displays.append(d);
        m_byAddress.insert(p.key(), d);
    }
    return true;
}

void SimulatedFleet::readBroadcast(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 port = 0;
        QByteArray datagram(int(qMax<qint64>(socket->pendingDatagramSize(), 0)), '\0');
        const qint64 n = socket->readDatagram(datagram.data(), datagram.size(), &sender, &port);
        if (n < 0)
            continue;
        datagram.truncate(int(n));
        // Our own displays' answers are never searches; a display does not
        // answer itself.
        if (m_byAddress.contains(QHostAddress(sender.toIPv4Address()).toString()))
            continue;
        // A directed broadcast reaches the displays of its own subnet only; the
        // prefix is what its trailing one bits leave (10.213.0.255: a /24,
        // 10.213.3.255: a /22). The limited broadcast reaches every display.
        const quint32 b = socket->localAddress().toIPv4Address();
        quint32 hostMask = 0;
        while (hostMask != 0xFFFFFFFFu && (b & ((hostMask << 1) | 1)) == ((hostMask << 1) | 1))
            hostMask = (hostMask << 1) | 1;
        for (SimDisplay *d : qAsConst(m_displays)) {
            const quint32 a = d->profile().address.toIPv4Address();
            if (b != 0 && b != 0xFFFFFFFFu && (a & ~hostMask) != (b & ~hostMask))
                continue;
            d->datagramReceived(datagram, sender, port, true);
        }
    }
}
