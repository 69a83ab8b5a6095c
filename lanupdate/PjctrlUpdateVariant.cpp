/*
 * Takes a display through standby, a state query, one package upload, a file check, the update
 * request and progress queries. m_state.stepState links the parts: the phase methods send only in
 * a Send step, and handleReply() acts on the matching Await step and chooses what comes next. Two
 * steps also need a timed wait, which delayedStep() ends. In other steps a phase method just
 * returns UPDATE_RUNNING, so repeated calls do not send a request twice.
 */
#include "lanupdate/PjctrlUpdateVariant.h"

#include <QDebug>
#include <QDir>

#include "lanupdate/CgiReplyJudges.h"
#include "lanupdate/CgiUpdateVariant.h"
#include "lanupdate/MultipartFileDevice.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateRequestBuilder.h"
#include "lanupdate/UpdateRequestSender.h"

using namespace UpdateRequestBuilder;

namespace {
const QString kPath = QStringLiteral("/pjctrl");
}

bool PjctrlUpdateVariant::sendForm(const char *logName, const QByteArray &verb, const QString &query,
                                   const QByteArray &body)
{
    UpdateRequest request;
    request.verb = verb;
    request.url = displayUrl(m_state.host, kPath + query);
    // A GET passes -1 in place of a body length, while a POST with an empty body, such as the
    // update request, passes 0.
    request.headers = headerSetF(m_state.host, verb == "GET" ? -1 : body.size());
    request.body = body;
    if (!m_sender.send(std::move(request)))
        return false;
    logStarted(logName);
    return true;
}

int PjctrlUpdateVariant::sendPackage()
{
    const int first = CgiReplyJudges::nextSelected(m_state, -1);
    // Gives up only if nothing is selected now and no component was recorded by an earlier call.
    if (first < 0 && m_state.firstComponent < 0)
        return UPDATE_ERR_UPLOAD;
    m_state.firstComponent = first;
    // The file comes from slot 0 whichever component is selected first, because a single package
    // is sent for the whole selection.
    auto body = openUploadBody(m_state.filePaths[0], first, false);
    if (!body)
        return UPDATE_ERR_UPLOAD;
    if (!sendUpload(kPath + QStringLiteral("?CM=00t=") + timeStamp(), std::move(body), true))
        return UPDATE_ERR_HTTP;
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "started UPD_FILE_CHECK_REQ";
    return UPDATE_RUNNING;
}

int PjctrlUpdateVariant::prepare()
{
    beginAtFirstStep();
    switch (m_state.stepState) {
    case UpdateStep::SendStandby:
        // The body is sent literally and counts as 11 bytes, nine letters and the line break.
        return sentAndAwaiting(sendForm("UPD_STANDBY_REQ", "POST", QStringLiteral("?J=") + timeStamp(), "undefined\r\n"));
    case UpdateStep::SendUpdateStateQuery:
        return sentAndAwaiting(
            sendForm("UPD_UPDATE_STATE_REQ", "GET", QStringLiteral("?CIM=") + timeStamp(), QByteArray()));
    default:
        return UPDATE_RUNNING;
    }
}

int PjctrlUpdateVariant::upload()
{
    switch (m_state.stepState) {
    case UpdateStep::SendPackage:
        m_state.uploading = true;
        return packageSent(sendPackage());
    case UpdateStep::SendFileCheckQuery:
        // The flag is dropped when the file check is sent, so it is not cleared by the package's
        // reply in handleReply().
        m_state.uploading = false;
        return sentAndAwaiting(
            sendForm("UPD_FILE_CHECK_RESULT", "GET", QStringLiteral("?CRM=") + timeStamp(), QByteArray()));
    default:
        return UPDATE_RUNNING;
    }
}

int PjctrlUpdateVariant::start()
{
    if (m_state.stepState != UpdateStep::SendUpdateRequest)
        return UPDATE_RUNNING;
    // A negative result means no selected component; qMax keeps currentFile usable as an index in
    // that case.
    m_state.currentFile = qMax(CgiReplyJudges::nextSelected(m_state, -1), 0);
    return sentAndAwaiting(sendForm("UPD_UPDATE_REQ", "POST",
                                    QStringLiteral("?UM=00T=")
                                        + QString::fromLatin1(CgiUpdateVariant::componentList(m_state))
                                        + QStringLiteral("t=") + timeStamp(),
                                    QByteArray()));
}

