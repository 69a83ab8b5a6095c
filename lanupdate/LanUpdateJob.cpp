/*
 * Drives the firmware update of one display as a state machine fed by timers and replies.
 * setupUpdate() fills the shared m_state and creates the series' variant, and startUpdate() then
 * arms the step timer, whose first tick runs the first step. From there the variant decides what
 * to send through send(), and replies, upload progress, waits and control queries come back to it
 * through the handlers here. A job status of 2 means running; handlers that carry the update on
 * check it, so events arriving after the end change nothing. The step timer also enforces two
 * limits, one on silence and one on the whole run.
 */
#include "lanupdate/LanUpdateJob.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkRequest>
#include <QTimer>
#include <utility>

#include "discovery/DisplayQuery.h"
#include "lanupdate/LanUpdateJobTransport.h"
#include "lanupdate/UpdateVariant.h"

// Whole elapsed seconds are compared with a strict greater-than, so a time-out of 60 with secondMs
// 1000 still holds at 60999 ms and expires at 61000 ms. secondMs is the length of one counted
// second: with 10, the same time-out expires at 610 ms. Values below 1 count as 1, which rules out
// a division by zero.
bool activityTimedOut(qint64 elapsedMs, int timeoutSecs, int secondMs)
{
    return elapsedMs / qMax(secondMs, 1) > timeoutSecs;
}

namespace {
// Series outside this set get no step from the periodic tick once a file is current; they move on
// through replies and waits. For a series inside it the variant must also agree through
// stepsOnEveryTick().
bool hasTickStep(int series)
{
    return (series >= 3 && series <= 6) || series == 9 || series == 10 || series == 11;
}

// The longest single wait of a series' protocol, in seconds: the upload
// time-outs of series 1 and 2, the update start of series 11, else the
// 60 s activity time-out.
int longestFixedWaitSecs(int series)
{
    switch (series) {
    case 1:
        return 600;
    case 2:
        return 900;
    case 11:
        return 120;
    default:
        return 60;
    }
}

// Assumed when the catalog gives no estimate for a release.
constexpr int kUnknownDurationSecs = 1800;
} // namespace

// The bound is three times the expected duration, but at least twice the longest wait of the
// series and at most a day. Series 2 with 500 s expected gives max(1500, 1800) = 1800 s; no
// estimate gives 3 * 1800 = 5400 s for any series. The products are 64-bit, so a huge estimate
// reaches the cap of 86400 instead of overflowing.
int updateJobBoundSecs(int seriesCode, int expectedDurationSecs)
{
    const int expected = expectedDurationSecs > 0 ? expectedDurationSecs : kUnknownDurationSecs;
    const qint64 bound = qMax<qint64>(3LL * expected, 2LL * longestFixedWaitSecs(seriesCode));
    return int(qMin<qint64>(bound, 24LL * 3600));
}

LanUpdateJob::LanUpdateJob(QObject *parent)
    : QObject(parent),
      m_transport(new LanUpdateJobTransport(this)),
      m_stepTimer(new QTimer(this)),
      m_waitTimer(new QTimer(this)),
      m_errorCheckTimer(new QTimer(this))
{
    // Only this timer is single-shot. The wait timer repeats until onUploadWaitElapsed() stops it,
    // and the step timer runs until the job has ended.
    m_errorCheckTimer->setSingleShot(true);
    // The upload wait and the retry pause are time a display needs: a coarse
    // timer may fire up to 5 % early, so these never are.
    m_waitTimer->setTimerType(Qt::PreciseTimer);
    m_errorCheckTimer->setTimerType(Qt::PreciseTimer);
    connect(m_transport, &LanUpdateJobTransport::finished, this, &LanUpdateJob::onReplyFinished);
    connect(m_transport, &LanUpdateJobTransport::uploadProgress, this, &LanUpdateJob::onUploadProgress);
    connect(m_transport, &LanUpdateJobTransport::uploadFailed, this, &LanUpdateJob::onUploadFailed);
    connect(m_stepTimer, &QTimer::timeout, this, &LanUpdateJob::onStepTimer);
    connect(m_waitTimer, &QTimer::timeout, this, &LanUpdateJob::onUploadWaitElapsed);
    connect(m_errorCheckTimer, &QTimer::timeout, this, &LanUpdateJob::onErrorRetryTimer);
}

