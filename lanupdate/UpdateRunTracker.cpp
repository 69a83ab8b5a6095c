/*
 * Follows one LAN update run from the ticked rows to the written report. startRun() makes a report
 * entry per ticked row, lets power-save changes finish, then fills the queue; the queue's signals
 * move each entry on, and a successful job is followed by a verifier that re-reads the display's
 * version. Outcomes feed the staged rollout, which holds rows back through the queue's start gate
 * and can cancel those still waiting. The run ends in finishIfDone(), once the queue is done and
 * no verifier is left. Rows and entries are matched by IP address, because row indexes can change
 * during a run.
 */
#include "lanupdate/UpdateRunTracker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include "lanupdate/LanUpdateReadiness.h"
#include "lanupdate/PowerSaveChanger.h"
#include "lanupdate/UpdateQueue.h"
#include "lanupdate/UpdateStatus.h"

// The two waiting states have fixed texts; the three final ones are worded by VerificationResult
// from the row's expected and reported versions, so the table and the report read alike. Any other
// state gives an empty string.
QString RowOutcome::verificationText(const DisplayRow &row)
{
    VerificationResult result;
    result.expectedVersion = row.latestVersion;
    result.reportedVersion = row.reportedVersion;
    switch (row.verifyState) {
    case VERIFY_WAITING_FOR_RESTART:
        return QCoreApplication::translate("UpdateStatus", "Waiting for restart…");
    case VERIFY_READING_AGAIN:
        return QCoreApplication::translate("UpdateStatus", "Reading the firmware version again…");
    case VERIFY_VERIFIED:
        result.outcome = VerificationOutcome::Verified;
        return result.text();
    case VERIFY_VERSION_MISMATCH:
        result.outcome = VerificationOutcome::VersionMismatch;
        return result.text();
    case VERIFY_NOT_VERIFIED:
        result.outcome = VerificationOutcome::NotVerified;
        return result.text();
    default:
        return QString();
    }
}

// A bad verification counts even though the job itself succeeded. Otherwise the row must have left
// the queue (updateState 0) with a result that is neither idle, complete nor cancelled; a row
// still queued or running has not failed yet.
bool RowOutcome::lastUpdateFailed(const DisplayRow &row)
{
    if (row.verifyState == VERIFY_VERSION_MISMATCH || row.verifyState == VERIFY_NOT_VERIFIED)
        return true;
    return row.updateState == 0 && !wasCancelled(row) && row.updateResult != UPDATE_IDLE
        && row.updateResult != UPDATE_COMPLETE;
}

bool RowOutcome::wasCancelled(const DisplayRow &row)
{
    return row.updateState == 0 && (row.updateCancelled || row.updateResult == UPDATE_CANCELLED);
}

UpdateRunTracker::UpdateRunTracker(DisplayRows *rows, QObject *parent) : QObject(parent), m_rows(rows)
{
    // Registering the type lets a VerificationResult travel through queued signal connections.
    qRegisterMetaType<VerificationResult>();
}

UpdateRunTracker::~UpdateRunTracker() = default;

// Call once, before startRun(), which refuses to run without a queue; a second call with the same
// queue would connect its signals twice. The start gate holds a bare pointer to this object and,
// unlike the connections, does not end with it, so the queue must not ask the gate after the
// tracker is gone.
void UpdateRunTracker::attach(UpdateQueue *queue, PowerSaveChanger *powerSave)
{
    m_queue = queue;
    m_powerSave = powerSave;
    connect(queue, &UpdateQueue::runQueued, this, &UpdateRunTracker::onRunQueued);
    connect(queue, &UpdateQueue::jobStarted, this, [this](int row) {
        if (row < 0 || row >= m_rows->size())
            return;
        const int e = entryIndexOf(m_rows->at(row).ipAddress);
        if (e >= 0) {
            m_report.entry(e).jobStart = QDateTime::currentDateTime();
            emit entryChanged(e);
        }
    });
    connect(queue, &UpdateQueue::jobEnded, this, &UpdateRunTracker::onJobEnded);
    connect(queue, &UpdateQueue::queuedRowCancelled, this, &UpdateRunTracker::onQueuedRowCancelled);
    connect(queue, &UpdateQueue::queueFinished, this, &UpdateRunTracker::onQueueFinished);
    // The staged rollout holds the later stages back until the first one has ended verified.
    queue->setStartGate([this](int row) { return mayStartRow(row); });
}

