/*
 * Takes one display through a firmware update as a machine of paired steps. The methods prepare,
 * upload, start and awaitCompletion each act only on their own steps and send one request at a
 * time; handleReply then turns the awaiting step into the next sending step or sets an error in
 * jobStatus. The step, the file offset and the component results live in m_state, while the open
 * package file and its size are kept in this object, so one object must serve the whole upload.
 * Sending chunks, polling the file check and polling the progress are loops kept going by the
 * replies.
 */
#include "lanupdate/ChunkedPjctrlVariant.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include "lanupdate/CgiReplyJudges.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateRequestBuilder.h"
#include "lanupdate/UpdateRequestSender.h"
#include "lanupdate/UpdateStatus.h"

// Returns whether the sender took the request; the answer comes later through handleReply. The
// query must begin with "?", since the UUID is appended with "&". The start is logged only after a
// successful send. Callers that log their own line, and the progress poll, pass nullptr as the
// name.
bool ChunkedPjctrlVariant::sendBare(const char *logName, const QByteArray &verb, const QString &query,
                                    const QByteArray &body)
{
    UpdateRequest request;
    request.verb = verb;
    request.url = UpdateRequestBuilder::displayUrl(
        m_state.host, QStringLiteral("/pjctrl") + query + QStringLiteral("&_=")
                          + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (verb == "POST")
        request.headers.append(HeaderList::value_type("Content-Type", "application/x-www-form-urlencoded"));
    request.body = body;
    if (!m_sender.send(std::move(request)))
        return false;
    logStarted(logName);
    return true;
}

// The first call opens the file and announces its size, later calls send one chunk each. A
// firstComponent of -1 marks the first call. Returns UPDATE_RUNNING when a request went out,
// otherwise an error code.
int ChunkedPjctrlVariant::sendSizeOrChunk()
{
    const int n = m_state.displayNumber();
    if (m_state.firstComponent == -1) {
        m_state.firstComponent = CgiReplyJudges::nextSelected(m_state, -1);
        if (m_state.firstComponent < 0)
            return UPDATE_ERR_UPLOAD;
        // One file, the first path, is sent for all selected components, so a failure to open it
        // is booked on the first selected one.
        m_file.setFileName(m_state.filePaths[0]);
        if (m_state.filePaths[0].isEmpty() || !m_file.open(QIODevice::ReadOnly)) {
            qInfo().noquote() << "Display #" << n << "Unable to read file:"
                              << QDir::toNativeSeparators(m_state.filePaths[0]);
            m_state.componentStatus[size_t(m_state.firstComponent)] = UPDATE_ERR_UPLOAD;
            m_state.jobStatus = UPDATE_ERR_UPLOAD;
            return UPDATE_ERR_UPLOAD;
        }
        m_fileSize = m_file.size();
        m_state.fileOffset = 0;
        m_state.uploading = true;
        if (!sendBare(nullptr, "POST", QStringLiteral("?CM=00"), "filesize=" + QByteArray::number(m_fileSize)))
            return UPDATE_ERR_HTTP;
        qInfo().noquote() << "Display #" << n << "started UPD_FILE_CHECK_REQ sent uploadsize=" << m_fileSize;
        return UPDATE_RUNNING;
    }
    // Reads at most what is left from the stored offset: a file of 1200000 bytes goes out as
    // 512000, 512000 and 176000. A failed seek leaves the chunk empty and ends in the same error
    // as a failed read.
    QByteArray chunk;
    if (m_file.seek(m_state.fileOffset))
        chunk = m_file.read(qMin(kChunkBytes, m_fileSize - m_state.fileOffset));
    if (chunk.isEmpty()) {
        qInfo().noquote() << "Display #" << n << "Unable to read file:" << QDir::toNativeSeparators(m_file.fileName());
        m_state.componentStatus[size_t(qMax(m_state.firstComponent, 0))] = UPDATE_ERR_UPLOAD;
        m_state.jobStatus = UPDATE_ERR_UPLOAD;
        return UPDATE_ERR_UPLOAD;
    }
    // Counted before the reply arrives, because handleReply compares this offset with the file
    // size to choose between another chunk and the file check.
    m_state.fileOffset += chunk.size();
    m_state.uploading = true;
    if (!sendBare(nullptr, "POST", QStringLiteral("?CM=00"), chunk))
        return UPDATE_ERR_HTTP;
    qInfo().noquote() << "Display #" << n << "started UPD_FILE_CHECK_REQ offset=" << m_state.fileOffset << " size="
                      << chunk.size();
    return UPDATE_RUNNING;
}

int ChunkedPjctrlVariant::prepare()
{
    beginAtFirstStep();
    switch (m_state.stepState) {
    case UpdateStep::SendStandby:
        return sentAndAwaiting(sendBare("UPD_STANDBY_REQ", "GET", QStringLiteral("?J=0"), QByteArray()));
    case UpdateStep::SendUpdateStateQuery:
        return sentAndAwaiting(sendBare("UPD_UPDATE_STATE_REQ", "POST", QStringLiteral("?CIM=0"), QByteArray()));
    // While a reply is awaited nothing is sent, so the call can be repeated until handleReply has
    // moved the step on.
    default:
        return UPDATE_RUNNING;
    }
}

int ChunkedPjctrlVariant::upload()
{
    switch (m_state.stepState) {
    case UpdateStep::SendPackage: {
        const int r = sendSizeOrChunk();
        if (r != UPDATE_RUNNING)
            return r;
        // A failed send has already returned above.
        return sentAndAwaiting(true);
    }
    case UpdateStep::SendFileCheckQuery:
        // The last chunk has been answered by now, so the file can be released. Repeated polls
        // pass here again, when closing has no further effect.
        m_state.uploading = false;
        m_file.close();
        return sentAndAwaiting(sendBare("UPD_FILE_CHECK_RESULT", "GET", QStringLiteral("?CRM=0"), QByteArray()));
    default:
        return UPDATE_RUNNING;
    }
}

int ChunkedPjctrlVariant::start()
{
    if (m_state.stepState != UpdateStep::SendUpdateRequest)
        return UPDATE_RUNNING;
    m_state.currentFile = qMax(CgiReplyJudges::nextSelected(m_state, -1), 0);
    return sentAndAwaiting(sendBare("UPD_UPDATE_REQ", "POST", QStringLiteral("?UM=00T=9"), QByteArray()));
}

int ChunkedPjctrlVariant::awaitCompletion()
{
    switch (m_state.stepState) {
    case UpdateStep::SendProgressQuery:
        return sentAndAwaiting(sendBare(nullptr, "GET", QStringLiteral("?URM=0"), QByteArray()));
    case UpdateStep::Finished:
        qInfo().noquote() << "Display #" << m_state.displayNumber() << "COMPLETE";
        return UPDATE_COMPLETE;
    default:
        return UPDATE_RUNNING;
    }
}

// Comments go first, because a comma followed by a comment is seen as trailing only once the
// comment is gone. "[1,2,]" becomes "[1,2]", with any white space before the bracket kept.
QJsonObject ChunkedPjctrlVariant::cleanJson(const QByteArray &body)
{
    static const QRegularExpression comments(QStringLiteral("//.*"));
    static const QRegularExpression trailingCommas(QStringLiteral("\\,(\\s*[\\}\\]])"));
    QString text = QString::fromUtf8(body);
    text.remove(comments);
    text.replace(trailingCommas, QStringLiteral("\\1"));
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Judges the package by paccheck_result, a number sent as text, then each selected component by
// its entry in fwcheck_result. In both, 100 is passed, 0 to 99 is still running and other values
// are errors. A missing or unreadable package result is rejected before the components are looked
// at.
int ChunkedPjctrlVariant::fileCheckD(const QByteArray &body, UpdateJobState &state)
{
    const QJsonObject report = cleanJson(body);
    const QJsonValue pacValue = report.value(QStringLiteral("paccheck_result"));
    const QString pacText = pacValue.isString() ? pacValue.toString() : QStringLiteral("Invalid");
    bool ok = false;
    const int pac = pacText.toInt(&ok, 10);
    if (!ok)
        return CgiReplyJudges::Rejected;
    bool notDone = false;
    bool error = false;
    if (pac >= 0 && pac <= 99) {
        notDone = true;
    } else if (pac != 100) {
        error = true;
        if (state.firstComponent >= 0 && state.firstComponent < kUpdateComponents)
            state.componentStatus[size_t(state.firstComponent)] = UPDATE_ERR_UPLOAD;
    }
    // Entries belong to components by position. A missing one reads as an empty object and is
    // skipped, so a short or absent array does not hold up the verdict.
    const QJsonArray entries = report.value(QStringLiteral("fwcheck_result")).toArray();
    for (int i = 0; i < kUpdateComponents; ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        if (entry.isEmpty())
            continue;
        const QJsonValue codeValue = entry.value(QStringLiteral("result_code"));
        const int code = codeValue.isDouble() ? codeValue.toInt(-1) : -1; // -1 unless a whole number in range
        if (state.componentSelected[size_t(i)] && code != 100) {
            // Remembered for the next poll: a package error found then is booked on this
            // component.
            state.firstComponent = i;
            if (code >= 0 && code <= 99) {
                notDone = true;
            } else {
                error = true;
                state.componentStatus[size_t(i)] = UPDATE_ERR_UPLOAD;
            }
        }
    }
    // Pending wins over an error: with one component at 40 and another at 250, polling goes on
    // while the second already has its error status.
    if (notDone)
        return CgiReplyJudges::Pending;
    return error ? CgiReplyJudges::Rejected : CgiReplyJudges::Passed;
}

// Looks only at the first entry of update_sts, whose Firmware is a 1-based component number. A
// result_code of 37 with Firmware 2 sets currentFile to 1, the progress of slot 1 to 37, and
// returns Pending. No entry, or a number outside 1 to 4, counts as finished.
int ChunkedPjctrlVariant::updateCheckE(const QByteArray &body, UpdateJobState &state)
{
    const QJsonObject first = cleanJson(body).value(QStringLiteral("update_sts")).toArray().at(0).toObject();
    if (first.isEmpty())
        return CgiReplyJudges::Passed;
    const QJsonValue rv = first.value(QStringLiteral("result_code"));
    const QJsonValue fv = first.value(QStringLiteral("Firmware"));
    const int r = rv.isDouble() ? rv.toInt(-1) : -1; // -1 unless a whole number in range
    const int f = fv.isDouble() ? fv.toInt(-1) : -1;
    if (f < 1 || f > 4)
        return CgiReplyJudges::Passed;
    const auto slot = size_t(f - 1);
    // "result_code": 0..100 writing (percent), 202 waiting to start, 204 written.
    if (r == 202) {
        state.componentProgress[slot] = 100;
        return CgiReplyJudges::Pending;
    }
    if (r == 204) {
        state.componentProgress[slot] = 100;
        return CgiReplyJudges::Passed;
    }
    // Reached only for a component being written or failed; 202 and 204 return earlier and leave
    // currentFile unchanged.
    state.currentFile = f - 1;
    if (r >= 0 && r <= 100) {
        state.componentProgress[slot] = r;
        return CgiReplyJudges::Pending;
    }
    state.componentStatus[slot] = UPDATE_ERR_HTTP;
    return CgiReplyJudges::Rejected;
}

void ChunkedPjctrlVariant::handleReply(const UpdateReply &, const QByteArray &body)
{
    using namespace CgiReplyJudges;
    switch (m_state.stepState) {
    case UpdateStep::AwaitStandby:
        m_state.stepState = UpdateStep::SendUpdateStateQuery;
        return;
    case UpdateStep::AwaitUpdateState:
        m_state.stepState = UpdateStep::SendPackage;
        return;
    case UpdateStep::AwaitPackageReceipt:
        // The reply to the size announcement arrives here too, with an offset of 0. For 1200000
        // bytes the percentages run 0, 42, 85, 100. The test keeps an empty file from causing a
        // division by zero.
        if (m_fileSize > 0)
            m_state.currentPercent = int(m_state.fileOffset * 100 / m_fileSize);
        if (m_state.fileOffset < m_fileSize) {
            m_state.stepState = UpdateStep::SendPackage;
        } else {
            m_state.currentPercent = 100;
            m_state.stepState = UpdateStep::SendFileCheckQuery;
        }
        return;
    case UpdateStep::AwaitFileCheck:
        switch (fileCheckD(body, m_state)) {
        case Pending:
            m_state.stepState = UpdateStep::SendFileCheckQuery;
            return;
        case Passed:
            m_state.stepState = UpdateStep::SendUpdateRequest;
            return;
        default:
            qInfo().noquote() << "Display #" << m_state.displayNumber() << "Firmware file check failed.";
            m_state.jobStatus = UPDATE_ERR_UPLOAD;
            return;
        }
    case UpdateStep::AwaitUpdateRequest:
        m_state.stepState = UpdateStep::SendProgressQuery;
        return;
    case UpdateStep::AwaitProgress:
        switch (updateCheckE(body, m_state)) {
        case Pending:
            m_state.stepState = UpdateStep::SendProgressQuery;
            return;
        case Passed:
            m_state.stepState = UpdateStep::Finished;
            return;
        default:
            qInfo().noquote() << "Display #" << m_state.displayNumber() << "Display reported firmware update failed.";
            m_state.jobStatus = UPDATE_ERR_HTTP;
            return;
        }
    default:
        // A reply in a step that awaits none fails the job.
        qInfo().noquote() << "Display #" << m_state.displayNumber() << "Reply not accepted. USA5="
                          << stepNumber(m_state.stepState);
        m_state.componentStatus[size_t(m_state.currentSlot())] = UPDATE_ERR_HTTP;
        m_state.jobStatus = UPDATE_ERR_HTTP;
        return;
    }
}
