/*
 * Runs the firmware updates of the ticked rows, one job per row and a limited number at a time,
 * paced by a timer. queueUpdates prepares the jobs and starts the timer; each tick starts waiting
 * rows while slots are free, polls the running ones and stops the timer when nothing runs or
 * waits. A row's updateState is 0 when idle, 1 when queued and 2 when running, and
 * m_runningUpdates counts the occupied slots. Jobs are keyed by row index, so rows must keep their
 * positions during a run.
 */
#include "lanupdate/UpdateQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "catalog/FirmwareDatabase.h"
#include "lanupdate/UpdateEstimate.h"

namespace {
// Only the name part: a catalog entry must not steer the job to a file
// outside the firmware folder.
QString fileNamePart(const QString &name)
{
    // Cuts after the last slash, then keeps what follows the last backslash: "a/b\fw.bin" becomes
    // "b\fw.bin" and then "fw.bin". A name without separators passes unchanged, because
    // lastIndexOf gives -1 and the cut starts at 0.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).section(QLatin1Char('\\'), -1);
}
} // namespace

UpdateQueue::UpdateQueue(DisplayRows *rows, const FirmwareDatabase *database, QTimer *firmUpdateTimer,
                         QObject *parent)
    : QObject(parent), m_rows(rows), m_database(database), m_timer(firmUpdateTimer)
{
    // Only a timer created here is connected to onQueueTick. A caller that passes its own has to
    // route the timeout there itself, and its interval is still set to one second below.
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &UpdateQueue::onQueueTick);
    }
    m_timer->setInterval(1000);
}

UpdateQueue::~UpdateQueue()
{
    // Jobs still running end with the queue, before the rows they report to.
    for (LanUpdateJob *job : std::as_const(m_jobs))
        delete job;
    m_jobs.clear();
}

// The job leaves the map at once, so later lookups no longer find it, but the object is destroyed
// only when control is back in the event loop. An index without a job is harmless, and the range
// check keeps a stale index from touching the rows.
void UpdateQueue::dropJob(int index)
{
    if (LanUpdateJob *job = m_jobs.take(index))
        job->deleteLater();
    if (index >= 0 && index < m_rows->size())
        (*m_rows)[index].hasUpdateJob = false;
}

// The switches are handed to a job in prepareRow, so a change made here does not reach jobs that
// are already queued or running.
void UpdateQueue::setApplicationSwitches(bool enableHttpServerAutomatically, bool switchPowerSaveToNormal)
{
    m_enableHttpServerAutomatically = enableHttpServerAutomatically;
    m_switchPowerSaveToNormal = switchPowerSaveToNormal;
}

int UpdateQueue::tickIntervalMs() const
{
    return m_timer->interval();
}

void UpdateQueue::setTimings(int tickMs, const UpdateTimings &jobTimings)
{
    m_timer->setInterval(tickMs);
    // Passed on only when prepareRow creates a job, whereas the tick interval goes straight to the
    // timer.
    m_jobTimings = jobTimings;
}

bool UpdateQueue::isActive() const
{
    return m_timer->isActive();
}

int UpdateQueue::remainingEstimate() const
{
    return UpdateEstimate::remainingEstimate(*m_rows, m_limit);
}

