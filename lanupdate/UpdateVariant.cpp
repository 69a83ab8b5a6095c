#include "lanupdate/UpdateVariant.h"

#include "lanupdate/CgiUpdateVariant.h"
#include "lanupdate/ChunkedPjctrlVariant.h"
#include "lanupdate/PjctrlUpdateVariant.h"
#include "lanupdate/UploadApiVariant.h"
#include "lanupdate/MultipartUploadVariant.h"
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
    m_state.jobStatus = -2;
    m_state.componentStatus[size_t(component)] = -2;
    return nullptr;
}

bool UpdateVariant::sendUpload(const QString &pathAndQuery, std::unique_ptr<MultipartFileDevice> body,
                               bool semicolonForm)
{
    UpdateRequest request;
    request.verb = "POST";
    request.url = displayUrl(m_state.host, pathAndQuery);
    request.headers = headerSetM(body->size(), semicolonForm ? MultipartForm::Semicolon : MultipartForm::Comma);
    request.bodyDevice = std::move(body);
    return m_sender.send(std::move(request));
}

std::unique_ptr<UpdateVariant> createUpdateVariant(int seriesCode, UpdateJobState &state,
                                                   UpdateRequestSender &sender)
{
    switch (seriesCode) {
    case 1:
    case 2:
        return std::make_unique<MultipartUploadVariant>(state, sender);
    case 3:
    case 4:
    case 5:
    case 6:
        return std::make_unique<CgiUpdateVariant>(state, sender);
    case 9:
        return std::make_unique<ChunkedPjctrlVariant>(state, sender);
    case 10:
        return std::make_unique<PjctrlUpdateVariant>(state, sender);
    case 11:
        return std::make_unique<UploadApiVariant>(state, sender);
    default:
        return nullptr;
    }
}

void UpdateVariant::beginAtFirstStep()
{
    if (m_state.stepState != -1)
        return;
    m_state.uploading = false;
    m_state.currentFile = 0;
    m_state.timeoutSecs = 60;
    m_state.stepState = 0;
}
