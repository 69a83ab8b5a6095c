/*
 * Drives a firmware update over HTTP as a step machine on m_state.stepState. prepare, upload,
 * start and awaitCompletion each send the request when the current Send step is theirs and
 * otherwise return UPDATE_RUNNING, so they can be called repeatedly while a reply is awaited.
 * handleReply judges the reply for the Await step and sets the next step; prepareRetry picks the
 * step to go back to when a reply is lost. The component selection and check positions live in the
 * job state, which the reply judges change too.
 */
#include "lanupdate/CgiUpdateVariant.h"

#include <QDebug>
#include <QDir>

#include "lanupdate/CgiReplyJudges.h"
#include "lanupdate/MultipartFileDevice.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateRequestBuilder.h"
#include "lanupdate/UpdateRequestSender.h"

using namespace UpdateRequestBuilder;

namespace {
const QString kCgiPath = QStringLiteral("/cgi-bin/cgictrl");
const QByteArray kUndefinedBody = QByteArrayLiteral("undefined\r\n");
} // namespace

QByteArray CgiUpdateVariant::componentList(const UpdateJobState &state)
{
    QByteArrayList numbers;
    for (int k = 0; k < kUpdateComponents; ++k) {
        // Slots count from 0, the display's list from 1: slots 0 and 2 give "1,3".
        if (state.componentSelected[size_t(k)])
            numbers.append(QByteArray::number(k + 1));
    }
    return numbers.join(',');
}

bool CgiUpdateVariant::sendCommand(const char *logName, const QString &pathAndQuery, const QByteArray &body)
{
    UpdateRequest request;
    request.verb = "POST";
    request.url = displayUrl(m_state.host, pathAndQuery);
    request.headers = headerSetF(m_state.host, body.size());
    request.body = body;
    if (!m_sender.send(std::move(request)))
        return false;
    logStarted(logName);
    return true;
}

bool CgiUpdateVariant::sendPoll(const char *logName, const QString &pathAndQuery)
{
    UpdateRequest request;
    request.verb = "GET";
    request.url = displayUrl(m_state.host, pathAndQuery);
    request.headers = headerSetJ(m_state.host);
    if (!m_sender.send(std::move(request)))
        return false;
    logStarted(logName);
    return true;
}

int CgiUpdateVariant::sendPackage()
{
    // Set anew for each upload, so the file check that follows starts at the first selected
    // component, also after a repeat upload.
    m_state.firstComponent = CgiReplyJudges::nextSelected(m_state, -1);
    if (m_state.firstComponent < 0)
        return UPDATE_ERR_UPLOAD;
    const QString path = m_state.filePaths[0];
    auto body = openUploadBody(path, m_state.firstComponent, true);
    if (!body)
        return UPDATE_ERR_UPLOAD;
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Uploading file: " << QDir::toNativeSeparators(path);
    // Up to here nothing has been sent and the error is UPDATE_ERR_UPLOAD; a request that cannot
    // be sent gives UPDATE_ERR_HTTP.
    if (!sendUpload(kCgiPath + QStringLiteral("?CM=00t=") + timeStamp(), std::move(body), false))
        return UPDATE_ERR_HTTP;
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "started UPD_FILE_CHECK_REQ";
    return UPDATE_RUNNING;
}

int CgiUpdateVariant::prepare()
{
    beginAtFirstStep();
    switch (m_state.stepState) {
    case UpdateStep::SendStandby:
        return sentAndAwaiting(
            sendCommand("UPD_STANDBY_REQ", kCgiPath + QStringLiteral("?MM=00t=") + timeStamp(), kUndefinedBody));
    case UpdateStep::SendDeleteOldFile:
        return sentAndAwaiting(
            sendCommand("UPD_FILE_DEL_REQ", kCgiPath + QStringLiteral("?TCM=00t=") + timeStamp(), kUndefinedBody));
    case UpdateStep::SendUpdateStateQuery:
        return sentAndAwaiting(
            sendPoll("UPD_UPDATE_STATE_REQ", QStringLiteral("/update/FileCheckResult.json?_=") + timeStamp()));
    default:
        return UPDATE_RUNNING; // waiting for a reply
    }
}

int CgiUpdateVariant::upload()
{
    switch (m_state.stepState) {
    case UpdateStep::SendPackage:
        m_state.uploading = true;
        return packageSent(sendPackage());
    case UpdateStep::SendFileCheckQuery:
        m_state.uploading = false;
        return sentAndAwaiting(
            sendPoll("UPD_FILE_CHECK_RESULT", QStringLiteral("/update/FileCheckResult.json?_=") + timeStamp()));
    default:
        return UPDATE_RUNNING;
    }
}

