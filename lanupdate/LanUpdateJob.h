#pragma once
// The LAN firmware update job for one display: uploads the firmware to the
// display's web server and drives its update procedure through the protocol
// variant of the display's series, phase by phase (UpdatePhase), keeping the
// activity time-out, the bound of the whole run and the operator's cancel. The job never signals; the update queue
// polls status(), componentStatusAt(), componentProgressAt() and uploadProgress().

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <memory>

#include "discovery/DisplayRecords.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateTimings.h"
#include "lanupdate/UpdateStatus.h"
#include "lanupdate/UpdateRequestSender.h"

class LanUpdateJobTransport;
class QTimer;
class UpdateVariant;

struct UpdateParams
{
    int startDelayMs = 0;
    int seriesCode = 0;
    int fileCount = 0;                  // informational
    bool needPowerSaveNormal = false;
    int uploadPort = 80;
    bool enableHttpServerAutomatically = false;
    bool switchPowerSaveToNormal = false;
    int expectedDurationSecs = 0;       // the catalog's estimate for the display's release; 0 unknown
};

// True when more whole seconds than timeoutSecs have passed.
bool activityTimedOut(qint64 elapsedMs, int timeoutSecs, int secondMs = 1000);

// Longest a job of a series may run, in seconds: three times the expected
// duration (a default when the catalog gives none), and never less than
// twice the longest single wait of the series' protocol.
int updateJobBoundSecs(int seriesCode, int expectedDurationSecs);

class LanUpdateJob final : public QObject, private UpdateRequestSender
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanUpdateJob)

public:
    explicit LanUpdateJob(QObject *parent = nullptr);
    ~LanUpdateJob() override;

    void setTimings(const UpdateTimings &timings);
    const UpdateTimings &jobTimings() const { return m_timings; }

    void setupUpdate(int displayIndex, const QString &host, const QString filePaths[6],
                     const bool selected[6], const UpdateParams &params);
    void startUpdate();

    // Polled by the update queue.
    int status() const;
    int componentStatusAt(int k) const;
    int componentProgressAt(int k) const;
    bool uploadProgress(int &percent) const;
    // What the operator should know about how the job ended beyond status().
    QString resultDetail() const { return m_state.resultDetail; }
    // The display reported that component k's update failed.
    bool componentUpdateReportedFailed(int k) const
    {
        return k >= 0 && k < kUpdateComponents && m_state.updateReportedFailed[size_t(k)];
    }

    // The operator's cancel: possible while queued, or while running until
    // the display starts writing firmware. Ends the job with UPDATE_CANCELLED
    // (the queue then ends it like any other); false when it is too late.
    bool canCancel() const;
    bool cancel();
    int boundSecs() const { return m_boundSecs; }

    // Read-only view for diagnostics and tests.
    const UpdateJobState &jobState() const { return m_state; }

public slots:
    void onReplyFinished(quint64 id, const UpdateReply &reply);
    void onStepTimer();
    void onUploadWaitElapsed();
    void onErrorRetryTimer();
    void onModeChangeWaitElapsed();
    void onUpdateExecuteWaitElapsed();
    void onUploadProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal);
    void onUploadFailed(quint64 id, QNetworkReply::NetworkError code, const QString &errorString);
    void onControlQueryResult(DisplayQueryReply queryReply);

private:
    // UpdateRequestSender
    bool send(UpdateRequest &&request) override;
    void restartActivityTimer() override;
    qint64 activityElapsedMs() const override;
    void startWaitTimer() override;
    void startDelayedStep(Wait kind) override;
    DisplayQuery *controlClient() override;
    const UpdateTimings &timings() const override { return m_timings; }

    // Runs one step of the phase the variant is in; stores what it returns
    // unless the variant keeps its status itself.
    void runStep();
    int runPhase();
    void failJob();
    void logTrace(const char *what) const;
    // Drops the request in flight; what it still reports is ignored.
    void abortCurrentRequest();

    UpdateJobState m_state;
    UpdateTimings m_timings;
    LanUpdateJobTransport *m_transport = nullptr;
    quint64 m_currentRequest = 0;       // id of the request in flight; 0: none
    bool m_currentIsForm = false;       // its progress and errors go to the variant
    qint64 m_currentBytesSent = 0;
    QTimer *m_stepTimer = nullptr;
    QTimer *m_waitTimer = nullptr;
    QTimer *m_errorCheckTimer = nullptr;
    QElapsedTimer m_activityTimer;
    DisplayQuery *m_controlClient = nullptr;
    std::unique_ptr<UpdateVariant> m_variant;
    QElapsedTimer m_runClock;   // since startUpdate()
    int m_expectedDurationSecs = 0;
    int m_boundSecs = 0;
    bool m_boundReached = false;
};
