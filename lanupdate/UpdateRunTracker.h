#pragma once
// Follows one LAN update run from the queue's signals to its lasting record:
// notes every ticked display when the run is queued, re-reads each display
// whose job succeeded (PostUpdateVerifier) and writes the outcome into the
// row, and when the last job and the last re-read have ended writes the run
// report (RunReport) and emits runFinished() with a summary.
//
//   tracker->attach(queue);              // runQueued, jobEnded, queuedRowCancelled, queueFinished
//   tracker->setReportsFolder(RunReport::reportsFolderBeside(cacheFolder));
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
};

class UpdateRunTracker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateRunTracker)

public:
    explicit UpdateRunTracker(DisplayRows *rows, QObject *parent = nullptr);
    ~UpdateRunTracker() override;

    void attach(UpdateQueue *queue);
    void setReportsFolder(const QString &folder) { m_reportsFolder = folder; }
    QString reportsFolder() const { return m_reportsFolder; }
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
    void runFinished(const RunSummary &summary);

private:
    int rowIndexOf(const QHostAddress &address) const;
    int entryIndexOf(const QHostAddress &address) const;
    void onVerified(const QHostAddress &address, const VerificationResult &result);
    void finishIfDone();

    DisplayRows *m_rows;
    QString m_reportsFolder;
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