LanUpdateJob::~LanUpdateJob()
{
    // A job cancelled or deleted mid-transfer must not leave its request
    // writing into a display.
    m_transport->disconnect(this);
    abortCurrentRequest();
    delete m_transport; // ends its thread, with the request aborted, before the job is gone
    m_transport = nullptr;
}

// The id is cleared before the abort goes out, so whatever the transport still reports for it
// fails the id comparison in the handlers. Id 0 stands for no current request, which makes a
// second call harmless.
void LanUpdateJob::abortCurrentRequest()
{
    if (const quint64 id = std::exchange(m_currentRequest, 0))
        m_transport->abort(id);
}

// Timers already running keep their interval; the new values count from the next start of each
// wait. The time-out checks read secondMs afresh on every tick.
void LanUpdateJob::setTimings(const UpdateTimings &timings)
{
    m_timings = timings;
}

// Both arrays are read for kUpdateComponents entries, so the caller must supply that many.
// Afterwards the job is at status 1, set up but not running, and can be cancelled without asking
// the variant.
void LanUpdateJob::setupUpdate(int displayIndex, const QString &host, const QString filePaths[6],
                             const bool selected[6], const UpdateParams &params)
{
    UpdateJobState &s = m_state;
    s.displayIndex = displayIndex;
    s.host = host;
    s.seriesCode = params.seriesCode;
    s.startDelayMs = params.startDelayMs;
    s.needPowerSaveNormal = params.needPowerSaveNormal;
    s.uploadPort = params.uploadPort;
    s.enableHttpServerAutomatically = params.enableHttpServerAutomatically;
    s.switchPowerSaveToNormal = params.switchPowerSaveToNormal;
    s.checkRetries = 0;
    s.replyErrors = 0;
    s.fileOffset = 0;
    s.timeoutSecs = 0;
    s.uploading = false;
    s.currentPercent = -1;
    s.fileData.clear();
    for (size_t k = 0; k < size_t(kUpdateComponents); ++k) {
        s.filePaths[k] = filePaths[k];
        s.componentSelected[k] = selected[k];
        s.componentProgress[k] = -1;
        s.componentStatus[k] = 0;
        s.uploadRetries[k] = 0;
    }
    s.jobStatus = 1;
    s.currentFile = -1;
    s.firstComponent = -1;
    s.uploadFailed = false;
    s.notYetAfterFailedUpload = 0;
    s.reuploads = 0;
    m_expectedDurationSecs = params.expectedDurationSecs;
    // Created last, because the variant is given m_state and should find it filled in. Without a
    // variant the first step ends the job with an error.
    m_variant = createUpdateVariant(s.seriesCode, m_state, *this);
}

void LanUpdateJob::startUpdate()
{
    m_state.jobStatus = 2;
    m_state.stepState = -1;
    m_state.apiState = -1;
    m_boundSecs = updateJobBoundSecs(m_state.seriesCode, m_expectedDurationSecs);
    m_boundReached = false;
    m_runClock.start();
    // The first interval is the start delay; onStepTimer() switches to the regular step interval
    // after the first step. The run clock is already going, so the delay counts towards the bound.
    m_stepTimer->start(m_state.startDelayMs);
}

// Before the start a job can always be cancelled; while it runs, only as long as the variant
// allows it. An ended job cannot be, so its result is not overwritten.
bool LanUpdateJob::canCancel() const
{
    if (m_state.jobStatus == 1)
        return true;
    return m_state.jobStatus == 2 && m_variant && m_variant->cancellable();
}

bool LanUpdateJob::cancel()
{
    if (!canCancel())
        return false;
    const bool wasRunning = m_state.jobStatus == 2;
    m_stepTimer->stop();
    m_waitTimer->stop();
    m_errorCheckTimer->stop();
    abortCurrentRequest(); // what it still reports is ignored
    if (m_controlClient) {
        // A control query in flight ends with its client; nothing reports later.
        m_controlClient->disconnect(this);
        m_controlClient->deleteLater();
        m_controlClient = nullptr;
    }
    m_state.uploading = false;
    // Leaving status 2 also disarms the delayed steps, which are single shots that no member can
    // stop: they still fire, find the job not running and do nothing.
    m_state.jobStatus = UPDATE_CANCELLED;
    m_state.componentStatus[size_t(m_state.currentSlot())] = UPDATE_CANCELLED;
    if (wasRunning)
        qInfo().noquote() << "Display #" << m_state.displayNumber()
                          << "Update cancelled by the operator before the display started writing firmware. USA5="
                          << m_state.stepState;
    return true;
}