RunReportEntry UpdateRunTracker::entryFor(const DisplayRow &row) const
{
    RunReportEntry e;
    e.model = row.modelName;
    e.serial = row.serialNumber;
    e.mac = row.macAddress;
    e.ip = row.ipAddress.toString();
    e.assetTag = row.assetTag;
    e.series = row.catalogSeries != SERIES_NONE ? QString::number(row.catalogSeries) : QString();
    // Taken before the update starts: onJobEnded() puts this version back into the row until the
    // display has been read again.
    e.versionBefore = row.currentVersion;
    e.targetVersion = row.latestVersion;
    return e;
}

// Returns false when a run is already going or no queue is attached. True means that the run was
// begun, not that it is still going: without a power-save step and with nothing to queue,
// runFinished() is emitted before this returns.
bool UpdateRunTracker::startRun()
{
    if (m_active || !m_queue)
        return false;
    m_report = RunReport();
    m_report.setRunStart(QDateTime::currentDateTime());
    // These two lists run parallel to the report's entries: position e in each belongs to entry e.
    // Whoever adds an entry must append to both.
    m_entryAddresses.clear();
    m_firmwareStatusBefore.clear();
    m_rollout = UpdateRollout();
    m_stagesAssigned = false;
    m_stopRequested = false;
    m_active = true;
    m_queueDone = false;

    // The readiness rules the window's update command applies: a display that
    // does not answer, whose update address cannot be reached, that is not
    // powered on or whose web server is off is not sent firmware.
    const QList<LanUpdateReadiness::Blocker> blocked =
        LanUpdateReadiness::blockers(*m_rows, m_enableHttpServerAutomatically);
    QHash<int, QString> refusal;
    for (const LanUpdateReadiness::Blocker &b : blocked)
        refusal.insert(b.row, b.reason);
    for (int i = 0; i < m_rows->size(); ++i) {
        DisplayRow &row = (*m_rows)[i];
        if (!row.updateSelected)
            continue;
        RunReportEntry e = entryFor(row);
        if (refusal.contains(i)) {
            e.outcome = RunOutcome::Skipped;
            e.statusText = tr("Not updated: %1", "1=why the display cannot be updated via LAN").arg(refusal.value(i));
            // Unticked, the refused row drops out of the selection before the queue is filled,
            // while its entry stays in the report as skipped.
            row.updateSelected = false;
            qInfo().noquote() << "Display #" << i + 1 << "Not updated:" << refusal.value(i)
                              << "IP address:" << row.ipAddress.toString();
            emit rowChanged(i);
        } else if (row.downloadState != 3) {
            e.outcome = RunOutcome::Skipped;
            e.statusText = tr("Not updated: the firmware file is not downloaded.");
        } else {
            e.outcome = RunOutcome::Pending;
        }
        m_report.addEntry(e);
        m_entryAddresses.append(row.ipAddress);
        m_firmwareStatusBefore.append(row.firmwareStatus);
    }

    if (m_powerSave) {
        // Connected before the start, so that a signal raised during the call is not missed, and
        // for one shot, so that a later power-save round does not queue this run again.
        connect(m_powerSave, &PowerSaveChanger::queueRequested, this, &UpdateRunTracker::queueRun,
                Qt::SingleShotConnection);
        m_powerSave->startPowerSaveChanges();
    } else {
        queueRun();
    }
    return true;
}

