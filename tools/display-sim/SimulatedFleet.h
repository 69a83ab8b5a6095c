/*
 * Opens the shared broadcast sockets, then starts a display for each profile, and passes incoming
 * broadcast searches to the displays in the addressed subnet. The displays keep pointers to the
 * log and clock held here.
 */
#pragma once
// All displays of one simulator run, the broadcast listeners they share, the
// simulated clock and the request log.

#include "FleetFile.h"
#include "RequestLog.h"
#include "SimClock.h"
#include "SimDisplay.h"

#include <QHash>
#include <QObject>
#include <QVector>

class QUdpSocket;

class SimulatedFleet final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedFleet)
public:
    SimulatedFleet(const FleetFile &fleet, const SimNetworkOptions &options, QObject *parent = nullptr);
    ~SimulatedFleet() override;

    bool start(const QVector<QHostAddress> &extraBroadcast, QString *error);
    SimDisplay *display(const QString &address) const { return m_byAddress.value(address); }
    const QVector<SimDisplay *> &displays() const { return m_displays; }
    RequestLog *log() { return &m_log; }
    SimClock *clock() { return &m_clock; }

private:
    void readBroadcast(QUdpSocket *socket);

    // Must stay declared ahead of m_log, which is constructed with its address; members are built
    // in declaration order.
    SimClock m_clock;
    RequestLog m_log;
    FleetFile m_fleet;
    SimNetworkOptions m_options;
    QVector<SimDisplay *> m_displays;
    // Keyed by the profile's key(); an unknown address yields null.
    QHash<QString, SimDisplay *> m_byAddress;
    QVector<QUdpSocket *> m_broadcast;
};
