#include "lanupdate/MultipartUploadVariant.h"

#include <QDebug>
#include <QDir>

#include "lanupdate/MultipartFileDevice.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateRequestBuilder.h"
#include "lanupdate/UpdateRequestSender.h"

using namespace UpdateRequestBuilder;

int MultipartUploadVariant::replyOutcome(const QByteArray &body)
{
    if (body.contains("File written successfully"))
        return 0;
    if (body.contains("Image file writing."))
        return 3;
    return -1;
}

int MultipartUploadVariant::uploadTimeoutSecs(int series, int position)
{
    static const int kSeries1[kUpdateComponents] = {600, 300, 180, 180, 600, 600};
    static const int kSeries2[kUpdateComponents] = {300, 300, 900, 180, 600, 600};
    const int p = qBound(0, position, kUpdateComponents - 1);
    return series == 2 ? kSeries2[p] : kSeries1[p];
}

int MultipartUploadVariant::uploadNext()
{
    m_state.currentFile = 0;
    int position = 0;
    int component = -1;
    for (; position < kUpdateComponents; ++position) {
        const int c = m_state.seriesCode == 1 ? m_state.uploadOrder[size_t(position)] : position;
        if (m_state.componentSelected[size_t(c)]) {
            component = c;
            break;
        }
    }
    if (component < 0) {
        m_state.jobStatus = 3;
        return 0;
    }
    const auto slot = size_t(component);
    m_state.componentSelected[slot] = false;
    m_state.currentFile = component;

    const QString path = m_state.filePaths[slot];
    auto body = openUploadBody(path, component, true);
    if (!body)
        return -2;
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Uploading FW#" << component + 1 << " file: "
                      << QDir::toNativeSeparators(path);
    m_state.uploading = true;
    m_state.componentProgress[slot] = 0;

    if (!sendUpload(QStringLiteral("/cgi-bin/cgictrl?U=77777"), std::move(body), false)) {
        m_state.jobStatus = -1;
        m_state.componentStatus[slot] = -1;
        return -1;
    }
    m_state.jobStatus = 2;
    m_state.componentStatus[slot] = 2;
    m_state.timeoutSecs = uploadTimeoutSecs(m_state.seriesCode, position);
    return 2;
}

void MultipartUploadVariant::handleReply(const UpdateReply &, const QByteArray &body)
{
    const int outcome = replyOutcome(body);
    const auto slot = size_t(m_state.currentSlot());
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Reply result:" << outcome;
    if (outcome == 0) {
        m_state.componentStatus[slot] = 3;
        m_state.componentProgress[slot] = 100;
        uploadNext();
    } else if (outcome == 3) {
        m_sender.startWaitTimer();
    } else if (m_state.uploadRetries[slot] >= 2) {
        m_state.jobStatus = -4;
        m_state.componentStatus[slot] = -4;
    } else {
        m_state.jobStatus = -5;
        m_state.componentStatus[slot] = -5;
        ++m_state.uploadRetries[slot];
        m_state.componentSelected[slot] = true;
        uploadNext(); // the components before it in the order are done
    }
}

void MultipartUploadVariant::waitFinished()
{
    const auto slot = size_t(m_state.currentSlot());
    m_state.componentStatus[slot] = 3;
    m_state.componentProgress[slot] = 100;
    uploadNext();
}