// Finds the row's firmware files, sets up its job and marks the row queued. Both early returns
// come before anything is changed, so a refused row keeps its state and its previous result.
bool UpdateQueue::prepareRow(int index)
{
    DisplayRow &row = (*m_rows)[index];
    const int n = index + 1;
    // A series without update protocol is not queued at all (and keeps no job
    // object, which would lock the row in the table).
    if (row.catalogSeries == SERIES_NONE)
        return false;
    FirmwareDefinition release;
    // A return value of 0 means that a release was found and filled in.
    if (!m_database || m_database->findFirmwareForDisplay(row.modelName, row.serialNumber, release) != 0)
        return false;

    QString paths[kUpdateComponents];
    int count = 0;
    // Without a list of unpacked files the download itself is the only package and takes slot 0.
    // Otherwise the listed files fill the slots in order, and entries beyond kUpdateComponents are
    // ignored because the array ends there.
    if (release.unpackedFileInfo.isEmpty()) {
        const QString name = fileNamePart(release.downloadLoc);
        paths[0] = m_cacheFolder + QLatin1Char('/') + name;
        count = 1;
        qInfo().noquote() << "Display #" << n << "Firmware file " << name << "is ready for ModelName:" << row.modelName;
    } else {
        for (int f = 0; f < release.unpackedFileInfo.size() && f < kUpdateComponents; ++f) {
            const QString name = fileNamePart(release.unpackedFileInfo.at(f).fileName);
            paths[f] = m_cacheFolder + QLatin1Char('/') + name;
            ++count;
            qInfo().noquote() << "Display #" << n << "Firmware file #" << f + 1 << " " << name
                              << "is ready for ModelName:" << row.modelName;
        }
    }

    // The subscript inserts a null entry for a new index, and the reference lets the new job be
    // stored straight into it. A job already held for this row is reused and set up again.
    LanUpdateJob *&job = m_jobs[index];
    if (!job) {
        job = new LanUpdateJob(this);
        job->setTimings(m_jobTimings);
    }
    row.hasUpdateJob = true;
    const QString host = (row.useIP2 != 0 ? row.ip2Address : row.ipAddress).toString();
    bool selected[kUpdateComponents];
    // Selects the leading components: with numPACComponents at 3, slots 0 to 2 are true and 3 to 5
    // false.
    for (int j = 0; j < kUpdateComponents; ++j)
        selected[j] = j < row.numPACComponents;

    qInfo().noquote() << "Display #" << n << "Queuing update for Model:" << row.modelName
                      << "update IP address:" << host << "Update file:" << QDir::toNativeSeparators(paths[0])
                      << "Component count:" << count;
    UpdateParams params;
    params.startDelayMs = 0;
    params.seriesCode = row.catalogSeries;
    params.fileCount = count;
    params.needPowerSaveNormal = row.needPowerSaveModeToNormal != 0;
    params.uploadPort = row.httpUploadPort;
    params.enableHttpServerAutomatically = m_enableHttpServerAutomatically;
    params.switchPowerSaveToNormal = m_switchPowerSaveToNormal;
    params.expectedDurationSecs = row.updateViaHTTPDurationSecs;
    job->setupUpdate(index, host, paths, selected, params);
    // From here on the tick sees the row as queued. The fields below are cleared with it so that
    // percentages, details and the verification state of an earlier run don't show up in this one.
    row.updateState = 1;
    row.updateResult = 0;  // a cancelled row must not show the previous run's result
    row.updateCancelled = false;
    row.verifyState = 0;
    row.reportedVersion.clear();
    row.updateResultDetail.clear();
    row.componentPercent.fill(-1);
    row.commState = 0;
    return true;
}

// Queues each ticked row whose download state is 3 and that prepareRow accepts. Call it only while
// no update is running, since the slot count starts again from 0. If no row qualifies the timer
// stays as it was and runQueued is not emitted, but controlsChanged still is.
void UpdateQueue::queueUpdates()
{
    int queued = 0;
    for (int i = 0; i < m_rows->size(); ++i) {
        const DisplayRow &row = m_rows->at(i);
        if (row.updateSelected && row.downloadState == 3 && prepareRow(i)) {
            ++queued;
            emit rowChanged(i);
        }
    }
    if (queued > 0) {
        m_runningUpdates = 0;
        m_timer->start();
        emit runQueued();
    }
    emit controlsChanged(true);
}

// Needs a job in the map for this index, because the pointer is used unchecked; onQueueTick tests
// that before calling. The slot taken here is given back in pollRow.
void UpdateQueue::startRow(int index)
{
    DisplayRow &row = (*m_rows)[index];
    m_jobs.value(index)->startUpdate();
    row.updateState = 2;
    // The estimate leaves out rows without an expected duration, so the elapsed time is of use
    // only when there is one.
    if (row.updateViaHTTPDurationSecs > 0)
        row.updateTimer.restart();
    ++m_runningUpdates;
    qInfo().noquote() << "Display #" << index + 1 << "Starting update. Model:" << row.modelName
                      << "IP address:" << row.ipAddress.toString();
    emit jobStarted(index);
}

