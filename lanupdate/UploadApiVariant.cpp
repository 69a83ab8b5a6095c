/*
 * Updates a display by two routes: short requests over the control link and one HTTP POST with the
 * firmware file. apiState drives it all: on a tick the phase methods send what the state asks for
 * and move to an Await state, and controlResult() or handleReply() picks the next state from the
 * answer. If the job had to switch the display's HTTP server on, it switches it off again after
 * the upload, before the flash is started or the failure is reported. Afterwards the progress is
 * polled until the display reports an end.
 */
#include "lanupdate/UploadApiVariant.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QSettings>

#include "discovery/DisplayRecords.h"
#include "discovery/DisplayQuery.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateRequestSender.h"
#include "lanupdate/UpdateStatus.h"
#include "lanupdate/UpdateTimings.h"

QByteArray UploadApiVariant::uploadKey(const QString &keyWord, int challenge)
{
    // Only the low 16 bits count, as four lower-case hex digits with leading zeros: a challenge of
    // 300 adds "012c", and -1 adds "ffff". The padding and the final newline are part of the
    // hashed text, so changing either gives a different key.
    const QString text = keyWord + QStringLiteral("%1").arg(challenge & 0xFFFF, 4, 16, QLatin1Char('0')) + QLatin1Char('\n');
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
}

QString UploadApiVariant::uploadKeyWord()
{
    QSettings settings;
    return settings.value(QStringLiteral("Settings/Upload Key Word"), QStringLiteral("ARBXUPLD")).toString();
}

void UploadApiVariant::log(const QString &text) const
{
    qInfo().noquote() << "Display #" << m_state.displayNumber() << text;
}

// Ends the job at once by storing the code for the job and the current component. It does not look
// at the HTTP server; failures during the upload go through endJob() instead. A null text means
// that the reason has been logged already.
void UploadApiVariant::failWith(int code, const char *text)
{
    if (text)
        log(QString::fromLatin1(text));
    m_state.jobStatus = code;
    m_state.componentStatus[size_t(m_state.currentSlot())] = code;
}

// Ends the job, by way of the Restore phase if the server has to go off first. In that case
// jobStatus stays untouched for now: a rejected upload (-1) is kept in m_endCode, restore() sends
// the switch-off request, and controlResult() ends the job with -1 once the display confirms.
// m_restoring keeps a second call from taking the detour again.
void UploadApiVariant::endJob(int code, const char *text)
{
    if (text)
        log(QString::fromLatin1(text));
    m_state.uploading = false;
    if (m_state.httpServerEnabledByUs && !m_restoring) {
        // The job switched the server on: it goes off again before the job ends.
        m_restoring = true;
        m_endCode = code;
        m_state.apiState = ApiStep::DisableHttpServerAfterFailure;
        return;
    }
    failWith(code);
}

void UploadApiVariant::noteServerLeftOn()
{
    // Replaces any text that controlResult() stored for a refused request, so the row tells the
    // user about the server that is still on.
    m_state.resultDetail = QCoreApplication::translate(
        "UpdateStatus", "Error: Update failed, and the display's HTTP server, switched on for the update, could "
                        "not be switched off again. Please disable it on the display.");
}

bool UploadApiVariant::takeOverTimeout()
{
    if (!m_state.httpServerEnabledByUs)
        return false;
    // Only a time-out during the upload can still be followed by a switch-off request. endJob()
    // just sets the state here; restore() sends the request on a later tick, so the job must keep
    // running.
    if (!m_restoring && (m_state.apiState == ApiStep::SendFirmware || m_state.apiState == ApiStep::AwaitFirmwareUpload)) {
        endJob(UPDATE_ERR_TIMEOUT);
        return true;
    }
    // The request that would switch the server off went unanswered.
    noteServerLeftOn();
    return false;
}

// Sends one control-link request with a fresh time-out window. The state is changed before the
// client starts, so the answer finds the Await state it belongs to in controlResult().
void UploadApiVariant::request(int timeoutSecs, quint32 bits, const char *text, ApiStep next)
{
    m_sender.restartActivityTimer();
    m_state.timeoutSecs = timeoutSecs;
    m_state.lastBytesSent = 0;
    DisplayQuery *client = m_sender.controlClient();
    client->setRequestFlags(int(bits));
    m_state.apiState = next;
    log(QString::fromLatin1(text));
    client->start(QHostAddress(m_state.host), kControlPort, QHostAddress());
}