int LanUpdateJob::status() const
{
    return m_state.jobStatus;
}

int LanUpdateJob::componentStatusAt(int k) const
{
    return k >= 0 && k < kUpdateComponents ? m_state.componentStatus[size_t(k)] : 0;
}

int LanUpdateJob::componentProgressAt(int k) const
{
    return k >= 0 && k < kUpdateComponents ? m_state.componentProgress[size_t(k)] : -1;
}

// percent is written even when the result is false; it is -1 after setup. The return value tells
// whether an upload is in progress.
bool LanUpdateJob::uploadProgress(int &percent) const
{
    percent = m_state.currentPercent;
    return m_state.uploading;
}

void LanUpdateJob::logTrace(const char *what) const
{
    qInfo().noquote() << "Display #" << m_state.displayNumber() << what << m_state.timeoutSecs << "FW="
                      << m_state.currentFile + 1 << "US=" << m_state.jobStatus << "USA5=" << m_state.stepState;
}

// The step's result becomes the status of both the job and the current slot, unless the variant
// stores its own status; then the returned value is dropped. With no variant the result stays -1
// and the job fails with a text for the operator.
void LanUpdateJob::runStep()
{
    int result = -1;
    if (m_variant) {
        result = m_variant->step();
        if (m_variant->storesOwnStatus())
            return;
    } else {
        qInfo().noquote() << "Display #" << m_state.displayNumber()
                          << "No LAN update protocol for this display series:" << m_state.seriesCode;
        m_state.resultDetail = QCoreApplication::translate(
            "UpdateStatus", "Error: This display series has no firmware update over the LAN.");
    }
    m_state.jobStatus = result;
    m_state.componentStatus[size_t(m_state.currentSlot())] = result;
}

// One tick does one of three things: stop the timer of an ended job, run the first step while no
// file is current, or run a periodic step and then check the limits. The overall bound is checked
// before the silence limit, so it wins when both have run out.
void LanUpdateJob::onStepTimer()
{
    if (m_state.jobStatus != 2) {
        // Ended by a reply, a failed first step or a time-out since the last tick.
        m_stepTimer->stop();
        m_state.uploading = false;
        return;
    }
    if (m_state.currentFile == -1) {
        m_activityTimer.restart();
        runStep();
        if (m_state.jobStatus == 2)
            m_stepTimer->setInterval(m_timings.stepIntervalMs);
        return;
    }
    if (hasTickStep(m_state.seriesCode) && m_variant && m_variant->stepsOnEveryTick())
        runStep();

    if (m_state.jobStatus != 2) {
        m_stepTimer->stop();
        m_state.uploading = false;
    } else if (!m_boundReached && m_runClock.isValid() && m_boundSecs > 0
               && m_runClock.elapsed() / qMax(m_timings.secondMs, 1) >= m_boundSecs) {
        // Every job ends: a display that keeps answering without finishing
        // (or a protocol that keeps waiting) cannot hold its slot for ever.
        m_boundReached = true;
        // The status is printed as a literal -3 because m_state still says 2 here, and stays 2 if
        // the variant takes over below.
        qInfo().noquote() << "Display #" << m_state.displayNumber() << "UPD_ERR_TIMEOUT Update did not end within its bound of"
                          << m_boundSecs << "s. UTM=" << m_state.timeoutSecs
                          << "FW=" << m_state.currentFile + 1 << "US=" << -3 << "USA5="
                          << m_state.stepState;
        abortCurrentRequest(); // what it still reports is ignored
        // The request was aborted before this call on purpose: in the other order, a request the
        // variant sends while taking over would be the one aborted. Since m_boundReached is now
        // set, later ticks skip this branch and only the silence limit applies.
        if (m_variant && m_variant->takeOverTimeout()) {
            // The variant puts the display back first (bounded by the
            // activity time-out) and then ends the job.
            m_activityTimer.restart();
            return;
        }
        // A time-out is -3 for the job but -1 for the component. The step timer is left running;
        // its next tick sees the ended job, stops it and clears the uploading flag.
        m_state.componentStatus[size_t(m_state.currentSlot())] = -1;
        m_state.jobStatus = -3;
    } else if (m_activityTimer.isValid()
               && activityTimedOut(m_activityTimer.elapsed(), m_state.timeoutSecs, m_timings.secondMs)) {
        // Nothing more may arrive for the request in flight: drop it.
        abortCurrentRequest(); // what it still reports is ignored
        if (m_variant && m_variant->takeOverTimeout()) {
            // The variant has to put the display back first; it ends the job.
            logTrace("UPD_ERR_TIMEOUT UTM=");
            m_activityTimer.restart();
            return;
        }
        m_state.componentStatus[size_t(m_state.currentSlot())] = -1;
        m_state.jobStatus = -3;
        logTrace("UPD_ERR_TIMEOUT UTM=");
    }
}

