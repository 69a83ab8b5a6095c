/*
 * Steps that several update protocols share: opening a firmware file as a request body, posting
 * it, entering the first step and moving from a Send step to its Await step. They all work on the
 * one job state that the variant holds by reference, and requests leave through the shared sender.
 * A step moves on only after its request went out.
 */
#include "lanupdate/UpdateVariant.h"

#include "lanupdate/MultipartFileDevice.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateRequestBuilder.h"

#include <QDebug>
#include <QDir>

using namespace UpdateRequestBuilder;

std::unique_ptr<MultipartFileDevice> UpdateVariant::openUploadBody(const QString &path, int component,
                                                                  bool withEmailPart)
{
    auto body = std::make_unique<MultipartFileDevice>(path, multipartHead(path, withEmailPart), multipartTail());
    if (!path.isEmpty() && body->open(QIODevice::ReadOnly))
        return body;
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Unable to read file:"
                      << QDir::toNativeSeparators(path);
    // The null return carries no code, so the error is stored here, for the job and for the
    // component whose file failed.
    m_state.jobStatus = UPDATE_ERR_UPLOAD;
    m_state.componentStatus[size_t(component)] = UPDATE_ERR_UPLOAD;
    return nullptr;
}

bool UpdateVariant::sendUpload(const QString &pathAndQuery, std::unique_ptr<MultipartFileDevice> body,
                               bool semicolonForm)
{
    UpdateRequest request;
    request.verb = "POST";
    request.url = displayUrl(m_state.host, pathAndQuery);
    // The size has to be read before the body is moved into the request below.
    request.headers = headerSetM(body->size(), semicolonForm ? MultipartForm::Semicolon : MultipartForm::Comma);
    request.bodyDevice = std::move(body);
    return m_sender.send(std::move(request));
}

void UpdateVariant::beginAtFirstStep()
{
    // Makes the call harmless on later ticks, which would otherwise restart the procedure.
    if (m_state.stepState != UpdateStep::NotStarted)
        return;
    m_state.uploading = false;
    m_state.currentFile = 0;
    m_state.timeoutSecs = 60;
    m_state.stepState = UpdateStep::SendStandby;
}

int UpdateVariant::sentAndAwaiting(bool sent)
{
    // A failed send leaves stepState as it was.
    if (!sent)
        return UPDATE_ERR_HTTP;
    m_state.stepState = nextStep(m_state.stepState);
    return UPDATE_RUNNING;
}

int UpdateVariant::packageSent(int result)
{
    // The caller set uploading before sending; no reply will come to clear it, so it is cleared
    // here.
    if (result != UPDATE_RUNNING) {
        m_state.uploading = false;
        return result;
    }
    return sentAndAwaiting(true);
}

void UpdateVariant::logStarted(const char *requestName) const
{
    if (requestName)
        qInfo().noquote() << "Display #" << m_state.displayNumber()
                          << QStringLiteral("started ") + QLatin1String(requestName);
}

UpdatePhase UpdateVariant::phaseOfStep(UpdateStep step)
{
    // The comparisons rely on the order in which UpdateStep declares its steps; a new step belongs
    // between the bounds of its phase.
    if (step < UpdateStep::SendPackage)
        return UpdatePhase::Prepare;
    if (step < UpdateStep::SendModeChange)
        return UpdatePhase::Upload;
    if (step < UpdateStep::SendProgressQuery)
        return UpdatePhase::Start;
    return UpdatePhase::AwaitCompletion;
}