// Second half of startRun(), entered directly or when the power-save changes are through. The
// order matters: sort out the dropped displays, fill the queue, give reasons to those it did not
// take, assign stages, and then apply a stop requested in the meantime.
void UpdateRunTracker::queueRun()
{
    if (!m_active)
        return;
    // A display whose power-save change failed was unticked: it stays out of this run.
    for (int e = 0; e < m_report.size(); ++e) {
        RunReportEntry &entry = m_report.entry(e);
        const int index = rowIndexOf(m_entryAddresses.at(e));
        // Pending entries had a ticked row in startRun(), so a row now missing or unticked was
        // lost during the power-save step.
        if (entry.outcome == RunOutcome::Pending && (index < 0 || !m_rows->at(index).updateSelected)) {
            entry.outcome = RunOutcome::Failed;
            entry.statusText = tr("Not updated: the display did not accept the power-save change.");
        }
    }
    // When rows are queued, runQueued() leads to onRunQueued(), which sets the stages; the steps
    // below then find little left to do.
    m_queue->queueUpdates();
    // Nothing queued: runQueued() did not come, and the displays left waiting
    // get their reason here.
    markUnqueued();
    // Reached when nothing was queued. markUnqueued() has by then settled the waiting entries as
    // skipped, so the rollout usually covers no display at all.
    if (!m_stagesAssigned)
        assignStages();
    if (m_stopRequested && !m_rollout.stopped()) {
        m_rollout.interrupt();
        stopRollout();
    }
    if (!m_queue->isActive()) {
        // Nothing could be queued: the run ends here, with its record.
        m_queueDone = true;
        finishIfDone();
    }
}

// Counts just the pending entries, so skipped displays neither use up the first stage nor enlarge
// the run. With the automatic policy and entries pending, skipped, pending, pending, pending, the
// run size is 4: entry 0 gets stage 1, entries 2 to 4 get stage 2, and entry 1 keeps the stage it
// had.
void UpdateRunTracker::assignStages()
{
    QList<int> running;
    for (int e = 0; e < m_report.size(); ++e) {
        if (m_report.entry(e).outcome == RunOutcome::Pending)
            running << e;
    }
    m_rollout = UpdateRollout(m_policy, int(running.size()));
    for (int k = 0; k < running.size(); ++k)
        m_report.entry(running.at(k)).stage = m_rollout.stageOf(k);
    m_stagesAssigned = true;
    if (!running.isEmpty())
        qInfo().noquote() << "Rollout:" << UpdateRollout::describe(m_policy, int(running.size()));
}

// The queue asks this through the start gate. Outside a run nothing is held back; during one, a
// row without an entry has no stage and is held back just by a stopped rollout.
bool UpdateRunTracker::mayStartRow(int row) const
{
    if (!m_active || row < 0 || row >= m_rows->size())
        return true;
    const int e = entryIndexOf(m_rows->at(row).ipAddress);
    if (e < 0)
        return !m_rollout.stopped();
    return m_rollout.mayStart(m_report.entry(e).stage);
}

// Call once per ended display, with its final outcome already in the entry: each call can lower
// the first-stage count or raise the failure count. Entries without a stage are announced but do
// not affect the rollout.
void UpdateRunTracker::noteOutcome(int e)
{
    const RunReportEntry &entry = m_report.entry(e);
    emit entryChanged(e);
    if (entry.stage <= 0)
        return;
    if (m_rollout.recordOutcome(entry.stage, entry.outcome, entry.ip))
        stopRollout();
}

void UpdateRunTracker::stopRollout()
{
    const QString reason = m_rollout.stopText();
    // Stored before the cancelling below, so that the reason is already in the report should the
    // queue finish during that call.
    m_report.setStopReason(reason);
    qInfo().noquote() << "Rollout stopped:" << reason;
    // Every display still waiting is left alone; running ones finish.
    m_stopping = true;
    // The flag tells onQueuedRowCancelled() that the rollout, not the operator, is dropping these
    // rows. It is set for the length of this call alone, so the queue's signal has to be delivered
    // directly, not queued.
    m_queue->cancelQueuedUpdates();
    m_stopping = false;
    emit rolloutStopped(reason);
}

