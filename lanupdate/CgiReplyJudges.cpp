/*
 * Reads the display's replies and turns them into verdicts and changes to UpdateJobState. File
 * checks walk firstComponent over the selected components and update checks walk currentFile; both
 * stay where they stopped, so the next reply is judged from there. Each check builds its own
 * ReplyKeyScanner and reads from the start of the body. The check functions return verdicts, while
 * afterFileCheck and handleUpdateProgress turn those into the next step or, at the end, into job
 * and component status.
 */
#include "lanupdate/CgiReplyJudges.h"

#include <QDebug>

#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateStatus.h"

// Keys must be asked for in the order the reply has them, since the scan only moves forward. In
// {"upload":"2","x":5} the value of "upload" runs from the colon to the comma and becomes 2 once
// the quotes are stripped. A failed scan leaves the position unchanged.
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
    // When another object follows, the next comma lies behind the closing brace, so 100},{ yields
    // 100} and the brace has to go.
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
    // "upload": 0 nothing received, 1 waiting for a package, 2 package received and checked.
    int upload = 0;
    if (!readInt(scan.next("\"upload\""), upload))
        return Rejected;
    if (upload == 0)
        return Pending;
    // With k of -1 the question is just whether the display can take a package, so waiting for one
    // passes; for a component it means not yet.
    if (upload == 1)
        return k == -1 ? Passed : Pending;
    if (upload != 2)
        return Rejected;

    // "paccheck_result": 0..99 checking (percent), 100 passed.
    int pac = 0;
    if (!readInt(scan.next("\"paccheck_result\""), pac))
        return Rejected;
    if (pac >= 0 && pac <= 99)
        return Pending;
    if (pac != 100)
        return Rejected;
    if (k < 0)
        return Pending;

    // Entries are counted by position: k = 2 needs the third "result_code" after
    // "paccheck_result".
    QByteArray entry;
    for (int i = 0; i <= k; ++i) {
        entry = scan.next("\"result_code\"");
        if (entry.isEmpty())
            return Pending; // the display has not written this component's entry yet
    }
    int code = 0;
    if (!readInt(entry, code))
        return Rejected;
    if (code >= 0 && code <= 99)
        return Pending;
    return code == 100 ? Passed : Rejected;
}

NotYetAfterFailedUpload judgeNotYetAfterFailedUpload(const QByteArray &body, UpdateJobState &state)
{
    ReplyKeyScanner scan(body);
    int upload = -1;
    // On non-numeric text readInt leaves 0 in upload, which would mean nothing received, so it is
    // set back to -1.
    if (!readInt(scan.next(QByteArrayLiteral("\"upload\"")), upload))
        upload = -1;
    if (upload == 2) {
        state.notYetAfterFailedUpload = 0; // the display has a package and checks it
        return NotYetAfterFailedUpload::AskAgain;
    }
    // Once both repeat uploads are spent, a display still waiting for a package is counted below
    // as well.
    if (upload == 1 && state.reuploads < kMaxReuploads) {
        ++state.reuploads;
        state.uploadFailed = false;
        state.notYetAfterFailedUpload = 0;
        return NotYetAfterFailedUpload::Reupload;
    }
    // The 30th such answer gives up; a package being checked or a repeat upload sets the count
    // back to 0.
    if (++state.notYetAfterFailedUpload >= kMaxNotYetAfterFailedUpload)
        return NotYetAfterFailedUpload::GiveUp;
    return NotYetAfterFailedUpload::AskAgain;
}

