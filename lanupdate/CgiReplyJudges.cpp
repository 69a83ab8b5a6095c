#include "lanupdate/CgiReplyJudges.h"

#include <QDebug>

#include "lanupdate/UpdateJobState.h"

QByteArray ReplyKeyScanner::next(const QByteArray &key)
{
    const qsizetype keyAt = m_body.indexOf(key, m_pos);
    if (keyAt < 0)
        return {};
    const qsizetype colon = m_body.indexOf(':', keyAt);
    if (colon < 0)
        return {};
    qsizetype end = m_body.indexOf(',', colon + 1);
    if (end < 0)
        end = m_body.indexOf('}', colon + 1);
    if (end < 0)
        return {};
    QByteArray value = QString::fromLatin1(m_body.mid(colon + 1, end - colon - 1)).trimmed().toLatin1();
    value.replace('"', QByteArray()).replace('}', QByteArray());
    m_pos = end;
    return value;
}

namespace CgiReplyJudges {

bool readInt(const QByteArray &value, int &out)
{
    if (value.isEmpty())
        return false;
    bool ok = false;
    out = value.toInt(&ok, 10);
    return ok;
}

bool okCheck(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return text == QLatin1String("OK");
}

int fileCheckA(const QByteArray &body, int k)
{
    ReplyKeyScanner scan(body);
    int upload = 0;
    if (!readInt(scan.next("\"upload\""), upload))
        return -1;
    if (upload == 0)
        return 0;
    if (upload == 1)
        return k == -1 ? 1 : 0;
    if (upload != 2)
        return -1;

    int pac = 0;
    if (!readInt(scan.next("\"paccheck_result\""), pac))
        return -1;
    if (pac >= 0 && pac <= 99)
        return 0;
    if (pac != 100)
        return -1;
    if (k < 0)
        return 0;

    QByteArray entry;
    for (int i = 0; i <= k; ++i) {
        entry = scan.next("\"result_code\"");
        if (entry.isEmpty())
            return 0; // the display has not written this component's entry yet
    }
    int code = 0;
    if (!readInt(entry, code))
        return -1;
    if (code >= 0 && code <= 99)
        return 0;
    return code == 100 ? 1 : -1;
}

NotYetAfterFailedUpload judgeNotYetAfterFailedUpload(const QByteArray &body, UpdateJobState &state)
{
    ReplyKeyScanner scan(body);
    int upload = -1;
    if (!readInt(scan.next(QByteArrayLiteral("\"upload\"")), upload))
        upload = -1;
    if (upload == 2) {
        state.notYetAfterFailedUpload = 0; // the display has a package and checks it
        return NotYetAfterFailedUpload::AskAgain;
    }
    if (upload == 1 && state.reuploads < kMaxReuploads) {
        ++state.reuploads;
        state.uploadFailed = false;
        state.notYetAfterFailedUpload = 0;
        return NotYetAfterFailedUpload::Reupload;
    }
    if (++state.notYetAfterFailedUpload >= kMaxNotYetAfterFailedUpload)
        return NotYetAfterFailedUpload::GiveUp;
    return NotYetAfterFailedUpload::AskAgain;
}

int afterFileCheck(const QByteArray &body, UpdateJobState &state, int passedStep)
{
    const int n = state.displayNumber();
    switch (fileCheckB(body, state)) {
    case 0:
        if (!state.uploadFailed)
            return 8;
        switch (judgeNotYetAfterFailedUpload(body, state)) {
        case NotYetAfterFailedUpload::AskAgain:
            return 8;
        case NotYetAfterFailedUpload::Reupload:
            qInfo().noquote() << "Display #" << n << "The display has no firmware package after the failed upload;"
                              << "sending it again (" << state.reuploads << "of" << kMaxReuploads << ").";
            return 6;
        case NotYetAfterFailedUpload::GiveUp:
            state.jobStatus = -3;
            state.componentStatus[size_t(state.currentSlot())] = -1;
            qInfo().noquote() << "Display #" << n << "UPD_ERR_TIMEOUT The display answered \"not yet\""
                              << state.notYetAfterFailedUpload << "times after a failed upload. UTM="
                              << state.timeoutSecs << "FW=" << state.currentFile + 1 << "US=" << state.jobStatus
                              << "USA5=" << state.stepState;
            return -1;
        }
        return 8;
    case 1:
        state.uploadFailed = false;
        return passedStep;
    default: {
        const int k = qMax(state.firstComponent, 0);
        qInfo().noquote() << "Display #" << n << "Firmware file check failed. FW=" << k + 1;
        state.jobStatus = -2;
        state.componentStatus[size_t(k)] = -2;
        return -1;
    }
    }
}

int nextSelected(const UpdateJobState &state, int after)
{
    for (int k = qMax(after + 1, 0); k < kUpdateComponents; ++k) {
        if (state.componentSelected[size_t(k)])
            return k;
    }
    return -1;
}

int fileCheckB(const QByteArray &body, UpdateJobState &state)
{
    int result = fileCheckA(body, state.firstComponent);
    while (result == 1) {
        const int next = nextSelected(state, state.firstComponent);
        if (next < 0)
            return 1;
        state.firstComponent = next;
        result = fileCheckA(body, next);
    }
    return result;
}

int updateCheckC(const QByteArray &body, UpdateJobState &state)
{
    while (true) {
        const int k = state.currentFile;
        if (k < 0 || k >= kUpdateComponents)
            return -1;
        ReplyKeyScanner scan(body);
        QByteArray entry;
        for (int i = 0; i <= k; ++i)
            entry = scan.next("\"result_code\"");
        int code = 0;
        int outcome = -1;
        int progress = 0;
        if (readInt(entry, code)) {
            if (code >= 0 && code <= 100) {
                outcome = 0;
                progress = code;
            } else if (code == 202) {
                outcome = 0;
                progress = 0;
            } else if (code == 204) {
                outcome = 1;
                progress = 100;
            }
        }
        const auto slot = size_t(k);
        if (outcome == 0) {
            state.componentProgress[slot] = progress;
            return 0;
        }
        if (outcome == 1) {
            state.componentStatus[slot] = 3;
            state.componentProgress[slot] = 100;
        } else {
            state.componentStatus[slot] = -4;
            state.updateReportedFailed[slot] = true;
        }
        state.componentSelected[slot] = false;
        const int next = nextSelected(state, k);
        if (next < 0)
            return 1;
        state.currentFile = next;
    }
}

void rejectReply(UpdateJobState &state)
{
    qInfo().noquote() << "Display #" << state.displayNumber() << "Reply not accepted. USA5=" << state.stepState;
    state.jobStatus = -1;
    state.componentStatus[size_t(state.currentSlot())] = -1;
}

void handleUpdateProgress(const QByteArray &body, UpdateJobState &state)
{
    switch (updateCheckC(body, state)) {
    case 0:
        state.componentStatus[size_t(state.currentSlot())] = 2;
        state.stepState = 14;
        return;
    case 1: {
        bool anyFailed = false;
        for (int s : state.componentStatus)
            anyFailed = anyFailed || s == -4;
        state.jobStatus = anyFailed ? 4 : 3;
        state.stepState = 16;
        return;
    }
    default:
        rejectReply(state);
        state.stepState = 16;
        return;
    }
}

} // namespace CgiReplyJudges
