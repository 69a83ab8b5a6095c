#pragma once
// One simulated display on the network: its discovery responder (UDP 5320),
// its control port (TCP 7142) and its web server (HTTP on its main address,
// its upload port and its second address), all bound to its own address.

#include "DisplayProfile.h"

#include <QJsonObject>
#include <QObject>
#include <QVector>
#include <memory>

class QTcpServer;
class QUdpSocket;
class RequestLog;
class SimClock;
class WebSite;

struct SimNetworkOptions
{
    bool labMode = false;
    quint16 udpReplyPort = 5320;    // 0: answer to the sender's port
    QString storeFolder;            // keep uploaded files here (empty: hash only)
    int answerJitterMs = 0;         // discovery answers wait 0..this long, as a real fleet's do
};

class SimDisplay final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimDisplay)
public:
    SimDisplay(const DisplayProfile &profile, RequestLog *log, SimClock *clock, const SimNetworkOptions &options,
               QObject *parent = nullptr);
    ~SimDisplay() override;

    bool start(QString *error);
    // A search datagram that reached this display, directly or by broadcast.
    void datagramReceived(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort, bool broadcast);
    // Power, web server mode or faults changed: follow with the sockets.
    void settingsChanged();
    bool applyChanges(const QJsonObject &changes, QString *error);
    QJsonObject state() const;

    DisplayProfile &profile() { return m_profile; }
    RequestLog *log() const { return m_log; }
    SimClock *clock() const { return m_clock; }

private:
    void readUdp();
    void answerSearch(quint32 type, quint16 sequence, quint32 stamp, const QHostAddress &sender, quint16 senderPort);
    bool updateControlServer(QString *error);
    bool updateWebServers(QString *error);

    DisplayProfile m_profile;
    RequestLog *m_log;
    SimClock *m_clock;
    SimNetworkOptions m_options;
    QUdpSocket *m_udp = nullptr;
    QTcpServer *m_control = nullptr;
    QVector<QTcpServer *> m_web;
    std::unique_ptr<WebSite> m_site;
    int m_searchesAnswered = 0;
    int m_acknowledgements = 0;
};