int UploadApiVariant::startUpload()
{
    const QString path = m_state.filePaths[0];
    // Held by a plain pointer until the request takes it over, so an exit before that has to
    // delete it.
    auto *file = new QFile(path);
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        delete file;
        log(QStringLiteral("Unable to read file: ") + QDir::toNativeSeparators(path));
        endJob(UPDATE_ERR_UPLOAD);
        // endJob() may have put the failure off to switch the server off; returning the error now
        // would contradict a job that still has work to do.
        return m_restoring ? UPDATE_RUNNING : UPDATE_ERR_UPLOAD;
    }
    // The display expects the name as the file object reports it; keep it to
    // one header line.
    QString name = file->fileName();
    // A quote would end the filename value early, and a line break would start a new header line:
    // a"b.bin is sent as a_b.bin.
    name.replace(QLatin1Char('"'), QLatin1Char('_')).replace(QLatin1Char('\r'), QLatin1Char('_'))
        .replace(QLatin1Char('\n'), QLatin1Char('_'));

    UpdateRequest request;
    request.verb = "POST";
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_state.host);
    url.setPort(m_state.uploadPort);
    url.setPath(QStringLiteral("/upload"));
    request.url = url;
    request.headers.append(
        HeaderList::value_type("X-Api-Key", uploadKey(uploadKeyWord(), m_state.challenge)));
    // The request owns the file from here on, and the send below moves it away, so the pointer
    // must not be used again.
    request.formFile.reset(file);
    request.formDisposition = QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(name);
    if (!m_sender.send(std::move(request))) {
        endJob(UPDATE_ERR_HTTP);
        return m_restoring ? UPDATE_RUNNING : UPDATE_ERR_HTTP;
    }
    m_state.uploading = true;
    m_state.componentProgress[0] = 0;
    // handleReply() acts on the upload's reply only in this state.
    m_state.apiState = ApiStep::AwaitFirmwareUpload;
    log(QStringLiteral("Starting firmware upload."));
    return UPDATE_RUNNING;
}

// The base class allows a cancel while preparing and uploading. An upload to a display whose
// server was on from the start can thus be cancelled, but not one for which the job switched it
// on, as that still has to be undone.
bool UploadApiVariant::cancellable() const
{
    // Not while the server switch is asked for, nor once it is on.
    return UpdateVariant::cancellable() && m_state.apiState != ApiStep::EnableHttpServer
        && m_state.apiState != ApiStep::AwaitHttpServerEnabled && !m_state.httpServerEnabledByUs;
}

// Restore comes between Upload and Start here, because the server goes off before the flash
// begins. A step not listed counts as Prepare, so a new ApiStep of a later phase needs its own
// case.
UpdatePhase UploadApiVariant::phase() const
{
    switch (m_state.apiState) {
    case ApiStep::SendFirmware:
    case ApiStep::AwaitFirmwareUpload:
        return UpdatePhase::Upload;
    case ApiStep::DisableHttpServer:
    case ApiStep::AwaitHttpServerDisabled:
    case ApiStep::DisableHttpServerAfterFailure:
    case ApiStep::AwaitHttpServerDisabledAfterFailure:
        return UpdatePhase::Restore;
    case ApiStep::StartUpdate:
    case ApiStep::AwaitUpdateStarted:
        return UpdatePhase::Start;
    case ApiStep::PollProgress:
    case ApiStep::Complete:
        return UpdatePhase::AwaitCompletion;
    default:
        return UpdatePhase::Prepare;
    }
}

int UploadApiVariant::prepare()
{
    // Each case that sends also leaves its state through request(), so a tick that comes before
    // the answer falls to the default and nothing is sent twice.
    switch (m_state.apiState) {
    case ApiStep::NotStarted:
        m_state.timeoutSecs = 0;
        m_state.startRetries = 0;
        m_state.currentFile = 0;
        m_state.nearlyDone = false;
        m_sender.controlClient();
        // Without needPowerSaveNormal the power settings are neither read nor changed.
        m_state.apiState = m_state.needPowerSaveNormal ? ApiStep::ReadPowerSave : ApiStep::RequestUploadPermission;
        break;
    case ApiStep::ReadPowerSave:
        request(30, 0x800004, "Requesting Power state and Power Save Mode.", ApiStep::AwaitPowerSave);
        break;
    case ApiStep::SetPowerOnNormal:
        request(30, 0x2000400, "Requesting Set Power state On and Power Save Mode Normal.",
                ApiStep::AwaitPowerOnNormal);
        break;
    case ApiStep::RequestUploadPermission:
        // The answer to this request brings the challenge from which startUpload() builds the key.
        m_state.challenge = 0;
        request(30, 0x20000, "Requesting firmware upload.", ApiStep::AwaitUploadPermission);
        break;
    case ApiStep::ReadHttpServerState:
        request(30, 0x100000, "Requesting current HTTP Server enable state.", ApiStep::AwaitHttpServerState);
        break;
    case ApiStep::EnableHttpServer:
        request(30, 0x200000, "Setting HTTP Server state to Enable.", ApiStep::AwaitHttpServerEnabled);
        break;
    default:
        break; // waiting for an answer
    }
    return UPDATE_RUNNING;
}