std::optional<UpdateStep> afterFileCheck(const QByteArray &body, UpdateJobState &state, UpdateStep passedStep)
{
    const int n = state.displayNumber();
    switch (fileCheckB(body, state)) {
    case Pending:
        // Without a failed upload a pending check is simply asked again; no bound applies here.
        if (!state.uploadFailed)
            return UpdateStep::SendFileCheckQuery;
        switch (judgeNotYetAfterFailedUpload(body, state)) {
        case NotYetAfterFailedUpload::AskAgain:
            return UpdateStep::SendFileCheckQuery;
        case NotYetAfterFailedUpload::Reupload:
            qInfo().noquote() << "Display #" << n << "The display has no firmware package after the failed upload;"
                              << "sending it again (" << state.reuploads << "of" << kMaxReuploads << ").";
            return UpdateStep::SendPackage;
        case NotYetAfterFailedUpload::GiveUp:
            state.jobStatus = UPDATE_ERR_TIMEOUT;
            state.componentStatus[size_t(state.currentSlot())] = UPDATE_ERR_HTTP;
            qInfo().noquote() << "Display #" << n << "UPD_ERR_TIMEOUT The display answered \"not yet\""
                              << state.notYetAfterFailedUpload << "times after a failed upload. UTM="
                              << state.timeoutSecs << "FW=" << state.currentFile + 1 << "US=" << state.jobStatus
                              << "USA5=" << stepNumber(state.stepState);
            return std::nullopt;
        }
        return UpdateStep::SendFileCheckQuery;
    case Passed:
        state.uploadFailed = false;
        return passedStep;
    default: {
        const int k = qMax(state.firstComponent, 0);
        qInfo().noquote() << "Display #" << n << "Firmware file check failed. FW=" << k + 1;
        state.jobStatus = UPDATE_ERR_UPLOAD;
        state.componentStatus[size_t(k)] = UPDATE_ERR_UPLOAD;
        return std::nullopt;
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
    // With components 0 and 2 selected and codes 100, 100, 40, component 0 passes, firstComponent
    // moves to 2 and its 40 percent gives Pending. Component 1 is not judged. nextSelected only
    // moves up, so the loop ends.
    int result = fileCheckA(body, state.firstComponent);
    while (result == Passed) {
        const int next = nextSelected(state, state.firstComponent);
        if (next < 0)
            return Passed;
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
            return Rejected;
        ReplyKeyScanner scan(body);
        QByteArray entry;
        for (int i = 0; i <= k; ++i)
            entry = scan.next("\"result_code\"");
        // "result_code": 0..100 writing (percent), 202 waiting to start, 204 written.
        int code = 0;
        // Codes not listed below keep this default, which marks the component failed but does not
        // stop the judging of the others.
        Verdict outcome = Rejected;
        int progress = 0;
        if (readInt(entry, code)) {
            if (code >= 0 && code <= 100) {
                outcome = Pending;
                progress = code;
            } else if (code == 202) {
                outcome = Pending;
                progress = 0;
            } else if (code == 204) {
                outcome = Passed;
                progress = 100;
            }
        }
        const auto slot = size_t(k);
        if (outcome == Pending) {
            state.componentProgress[slot] = progress;
            return Pending;
        }
        if (outcome == Passed) {
            state.componentStatus[slot] = UPDATE_COMPLETE;
            state.componentProgress[slot] = 100;
        } else {
            state.componentStatus[slot] = UPDATE_ERR_RETRY_FAILED;
            state.updateReportedFailed[slot] = true;
        }
        // With components 0 and 2 selected and codes 204, 0, 37, component 0 is complete and
        // deselected, currentFile moves to 2, and the next pass reads the body afresh, stores
        // progress 37 and returns Pending.
        state.componentSelected[slot] = false;
        const int next = nextSelected(state, k);
        if (next < 0)
            return Passed;
        state.currentFile = next;
    }
}

void rejectReply(UpdateJobState &state)
{
    // The log shows stepState, so a caller must change the step only after this call.
    qInfo().noquote() << "Display #" << state.displayNumber() << "Reply not accepted. USA5="
                      << stepNumber(state.stepState);
    state.jobStatus = UPDATE_ERR_HTTP;
    state.componentStatus[size_t(state.currentSlot())] = UPDATE_ERR_HTTP;
}

void handleUpdateProgress(const QByteArray &body, UpdateJobState &state)
{
    switch (updateCheckC(body, state)) {
    case Pending:
        state.componentStatus[size_t(state.currentSlot())] = UPDATE_RUNNING;
        state.stepState = UpdateStep::SendProgressQuery;
        return;
    case Passed: {
        // One failed component makes the whole job UPDATE_FAILED, even when the others were
        // written.
        bool anyFailed = false;
        for (int s : state.componentStatus)
            anyFailed = anyFailed || s == UPDATE_ERR_RETRY_FAILED;
        state.jobStatus = anyFailed ? UPDATE_FAILED : UPDATE_COMPLETE;
        state.stepState = UpdateStep::Finished;
        return;
    }
    default:
        rejectReply(state);
        state.stepState = UpdateStep::Finished;
        return;
    }
}

} // namespace CgiReplyJudges
