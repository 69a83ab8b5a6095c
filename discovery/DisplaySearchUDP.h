#pragma once
// UDP discovery: sends the search datagram to broadcast or target addresses
// on port 5320, repeats it at 3 s, ends at 4 s (earlier once every target of
// a targeted search has answered) and reports each accepted answer at once.

#include "discovery/DisplayRecords.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>

class QTimer;
class QUdpSocket;

class DisplaySearchUDP final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplaySearchUDP)

public:
    // Waits of the search. The product uses the defaults; tests shorten them.
    struct Timing
    {
        int tickMs = 1000;       // search timer: repeat at tick 3, end after tick 3
        int writeWaitMs = 3000;  // longest wait for one datagram write
        int pauseMs = 10;        // pause after every 11 datagrams of a targeted search
    };

    explicit DisplaySearchUDP(QObject *parent = nullptr);
    ~DisplaySearchUDP() override;

    void setTiming(const Timing &timing);
    void setFilterKind(int kind);
    int setBroadcastAddresses(const QList<QHostAddress> &addresses);
    int setTargetAddresses(const QList<QHostAddress> &addresses);
    // 0 started; -1 port cannot be bound; -2 no address of that kind; -4 nothing sent.
    int startSearch(int kind);

    bool isSearching() const { return m_searching; }
    quint16 currentSequenceNumber() const { return m_sequenceNumber; }
    const QList<QHostAddress> &answeredSenders() const { return m_answeredSenders; }
    const QList<DiscoveryAnswer> &currentResults() const { return m_results; }

signals:
    void resultReady(DiscoveryAnswer info);
    void finished();

private slots:
    void onSearchTick();
    void readAnswers();
    void sendNextPacedBatch();

private:
    bool bindSocket();
    // Sends the request image to each address; returns how many writes succeeded.
    int sendToAll(const QList<QHostAddress> &addresses, bool paced);
    bool writeFully(const QByteArray &datagram, const QHostAddress &to);
    void pause(int ms);
    bool isTarget(const QHostAddress &sender) const;
    void endSearch();
    // Handles at most `limit` pending datagrams (all when negative).
    void readPendingAnswers(int limit);
    void startPacedResend(const QList<QHostAddress> &addresses);

    QUdpSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    QTimer *m_paceTimer = nullptr;  // the paced repeat to silent targets
    Timing m_timing;

    QList<DiscoveryAnswer> m_results;
    QList<QHostAddress> m_answeredSenders;
    QList<QHostAddress> m_broadcastAddresses;
    QList<QHostAddress> m_targetAddresses;
    QSet<QHostAddress> m_targetSet;
    QSet<QHostAddress> m_answeredSet;     // m_answeredSenders for look-ups
    QSet<QHostAddress> m_resultAddresses; // m_results for look-ups
    QList<QHostAddress> m_resendAddresses;
    qsizetype m_resendNext = 0;
    bool m_endDue = false;      // the window is over; the search ends when the repeat is sent
    bool m_batchQueued = false; // a continuation of readAnswers is posted
    QByteArray m_requestImage;
    quint16 m_sequenceNumber = 0;
    quint32 m_searchStartTime = 0;
    int m_searchKind = 0;     // 0 broadcast, 1 targeted
    int m_filterKind = 2;
    int m_timerTick = 0;
    bool m_searching = false;
    bool m_repeatEnabled = true;
    bool m_reading = false;
};
