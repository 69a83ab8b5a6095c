#pragma once
// One simulated display on the network: its discovery responder (UDP 5320),
// its control port (TCP 7142) and its web server (HTTP on its main address,
// its upload port and its second address), all bound to its own address.

#include "DisplayProfile.h"
#include "UpdateProtocolUnit.h"

#include <QJsonArray>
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

class QTimer;

class SimDisplay final : public QObject, public DisplayEvents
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
    // What a test compares a run with: versions reported now, restarts,
    // web server and power-save state, every firmware file received.
    QJsonObject report() const;
    // The simulated clock changed pace: timers follow.
    void clockChanged();

    // DisplayEvents
    void fileReceived(const QString &protocol, const QJsonObject &upload) override;
    void updateReported(bool success, const QVector<int> &components, const FirmwareMarker &marker) override;
    void componentFileWritten(const FirmwareMarker &marker) override;

    DisplayProfile &profile() { return m_profile; }
    RequestLog *log() const { return m_log; }
    SimClock *clock() const { return m_clock; }

private:
    // Running; waiting to restart (still answering); restarting; silent after the restart.
    enum class Life { Running, WaitingToRestart, Restarting, Silent };
    bool silent() const { return m_life == Life::Restarting || m_life == Life::Silent; }
    void enterLife(Life life, double simulatedSecs); // negative: for ever
    void lifeTimerFired();
    void armLifeTimer();
    void beginRestart();
    void endRestart();
    void closeConnections();
    void applyPendingVersions();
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

    Life m_life = Life::Running;
    qint64 m_lifeUntilMs = -1;      // simulated ms; -1: no end
    QTimer *m_lifeTimer = nullptr;
    int m_restartCount = 0;
    bool m_versionsPending = false; // new firmware written, runs after the restart
    QString m_pendingRevision;
    QStringList m_pendingComponents;
    QString m_pendingSource;        // "marker" or "fleet"
    QJsonArray m_received;          // every firmware file that arrived
    QJsonArray m_updates;           // every update result shown to a client
    QJsonArray m_restarts;          // when each restart began, with the versions it brought
};
