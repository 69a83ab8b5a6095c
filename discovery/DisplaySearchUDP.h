#pragma once
// UDP discovery: sends the search datagram to broadcast or target addresses
// on port 5320 and reports each accepted answer at once.
//
// A broadcast search repeats at 3 s and ends at 4 s. In a targeted search
// every address keeps that timeline from its own request: the repeat goes to
// it 3 s after its request if it is still silent, and its answers count until
// 1 s after the repeat. All datagrams of a targeted search (the list and the
// repeats) go out as one stream paced by a timer, at most 11 per 10 ms in the
// order they fall due; the search ends 1 s after the last repeat (at least
// 4 s after the last request), or as soon as every target has answered.

#include "discovery/DisplayRecords.h"

#include <QByteArray>
#include <QElapsedTimer>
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
        int tickMs = 1000;       // search timer: repeat at tick 3, end after tick 3; in a
                                 // targeted search the same spans count from each request
        int writeWaitMs = 3000;  // longest wait for one datagram write
        int pauseMs = 10;        // a targeted search sends at most 11 datagrams per pause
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
    void onReadyRead();
    void readAnswers();
    void advanceTargetedStream();

private:
    bool bindSocket();
    // Sends the request image to each address; returns how many writes succeeded.
    int sendToAll(const QList<QHostAddress> &addresses);
    bool writeFully(const QByteArray &datagram, const QHostAddress &to);
    // The next request of the list's first pass; queues its repeat.
    bool sendNextRequest();
    void scheduleTargetedStream();
    void clearTargetedStream();
    bool isTarget(const QHostAddress &sender) const;
    void endSearch();
    // Handles at most `limit` pending datagrams (all when negative).
    void readPendingAnswers(int limit);

    QUdpSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    QTimer *m_paceTimer = nullptr;  // drives a targeted search's stream and its end
    QTimer *m_readPollTimer = nullptr; // looks for answers while read notices are off
    Timing m_timing;

    QList<DiscoveryAnswer> m_results;
    QList<QHostAddress> m_answeredSenders;
    QList<QHostAddress> m_broadcastAddresses;
    QList<QHostAddress> m_targetAddresses;
    QSet<QHostAddress> m_targetSet;
    QSet<QHostAddress> m_answeredSet;     // m_answeredSenders for look-ups
    QSet<QHostAddress> m_resultAddresses; // m_results for look-ups

    // A targeted search's stream. Times are nanoseconds on m_clock.
    struct DueRepeat
    {
        QHostAddress address;
        qint64 dueNs = 0;
    };
    QElapsedTimer m_clock;
    QList<QHostAddress> m_firstPass;  // the list, in order
    qsizetype m_firstNext = 0;
    QList<DueRepeat> m_repeats;       // in the order they fall due
    qsizetype m_repeatNext = 0;
    qint64 m_lastSlotNs = -1;         // when the last datagrams went out
    qint64 m_lastRequestNs = -1;      // the list's last request
    qint64 m_lastRepeatNs = -1;
    bool m_repeatStarted = false;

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
    bool m_readStalled = false;  // a read notice found nothing: none come until the next read
    quint64 m_datagramsRead = 0;
};