int UploadApiVariant::upload()
{
    if (m_state.apiState != ApiStep::SendFirmware)
        return UPDATE_RUNNING; // waiting for the upload's reply
    // The upload gets its own window of 60 s, which uploadProgress() restarts whenever more bytes
    // have gone out.
    m_state.timeoutSecs = 60;
    m_sender.restartActivityTimer();
    return startUpload();
}

// Both states send the same request but differ in what follows: after a good upload the flash is
// started, after a failed one the job ends with the code kept in m_endCode.
int UploadApiVariant::restore()
{
    if (m_state.apiState == ApiStep::DisableHttpServer)
        request(30, 0x400000, "Restoring HTTP Server state to Disabled.", ApiStep::AwaitHttpServerDisabled);
    else if (m_state.apiState == ApiStep::DisableHttpServerAfterFailure)
        request(30, 0x400000, "Firmware upload failed. Attempting restoring HTTP Server state to Disabled.",
                ApiStep::AwaitHttpServerDisabledAfterFailure);
    return UPDATE_RUNNING;
}

// Runs a second time when progress() goes back to StartUpdate for its one retry.
int UploadApiVariant::start()
{
    if (m_state.apiState == ApiStep::StartUpdate)
        request(120, 0x40000, "Requesting start firmware update.", ApiStep::AwaitUpdateStarted);
    return UPDATE_RUNNING;
}

int UploadApiVariant::awaitCompletion()
{
    if (m_state.apiState == ApiStep::Complete)
        return UPDATE_COMPLETE;
    // Progress poll on every tick; it does not count as activity. A display
    // busy flashing may take longer than a tick to answer: the next poll
    // waits for that answer instead of cutting it off.
    if (m_pollPending)
        return UPDATE_RUNNING;
    // Cleared by whatever answer reaches controlResult(), a failed one included, so a lost poll
    // does not block the next.
    m_pollPending = true;
    DisplayQuery *client = m_sender.controlClient();
    client->setRequestFlags(0x80000);
    client->start(QHostAddress(m_state.host), kControlPort, QHostAddress());
    return UPDATE_RUNNING;
}

// Takes one polled value: 0 to 100 is a percentage, 200 means idle and 208 a failed update; other
// values change nothing. Idle is ambiguous, so what was seen before decides: 97 followed by 200 is
// a finished update, while 200 with nothing near the end before it means the flash has not begun.
void UploadApiVariant::progress(int p)
{
    const auto slot = size_t(m_state.currentSlot());
    if (p == 200) {
        if (m_state.nearlyDone) {
            // The display finished and went back to idle between two polls.
            m_state.apiState = ApiStep::Complete;
            log(QStringLiteral("COMPLETE"));
            m_state.jobStatus = UPDATE_COMPLETE;
            m_state.componentStatus[slot] = UPDATE_COMPLETE;
        } else if (m_sender.activityElapsedMs() < 60LL * m_sender.timings().secondMs) {
            log(QStringLiteral("Waiting for firmware update to start."));
        } else if (m_state.startRetries == 0) {
            log(QStringLiteral("Error: Firmware update did not start within timeout. Retrying."));
            // Allows one retry: after 60 s without activity the start request is sent again, which
            // restarts the timer, and a second idle minute fails the job.
            m_state.startRetries = 1;
            m_state.apiState = ApiStep::StartUpdate;
        } else {
            failWith(UPDATE_FAILED, "Error: Firmware update did not start within timeout.");
        }
        return;
    }
    if (p == 208) {
        failWith(UPDATE_FAILED, "Error: Display reported firmware update failed.");
        return;
    }
    if (p >= 0 && p <= 100) {
        // Only a rise counts as activity. A display stuck at 40 keeps answering but still runs
        // into the time-out.
        if (p > m_state.componentProgress[slot])
            m_sender.restartActivityTimer();
        m_state.componentProgress[slot] = p;
        // From 96 on, a later idle value is read as success, since the display may pass 100
        // between two polls.
        if (p >= 96)
            m_state.nearlyDone = true;
    }
    if (p == 100) {
        m_state.apiState = ApiStep::Complete;
        log(QStringLiteral("COMPLETE"));
        m_state.jobStatus = UPDATE_COMPLETE;
        m_state.componentStatus[slot] = UPDATE_COMPLETE;
    }
}