// Copies the job's progress into the row and, once the job has ended, records the result and frees
// the slot. Returns true only in that last case, which tells the tick that the table needs a full
// refresh.
bool UpdateQueue::pollRow(int index)
{
    DisplayRow &row = (*m_rows)[index];
    LanUpdateJob *job = m_jobs.value(index);
    const int n = index + 1;
    int percent = -1;
    row.uploading = job->uploadProgress(percent);
    row.uploadPercent = percent;
    for (int i = 0; i < kUpdateComponents; ++i) {
        const int s = job->componentStatusAt(i);
        // Status 2 is a component in progress, whose percentage is copied, and 3 is one that is
        // finished, shown as 100. The negative codes are failures and go to the log and the row's
        // result.
        if (s == 2) {
            row.componentPercent[size_t(i)] = job->componentProgressAt(i);
        } else if (s == 3) {
            row.componentPercent[size_t(i)] = 100;
        } else if (s == -4 && job->componentUpdateReportedFailed(i)) {
            qInfo().noquote() << "Display #" << n << "The display reported that the update of firmware #" << i + 1
                              << "failed. Model:" << row.modelName << "IP address:" << row.ipAddress.toString();
            row.updateResult = s;
        } else if (s == -5 || s == -4 || s == -3 || s == -2) {
            qInfo().noquote() << "Display #" << n << "Status:" << updateStatusText(s) << "for firmware #" << i + 1
                              << "for Model:" << row.modelName << "IP address:" << row.ipAddress.toString();
            row.updateResult = s;
        }
    }
    // The job has ended once its status left Running, whether or not any of
    // its components ever got a status of its own (a job with nothing to do
    // ends at once and would otherwise hold its slot for ever).
    if (job->status() == 2) {
        emit rowChanged(index);
        return false;
    }

    // Replaces any component code the loop stored, so the final result is that of the job as a
    // whole.
    row.updateResult = job->status();
    row.updateResultDetail = job->resultDetail();
    qInfo().noquote() << "Display #" << n << "Update result:" << updateStatusText(row.updateResult)
                      << "for Model:" << row.modelName << "IP address:" << row.ipAddress.toString();
    if (!row.updateResultDetail.isEmpty())
        qInfo().noquote() << "Display #" << n << row.updateResultDetail;
    // On success the row takes over the latest version and loses its tick, so the next
    // queueUpdates passes it by. After any other result the tick stays and the row can be queued
    // again.
    if (row.updateResult == 3) {
        row.currentVersion = row.latestVersion;
        row.firmwareStatus = 4;
        row.updateSelected = false;
        qInfo().noquote() << "Display #" << n << "Update complete. Model:" << row.modelName
                          << "IP address:" << row.ipAddress.toString();
    }
    // The row goes idle, its job is dropped and the slot is freed before the signals go out, so
    // directly connected handlers see the finished state.
    row.updateState = 0;
    dropJob(index);
    --m_runningUpdates;
    emit jobEnded(index);
    emit rowChanged(index);
    return true;
}

// One pass over the rows starts what may start and polls what runs, then reports the counts and
// the estimate, and ends the run when nothing is left. Idle and unticked rows are skipped.
void UpdateQueue::onQueueTick()
{
    const int noted = m_selectedRow ? m_selectedRow() : -1;
    const bool notedValid = noted >= 0 && noted < m_rows->size();
    const int notedState = notedValid ? m_rows->at(noted).updateState : 0;
    bool fullRefresh = false;
    int queued = 0;

    for (int i = 0; i < m_rows->size(); ++i) {
        DisplayRow &row = (*m_rows)[i];
        if (!row.updateSelected || row.updateState == 0)
            continue;
        if (!m_jobs.value(i)) {
            // Nothing can run for this row; let it go idle rather than count it for ever.
            row.updateState = 0;
            emit rowChanged(i);
            fullRefresh = true;
            continue;
        }
        if (row.updateState == 1) {
            // The start gate is asked only when a slot is free. A row it holds back counts as
            // queued without blocking the rows after it, which are still tried in the same pass.
            if (m_runningUpdates >= m_limit || (m_startGate && !m_startGate(i))) {
                ++queued;
                continue;
            }
            startRow(i);
        }
        // A row started just above is polled in the same pass. If its job ends at once, the slot
        // is free again for a later row in this loop.
        if (pollRow(i))
            fullRefresh = true;
    }
    // Catches changes of the selected row that are not an ending, such as going from queued to
    // running.
    if (notedValid && m_rows->at(noted).updateState != notedState)
        fullRefresh = true;

    const int t = remainingEstimate();
    QString text = QCoreApplication::translate("ArbenixWindow", "Updating firmware on %1 display(s) via LAN. %2 display(s) are queued.")
                       .arg(m_runningUpdates)
                       .arg(queued);
    // Both numbers are padded to two digits and minutes are not split into hours: 125 seconds
    // gives 02:05 and 3725 gives 62:05.
    text += QCoreApplication::translate("ArbenixWindow", " Total estimated time remaining: %1:%2", "1=minutes 2=seconds")
                .arg(t / 60, 2, 10, QLatin1Char('0'))
                .arg(t % 60, 2, 10, QLatin1Char('0'));
    emit statusMessage(text);
    emit controlsChanged(fullRefresh);

    // A row still queued behind a finished one starts on the next tick.
    if (m_runningUpdates <= 0 && queued == 0) {
        m_runningUpdates = 0;
        m_timer->stop();
        emit statusMessage(QCoreApplication::translate("ArbenixWindow", "Update finished"));
        qInfo().noquote() << "All updates finished";
        emit queueFinished();
    }
}