// Does nothing outside a run or once the rollout has stopped, so the first stop reason is kept.
// Running jobs and verifications carry on.
void UpdateRunTracker::stopStarting()
{
    if (!m_active || m_rollout.stopped())
        return;
    m_stopRequested = true;
    // Before the queue is filled (power-save changes pending) queueRun() stops it at once.
    if (!m_stagesAssigned)
        return;
    m_rollout.interrupt();
    stopRollout();
}

// Jobs and verifications stop differently. The queue ends its cancelled jobs on its next tick, and
// they come back through onJobEnded(); waiting verifiers are ended right here, without a
// finished() result. The return value counts the jobs, not the verifiers.
int UpdateRunTracker::cancelRunning()
{
    const int cancelled = m_queue ? m_queue->cancelRunningUpdates() : 0;
    // A copy of the keys, because the loop takes entries out of the hash it walks.
    const QList<QString> keys = m_verifiers.keys();
    for (const QString &key : keys) {
        PostUpdateVerifier *verifier = m_verifiers.take(key);
        verifier->cancel();
        verifier->deleteLater();
        const int e = entryIndexOf(QHostAddress(key));
        if (e >= 0) {
            m_report.entry(e).outcome = RunOutcome::NotVerified;
            m_report.entry(e).statusText = tr("Not verified: interrupted before the display was re-read.");
            emit entryChanged(e);
        }
        const int index = rowIndexOf(QHostAddress(key));
        if (index >= 0) {
            (*m_rows)[index].verifyState = VERIFY_NOT_VERIFIED;
            emit rowChanged(index);
        }
    }
    // With the queue already finished, the verifiers were all that kept the run open, so it may
    // end here.
    finishIfDone();
    return cancelled;
}

int UpdateRunTracker::rowIndexOf(const QHostAddress &address) const
{
    for (int i = 0; i < m_rows->size(); ++i) {
        if (m_rows->at(i).ipAddress == address)
            return i;
    }
    return -1;
}

int UpdateRunTracker::entryIndexOf(const QHostAddress &address) const
{
    return int(m_entryAddresses.indexOf(address));
}

// During a run begun by startRun() this finds the entries in place and adds only ticked rows that
// have none yet. Stages are handed out once per run, so they are not reassigned if the queue is
// filled again.
void UpdateRunTracker::onRunQueued()
{
    if (!m_active) {
        // The queue was started without startRun(): the run is what it queued.
        m_report = RunReport();
        m_report.setRunStart(QDateTime::currentDateTime());
        m_entryAddresses.clear();
        m_firmwareStatusBefore.clear();
        m_rollout = UpdateRollout();
        m_stagesAssigned = false;
        m_active = true;
    }
    // The queue has work again; without this, the last verifier to finish could close the run
    // while jobs are still waiting.
    m_queueDone = false;
    for (const DisplayRow &row : std::as_const(*m_rows)) {
        if (!row.updateSelected || entryIndexOf(row.ipAddress) >= 0)
            continue;
        RunReportEntry e = entryFor(row);
        e.outcome = RunOutcome::Pending;
        m_report.addEntry(e);
        m_entryAddresses.append(row.ipAddress);
        m_firmwareStatusBefore.append(row.firmwareStatus);
    }
    markUnqueued();
    if (!m_stagesAssigned)
        assignStages();
}

