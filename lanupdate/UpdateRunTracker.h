#pragma once
// The LAN update run engine, under the window and the command line alike.
// startRun() takes the ticked displays whose firmware is in the cache,
// refuses those the readiness rules block (LanUpdateReadiness: each with its
// reason in the report), has the power-save settings changed where needed,
// queues the rest and holds them to the staged rollout (UpdateRollout: the
// first stage must end verified before the rest start; after K failures
// nothing further starts). It re-reads each display whose job succeeded
// (PostUpdateVerifier), writes the outcome into the row, and when the last job
// and the last re-read have ended writes the run report (RunReport) and emits
// runFinished() with a summary. The front ends differ only in how they ask
// (confirmation dialog, --yes) and how they show progress.
//
//   tracker->attach(queue, powerSave);   // runQueued, jobEnded, queuedRowCancelled, queueFinished
//   tracker->setReportsFolder(RunReport::reportsFolderBeside(cacheFolder));
//   tracker->setRolloutPolicy(policy);
//   tracker->startRun();
//
// Rows are found again by their main address, so a display list that changes
// while displays restart does not mix rows up; a display no longer listed is
// still verified and reported. Widget-free.

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include "discovery/DisplayRecords.h"
#include "lanupdate/PostUpdateVerifier.h"
#include "lanupdate/RunReport.h"
#include "lanupdate/UpdateRollout.h"

class PowerSaveChanger;
class UpdateQueue;

// Row helpers shared by the table, the filter and the tick commands.
namespace RowOutcome {
// "Waiting for restart…", "Verified: 3.52", "Version mismatch: …",
// "Not verified: …"; empty when the row has no re-read state.
QString verificationText(const DisplayRow &row);
// The row's last update failed, its version did not match, or it could not
// be verified: what "Tick failed" and "Show failed" pick.
bool lastUpdateFailed(const DisplayRow &row);
// The operator cancelled the row's last update, queued or running.
bool wasCancelled(const DisplayRow &row);
}

struct RunSummary
{
    RunReport::Counts counts;
    QString text;                  // "18 updated and verified, 1 failed, 1 cancelled"
    RunReport::WriteResult report; // where it went, or why it could not be written
    QList<QHostAddress> failedAddresses;
    QString stopReason;            // why displays were left unstarted; empty when none was
    RunReport record;              // the run's outcome, one row per display
};

class UpdateRunTracker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateRunTracker)

public:
    explicit UpdateRunTracker(DisplayRows *rows, QObject *parent = nullptr);
    ~UpdateRunTracker() override;

    // powerSave may be null: no power-save change before the queue starts.
    void attach(UpdateQueue *queue, PowerSaveChanger *powerSave = nullptr);
    void setReportsFolder(const QString &folder) { m_reportsFolder = folder; }
    QString reportsFolder() const { return m_reportsFolder; }
    // Write the report as "<base>.csv" and "<base>.json" instead (empty: the reports folder).
    void setReportBasePath(const QString &base) { m_reportBase = base; }
    void setRolloutPolicy(const UpdateRollout::Policy &policy) { m_policy = policy; }
    const UpdateRollout::Policy &rolloutPolicy() const { return m_policy; }
    // The rollout of the current (or last) run.
    const UpdateRollout &rollout() const { return m_rollout; }
    // The catalog switch that lets a disabled web server count as ready.
    void setEnableHttpServerAutomatically(bool on) { m_enableHttpServerAutomatically = on; }

    // Starts a run over the ticked rows (see above). False when a run is active.
    bool startRun();
    // Interrupted: no further display starts; the queued ones are recorded as
    // "not started: interrupted". Running jobs and re-reads go on.
    void stopStarting();
    // Cancels the running jobs that may still be cancelled and the re-reads
    // still waiting; returns how many jobs were cancelled.
    int cancelRunning();
    void setVerifierTiming(const PostUpdateVerifier::Timing &timing) { m_timing = timing; m_timingSet = true; }

    // A run has been queued and has not ended (jobs or re-reads outstanding).
    bool isActive() const { return m_active; }
    int verifyingCount() const { return int(m_verifiers.size()); }
    const RunReport &report() const { return m_report; }
    const RunSummary &lastSummary() const { return m_lastSummary; }

    static QString summaryText(const RunReport::Counts &counts);

public slots:
    void onRunQueued();
    void onJobEnded(int row);
    void onQueuedRowCancelled(int row);
    void onQueueFinished();

signals:
    void rowChanged(int row);
    // An entry of the report changed (queued, started, ended, re-read, not started).
    void entryChanged(int entry);
    void rolloutStopped(const QString &reason);
    void runFinished(const RunSummary &summary);

private:
    int rowIndexOf(const QHostAddress &address) const;
    int entryIndexOf(const QHostAddress &address) const;
    void onVerified(const QHostAddress &address, const VerificationResult &result);
    void finishIfDone();
    void queueRun();
    void assignStages();
    // Entries still pending whose row was not queued: skipped, with the reason.
    void markUnqueued();
    bool mayStartRow(int row) const;
    void noteOutcome(int entry);
    void stopRollout();
    RunReportEntry entryFor(const DisplayRow &row) const;

    DisplayRows *m_rows;
    UpdateQueue *m_queue = nullptr;
    PowerSaveChanger *m_powerSave = nullptr;
    QString m_reportsFolder;
    QString m_reportBase;
    UpdateRollout::Policy m_policy;
    UpdateRollout m_rollout;
    bool m_enableHttpServerAutomatically = false;
    bool m_stagesAssigned = false;
    bool m_stopping = false;
    bool m_stopRequested = false;
    PostUpdateVerifier::Timing m_timing;
    bool m_timingSet = false;
    bool m_active = false;
    bool m_queueDone = false;
    RunReport m_report;
    QList<QHostAddress> m_entryAddresses;       // parallel to the report's entries
    QList<int> m_firmwareStatusBefore;          // parallel too
    QHash<QString, PostUpdateVerifier *> m_verifiers; // by address text
    RunSummary m_lastSummary;
};
