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
    request.headers = headerSetF(m_state.host, verb == "GET" ? -1 : body.size());
    request.body = body;
    if (!m_sender.send(std::move(request)))
        return false;
    if (logName)
        qInfo().noquote() << "Display #" << m_state.displayNumber() << QStringLiteral("started ") + QLatin1String(logName);
    return true;
}

int PjctrlUpdateVariant::sendPackage()
{
    const int first = CgiReplyJudges::nextSelected(m_state, -1);
    if (first < 0 && m_state.firstComponent < 0)
        return -2;
    m_state.firstComponent = first;
    auto body = openUploadBody(m_state.filePaths[0], first, false);
    if (!body)
        return -2;
    if (!sendUpload(kPath + QStringLiteral("?CM=00t=") + timeStamp(), std::move(body), true))
        return -1;
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "started UPD_FILE_CHECK_REQ";
    return 2;
}

int PjctrlUpdateVariant::step()
{
    beginAtFirstStep();
    bool sent = true;
    switch (m_state.stepState) {
    case 0:
        sent = sendForm("UPD_STANDBY_REQ", "POST", QStringLiteral("?J=") + timeStamp(), "undefined\r\n");
        break;
    case 4:
        sent = sendForm("UPD_UPDATE_STATE_REQ", "GET", QStringLiteral("?CIM=") + timeStamp(), QByteArray());
        break;
    case 6: {
        m_state.uploading = true;
        const int r = sendPackage();
        if (r != 2) {
            m_state.uploading = false;
            return r;
        }
        break;
    }
    case 8:
        m_state.uploading = false;
        sent = sendForm("UPD_FILE_CHECK_RESULT", "GET", QStringLiteral("?CRM=") + timeStamp(), QByteArray());
        break;
    case 12:
        m_state.currentFile = qMax(CgiReplyJudges::nextSelected(m_state, -1), 0);
        sent = sendForm("UPD_UPDATE_REQ", "POST",
                        QStringLiteral("?UM=00T=") + QString::fromLatin1(CgiUpdateVariant::componentList(m_state))
                            + QStringLiteral("t=") + timeStamp(),
                        QByteArray());
        break;
    case 14:
        sent = sendForm(nullptr, "GET", QStringLiteral("?URM=") + timeStamp(), QByteArray());
        break;
    default:
        return 2;
    }
    if (!sent)
        return -1;
    ++m_state.stepState;
    return 2;
}

void PjctrlUpdateVariant::fail()
{
    CgiReplyJudges::rejectReply(m_state);
}

void PjctrlUpdateVariant::handleReply(QNetworkReply *, const QByteArray &body)
{
    using namespace CgiReplyJudges;
    const int n = m_state.displayNumber();
    switch (m_state.stepState) {
    case 1:
        // The display changes mode whatever it answered; give it the time.
        qInfo().noquote() << "Display #" << n << "waiting";
        m_sender.startDelayedStep(UpdateRequestSender::Wait::ModeChange);
        return;
    case 5:
        switch (fileCheckA(body, m_state.firstComponent)) {
        case 0:
            m_state.stepState = 4;
            return;
        case 1:
            m_state.stepState = 6;
            return;
        default:
            if (m_state.checkRetries >= 3) {
                fail();
            } else {
                ++m_state.checkRetries;
                m_state.stepState = 4;
            }
            return;
        }
    case 7:
        if (!okCheck(body)) {
            fail();
            return;
        }
        qInfo().noquote() << "Display #" << n << "File check received.";
        m_state.stepState = 8;
        return;
    case 9: {
        const int next = afterFileCheck(body, m_state, 12);
        if (next >= 0)
            m_state.stepState = next;
        return;
    }
    case 13:
        if (!okCheck(body)) {
            fail();
            return;
        }
        qInfo().noquote() << "Display #" << n << "finished UPD_UPDATE_REQ. Starting update progress wait.";
        m_sender.startDelayedStep(UpdateRequestSender::Wait::UpdateExecute);
        return;
    case 15:
        handleUpdateProgress(body, m_state);
        return;
    default:
        fail();
        return;
    }
}

void PjctrlUpdateVariant::delayedStep(int kind)
{
    const int n = m_state.displayNumber();
    if (kind == int(UpdateRequestSender::Wait::ModeChange) && m_state.stepState == 1) {
        m_state.stepState = 4;
        qInfo().noquote() << "Display #" << n << "Mode change wait finished";
    } else if (kind == int(UpdateRequestSender::Wait::UpdateExecute) && m_state.stepState == 13) {
        m_state.stepState = 14;
        qInfo().noquote() << "Display #" << n << "Update execute wait finished";
        m_sender.restartActivityTimer();
    }
}

bool PjctrlUpdateVariant::prepareRetry()
{
    if (m_state.stepState == 7)
        m_state.uploadFailed = true; // the display may or may not have the package
    const int next = CgiUpdateVariant::retryStateFor(m_state.stepState);
    if (next < 0)
        return false;
    m_state.stepState = next;
    return true;
}