// Sorts the pending entries that have not started: a row in updateState 1 is waiting in the queue
// and stays pending, and everything else is closed as skipped with a reason. A started job is left
// alone, even though its row is no longer in state 1.
void UpdateRunTracker::markUnqueued()
{
    for (int e = 0; e < m_report.size(); ++e) {
        RunReportEntry &entry = m_report.entry(e);
        if (entry.outcome != RunOutcome::Pending || entry.jobStart.isValid())
            continue;
        const int index = rowIndexOf(m_entryAddresses.at(e));
        const DisplayRow *row = index >= 0 ? &m_rows->at(index) : nullptr;
        if (row && row->updateState == 1) {
            entry.statusText = updateStatusText(1);
        } else {
            entry.outcome = RunOutcome::Skipped;
            entry.statusText = row && row->downloadState != 3 ? tr("Not updated: the firmware file is not downloaded.")
                                                              : tr("Not updated: no LAN update for this display.");
        }
    }
}

// A cancelled job, a failed one, and one that needs a manual power cycle are final here and go to
// noteOutcome(). A plain success is not: its entry stays pending until onVerified(), so the first
// stage is not released by a finished upload alone.
void UpdateRunTracker::onJobEnded(int index)
{
    if (!m_active || index < 0 || index >= m_rows->size())
        return;
    DisplayRow &row = (*m_rows)[index];
    const int e = entryIndexOf(row.ipAddress);
    if (e < 0)
        return;
    RunReportEntry &entry = m_report.entry(e);
    entry.jobEnd = QDateTime::currentDateTime();
    // A job that ended without a noted start is recorded with zero duration instead of an invalid
    // start time.
    if (!entry.jobStart.isValid())
        entry.jobStart = entry.jobEnd;

    if (row.updateResult == UPDATE_CANCELLED) {
        // Stopped by the operator before the display wrote anything: not a failure.
        entry.outcome = RunOutcome::Cancelled;
        entry.statusText = QCoreApplication::translate("UpdateStatus", "Cancelled");
        noteOutcome(e);
        return;
    }
    if (row.updateResult != 3) {
        entry.outcome = RunOutcome::Failed;
        // The job's own detail text is preferred; the general text for the result code is the
        // fallback.
        entry.statusText = row.updateResultDetail.isEmpty() ? updateStatusText(row.updateResult) : row.updateResultDetail;
        noteOutcome(e);
        return;
    }
    if (row.manualPowerCycle == 2) {
        // The display restarts only when someone cycles its power: nothing to re-read now.
        entry.outcome = RunOutcome::NotVerified;
        entry.statusText = tr("Success. Not verified: the display's AC power must be cycled by hand.");
        // NotVerified counts as a failure in the rollout, so a display like this in the first
        // stage stops the run, although its upload succeeded.
        noteOutcome(e);
        return;
    }

    // Until the display answers with its new version, the row shows what it had.
    row.currentVersion = entry.versionBefore;
    row.firmwareStatus = m_firmwareStatusBefore.value(e, row.firmwareStatus);
    row.verifyState = VERIFY_WAITING_FOR_RESTART;
    entry.statusText = RowOutcome::verificationText(row);

    VerificationTarget target;
    target.address = row.ipAddress;
    target.seriesByUdp = row.seriesByUdp;
    target.expectedVersion = row.latestVersion;
    target.restartWaitSecs = PostUpdateVerifier::restartWaitSecs(row.updateViaHTTPDurationSecs);

    const QString key = row.ipAddress.toString();
    // One verifier per address: a leftover from an earlier job must not report into this one.
    // Deleting null is harmless when there is none.
    delete m_verifiers.take(key);
    auto *verifier = new PostUpdateVerifier(this);
    if (m_timingSet)
        verifier->setTiming(m_timing);
    m_verifiers.insert(key, verifier);
    // The callbacks keep the address, not the index or the row reference, because rows may move or
    // disappear during the restart wait. Each callback looks the row up afresh.
    const QHostAddress address = row.ipAddress;
    connect(verifier, &PostUpdateVerifier::finished, this,
            [this, address](const VerificationResult &result) { onVerified(address, result); });
    // The restart wait is over: the row says that the display is being read again.
    connect(verifier, &PostUpdateVerifier::queryStarted, this, [this, address](int attempt) {
        // Only the first query changes the text, and only while the row still waits, so a late
        // signal cannot overwrite a final state.
        const int at = rowIndexOf(address);
        if (attempt != 1 || at < 0 || (*m_rows)[at].verifyState != VERIFY_WAITING_FOR_RESTART)
            return;
        (*m_rows)[at].verifyState = VERIFY_READING_AGAIN;
        emit rowChanged(at);
    });
    // Used for the log line only; the verifier gets its wait through setTiming() and the target. A
    // wait of 90 s gives 90000 ms and is logged as 90.0, while a set timing of 500 ms is logged as
    // 0.5.
    const int waitMs = m_timingSet && m_timing.restartWaitMs >= 0 ? m_timing.restartWaitMs : target.restartWaitSecs * 1000;
    qInfo().noquote() << "Display #" << index + 1 << "Waiting" << QString::number(waitMs / 1000.0, 'f', 1)
                      << "s for the restart, then reading the version again. IP address:" << key;
    verifier->start(target);
    emit entryChanged(e);
}