bool UpdateQueue::runningRow(int index) const
{
    return index >= 0 && index < m_rows->size() && m_rows->at(index).updateState == 2;
}

int UpdateQueue::cancellableRunningUpdates() const
{
    int n = 0;
    for (auto it = m_jobs.cbegin(); it != m_jobs.cend(); ++it)
        n += (runningRow(it.key()) && it.value()->canCancel()) ? 1 : 0;
    return n;
}

// The status test leaves out a job that has ended since the last tick while its row still reads as
// running.
int UpdateQueue::runningUpdatesPastCancelPoint() const
{
    int n = 0;
    for (auto it = m_jobs.cbegin(); it != m_jobs.cend(); ++it) {
        const LanUpdateJob *job = it.value();
        n += (runningRow(it.key()) && job->status() == 2 && !job->canCancel()) ? 1 : 0;
    }
    return n;
}

// Asks the running jobs to cancel and returns how many agreed. Row states and the slot count are
// left alone here; pollRow settles them once a job's status is no longer 2.
int UpdateQueue::cancelRunningUpdates()
{
    int cancelled = 0;
    for (int i = 0; i < m_rows->size(); ++i) {
        DisplayRow &row = (*m_rows)[i];
        LanUpdateJob *job = m_jobs.value(i);
        if (row.updateState != 2 || !job)
            continue;
        if (job->cancel()) {
            ++cancelled;
            qInfo().noquote() << "Display#" << i + 1 << "Canceling running update of " << row.modelName << " at "
                              << row.ipAddress.toString();
        } else if (job->status() == 2) {
            qInfo().noquote() << "Display#" << i + 1 << "Update of " << row.modelName << " at "
                              << row.ipAddress.toString()
                              << " cannot be cancelled: the display is writing firmware.";
        }
    }
    return cancelled;
}

// Builds the question from the two counts. With 2 cancellable and 1 past the point it names both
// and ends by asking; with 0 cancellable it returns early without a question, as there is nothing
// to decide.
QString UpdateQueue::cancelRunningConfirmationText(int cancellable, int pastPoint)
{
    QString text = QCoreApplication::translate(
        "ArbenixWindow",
        "A running update can be cancelled only until the display starts writing the new firmware. "
        "After that point it cannot be cancelled and runs to its end.");
    text += QStringLiteral("\n\n");
    if (cancellable == 0) {
        text += QCoreApplication::translate("ArbenixWindow",
                                            "None of the %1 running update(s) can be cancelled now.",
                                            "1=number of displays")
                    .arg(pastPoint);
        return text;
    }
    text += QCoreApplication::translate("ArbenixWindow", "%1 running update(s) can be cancelled now.",
                                        "1=number of displays")
                .arg(cancellable);
    if (pastPoint > 0)
        text += QLatin1Char(' ')
            + QCoreApplication::translate("ArbenixWindow",
                                          "%1 display(s) are already writing firmware and will finish.",
                                          "1=number of displays")
                  .arg(pastPoint);
    text += QStringLiteral("\n\n")
        + QCoreApplication::translate("ArbenixWindow", "Cancel these updates?");
    return text;
}

// Takes the waiting rows out of the queue at once. They never held a slot, so m_runningUpdates
// stays unchanged. The timer is not stopped here: if nothing else is running or waiting, the next
// tick ends the run and emits queueFinished.
void UpdateQueue::cancelQueuedUpdates()
{
    bool any = false;
    for (int i = 0; i < m_rows->size(); ++i) {
        DisplayRow &row = (*m_rows)[i];
        if (row.updateState != 1)
            continue;
        qInfo().noquote() << "Display#" << i + 1 << "Canceling queued update of " << row.modelName << " at "
                          << row.ipAddress.toString();
        // State and cancelled flag are set before the signals, so a directly connected handler
        // already finds the row idle and without a job.
        row.updateState = 0;
        row.updateCancelled = true;
        dropJob(i);
        any = true;
        emit queuedRowCancelled(i);
        emit rowChanged(i);
    }
    if (any)
        emit controlsChanged(true);
}
