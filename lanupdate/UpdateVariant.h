#pragma once
// One display update protocol, run by the job (LanUpdateJob). A variant
// implements the phases of an update (UpdatePhase) and says which one its
// current step belongs to; the job runs that phase on its ticks and owns the
// timers, the request in flight, the shared retry and time-out rules, the
// bound of the whole run and the operator's cancel. A variant only decides
// which request comes next and what a reply means.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateStatus.h"

class MultipartFileDevice;
struct UpdateReply;
class UpdateRequestSender;
struct UpdateJobState;
struct DisplayQueryReply;

class UpdateVariant
{
public:
    UpdateVariant(UpdateJobState &state, UpdateRequestSender &sender) : m_state(state), m_sender(sender) {}
    virtual ~UpdateVariant() = default;
    UpdateVariant(const UpdateVariant &) = delete;
    UpdateVariant &operator=(const UpdateVariant &) = delete;

    // The phase the current step belongs to (the first one before the first step).
    virtual UpdatePhase phase() const = 0;
    // One step of each phase: sends the phase's next request when one is due.
    // Each returns UPDATE_RUNNING while the job goes on, UPDATE_COMPLETE when
    // it finished, or an error code; the job stores it in jobStatus and the
    // current component. A phase the protocol does not have never comes up.
    virtual int prepare() { return UPDATE_RUNNING; }
    virtual int upload() { return UPDATE_RUNNING; }
    virtual int start() { return UPDATE_RUNNING; }
    virtual int awaitCompletion() { return UPDATE_RUNNING; }
    virtual int restore() { return UPDATE_RUNNING; }
    // Whether the phases run on every tick after the first (false: replies and
    // waits drive the variant, the tick only watches the time-out).
    virtual bool stepsOnEveryTick() const { return true; }
    // True when the phases set jobStatus and the component status themselves
    // (else the job stores what they return).
    virtual bool storesOwnStatus() const { return false; }
    // A successful reply to the request in flight, with its whole body
    // (decoded when the server compressed it).
    virtual void handleReply(const UpdateReply &reply, const QByteArray &body) = 0;
    // Network errors are retried after a pause (else the job fails at once).
    virtual bool retriesNetworkErrors() const { return false; }
    // Re-arms the step that failed; false when this state cannot be retried.
    virtual bool prepareRetry() { return false; }
    // The upload wait of the multipart variant ended.
    virtual void waitFinished() {}
    // A wait started with startDelayedStep() ended.
    virtual void delayedStep(int /*UpdateRequestSender::Wait*/ kind) { Q_UNUSED(kind) }
    // Progress and failure of an upload-API transfer.
    virtual void uploadProgress(qint64 bytesSent, qint64 bytesTotal) { Q_UNUSED(bytesSent) Q_UNUSED(bytesTotal) }
    virtual void uploadError(int code, const QString &errorText) { Q_UNUSED(code) Q_UNUSED(errorText) }
    // Replies with a network error (an HTTP error status included) go to
    // handleReply() as well; the variant decides how the job ends.
    virtual bool handlesErrorReplies() const { return false; }
    // The activity time-out ran out: true when the variant has work to do
    // before the job may end (it then sets the job's status itself later).
    virtual bool takeOverTimeout() { return false; }
    // An answer of the job's control-link client.
    virtual void controlResult(const DisplayQueryReply &) {}
    // Whether the operator may still cancel: the display has not been told to
    // write (or been sent, for displays that write what they receive) firmware,
    // and nothing the job changed on it is left to undo. By default while
    // preparing and uploading.
    virtual bool cancellable() const
    {
        const UpdatePhase current = phase();
        return current == UpdatePhase::Prepare || current == UpdatePhase::Upload;
    }

protected:
    // On the job's first step (NotStarted): first file, 60 s activity
    // time-out, the standby step, nothing uploading. Later steps are left as they are.
    void beginAtFirstStep();
    // After a Send step: on to its Await step when the request went out
    // (UPDATE_RUNNING), else UPDATE_ERR_HTTP.
    int sentAndAwaiting(bool sent);
    // The package step of the CGI and pjctrl procedures: `result` is what
    // sending the package gave (uploading was set before); on to the wait for
    // its receipt, or the job ends with that result.
    int packageSent(int result);
    // "started <request>" in the job's log, once a request went out.
    void logStarted(const char *requestName) const;
    // Phase of a CGI or pjctrl step.
    static UpdatePhase phaseOfStep(UpdateStep step);
    // Opens a firmware file as multipart body M, streamed from disk; when it
    // cannot be read, logs it, marks the job and `component` -2 and returns null.
    std::unique_ptr<MultipartFileDevice> openUploadBody(const QString &path, int component, bool withEmailPart);
    // POSTs body M to the display with header set M; false when it could not
    // be sent.
    bool sendUpload(const QString &pathAndQuery, std::unique_ptr<MultipartFileDevice> body, bool semicolonForm);

    UpdateJobState &m_state;
    UpdateRequestSender &m_sender;
};
