#pragma once
// The LAN update queue over the window's display rows: turns the confirmed
// selection into update jobs, starts them under the simultaneous limit, polls
// them once a second, copies their progress into the rows and ends them.

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

#include "discovery/DisplayRecords.h"
#include "lanupdate/LanUpdateJob.h"

class QTimer;
struct FirmwareDatabase;

class UpdateQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateQueue)

public:
    // rows and database belong to the caller and outlive this object. The
    // caller's firmUpdateTimer (or, when null, one of our own) paces the ticks;
    // its timeout must lead to onQueueTick().
    UpdateQueue(DisplayRows *rows, const FirmwareDatabase *database, QTimer *firmUpdateTimer = nullptr,
                QObject *parent = nullptr);
    ~UpdateQueue() override;

    void setCacheFolder(const QString &path) { m_cacheFolder = path; }
    void setSimultaneousUpdateLimit(int limit) { m_limit = qMax(limit, 1); }
    void setApplicationSwitches(bool enableHttpServerAutomatically, bool switchPowerSaveToNormal);
    // The table's selected row as a list index (-1 none), noted on each tick.
    void setSelectedRowProvider(std::function<int()> provider) { m_selectedRow = std::move(provider); }
    // Whether a queued row may start now (besides the simultaneous limit); the
    // run's staged rollout holds later stages back with it. None: every row may.
    void setStartGate(std::function<bool(int row)> gate) { m_startGate = std::move(gate); }
    // Intervals: the product keeps 1000 ms ticks and the jobs' defaults.
    void setTimings(int tickMs, const UpdateTimings &jobTimings);
    int tickIntervalMs() const;
    const UpdateTimings &jobTimings() const { return m_jobTimings; }

    void queueUpdates();
    void cancelQueuedUpdates();
    // Running jobs whose display has not started writing firmware (these may
    // be cancelled) and those past that point (these run to their end).
    int cancellableRunningUpdates() const;
    int runningUpdatesPastCancelPoint() const;
    // Cancels every running job that may still be cancelled; returns how
    // many. The next tick ends them with their "Cancelled." result.
    int cancelRunningUpdates();
    // The operator's confirmation before cancelling running updates.
    static QString cancelRunningConfirmationText(int cancellable, int pastPoint);
    int remainingEstimate() const;
    int runningUpdates() const { return m_runningUpdates; }
    bool isActive() const;
    // The job of a row while it is queued or running; null otherwise.
    LanUpdateJob *jobFor(int row) const { return m_jobs.value(row, nullptr); }

public slots:
    void onQueueTick();

signals:
    void rowChanged(int row);                      // rowUpdated(int)
    void controlsChanged(bool updateDescription);  // updateUi(bool)
    void statusMessage(const QString &text);       // status bar, no time-out
    void runQueued();                              // queueUpdates() queued at least one row
    void jobStarted(int row);                      // a queued row's job started
    void jobEnded(int row);                        // a row's job ended (its updateResult is final)
    void queuedRowCancelled(int row);              // a queued row was cancelled before it started
    void queueFinished();                          // no job runs and none is queued

private:
    bool prepareRow(int index);
    void startRow(int index);
    bool pollRow(int index);  // true when the job ended
    // Deletes the row's job (later: it may be the sender of what runs now).
    void dropJob(int index);
    bool runningRow(int index) const;

    DisplayRows *m_rows;
    const FirmwareDatabase *m_database;
    QTimer *m_timer;
    QString m_cacheFolder;
    int m_limit = 5;
    int m_runningUpdates = 0;
    bool m_enableHttpServerAutomatically = false;
    bool m_switchPowerSaveToNormal = false;
    std::function<int()> m_selectedRow;
    std::function<bool(int)> m_startGate;
    UpdateTimings m_jobTimings;
    QHash<int, LanUpdateJob *> m_jobs;   // row index -> its job, children of this queue
};