int CgiUpdateVariant::start()
{
    switch (m_state.stepState) {
    case UpdateStep::SendModeChange:
        return sentAndAwaiting(
            sendCommand("UPD_MODE_CHANGE_REQ", kCgiPath + QStringLiteral("?TUM=00t=") + timeStamp(), QByteArray()));
    case UpdateStep::SendUpdateRequest:
        // updateCheckC judges from currentFile, so it has to be at the first selected component
        // before progress is asked for; qMax keeps it a valid slot when none is selected.
        m_state.currentFile = qMax(CgiReplyJudges::nextSelected(m_state, -1), 0);
        // For slots 0 and 2 the query reads ?UM=00T=1,3t= followed by the time stamp.
        return sentAndAwaiting(sendCommand("UPD_UPDATE_REQ",
                                           kCgiPath + QStringLiteral("?UM=00T=")
                                               + QString::fromLatin1(componentList(m_state)) + QStringLiteral("t=")
                                               + timeStamp(),
                                           QByteArray()));
    default:
        return UPDATE_RUNNING;
    }
}

int CgiUpdateVariant::awaitCompletion()
{
    // handleUpdateProgress sets this step again while a component is being written, which keeps
    // the polling going.
    if (m_state.stepState != UpdateStep::SendProgressQuery)
        return UPDATE_RUNNING;
    // The display's page really asks "?=_" here.
    return sentAndAwaiting(sendPoll(nullptr, QStringLiteral("/update/UpdateResult.json?=_") + timeStamp()));
}

void CgiUpdateVariant::fail()
{
    CgiReplyJudges::rejectReply(m_state);
}

void CgiUpdateVariant::handleReply(const UpdateReply &, const QByteArray &body)
{
    using namespace CgiReplyJudges;
    switch (m_state.stepState) {
    case UpdateStep::AwaitStandby:
    case UpdateStep::AwaitDeleteOldFile:
    case UpdateStep::AwaitPackageReceipt:
    case UpdateStep::AwaitModeChange:
    case UpdateStep::AwaitUpdateRequest:
        // Any other text ends the job through fail(), which sets jobStatus but leaves stepState as
        // it is.
        if (!okCheck(body)) {
            fail();
            return;
        }
        m_state.stepState = nextStep(m_state.stepState);
        return;
    case UpdateStep::AwaitUpdateState:
        // With firstComponent at -1, a display waiting for a package passes and the upload can
        // start. One that has received nothing, or already holds a package, gives Pending and goes
        // through the delete step first.
        switch (fileCheckA(body, m_state.firstComponent)) {
        case Pending:
            m_state.stepState = UpdateStep::SendDeleteOldFile;
            return;
        case Passed:
            m_state.stepState = UpdateStep::SendPackage;
            return;
        default:
            fail();
            return;
        }
    case UpdateStep::AwaitFileCheck: {
        // No value means the job has ended: afterFileCheck has already set the status, and the
        // step stays.
        if (const auto next = afterFileCheck(body, m_state, UpdateStep::SendModeChange))
            m_state.stepState = *next;
        return;
    }
    case UpdateStep::AwaitProgress:
        handleUpdateProgress(body, m_state);
        return;
    default:
        fail();
        return;
    }
}

// A lost standby reply leads to the state query, not to a second standby command. Deleting the old
// file and changing the mode have no retry step and give NotStarted.
UpdateStep CgiUpdateVariant::retryStepFor(UpdateStep step)
{
    switch (step) {
    case UpdateStep::AwaitStandby:
    case UpdateStep::AwaitUpdateState:
        return UpdateStep::SendUpdateStateQuery;
    case UpdateStep::AwaitPackageReceipt:
    case UpdateStep::AwaitFileCheck:
        return UpdateStep::SendFileCheckQuery; // a lost upload reply is followed by a file check, not a second upload
    case UpdateStep::AwaitUpdateRequest:
        return UpdateStep::SendUpdateRequest;
    case UpdateStep::AwaitProgress:
        return UpdateStep::SendProgressQuery;
    default:
        return UpdateStep::NotStarted;
    }
}

bool CgiUpdateVariant::prepareRetry()
{
    // This must come before stepState is replaced below. The flag makes afterFileCheck bound the
    // "not yet" answers and allow a repeat upload.
    if (m_state.stepState == UpdateStep::AwaitPackageReceipt)
        m_state.uploadFailed = true; // the display may or may not have the package
    const UpdateStep next = retryStepFor(m_state.stepState);
    if (next == UpdateStep::NotStarted)
        return false;
    m_state.stepState = next;
    return true;
}
