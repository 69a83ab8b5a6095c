#pragma once
// One display update protocol, run by the job (LanUpdateJob). The job owns the
// timers, the request in flight and the shared retry and time-out rules; a
// variant only decides which request comes next and what a reply means.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

#include "lanupdate/UpdateJobState.h"

class MultipartFileDevice;
class QNetworkReply;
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

    // Runs one step; returns 2 while the job goes on, 3 when finished, or an
    // error code. The job stores it in jobStatus and the current component.
    virtual int step() = 0;
    // Whether step() runs on every tick after the first (false: replies and
    // waits drive the variant, the tick only watches the time-out).
    virtual bool stepsOnEveryTick() const { return true; }
    // True when step() sets jobStatus and the component status itself
    // (else the job stores what step() returns).
    virtual bool storesOwnStatus() const { return false; }
    // A successful reply to the request in flight, with its whole body.
    virtual void handleReply(QNetworkReply *reply, const QByteArray &body) = 0;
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
    // and nothing the job changed on it is left to undo.
    virtual bool cancellable() const { return false; }

protected:
    // On the job's first step (stepState -1): first file, 60 s activity
    // time-out, step 0, nothing uploading. Later steps are left as they are.
    void beginAtFirstStep();
    // Opens a firmware file as multipart body M, streamed from disk; when it
    // cannot be read, logs it, marks the job and `component` -2 and returns null.
    std::unique_ptr<MultipartFileDevice> openUploadBody(const QString &path, int component, bool withEmailPart);
    // POSTs body M to the display with header set M; false when it could not
    // be sent.
    bool sendUpload(const QString &pathAndQuery, std::unique_ptr<MultipartFileDevice> body, bool semicolonForm);

    UpdateJobState &m_state;
    UpdateRequestSender &m_sender;
};

// The variant for a series, or null for series without LAN update protocol.
std::unique_ptr<UpdateVariant> createUpdateVariant(int seriesCode, UpdateJobState &state,
                                                   UpdateRequestSender &sender);