// One query at a time: the next goes out only after the step has been set back to
// SendProgressQuery.
int PjctrlUpdateVariant::awaitCompletion()
{
    if (m_state.stepState != UpdateStep::SendProgressQuery)
        return UPDATE_RUNNING;
    return sentAndAwaiting(sendForm(nullptr, "GET", QStringLiteral("?URM=") + timeStamp(), QByteArray()));
}

void PjctrlUpdateVariant::fail()
{
    CgiReplyJudges::rejectReply(m_state);
}

// The current step alone tells which request a reply belongs to, so the step must not move on
// while a request is in flight.
void PjctrlUpdateVariant::handleReply(const UpdateReply &, const QByteArray &body)
{
    using namespace CgiReplyJudges;
    const int n = m_state.displayNumber();
    switch (m_state.stepState) {
    case UpdateStep::AwaitStandby:
        // The display changes mode whatever it answered; give it the time.
        qInfo().noquote() << "Display #" << n << "waiting";
        // The step stays AwaitStandby during the wait, and delayedStep() relies on that to
        // recognise it.
        m_sender.startDelayedStep(UpdateRequestSender::Wait::ModeChange);
        return;
    case UpdateStep::AwaitUpdateState:
        switch (fileCheckA(body, m_state.firstComponent)) {
        case Pending:
            // A pending answer repeats the query without using up a retry.
            m_state.stepState = UpdateStep::SendUpdateStateQuery;
            return;
        case Passed:
            m_state.stepState = UpdateStep::SendPackage;
            return;
        default:
            // Starting from 0, three bad answers raise the count to 3 and repeat the query; the
            // fourth fails the job.
            if (m_state.checkRetries >= 3) {
                fail();
            } else {
                ++m_state.checkRetries;
                m_state.stepState = UpdateStep::SendUpdateStateQuery;
            }
            return;
        }
    case UpdateStep::AwaitPackageReceipt:
        if (!okCheck(body)) {
            fail();
            return;
        }
        qInfo().noquote() << "Display #" << n << "File check received.";
        m_state.stepState = UpdateStep::SendFileCheckQuery;
        return;
    case UpdateStep::AwaitFileCheck:
        // An empty result leaves the step untouched here.
        if (const auto next = afterFileCheck(body, m_state, UpdateStep::SendUpdateRequest))
            m_state.stepState = *next;
        return;
    case UpdateStep::AwaitUpdateRequest:
        if (!okCheck(body)) {
            fail();
            return;
        }
        qInfo().noquote() << "Display #" << n << "finished UPD_UPDATE_REQ. Starting update progress wait.";
        // An accepted request does not lead straight to progress queries: the step remains
        // AwaitUpdateRequest until the wait is over.
        m_sender.startDelayedStep(UpdateRequestSender::Wait::UpdateExecute);
        return;
    case UpdateStep::AwaitProgress:
        handleUpdateProgress(body, m_state);
        return;
    // A reply in a step that expects none fails the job instead of being ignored.
    default:
        fail();
        return;
    }
}

// Both the kind of wait and the step must match, so a wait that ends after the job has moved on
// changes nothing.
void PjctrlUpdateVariant::delayedStep(int kind)
{
    const int n = m_state.displayNumber();
    if (kind == int(UpdateRequestSender::Wait::ModeChange) && m_state.stepState == UpdateStep::AwaitStandby) {
        m_state.stepState = UpdateStep::SendUpdateStateQuery;
        qInfo().noquote() << "Display #" << n << "Mode change wait finished";
    } else if (kind == int(UpdateRequestSender::Wait::UpdateExecute)
               && m_state.stepState == UpdateStep::AwaitUpdateRequest) {
        m_state.stepState = UpdateStep::SendProgressQuery;
        qInfo().noquote() << "Display #" << n << "Update execute wait finished";
        // Without the restart, the time spent waiting would count as inactivity against the first
        // progress query.
        m_sender.restartActivityTimer();
    }
}

bool PjctrlUpdateVariant::prepareRetry()
{
    // Must be tested before the step is replaced below. The mark stays set even when no retry
    // follows.
    if (m_state.stepState == UpdateStep::AwaitPackageReceipt)
        m_state.uploadFailed = true; // the display may or may not have the package
    // NotStarted stands for "no retry from here"; the step is then left as it was and the caller
    // gets false.
    const UpdateStep next = CgiUpdateVariant::retryStepFor(m_state.stepState);
    if (next == UpdateStep::NotStarted)
        return false;
    m_state.stepState = next;
    return true;
}