void LanUpdateJob::onUploadWaitElapsed()
{
    // Stopped before the variant is called, so that a new wait started from waitFinished() is not
    // cancelled again.
    m_waitTimer->stop();
    if (m_variant && m_state.jobStatus == 2)
        m_variant->waitFinished();
}

void LanUpdateJob::failJob()
{
    m_state.jobStatus = -1;
    m_state.componentStatus[size_t(m_state.currentSlot())] = -1;
    m_state.replyErrors = 0;
    m_stepTimer->stop();
    m_state.uploading = false;
}

// A retry needs both the variant's general consent and a successful prepareRetry(); otherwise the
// pause ends in a failed job.
void LanUpdateJob::onErrorRetryTimer()
{
    m_errorCheckTimer->stop();
    if (m_state.jobStatus != 2)
        return;
    if (m_variant && m_variant->retriesNetworkErrors() && m_variant->prepareRetry()) {
        logTrace("attempting retry UTM=");
        return;
    }
    logTrace(" Retry not handled. Max errors exceeded. UTM=");
    failJob();
}

void LanUpdateJob::onReplyFinished(quint64 id, const UpdateReply &reply)
{
    if (id == 0 || id != m_currentRequest)
        return; // aborted or replaced meanwhile
    // Cleared before the variant sees the reply: handleReply() may send the next request, and
    // clearing afterwards would wipe out the new id and make its reply look stale.
    m_currentRequest = 0;
    if (m_state.jobStatus != 2)
        return;
    if (reply.error != QNetworkReply::NoError && !(m_variant && m_variant->handlesErrorReplies())) {
        if (m_variant && m_variant->retriesNetworkErrors()) {
            // Three errors in a row each start a retry pause, with the count going 0, 1, 2; the
            // fourth finds 3 and fails the job. A reply without error sets the count back to 0.
            if (m_state.replyErrors < 3) {
                qInfo().noquote() << "Display #" << m_state.displayNumber() << "reply error:" << reply.errorString
                                  << "Starting retry timer. UTM=" << m_state.timeoutSecs << "FW="
                                  << m_state.currentFile + 1 << "US=" << m_state.jobStatus << "USA5="
                                  << m_state.stepState;
                m_errorCheckTimer->start(m_timings.errorRetryMs);
                ++m_state.replyErrors;
            } else {
                qInfo().noquote() << "Display #" << m_state.displayNumber() << "reply error:" << reply.errorString
                                  << " Max errors exceeded. UTM=" << m_state.timeoutSecs << "FW="
                                  << m_state.currentFile + 1 << "US=" << m_state.jobStatus << "USA5="
                                  << m_state.stepState;
                failJob();
            }
        } else {
            qInfo().noquote() << "Display #" << m_state.displayNumber() << "reply error:" << reply.errorString;
            failJob();
        }
    } else {
        if (reply.error == QNetworkReply::NoError)
            m_state.replyErrors = 0;
        // The transport hands the body over decoded.
        if (m_variant)
            m_variant->handleReply(reply, reply.body);
    }
}

void LanUpdateJob::onModeChangeWaitElapsed()
{
    if (m_variant && m_state.jobStatus == 2)
        m_variant->delayedStep(int(Wait::ModeChange));
}