void UpdateRunTracker::onVerified(const QHostAddress &address, const VerificationResult &result)
{
    const QString key = address.toString();
    // Taken out of the hash first, since finishIfDone() waits for it to be empty. Deletion is
    // deferred because the verifier is the sender of the signal being handled.
    if (PostUpdateVerifier *verifier = m_verifiers.take(key))
        verifier->deleteLater();

    const int e = entryIndexOf(address);
    if (e >= 0) {
        RunReportEntry &entry = m_report.entry(e);
        entry.versionAfter = result.reportedVersion;
        entry.statusText = result.text();
        switch (result.outcome) {
        case VerificationOutcome::Verified: entry.outcome = RunOutcome::Verified; break;
        case VerificationOutcome::VersionMismatch: entry.outcome = RunOutcome::Mismatch; break;
        case VerificationOutcome::NotVerified: entry.outcome = RunOutcome::NotVerified; break;
        }
    }

    // The display may have left the list in the meantime: its entry is still completed above, and
    // just the row part is skipped.
    const int index = rowIndexOf(address);
    qInfo().noquote() << "Display #" << index + 1 << result.text() << "IP address:" << key;
    if (index >= 0) {
        DisplayRow &row = (*m_rows)[index];
        row.reportedVersion = result.reportedVersion;
        switch (result.outcome) {
        case VerificationOutcome::Verified:
            row.verifyState = VERIFY_VERIFIED;
            row.currentVersion = result.reportedVersion;
            row.firmwareStatus = 4;
            break;
        case VerificationOutcome::VersionMismatch:
            row.verifyState = VERIFY_VERSION_MISMATCH;
            row.currentVersion = result.reportedVersion;
            // Ticked again, as a row whose update failed stays ticked: both need another go.
            row.updateSelected = true;
            break;
        case VerificationOutcome::NotVerified:
            // No version was confirmed, so currentVersion keeps the one from before the update
            // that onJobEnded() put back.
            row.verifyState = VERIFY_NOT_VERIFIED;
            row.updateSelected = true;
            break;
        }
        emit rowChanged(index);
    }
    // Must come before finishIfDone(): this result can stop the rollout, and the summary needs
    // that reason.
    if (e >= 0)
        noteOutcome(e);
    finishIfDone();
}

// The outcome is written directly, not through noteOutcome(): a display that did not start says
// nothing about the firmware, and counting it while stopRollout() is cancelling would serve no
// purpose.
void UpdateRunTracker::onQueuedRowCancelled(int index)
{
    if (!m_active || index < 0 || index >= m_rows->size())
        return;
    const int e = entryIndexOf(m_rows->at(index).ipAddress);
    if (e < 0)
        return;
    if (m_stopping) {
        m_report.entry(e).outcome = RunOutcome::NotStarted;
        m_report.entry(e).statusText = m_rollout.notStartedText();
    } else {
        m_report.entry(e).outcome = RunOutcome::Cancelled;
        m_report.entry(e).statusText = QCoreApplication::translate("UpdateStatus", "Cancelled");
    }
    emit entryChanged(e);
}

