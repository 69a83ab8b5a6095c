/*
 * Waits out a display's restart, then asks for its version until it gets a usable answer or runs
 * out of attempts. One single-shot timer serves both the first wait and the pauses between
 * queries, and each expiry creates a fresh DisplayQuery. The reply goes through the static
 * judge(), which needs no object state; only a NotVerified outcome leads to another round.
 * m_running spans the whole sequence, while m_query is set only while a query is out.
 */
#include "lanupdate/PostUpdateVerifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include "catalog/FirmwareDatabase.h"
#include "discovery/ControlProtocol.h"
#include "discovery/SearchController.h"

namespace {

// An empty result means "no usable version", which judge() turns into NotVerified and so into
// another attempt instead of a mismatch.
QString reportedVersionOf(const DisplayQueryReply &reply)
{
    const QString revision = reply.revision.trimmed();
    // A placeholder revision is what some displays answer while they boot.
    if (!revision.isEmpty() && !revision.contains(QLatin1String("-.-")))
        return revision;
    return QString();
}

bool sameVersion(const QString &a, const QString &b)
{
    // Equal texts match at once, even where compareVersions() could not parse them.
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    int error = 0;
    const int order = compareVersions(a, b, error);
    // compareVersions() also says 0 for versions it cannot compare.
    return error == 0 && order == 0;
}

} // namespace

QString VerificationResult::text() const
{
    switch (outcome) {
    case VerificationOutcome::Verified:
        return QCoreApplication::translate("UpdateStatus", "Verified: %1").arg(reportedVersion);
    case VerificationOutcome::VersionMismatch:
        return QCoreApplication::translate("UpdateStatus", "Version mismatch: expected %1, display reports %2")
            .arg(expectedVersion, reportedVersion);
    case VerificationOutcome::NotVerified:
        break;
    }
    return QCoreApplication::translate("UpdateStatus", "Not verified: display did not answer after restart");
}

int PostUpdateVerifier::restartWaitSecs(int catalogUpdateDurationSecs)
{
    // For example, 10 gives 30, 120 stays 120 and 600 gives 180.
    return qBound(kMinimumRestartWaitSecs, catalogUpdateDurationSecs, kMaximumRestartWaitSecs);
}

quint32 PostUpdateVerifier::requestFlags(int seriesByUdp)
{
    // Model, serial and power are requested for either kind of series; only the pair of version
    // bits depends on seriesByUdp.
    quint32 bits = ControlRequest::ModelName | ControlRequest::SerialNumber | ControlRequest::PowerStatus;
    if (SearchController::isNewerSeries(seriesByUdp))
        bits |= ControlRequest::VersionOld | ControlRequest::ComponentVersionsOld;
    else
        bits |= ControlRequest::ComponentVersionsNew | ControlRequest::VersionNew;
    return bits;
}

VerificationResult PostUpdateVerifier::judge(const QString &expectedVersion, const DisplayQueryReply &reply)
{
    // The outcome starts as NotVerified, so both early returns below only have to leave it alone.
    // The reply is stored first so that the caller still gets its result code.
    VerificationResult result;
    result.expectedVersion = expectedVersion.trimmed();
    result.reply = reply;
    if (reply.result != 0)
        return result;
    const QString reported = reportedVersionOf(reply);
    if (reported.isEmpty())
        return result;
    result.reportedVersion = reported;
    result.outcome = sameVersion(reported, result.expectedVersion) ? VerificationOutcome::Verified
                                                                    : VerificationOutcome::VersionMismatch;
    return result;
}

PostUpdateVerifier::PostUpdateVerifier(QObject *parent)
    : QObject(parent), m_waitTimer(new QTimer(this))
{
    m_waitTimer->setSingleShot(true);
    connect(m_waitTimer, &QTimer::timeout, this, &PostUpdateVerifier::startQuery);
}

PostUpdateVerifier::~PostUpdateVerifier()
{
    cancel();
}

void PostUpdateVerifier::start(const VerificationTarget &target)
{
    // A start during a running verification replaces it; the earlier one never emits finished().
    cancel();
    m_target = target;
    m_attempt = 0;
    m_running = true;
    // With restartWaitMs at -1, a target of 60 s gives 60000 ms; a restartWaitMs of 0 queries as
    // soon as the event loop runs.
    m_firstWaitMs = m_timing.restartWaitMs >= 0 ? m_timing.restartWaitMs : qMax(target.restartWaitSecs, 0) * 1000;
    m_waitClock.start();
    m_waitTimer->start(m_firstWaitMs);
}

void PostUpdateVerifier::cancel()
{
    m_waitTimer->stop();
    if (m_query) {
        // deleteLater() only takes effect in the event loop, so the query is disconnected first to
        // keep a late answer from arriving here.
        m_query->disconnect(this);
        m_query->deleteLater();
        m_query = nullptr;
    }
    m_running = false;
    m_querying = false;
}

int PostUpdateVerifier::remainingRestartWaitMs() const
{
    // Pauses between retries are not reported: m_attempt is above 0 from the first query on. With
    // a first wait of 60000 ms and 45000 ms elapsed the result is 15000.
    if (!m_running || m_attempt > 0)
        return 0;
    return int(qMax<qint64>(0, m_firstWaitMs - m_waitClock.elapsed()));
}

void PostUpdateVerifier::startQuery()
{
    ++m_attempt;
    m_querying = true;
    auto *query = new DisplayQuery(this);
    m_query = query;
    query->setTiming(m_timing.query);
    query->setRequestFlags(int(requestFlags(m_target.seriesByUdp)));
    connect(query, &DisplayQuery::resultReady, this, &PostUpdateVerifier::onQueryResult);
    emit queryStarted(m_attempt);
    query->start(m_target.address, m_target.port, m_target.secondAddress);
}

void PostUpdateVerifier::onQueryResult(const DisplayQueryReply &reply)
{
    // Drops a result that is not from the current query, which a cancel() or new start() may have
    // replaced.
    if (!m_running || sender() != m_query)
        return;
    m_query->disconnect(this);
    m_query->deleteLater();
    m_query = nullptr;
    m_querying = false;

    VerificationResult result = judge(m_target.expectedVersion, reply);
    result.attempts = m_attempt;
    // With attempts at 4, unanswered queries 1 to 3 each schedule another and the fourth falls
    // through to finished(). A setting below 1 still allows one query.
    if (result.outcome == VerificationOutcome::NotVerified && m_attempt < qMax(m_timing.attempts, 1)) {
        m_waitTimer->start(qMax(m_timing.retryIntervalMs, 0));
        return;
    }
    // Cleared before the signal, so a slot may call start() again from within finished().
    m_running = false;
    emit finished(result);
}
