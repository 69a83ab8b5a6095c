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
    if (logName)
        qInfo().noquote() << "Display #" << m_state.displayNumber() << QStringLiteral("started ") + QLatin1String(logName);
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
    if (logName)
        qInfo().noquote() << "Display #" << m_state.displayNumber() << QStringLiteral("started ") + QLatin1String(logName);
    return true;
}

int CgiUpdateVariant::sendPackage()
{
    m_state.firstComponent = CgiReplyJudges::nextSelected(m_state, -1);
    if (m_state.firstComponent < 0)
        return -2;
    const QString path = m_state.filePaths[0];
    auto body = openUploadBody(path, m_state.firstComponent, true);
    if (!body)
        return -2;
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Uploading file: " << QDir::toNativeSeparators(path);
    if (!sendUpload(kCgiPath + QStringLiteral("?CM=00t=") + timeStamp(), std::move(body), false))
        return -1;
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "started UPD_FILE_CHECK_REQ";
    return 2;
}

int CgiUpdateVariant::step()
{
    beginAtFirstStep();
    bool sent = true;
    switch (m_state.stepState) {
    case 0:
        sent = sendCommand("UPD_STANDBY_REQ", kCgiPath + QStringLiteral("?MM=00t=") + timeStamp(), kUndefinedBody);
        break;
    case 2:
        sent = sendCommand("UPD_FILE_DEL_REQ", kCgiPath + QStringLiteral("?TCM=00t=") + timeStamp(), kUndefinedBody);
        break;
    case 4:
        sent = sendPoll("UPD_UPDATE_STATE_REQ", QStringLiteral("/update/FileCheckResult.json?_=") + timeStamp());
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
        sent = sendPoll("UPD_FILE_CHECK_RESULT", QStringLiteral("/update/FileCheckResult.json?_=") + timeStamp());
        break;
    case 10:
        sent = sendCommand("UPD_MODE_CHANGE_REQ", kCgiPath + QStringLiteral("?TUM=00t=") + timeStamp(), QByteArray());
        break;
    case 12:
        m_state.currentFile = qMax(CgiReplyJudges::nextSelected(m_state, -1), 0);
        sent = sendCommand("UPD_UPDATE_REQ",
                           kCgiPath + QStringLiteral("?UM=00T=") + QString::fromLatin1(componentList(m_state))
                               + QStringLiteral("t=") + timeStamp(),
                           QByteArray());
        break;
    case 14:
        // The display's page really asks "?=_" here.
        sent = sendPoll(nullptr, QStringLiteral("/update/UpdateResult.json?=_") + timeStamp());
        break;
    default:
        return 2; // waiting for a reply
    }
    if (!sent)
        return -1;
    ++m_state.stepState;
    return 2;
}

void CgiUpdateVariant::fail()
{
    CgiReplyJudges::rejectReply(m_state);
}

void CgiUpdateVariant::handleReply(QNetworkReply *, const QByteArray &body)
{
    using namespace CgiReplyJudges;
    switch (m_state.stepState) {
    case 1:
    case 3:
    case 7:
    case 11:
    case 13:
        if (!okCheck(body)) {
            fail();
            return;
        }
        ++m_state.stepState;
        return;
    case 5:
        switch (fileCheckA(body, m_state.firstComponent)) {
        case 0:
            m_state.stepState = 2;
            return;
        case 1:
            m_state.stepState = 6;
            return;
        default:
            fail();
            return;
        }
    case 9: {
        const int next = afterFileCheck(body, m_state, 10);
        if (next >= 0)
            m_state.stepState = next;
        return;
    }
    case 15:
        handleUpdateProgress(body, m_state);
        return;
    default:
        fail();
        return;
    }
}

int CgiUpdateVariant::retryStateFor(int stepState)
{
    switch (stepState) {
    case 1:
    case 5:
        return 4;
    case 7:
    case 9:
        return 8; // a lost upload reply is followed by a file check, not a second upload
    case 13:
        return 12;
    case 15:
        return 14;
    default:
        return -1;
    }
}

bool CgiUpdateVariant::prepareRetry()
{
    if (m_state.stepState == 7)
        m_state.uploadFailed = true; // the display may or may not have the package
    const int next = retryStateFor(m_state.stepState);
    if (next < 0)
        return false;
    m_state.stepState = next;
    return true;
}
