#include "discovery/SearchController.h"

#include "discovery/DisplayRowMerge.h"

#include "discovery/DisplaySearchUDP.h"
#include "discovery/LanInterfaceList.h"
#include "discovery/DisplayQuery.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

constexpr quint16 kControlPort = 7142;

// Request bits of the control client.
constexpr quint32 kModelName = 0x1;
constexpr quint32 kSerialNumber = 0x2;
constexpr quint32 kPowerStatus = 0x4;
constexpr quint32 kRevisionOld = 0x8;
constexpr quint32 kVersionsNew = 0x10;
constexpr quint32 kVersionsOld = 0x20;
constexpr quint32 kRevisionNew = 0x40;
constexpr quint32 kAssetTag = 0x100;
constexpr quint32 kIp2Probe = 0x200;
constexpr quint32 kPowerOn = 0x400;
constexpr quint32 kPowerOff = 0x800;
constexpr quint32 kLockProbe = 0x1000;
constexpr quint32 kPowerSaveRead = 0x2000;
constexpr quint32 kPowerSaveSetOff = 0x4000;
constexpr quint32 kPowerSaveSetAutoPowerSave = 0x8000;
constexpr quint32 kPowerSaveSetAutoStandby = 0x10000;
constexpr quint32 kHttpServerModeRead = 0x100000;
constexpr quint32 kPowerSaveModeVcpRead = 0x800000;
constexpr quint32 kPowerSaveModeVcpRead2 = 0x1000000;
constexpr quint32 kPowerOnAndPowerSaveNormal = 0x2000000;

bool seriesHasSecondAddress(int series)
{
    return series == 3 || series == 4 || series == 5 || series == 6 || series == 69 || series == 140;
}

} // namespace

