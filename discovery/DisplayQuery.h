#pragma once
// One query against one display over its control protocol (TCP 7142): the
// request bits are served one at a time in a fixed order, the answers fill a
// DisplayQueryReply, and exactly one resultReady reports it.

#include "discovery/ControlProtocol.h"
#include "discovery/DisplayRecords.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QTcpSocket;
class QTimer;
class FileDownloader;

class DisplayQuery final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplayQuery)

public:
    // Waits of the control link. The product uses the defaults; tests shorten them.
    struct Timing
    {
        int connectMs = 5000; // from start() (and from each reconnection) to the connection
        int replyMs = 2000;   // from a request to its answer
        int probeMs = 5000;   // web probe: longest silence of the display's web server
    };

    explicit DisplayQuery(QObject *parent = nullptr);
    ~DisplayQuery() override;

    void setTiming(const Timing &timing);
    const Timing &timing() const { return m_timing; }
    void setRequestFlags(int bits);
    void start(const QHostAddress &main, quint16 m_port, const QHostAddress &second);

signals:
    void resultReady(DisplayQueryReply reply);

private slots:
    void onConnected();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError socketError);
    void onReadyRead();
    void onReplyTimeout();
    void onConnectTimeout();
    void onSecondAddressProbeDone(int instance, int status);
    void onLockProbeDone(int instance, int status);

private:
    void connectToDisplay();
    void sendNextRequest();
    void startProbe(const QString &url, bool lockProbe);
    void releaseProbe();
    void finishQuery();
    void failQuery(int result);

    QTcpSocket *m_socket = nullptr;
    QTimer *m_replyTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    FileDownloader *m_probe = nullptr;
    Timing m_timing;

    QByteArray m_receiveBuffer;   // what has arrived of the answer to the request in flight
    ControlQueryState m_state;  // pendingFlags, currentRequest, requestKind, versionIndex, assetOffset
    DisplayQueryReply m_result;
    QHostAddress m_mainAddress;
    QHostAddress m_secondAddress;
    quint16 m_port = 0;
    int m_timeoutCount = 0;
    int m_connectionState = 0;    // 1 connected, 2 disconnected, 5 failed
    quint64 m_generation = 0;   // advanced by every start(); tells a restarted query from the old one
    bool m_reported = true;     // resultReady already emitted for the current start()
    bool m_anyAnswer = false;   // the display answered at least one control message
    bool m_anyFrameSent = false;
    bool m_closingOnPurpose = false; // our own close after a reply time-out
    bool m_foreignAnswerLogged = false; // an answer to another request was logged in this query
    bool m_resumed = false;     // connected before in this query: a reconnection continues it
};
