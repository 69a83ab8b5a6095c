#pragma once
// The window's side of discovery and control: starts broadcast and targeted
// searches, turns each discovery answer into a row and a control query,
// merges the query results, counts the outstanding queries and asks for the
// firmware matching when the last one is in. It also serves the per-row
// commands (refresh, power, power-save). It owns no widgets: the window
// relays the model notices, status texts and control refreshes it emits.

#include "discovery/DisplayRecords.h"
#include "discovery/PendingQueryCounter.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>

class DisplayQuery;
class DisplaySearchUDP;
class LanInterfaceList;
class QTimer;

class SearchController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchController)

public:
    // rows, search and interfaces belong to the caller and outlive this object.
    SearchController(DisplayRows *rows, DisplaySearchUDP *search, const LanInterfaceList *interfaces,
                     QObject *parent = nullptr);

    void setTargetAddressList(const QList<QHostAddress> &addresses) { m_targets = addresses; }
    void setSwitchPowerSaveToNormal(bool on) { m_switchPowerSaveToNormal = on; }

    bool searchInProgress() const { return m_searchInProgress; }
    int foundCount() const { return m_foundCount; }
    int pendingTcpQueries() const { return m_pendingTcpQueries.count(); }
    // The one counter of outstanding control queries; other senders of
    // control queries (the power-save change) count on it too and report each
    // answer through onOtherQueryAnswered().
    PendingQueryCounter *queryCounter() { return &m_pendingTcpQueries; }
    bool refreshInProgress() const { return m_refreshInProgress; }
    bool powerCommandIssued() const { return m_powerCommandIssued; }
    bool startupFinished() const { return m_startupFinished; }
    void setStartupFinished() { m_startupFinished = true; }

    // A broadcast search unless forceBroadcast is false and targets are set.
    // selectorData is the interface selector's item data (none when invalid).
    void startSearch(bool forceBroadcast, std::optional<int> selectorData);

    void refreshRow(int row);
    void powerOn(int row);
    void powerOff(int row);
    void setPowerSaveToAutoPowerSave(int row);
    void setPowerSaveToAutoStandby(int row);

    // Starts a command query on an idle row; its reply goes through
    // onCommandResult. False when the row is missing or busy.
    bool startCommandQuery(int row, quint32 bits);

    // Searches and refreshes start up to kQueriesInFlight queries at a time;
    // a query that has not ended after kQueryPlaceMs lets the next one start,
    // but no more than kMaxOpenQueries are ever open at once (each holds a
    // control connection and, for a while, a web probe).
    static constexpr int kQueriesInFlight = 48;
    static constexpr int kQueryPlaceMs = 250;
    static constexpr int kMaxOpenQueries = 256;

    // Request bits of the query that follows a discovery answer, and of a refresh.
    static quint32 searchRequestFlags(const DiscoveryAnswer &answer,
                                      bool switchPowerSaveToNormal);
    static quint32 refreshRequestFlags(const DisplayRow &row, bool switchPowerSaveToNormal);
    // Series reported over UDP that speak the newer version commands.
    static bool isNewerSeries(int seriesByUdp);

public slots:
    void onDiscoveryAnswer(DiscoveryAnswer discoveryAnswer);
    void onSearchFinished();
    void onQueryResult(DisplayQueryReply queryReply);
    void onCommandResult(DisplayQueryReply queryReply);
    // A query of another sender was answered (and counted down): when it was
    // the last one outstanding, a refresh or power command still waiting for
    // it is finished here.
    void onOtherQueryAnswered();

signals:
    // Model notices: the list was emptied, a row was appended, a row changed.
    void rowsReset();
    void rowAdded(int newCount);
    void rowChanged(int row);
    // Status-bar text; an empty text clears the bar.
    void statusMessage(const QString &text, int timeoutMs);
    void controlsChanged(bool updateDescription);
    // A search is about to empty the list (the window moves focus, marks a refresh).
    void searchStarting();
    void firmwareEvaluationNeeded(bool autoSelect);
    void commandReplyMerged();

private:
    enum class ReplyRoute { Query, Command };
    bool rowIsBusy(int row) const;
    bool anyRowBusy() const;
    bool startRowQuery(int row, quint32 bits, ReplyRoute route);
    void releaseOrphanClient();
    void handlePendingAnswers();
    void handleAnswer(const DiscoveryAnswer &answer);
    void finishSearch();
    // controlsChanged, at most every kControlsIntervalMs unless now.
    void notifyControls(bool updateDescription, bool now);
    void finishRefreshWhenIdle();
    void startWaitingQueries();
    // rowAdded for the rows appended since the last one, at most every
    // kRowAnnounceIntervalMs unless now.
    void announceRows(bool now);

    DisplayRows *m_rows;
    DisplaySearchUDP *m_udp;
    const LanInterfaceList *m_interfaces;
    QList<QHostAddress> m_targets;
    bool m_switchPowerSaveToNormal = false;
    bool m_searchInProgress = false;
    int m_foundCount = 0;
    PendingQueryCounter m_pendingTcpQueries;
    bool m_refreshInProgress = false;
    bool m_powerCommandIssued = false;
    bool m_startupFinished = false;

    // Discovery answers waiting for their turn, handled a batch per pass
    // of the event loop; the search's end waits for them.
    static constexpr int kAnswersPerPass = 16;
    static constexpr qint64 kAnswerPassBudgetMs = 2;
    QList<DiscoveryAnswer> m_pendingAnswers;
    bool m_answerBatchQueued = false;
    bool m_finishPending = false;
    static constexpr qint64 kRowAnnounceIntervalMs = 100;
    QTimer *m_announceTimer = nullptr;
    QElapsedTimer m_rowsAnnounced;
    bool m_rowsToAnnounce = false;

    struct WaitingQuery
    {
        QPointer<DisplayQuery> client;
        QHostAddress main;
        QHostAddress second;
    };
    QList<WaitingQuery> m_waitingQueries;
    QSet<DisplayQuery *> m_queriesInFlight; // holding one of the kQueriesInFlight places
    QSet<DisplayQuery *> m_openQueries;     // started and not ended

    static constexpr qint64 kControlsIntervalMs = 50;
    QTimer *m_controlsTimer = nullptr;
    QElapsedTimer m_controlsNotified;
    bool m_controlsDescription = false;
};