void UploadApiVariant::controlResult(const DisplayQueryReply &r)
{
    m_pollPending = false;
    bool ok = r.result == 0;
    // All four conditions are needed: if a power-save mode had been read before, or another
    // request was refused, the refusal takes the next branch and is an error.
    if (r.result == ControlProtocol::kParseRefused && m_state.apiState == ApiStep::AwaitPowerOnNormal
        && r.refusedRequest == ControlRequest::PowerSaveModeVcpNormal && m_powerSaveModeVcpRead == -1) {
        // The display said it has no such parameter, and refuses to set it:
        // power is on by now, and there is no power-save mode to leave.
        log(QStringLiteral("Power Save Mode setting is not supported."));
        ok = true;
    } else if (r.result == ControlProtocol::kParseRefused) {
        // The display answered, but did not do what was asked: the job fails
        // below like on a missing answer, and the row says why.
        log(QStringLiteral("Error: The display refused the request."));
        m_state.resultDetail = QCoreApplication::translate(
            "UpdateStatus", "Error: Update failed: the display refused a request over the control link.");
    }
    // The Await state tells which request was answered. The cases only choose the next state or
    // end the job; the next request goes out on a later tick.
    switch (m_state.apiState) {
    case ApiStep::AwaitPowerSave:
        if (!ok)
            return failWith(UPDATE_FAILED, "Error: Requesting Power state and Power Save Mode didn't reply.");
        log(QStringLiteral("Read power_state= %1").arg(r.powerState));
        log(QStringLiteral("Read PowerSaveModeVCP= %1").arg(r.powerSaveModeVcp));
        m_powerSaveModeVcpRead = r.powerSaveModeVcp;
        // A mode of 2 needs no change. A display without the parameter reads -1 and, if switching
        // is allowed, still goes to SetPowerOnNormal, where the refusal handled above is accepted.
        m_state.apiState = r.powerSaveModeVcp == 2 ? ApiStep::RequestUploadPermission
                                                   : (m_state.switchPowerSaveToNormal ? ApiStep::SetPowerOnNormal
                                                                                      : ApiStep::RequestUploadPermission);
        return;
    case ApiStep::AwaitPowerOnNormal:
        if (!ok)
            return failWith(UPDATE_FAILED, "Error: Set Power state On and Power Save Mode Normal.");
        log(QStringLiteral("Set power_state= %1").arg(r.powerState));
        log(QStringLiteral("Set PowerSaveModeVCP= %1").arg(r.powerSaveModeVcp));
        m_state.apiState = ApiStep::RequestUploadPermission;
        return;
    case ApiStep::AwaitUploadPermission:
        if (!ok)
            return failWith(UPDATE_FAILED, "Error: Request to start firmware update didn't reply.");
        m_state.challenge = r.vcp1307Value;
        m_state.apiState = ApiStep::ReadHttpServerState;
        return;
    case ApiStep::AwaitHttpServerState:
        // The result code is not tested here: a value other than 1 or 2 is taken as a display
        // without this setting, and the upload is tried.
        if (r.httpServerModeVcp == 1) {
            log(QStringLiteral("HTTP Server is not enabled."));
            if (m_state.enableHttpServerAutomatically)
                m_state.apiState = ApiStep::EnableHttpServer;
            else
                failWith(UPDATE_FAILED, "Error: HTTP Server on the display must be enabled to upload firmware.");
        } else if (r.httpServerModeVcp == 2) {
            log(QStringLiteral("HTTP Server is already enabled."));
            m_state.apiState = ApiStep::SendFirmware;
        } else {
            log(QStringLiteral("HTTP Server enable is not supported."));
            m_state.apiState = ApiStep::SendFirmware;
        }
        return;
    case ApiStep::AwaitHttpServerEnabled:
        if (!ok)
            return failWith(UPDATE_FAILED, "Error: Request to enable HTTP Server didn't reply.");
        log(QStringLiteral("HTTP Server is now enabled."));
        // From now on endJob() and takeOverTimeout() see to the switch-off, and cancellable()
        // returns false.
        m_state.httpServerEnabledByUs = true;
        m_state.apiState = ApiStep::SendFirmware;
        return;
    case ApiStep::AwaitHttpServerDisabled:
        if (!ok) {
            // Has to come after the refusal text set above, which it replaces.
            noteServerLeftOn();
            return failWith(UPDATE_FAILED, "Error: Request to restore HTTP Server to disabled state was rejected.");
        }
        log(QStringLiteral("HTTP Server restored to disabled state."));
        // Cleared before the flash starts, so a later time-out does not report a server left on.
        m_state.httpServerEnabledByUs = false;
        m_state.apiState = ApiStep::StartUpdate;
        return;
    case ApiStep::AwaitUpdateStarted:
        if (!ok)
            return failWith(UPDATE_FAILED, "Error: Request to start firmware update was rejected.");
        log(QStringLiteral("Start firmware update received."));
        m_state.timeoutSecs = 120;
        // Also the starting point of the 60 s for which progress() accepts an idle display.
        m_sender.restartActivityTimer();
        m_state.apiState = ApiStep::PollProgress;
        return;
    case ApiStep::AwaitHttpServerDisabledAfterFailure:
        if (!ok) {
            noteServerLeftOn();
            return failWith(UPDATE_FAILED, "Warning: Request to restore HTTP Server to disabled state failed. Please disable "
                               "this manually if necessary.");
        }
        m_state.httpServerEnabledByUs = false;
        // Reports why the upload failed, for example -3 after a time-out, and not how the
        // switch-off went.
        return failWith(m_endCode, "Firmware upload failed. HTTP Server was restored to disabled state.");
    case ApiStep::PollProgress:
        if (!ok) {
            // A failed poll is tolerated, but it does not restart the activity timer, so a display
            // that stays silent ends in the time-out.
            log(QStringLiteral("Warning: Firmware update progress update error."));
            return;
        }
        progress(r.vcp1306Value);
        return;
    default:
        return; // an answer for a state already left
    }
}