SearchController::SearchController(DisplayRows *rows, DisplaySearchUDP *search, const LanInterfaceList *interfaces,
                                   QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_udp(search)
    , m_interfaces(interfaces)
    , m_announceTimer(new QTimer(this))
    , m_controlsTimer(new QTimer(this))
{
    m_announceTimer->setSingleShot(true);
    connect(m_announceTimer, &QTimer::timeout, this, [this] { announceRows(true); });
    m_controlsTimer->setSingleShot(true);
    connect(m_controlsTimer, &QTimer::timeout, this, [this] { notifyControls(false, true); });
}

bool SearchController::isNewerSeries(int seriesByUdp)
{
    return seriesByUdp > 2 && seriesByUdp != 11 && seriesByUdp != 13 && seriesByUdp != 14 && seriesByUdp != 15;
}

quint32 SearchController::searchRequestFlags(const DiscoveryAnswer &answer,
                                             bool switchPowerSaveToNormal)
{
    const int series = answer.seriesByUdp;
    const bool newer = isNewerSeries(series);
    quint32 bits = kModelName | kSerialNumber | kPowerStatus;
    // A revision shown as "-.-" is a placeholder, so it is read again.
    if (answer.revision.isEmpty() || answer.revision.contains(QLatin1String("-.-")))
        bits |= newer ? kRevisionOld : kRevisionNew;
    if (answer.firmwareVersions.value(0).isEmpty())
        bits |= newer ? kVersionsNew : kVersionsOld;
    if (seriesHasSecondAddress(series) || !answer.ip2Address.isNull())
        bits |= kIp2Probe;
    bits |= kAssetTag | kLockProbe | kPowerSaveRead | kPowerSaveModeVcpRead;
    if (!switchPowerSaveToNormal)
        bits |= kHttpServerModeRead;
    return bits;
}

quint32 SearchController::refreshRequestFlags(const DisplayRow &row, bool switchPowerSaveToNormal)
{
    quint32 bits = kModelName | kSerialNumber | kPowerStatus;
    bits |= isNewerSeries(row.seriesByUdp) ? (kRevisionOld | kVersionsNew) : (kVersionsOld | kRevisionNew);
    bits |= kAssetTag | kLockProbe;
    if (row.catalogSeries == SERIES_1 || row.catalogSeries == SERIES_2)
        bits |= kPowerSaveRead;
    if (row.useIP2 != 0)
        bits |= kIp2Probe;
    bits |= kPowerSaveModeVcpRead;
    if (!switchPowerSaveToNormal)
        bits |= kHttpServerModeRead;
    return bits;
}

// ---------------------------------------------------------------- search

bool SearchController::rowIsBusy(int row) const
{
    const DisplayRow &info = m_rows->at(row);
    return info.activeQuery || info.hasUpdateJob;
}

bool SearchController::anyRowBusy() const
{
    for (int r = 0; r < m_rows->size(); ++r) {
        if (rowIsBusy(r))
            return true;
    }
    return false;
}

void SearchController::startSearch(bool forceBroadcast, std::optional<int> selectorData)
{
    if (!m_startupFinished) {
        m_startupFinished = true;
        emit controlsChanged(true);
    }
    if (m_searchInProgress)
        return;
    // Emptying the list would orphan running queries and updates, which
    // address their rows by index; the window offers no search then, and
    // a timer-started search must not slip through either.
    if (anyRowBusy())
        return;
    const bool broadcast = forceBroadcast || m_targets.isEmpty();
    if (!selectorData)
        return;

    m_rows->clear();
    m_rowsToAnnounce = false;
    m_announceTimer->stop();
    m_rowsAnnounced.invalidate();
    emit rowsReset();
    emit searchStarting();
    emit statusMessage(QCoreApplication::translate("SearchController", "Searching..."), 0);
    m_foundCount = 0;
    m_searchInProgress = true;
    emit controlsChanged(true);

    m_udp->setFilterKind(2);
    int result = -1;
    if (broadcast) {
        const QList<QHostAddress> targets = m_interfaces->broadcastTargets(*selectorData);
        if (!targets.isEmpty()) {
            // A null target (no usable interface) is refused here and the
            // search then reports that it has nothing to send to.
            m_udp->setBroadcastAddresses(targets);
            result = m_udp->startSearch(0);
        }
    } else {
        if (m_udp->setTargetAddresses(m_targets) == 0)
            result = m_udp->startSearch(1);
    }
    if (result != 0) {
        qInfo() << "UDP search error";
        emit statusMessage(QCoreApplication::translate("SearchController", "Search error"), 0);
        m_searchInProgress = false;
        emit controlsChanged(true);
    }
}

void SearchController::onDiscoveryAnswer(DiscoveryAnswer answer)
{
    // A thousand displays may answer within a few ms, and the search reads
    // whatever has arrived in one go: each answer makes a row and starts a
    // connection, so they are taken in bounded batches between which
    // clicks, repaints and the control replies get their turn.
    m_pendingAnswers.append(std::move(answer));
    if (!m_answerBatchQueued) {
        m_answerBatchQueued = true;
        QMetaObject::invokeMethod(this, &SearchController::handlePendingAnswers, Qt::QueuedConnection);
    }
}

void SearchController::handlePendingAnswers()
{
    m_answerBatchQueued = false;
    QElapsedTimer spent;
    spent.start();
    int handled = 0;
    while (!m_pendingAnswers.isEmpty()
           && (handled == 0 || (handled < kAnswersPerPass && spent.elapsed() < kAnswerPassBudgetMs))) {
        const DiscoveryAnswer answer = m_pendingAnswers.takeFirst();
        handleAnswer(answer);
        ++handled;
    }
    if (handled > 0) {
        announceRows(false);
        emit statusMessage(QCoreApplication::translate("SearchController", "Searching... Found %1 display(s) on LAN", "1=number of displays found")
                               .arg(m_foundCount),
                           0);
        notifyControls(true, false);
    }
    if (!m_pendingAnswers.isEmpty()) {
        m_answerBatchQueued = true;
        QMetaObject::invokeMethod(this, &SearchController::handlePendingAnswers, Qt::QueuedConnection);
    } else if (m_finishPending) {
        m_finishPending = false;
        finishSearch();
    }
}

void SearchController::handleAnswer(const DiscoveryAnswer &answer)
{
    const QPair<int, bool> merged = mergeUdpResult(*m_rows, answer);
    const int row = merged.first;
    if (row < 0 || row >= m_rows->size())
        return;

    const quint32 bits = searchRequestFlags(answer, m_switchPowerSaveToNormal);
    qInfo().noquote() << "TCP request flags: 0x" + QString::number(bits, 16).toUpper() << " IP address:"
                      << answer.ipAddress.toString();
    // A display that answers again while its query runs keeps that query.
    if (!m_rows->at(row).activeQuery)
        startRowQuery(row, bits, ReplyRoute::Query);

    // New rows are announced together (see announceRows); a row shown
    // already is refreshed at once.
    if (merged.second)
        m_rowsToAnnounce = true;
    else
        emit rowChanged(row);

    ++m_foundCount;
}

void SearchController::announceRows(bool now)
{
    // Each announcement lays out and repaints the whole table: while the
    // answers pour in, the new rows are shown at most every
    // kRowAnnounceIntervalMs, and all of them when the search ends.
    if (!m_rowsToAnnounce)
        return;
    if (!now && m_rowsAnnounced.isValid() && m_rowsAnnounced.elapsed() < kRowAnnounceIntervalMs) {
        if (!m_announceTimer->isActive())
            m_announceTimer->start(int(kRowAnnounceIntervalMs - m_rowsAnnounced.elapsed()));
        return;
    }
    m_announceTimer->stop();
    m_rowsAnnounced.start();
    m_rowsToAnnounce = false;
    emit rowAdded(int(m_rows->size()));
}

void SearchController::onSearchFinished()
{
    // Answers still waiting for their turn belong to this search.
    if (!m_pendingAnswers.isEmpty()) {
        m_finishPending = true;
        return;
    }
    finishSearch();
}

void SearchController::finishSearch()
{
    announceRows(true);
    m_searchInProgress = false;
    emit statusMessage(QCoreApplication::translate("SearchController", "Found %1 display(s) on LAN", "1=number of displays").arg(m_foundCount), 0);
    qInfo() << "Found" << m_foundCount << "displays on LAN";
    notifyControls(true, true);
}

void SearchController::notifyControls(bool updateDescription, bool now)
{
    // Answers and replies come by the hundred per second; the controls
    // follow them at most every kControlsIntervalMs, and at once when a
    // search or the last query ends.
    m_controlsDescription = m_controlsDescription || updateDescription;
    if (!now && m_controlsNotified.isValid() && m_controlsNotified.elapsed() < kControlsIntervalMs) {
        if (!m_controlsTimer->isActive())
            m_controlsTimer->start(int(kControlsIntervalMs - m_controlsNotified.elapsed()));
        return;
    }
    m_controlsTimer->stop();
    m_controlsNotified.start();
    const bool description = m_controlsDescription;
    m_controlsDescription = false;
    emit controlsChanged(description);
}

void SearchController::releaseOrphanClient()
{
    // A reply for a row that is gone still has to free its client.
    if (auto *client = qobject_cast<DisplayQuery *>(sender())) {
        for (const DisplayRow &row : std::as_const(*m_rows)) {
            if (row.activeQuery == client)
                return;
        }
        client->deleteLater();
    }
}

void SearchController::onQueryResult(DisplayQueryReply reply)
{
    int row = -1;
    for (int r = 0; r < m_rows->size(); ++r) {
        if (m_rows->at(r).ipAddress == reply.ipAddress) {
            row = r;
            break;
        }
    }
    if (row >= 0) {
        m_pendingTcpQueries.answered();
        mergeTcpResult(*m_rows, reply);
        emit rowChanged(row);
    } else {
        releaseOrphanClient();
    }

    if (m_pendingTcpQueries.count() == 0) {
        if (m_refreshInProgress || m_powerCommandIssued)
            finishRefreshWhenIdle();
        else
            emit firmwareEvaluationNeeded(true);
    } else if (m_refreshInProgress) {
        emit statusMessage(QCoreApplication::translate("SearchController", "Refreshing display information from %1 display(s)...", "1=number of displays")
                               .arg(m_pendingTcpQueries.count()),
                           0);
    }
    notifyControls(true, m_pendingTcpQueries.count() == 0);
}

void SearchController::finishRefreshWhenIdle()
{
    if (m_pendingTcpQueries.count() != 0 || !(m_refreshInProgress || m_powerCommandIssued))
        return;
    m_refreshInProgress = false;
    m_powerCommandIssued = false;
    emit statusMessage(QString(), 0);
    emit firmwareEvaluationNeeded(false);
}

void SearchController::onOtherQueryAnswered()
{
    finishRefreshWhenIdle();
}

void SearchController::onCommandResult(DisplayQueryReply reply)
{
    bool matched = false;
    for (int r = 0; r < m_rows->size(); ++r) {
        DisplayRow &row = (*m_rows)[r];
        if (row.ipAddress != reply.ipAddress)
            continue;
        matched = true;
        m_pendingTcpQueries.answered();
        qInfo() << "Display #" << r + 1 << "TCP status=" << reply.result << "for" << row.modelName << "at"
                << row.ipAddress.toString();
        // A refused command changed nothing on the display: what the row
        // knows of its power and power-save state still holds.
        const bool refused = reply.result == ControlProtocol::kParseRefused;
        if (refused)
            qInfo() << "Display #" << r + 1 << "The display refused the command.";
        if (reply.result != 0) {
            row.commState = 1;
            row.updateSelected = false;
            row.updateResult = 0;
            row.updateState = 0;
            qInfo() << "Display #" << r + 1 << "TCP error so canceling update for this display.";
        } else {
            row.updateResult = 0;
            row.commState = 0;
        }
        const quint32 bits = refused ? 0u : reply.requestFlags;
        if (bits & (kPowerStatus | kPowerOn | kPowerOff))
            row.powerState = rowPowerStateFromDisplayCode(reply.powerState);
        if (bits & (kPowerSaveRead | kPowerSaveSetOff | kPowerSaveSetAutoPowerSave | kPowerSaveSetAutoStandby))
            row.powerSaveMode = reply.powerSaveMode;
        if (bits & (kPowerSaveModeVcpRead | kPowerSaveModeVcpRead2 | kPowerOnAndPowerSaveNormal)) {
            row.powerSaveModeVcp = reply.powerSaveModeVcp;
            qInfo() << "Display #" << r + 1 << "PowerSaveModeVCP" << reply.powerSaveModeVcp;
        }
        if (bits & kHttpServerModeRead) {
            row.httpServerModeVcp = reply.httpServerModeVcp;
            qInfo() << "Display #" << r + 1 << "HTTPServerModeVCP" << reply.httpServerModeVcp;
        }
        if (row.activeQuery) {
            row.activeQuery->deleteLater();
            row.activeQuery = nullptr;
        }
        emit rowChanged(r);
    }
    if (!matched)
        releaseOrphanClient();
    emit commandReplyMerged();
}

// ---------------------------------------------------------------- per-row commands

bool SearchController::startRowQuery(int row, quint32 bits, ReplyRoute route)
{
    DisplayRow &info = (*m_rows)[row];
    auto *client = new DisplayQuery();
    info.activeQuery = client;
    if (route == ReplyRoute::Query)
        connect(client, &DisplayQuery::resultReady, this, &SearchController::onQueryResult);
    else
        connect(client, &DisplayQuery::resultReady, this, &SearchController::onCommandResult);
    client->setRequestFlags(int(bits));
    m_pendingTcpQueries.started();
    if (route == ReplyRoute::Command) {
        // A command the operator asked for goes out at once.
        client->start(info.ipAddress, kControlPort, info.ip2Address);
        return true;
    }
    // Searches and refreshes query up to kQueriesInFlight displays at a time
    // (the rest wait their turn, already counted as outstanding): a thousand
    // connections at once would flood this thread with their answers.
    m_waitingQueries.append({ QPointer<DisplayQuery>(client), info.ipAddress, info.ip2Address });
    startWaitingQueries();
    return true;
}

void SearchController::startWaitingQueries()
{
    while (m_queriesInFlight.size() < kQueriesInFlight && m_openQueries.size() < kMaxOpenQueries
           && !m_waitingQueries.isEmpty()) {
        const WaitingQuery next = m_waitingQueries.takeFirst();
        DisplayQuery *client = next.client.data();
        if (!client)
            continue;
        m_queriesInFlight.insert(client);
        m_openQueries.insert(client);
        // Whichever comes first frees the place: the result, or the client's
        // end without one.
        const auto leave = [this, client] {
            if (m_queriesInFlight.remove(client))
                QMetaObject::invokeMethod(this, &SearchController::startWaitingQueries, Qt::QueuedConnection);
        };
        // Its connection stays counted until the query has ended.
        const auto end = [this, client] {
            m_queriesInFlight.remove(client);
            if (m_openQueries.remove(client))
                QMetaObject::invokeMethod(this, &SearchController::startWaitingQueries, Qt::QueuedConnection);
        };
        connect(client, &DisplayQuery::resultReady, this, end);
        connect(client, &QObject::destroyed, this, end);
        // A display that is slow to connect or to answer sends little: it
        // gives its place up after a while and goes on outside the count,
        // so that displays with a dead control port (each waiting for its
        // connection time-out) cannot hold the others back. It still holds
        // one of the kMaxOpenQueries, so a search of many silent displays
        // never opens more connections than that.
        const QPointer<SearchController> self(this);
        QTimer::singleShot(kQueryPlaceMs, client, [self, leave] {
            if (self)
                leave();
        });
        client->start(next.main, kControlPort, next.second);
    }
}

bool SearchController::startCommandQuery(int row, quint32 bits)
{
    if (row < 0 || row >= m_rows->size() || rowIsBusy(row))
        return false;
    (*m_rows)[row].commState = 0;
    return startRowQuery(row, bits, ReplyRoute::Command);
}

void SearchController::refreshRow(int row)
{
    if (row < 0 || row >= m_rows->size() || rowIsBusy(row))
        return;
    DisplayRow &info = (*m_rows)[row];
    info.commState = 0;
    startRowQuery(row, refreshRequestFlags(info, m_switchPowerSaveToNormal), ReplyRoute::Query);
    m_refreshInProgress = true;
    emit statusMessage(QCoreApplication::translate("SearchController", "Refreshing display information from %1 display(s)...").arg(m_pendingTcpQueries.count()), 0);
    qInfo() << "Display#" << row + 1 << "Requesting refresh of " << info.modelName << " at "
            << info.ipAddress.toString();
    emit rowChanged(row);
    emit controlsChanged(true);
}

void SearchController::powerOn(int row)
{
    if (!startCommandQuery(row, kPowerOn))
        return;
    m_powerCommandIssued = true;
    const DisplayRow &info = m_rows->at(row);
    qInfo() << "Display#" << row + 1 << "Requesting power on for" << info.modelName << "at"
            << info.ipAddress.toString();
    emit rowChanged(row);
    emit controlsChanged(true);
}

void SearchController::powerOff(int row)
{
    if (!startCommandQuery(row, kPowerOff))
        return;
    m_powerCommandIssued = true;
    const DisplayRow &info = m_rows->at(row);
    qInfo() << "Display#" << row + 1 << "Requesting power off for " << info.modelName << " at "
            << info.ipAddress.toString();
    emit rowChanged(row);
    emit controlsChanged(true);
}

void SearchController::setPowerSaveToAutoPowerSave(int row)
{
    if (!startCommandQuery(row, kPowerSaveSetAutoPowerSave))
        return;
    const DisplayRow &info = m_rows->at(row);
    qInfo() << "Display#" << row + 1 << "Requesting Power Save to Auto Power Save for " << info.modelName << " at "
            << info.ipAddress.toString();
    emit rowChanged(row);
    emit controlsChanged(true);
}

void SearchController::setPowerSaveToAutoStandby(int row)
{
    if (!startCommandQuery(row, kPowerSaveSetAutoStandby))
        return;
    const DisplayRow &info = m_rows->at(row);
    qInfo() << "Display#" << row + 1 << "Requesting Power Save to Auto Standby for " << info.modelName << " at "
            << info.ipAddress.toString();
    emit rowChanged(row);
    emit controlsChanged(true);
}