void LanUpdateJob::onUpdateExecuteWaitElapsed()
{
    if (m_variant && m_state.jobStatus == 2)
        m_variant->delayedStep(int(Wait::UpdateExecute));
}

// Progress of a form upload goes to the variant, which has to restart the activity timer itself if
// it wants to. For other bodies the timer restarts only when the count passes its highest value so
// far: 65536 after 0 restarts it, a repeated 65536 does not.
void LanUpdateJob::onUploadProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal)
{
    if (id == 0 || id != m_currentRequest)
        return;
    if (m_currentIsForm) {
        if (m_variant)
            m_variant->uploadProgress(bytesSent, bytesTotal);
    } else if (bytesSent > m_currentBytesSent) {
        // A large file over a slow link takes longer than the time-out: the
        // time-out counts from the last byte that moved, not from the start.
        m_activityTimer.restart();
        m_currentBytesSent = bytesSent;
    }
}

// The id stays current here, so the finished report of the same request still reaches
// onReplyFinished(), unless the variant ends the job or sends another request first.
void LanUpdateJob::onUploadFailed(quint64 id, QNetworkReply::NetworkError code, const QString &errorString)
{
    if (m_currentIsForm && m_variant && id != 0 && id == m_currentRequest && m_state.jobStatus == 2)
        m_variant->uploadError(int(code), errorString);
}

// Created on first use, owned by the job and reused for later queries. cancel() drops it together
// with any query in flight.
DisplayQuery *LanUpdateJob::controlClient()
{
    if (!m_controlClient) {
        m_controlClient = new DisplayQuery(this);
        connect(m_controlClient, &DisplayQuery::resultReady, this, &LanUpdateJob::onControlQueryResult);
    }
    return m_controlClient;
}

void LanUpdateJob::onControlQueryResult(DisplayQueryReply queryReply)
{
    if (m_variant && m_state.jobStatus == 2)
        m_variant->controlResult(queryReply);
}

// An invalid URL returns false before anything is touched: the request keeps its files and the
// current request stays current. Otherwise the file passes to the transport through release(). A
// form file takes precedence over a plain body, and a body device given with GET is not sent and
// stays with the request.
bool LanUpdateJob::send(UpdateRequest &&request)
{
    if (!request.url.isValid())
        return false;
    TransportRequest out;
    out.request.setUrl(request.url);
    for (const auto &h : request.headers)
        out.request.setRawHeader(h.first, h.second);
    // The body is streamed from disk; never collect it in memory first.
    out.request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    out.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    out.verb = request.verb;
    out.body = request.body;
    m_currentIsForm = bool(request.formFile);
    if (request.formFile) {
        out.formFile = request.formFile.release();
        out.formDisposition = request.formDisposition;
    } else if (request.verb != "GET" && request.bodyDevice) {
        out.bodyDevice = request.bodyDevice.release();
    }
    // A request still in flight runs on; what it reports is ignored.
    m_currentBytesSent = 0;
    // Storing the new id is what makes reports of an earlier request stale. The byte count was
    // reset just before, so the first progress of this body counts as movement.
    m_currentRequest = m_transport->send(std::move(out));
    m_activityTimer.restart();
    return true;
}

void LanUpdateJob::restartActivityTimer()
{
    m_activityTimer.restart();
}

qint64 LanUpdateJob::activityElapsedMs() const
{
    return m_activityTimer.isValid() ? m_activityTimer.elapsed() : 0;
}

void LanUpdateJob::startWaitTimer()
{
    m_waitTimer->start(m_timings.uploadWaitMs);
}

// Each call queues its own single shot, and a second call does not replace the first. The kind
// only selects the handler and thus the value passed to delayedStep().
void LanUpdateJob::startDelayedStep(Wait kind)
{
    // The job is the context: a job deleted meanwhile drops the call.
    if (kind == Wait::ModeChange)
        QTimer::singleShot(m_timings.modeChangeWaitMs, Qt::PreciseTimer, this, &LanUpdateJob::onModeChangeWaitElapsed);
    else
        QTimer::singleShot(m_timings.modeChangeWaitMs, Qt::PreciseTimer, this,
                           &LanUpdateJob::onUpdateExecuteWaitElapsed);
}