void UploadApiVariant::uploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    // The total can be unknown or zero, which would spoil the division below.
    if (bytesTotal <= 0)
        return;
    if (bytesSent > m_state.lastBytesSent)
        m_sender.restartActivityTimer();
    m_state.lastBytesSent = bytesSent;
    // Multiplied first, in 64 bits, because dividing first would give 0 until the end; 50 of 200
    // bytes gives 25.
    m_state.currentPercent = int(bytesSent * 100 / bytesTotal);
}

void UploadApiVariant::uploadError(int code, const QString &errorText)
{
    // Null for a code that the enum does not know, hence the test when it is logged.
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Firmware upload failed. Error code"
                      << (name ? name : "") << "(" << errorText << ") during HTTP firmware upload.";
    if (code == QNetworkReply::AuthenticationRequiredError)
        log(QStringLiteral("Log into the display's HTTP page with your password and temporarily disable the HTTP "
                           "password on the display."));
    // How the job ends is decided when the reply has finished (handleReply):
    // a rejection by the display and a broken transfer end differently, and
    // both switch the HTTP server off first when the job switched it on.
}

namespace {
// A display may accept the request (200) and still refuse the file in its
// answer: {"result": "rejected", ...}.
bool answerRefusesUpload(const QByteArray &body)
{
    // A body that is empty or not a JSON object is no refusal; the HTTP status then decides alone.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    // Case and outer spaces do not matter, so " Rejected " matches. A missing or non-text result
    // becomes an empty string and counts as accepted.
    const QString result = document.object().value(QStringLiteral("result")).toString().trimmed().toLower();
    return result == QLatin1String("rejected") || result == QLatin1String("error") || result == QLatin1String("failed")
        || result == QLatin1String("fail") || result == QLatin1String("ng");
}
} // namespace

void UploadApiVariant::handleReply(const UpdateReply &reply, const QByteArray &body)
{
    m_state.uploading = false;
    // Drops a reply that comes in after a time-out has already moved the job on to the switch-off,
    // so the end code kept then is not overwritten.
    if (m_state.apiState != ApiStep::AwaitFirmwareUpload)
        return;
    const int code = reply.httpStatus;
    if (code <= 0) {
        // No answer from the display: the transfer broke (the error was logged).
        endJob(UPDATE_FAILED);
        return;
    }
    if (code == 200 && reply.error == QNetworkReply::NoError && !answerRefusesUpload(body)) {
        log(QStringLiteral("Firmware upload successful."));
        m_state.apiState = m_state.httpServerEnabledByUs ? ApiStep::DisableHttpServer : ApiStep::StartUpdate;
        return;
    }
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Error: Firmware upload rejected:" << code;
    // A status of 200 gets here when the body refused the file or the transfer reported an error;
    // the log gets at most 200 bytes of the body, on one line.
    if (code == 200)
        log(QStringLiteral("Reply: ") + QString::fromUtf8(body.left(200)).simplified());
    endJob(UPDATE_ERR_HTTP);
}