void UpdateRunTracker::onQueueFinished()
{
    if (!m_active)
        return;
    // Not yet the end of the run: displays may still be restarting, and then the last onVerified()
    // closes it.
    m_queueDone = true;
    finishIfDone();
}

// The verified count is shown even at zero, other parts only when they are not. Mismatches are
// added to the failures: 5 verified, 1 failed, 1 mismatch and 2 skipped read "5 updated and
// verified, 2 failed, 2 skipped".
QString UpdateRunTracker::summaryText(const RunReport::Counts &c)
{
    QStringList parts;
    parts << tr("%1 updated and verified").arg(c.verified);
    if (c.failed + c.mismatch > 0)
        parts << tr("%1 failed").arg(c.failed + c.mismatch);
    if (c.notVerified > 0)
        parts << tr("%1 not verified").arg(c.notVerified);
    if (c.cancelled > 0)
        parts << tr("%1 cancelled").arg(c.cancelled);
    if (c.skipped > 0)
        parts << tr("%1 skipped").arg(c.skipped);
    if (c.notStarted > 0)
        parts << tr("%1 not started").arg(c.notStarted);
    return parts.join(QLatin1String(", "));
}

// Called wherever one of the run's last obstacles may have gone; it returns until both the queue
// and the verifiers are done. Clearing m_active makes a second call for the same run do nothing.
void UpdateRunTracker::finishIfDone()
{
    if (!m_active || !m_queueDone || !m_verifiers.isEmpty())
        return;
    for (int e = 0; e < m_report.size(); ++e) {
        RunReportEntry &entry = m_report.entry(e);
        if (entry.outcome == RunOutcome::Pending) {
            // Queued, but its row went away before its job could start.
            entry.outcome = RunOutcome::Skipped;
            entry.statusText = tr("Not updated: the display left the list before its update started.");
        }
    }
    m_report.setRunEnd(QDateTime::currentDateTime());
    // Cleared before runFinished() goes out, so that a slot may call startRun() again at once.
    m_active = false;

    RunSummary summary;
    summary.counts = m_report.counts();
    summary.text = summaryText(summary.counts);
    for (int e = 0; e < m_report.size(); ++e) {
        const RunOutcome o = m_report.entry(e).outcome;
        // Cancelled, skipped and not-started displays are left out: the list holds those whose
        // update was tried without a verified result.
        if (o == RunOutcome::Failed || o == RunOutcome::Mismatch || o == RunOutcome::NotVerified)
            summary.failedAddresses << m_entryAddresses.at(e);
    }
    summary.stopReason = m_report.stopReason();
    if (!summary.stopReason.isEmpty())
        summary.text += QStringLiteral("; ") + summary.stopReason;
    summary.record = m_report;
    // A set base name takes precedence over the reports folder. A failed write is logged and
    // handed on in the summary, but does not keep the run from finishing.
    summary.report = m_reportBase.isEmpty() ? m_report.write(m_reportsFolder) : m_report.writeAs(m_reportBase);
    if (summary.report.ok)
        qInfo().noquote() << "Run report written:" << QDir::toNativeSeparators(summary.report.csvPath)
                          << QDir::toNativeSeparators(summary.report.jsonPath);
    else
        qWarning().noquote() << "Run report not written:" << summary.report.error;
    qInfo().noquote() << "Update run finished:" << summary.text;
    // Stored before the signal, so slots can already read it. The signal carries the local copy,
    // which a run started from a slot does not change.
    m_lastSummary = summary;
    emit runFinished(summary);
}
