/*
 * Sends the selected component files one after another, with the display's answer to each deciding
 * what follows. The componentSelected flags are the work list: uploadNext() clears a flag as it
 * takes the file, and handleReply() sets it again for a repeat. The job is complete when
 * uploadNext() finds no flag left.
 */
#include "lanupdate/MultipartUploadVariant.h"

#include <QDebug>
#include <QDir>

#include "lanupdate/MultipartFileDevice.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateRequestBuilder.h"
#include "lanupdate/UpdateRequestSender.h"

using namespace UpdateRequestBuilder;

// The text may stand anywhere in the body, and an empty body counts as refused.
int MultipartUploadVariant::replyOutcome(const QByteArray &body)
{
    if (body.contains("File written successfully"))
        return Written;
    if (body.contains("Image file writing."))
        return StillWriting;
    return Refused;
}

// The index is the place in the upload order, not the component number. Position 2 gives 900 s for
// series 2 and 180 s for any other series; positions out of range use the nearest entry.
int MultipartUploadVariant::uploadTimeoutSecs(int series, int position)
{
    static const int kSeries1[kUpdateComponents] = {600, 300, 180, 180, 600, 600};
    static const int kSeries2[kUpdateComponents] = {300, 300, 900, 180, 600, 600};
    const int p = qBound(0, position, kUpdateComponents - 1);
    return series == 2 ? kSeries2[p] : kSeries1[p];
}

int MultipartUploadVariant::uploadNext()
{
    // Leaving -1 ends cancellable(), even if no file turns out to be selected.
    m_state.currentFile = 0;
    int position = 0;
    int component = -1;
    for (; position < kUpdateComponents; ++position) {
        // Series 1 looks the component up in uploadOrder; otherwise position and component are the
        // same number.
        const int c = m_state.seriesCode == 1 ? m_state.uploadOrder[size_t(position)] : position;
        if (m_state.componentSelected[size_t(c)]) {
            component = c;
            break;
        }
    }
    if (component < 0) {
        m_state.jobStatus = UPDATE_COMPLETE;
        return 0;
    }
    const auto slot = size_t(component);
    m_state.componentSelected[slot] = false;
    m_state.currentFile = component;

    const QString path = m_state.filePaths[slot];
    auto body = openUploadBody(path, component, true);
    if (!body)
        return UPDATE_ERR_UPLOAD;
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Uploading FW#" << component + 1 << " file: "
                      << QDir::toNativeSeparators(path);
    m_state.uploading = true;
    m_state.componentProgress[slot] = 0;

    if (!sendUpload(QStringLiteral("/cgi-bin/cgictrl?U=77777"), std::move(body), false)) {
        m_state.jobStatus = UPDATE_ERR_HTTP;
        m_state.componentStatus[slot] = UPDATE_ERR_HTTP;
        return UPDATE_ERR_HTTP;
    }
    m_state.jobStatus = UPDATE_RUNNING;
    m_state.componentStatus[slot] = UPDATE_RUNNING;
    m_state.timeoutSecs = uploadTimeoutSecs(m_state.seriesCode, position);
    return UPDATE_RUNNING;
}

void MultipartUploadVariant::handleReply(const UpdateReply &, const QByteArray &body)
{
    // Only the body text decides here; the reply's error and HTTP status are not looked at.
    const int outcome = replyOutcome(body);
    const auto slot = size_t(m_state.currentSlot());
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Reply result:" << outcome;
    if (outcome == Written) {
        m_state.componentStatus[slot] = UPDATE_COMPLETE;
        m_state.componentProgress[slot] = 100;
        uploadNext();
    } else if (outcome == StillWriting) {
        m_sender.startWaitTimer();
    } else if (m_state.uploadRetries[slot] >= 2) {
        m_state.jobStatus = UPDATE_ERR_RETRY_FAILED;
        m_state.componentStatus[slot] = UPDATE_ERR_RETRY_FAILED;
    } else {
        // This status is short-lived, since uploadNext() sets UPDATE_RUNNING once the file is on
        // its way again.
        m_state.jobStatus = UPDATE_RETRYING;
        m_state.componentStatus[slot] = UPDATE_RETRYING;
        ++m_state.uploadRetries[slot];
        m_state.componentSelected[slot] = true;
        uploadNext(); // the components before it in the order are done
    }
}

// The display is not asked again after the wait: a component that was still being written counts
// as complete, and the next file follows.
void MultipartUploadVariant::waitFinished()
{
    const auto slot = size_t(m_state.currentSlot());
    m_state.componentStatus[slot] = UPDATE_COMPLETE;
    m_state.componentProgress[slot] = 100;
    uploadNext();
}
