#include "lanupdate/UploadApiVariant.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QSettings>

#include "discovery/DisplayRecords.h"
#include "discovery/DisplayQuery.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateRequestSender.h"

QByteArray UploadApiVariant::uploadKey(const QString &keyWord, int challenge)
{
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

void UploadApiVariant::failWith(int code, const char *text)
{
    if (text)
        log(QString::fromLatin1(text));
    m_state.jobStatus = code;
    m_state.componentStatus[size_t(m_state.currentSlot())] = code;
}

void UploadApiVariant::endJob(int code, const char *text)
{
    if (text)
        log(QString::fromLatin1(text));
    m_state.uploading = false;
    if (m_state.httpServerEnabledByUs && !m_restoring) {
        // The job switched the server on: it goes off again before the job ends.
        m_restoring = true;
        m_endCode = code;
        m_state.apiState = 19;
        return;
    }
    failWith(code);
}

void UploadApiVariant::noteServerLeftOn()
{
    m_state.resultDetail = QCoreApplication::translate(
        "UpdateStatus", "Error: Update failed, and the display's HTTP server, switched on for the update, could "
                        "not be switched off again. Please disable it on the display.");
}

bool UploadApiVariant::takeOverTimeout()
{
    if (!m_state.httpServerEnabledByUs)
        return false;
    if (!m_restoring && (m_state.apiState == 11 || m_state.apiState == 12)) {
        endJob(-3);
        return true;
    }
    // The request that would switch the server off went unanswered.
    noteServerLeftOn();
    return false;
}

void UploadApiVariant::request(int timeoutSecs, quint32 bits, const char *text, int next)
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
    auto *file = new QFile(path);
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        delete file;
        log(QStringLiteral("Unable to read file: ") + QDir::toNativeSeparators(path));
        endJob(-2);
        return m_restoring ? 2 : -2;
    }
    // The display expects the name as the file object reports it; keep it to
    // one header line.
    QString name = file->fileName();
    name.replace(QLatin1Char('"'), QLatin1Char('_')).replace(QLatin1Char('\r'), QLatin1Char('_'))
        .replace(QLatin1Char('\n'), QLatin1Char('_'));
    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(name));
    part.setBodyDevice(file);
    file->setParent(multiPart.get());
    multiPart->append(part);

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
    request.multiPart = std::move(multiPart);
    if (!m_sender.send(std::move(request))) {
        endJob(-1);
        return m_restoring ? 2 : -1;
    }
    m_state.uploading = true;
    m_state.componentProgress[0] = 0;
    m_state.apiState = 12;
    log(QStringLiteral("Starting firmware upload."));
    return 2;
}

bool UploadApiVariant::cancellable() const
{
    return m_state.apiState < 13 && m_state.apiState != 9 && m_state.apiState != 10 && !m_state.httpServerEnabledByUs;
}

int UploadApiVariant::step()
{
    switch (m_state.apiState) {
    case -1:
        m_state.timeoutSecs = 0;
        m_state.startRetries = 0;
        m_state.currentFile = 0;
        m_state.nearlyDone = false;
        m_sender.controlClient();
        m_state.apiState = m_state.needPowerSaveNormal ? 1 : 5;
        return 2;
    case 1:
        request(30, 0x800004, "Requesting Power state and Power Save Mode.", 2);
        return 2;
    case 3:
        request(30, 0x2000400, "Requesting Set Power state On and Power Save Mode Normal.", 4);
        return 2;
    case 5:
        m_state.challenge = 0;
        request(30, 0x20000, "Requesting firmware upload.", 6);
        return 2;
    case 7:
        request(30, 0x100000, "Requesting current HTTP Server enable state.", 8);
        return 2;
    case 9:
        request(30, 0x200000, "Setting HTTP Server state to Enable.", 10);
        return 2;
    case 11:
        m_state.timeoutSecs = 60;
        m_sender.restartActivityTimer();
        return startUpload();
    case 13:
        request(30, 0x400000, "Restoring HTTP Server state to Disabled.", 14);
        return 2;
    case 15:
        request(120, 0x40000, "Requesting start firmware update.", 16);
        return 2;
    case 17: {
        // Progress poll on every tick; it does not count as activity. A
        // display busy flashing may take longer than a tick to answer: the
        // next poll waits for that answer instead of cutting it off.
        if (m_pollPending)
            return 2;
        m_pollPending = true;
        DisplayQuery *client = m_sender.controlClient();
        client->setRequestFlags(0x80000);
        client->start(QHostAddress(m_state.host), kControlPort, QHostAddress());
        return 2;
    }
    case 18:
        return 3;
    case 19:
        request(30, 0x400000, "Firmware upload failed. Attempting restoring HTTP Server state to Disabled.", 20);
        return 2;
    default:
        return 2; // waiting for an answer
    }
}

void UploadApiVariant::progress(int p)
{
    const auto slot = size_t(m_state.currentSlot());
    if (p == 200) {
        if (m_state.nearlyDone) {
            // The display finished and went back to idle between two polls.
            m_state.apiState = 18;
            log(QStringLiteral("COMPLETE"));
            m_state.jobStatus = 3;
            m_state.componentStatus[slot] = 3;
        } else if (m_sender.activityElapsedMs() < 60LL * m_sender.timings().secondMs) {
            log(QStringLiteral("Waiting for firmware update to start."));
        } else if (m_state.startRetries == 0) {
            log(QStringLiteral("Error: Firmware update did not start within timeout. Retrying."));
            m_state.startRetries = 1;
            m_state.apiState = 15;
        } else {
            failWith(4, "Error: Firmware update did not start within timeout.");
        }
        return;
    }
    if (p == 208) {
        failWith(4, "Error: Display reported firmware update failed.");
        return;
    }
    if (p >= 0 && p <= 100) {
        if (p > m_state.componentProgress[slot])
            m_sender.restartActivityTimer();
        m_state.componentProgress[slot] = p;
        if (p >= 96)
            m_state.nearlyDone = true;
    }
    if (p == 100) {
        m_state.apiState = 18;
        log(QStringLiteral("COMPLETE"));
        m_state.jobStatus = 3;
        m_state.componentStatus[slot] = 3;
    }
}

void UploadApiVariant::controlResult(const DisplayQueryReply &r)
{
    m_pollPending = false;
    bool ok = r.result == 0;
    if (r.result == ControlProtocol::kParseRefused && m_state.apiState == 4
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
    switch (m_state.apiState) {
    case 2:
        if (!ok)
            return failWith(4, "Error: Requesting Power state and Power Save Mode didn't reply.");
        log(QStringLiteral("Read power_state= %1").arg(r.powerState));
        log(QStringLiteral("Read PowerSaveModeVCP= %1").arg(r.powerSaveModeVcp));
        m_powerSaveModeVcpRead = r.powerSaveModeVcp;
        m_state.apiState = r.powerSaveModeVcp == 2 ? 5 : (m_state.switchPowerSaveToNormal ? 3 : 5);
        return;
    case 4:
        if (!ok)
            return failWith(4, "Error: Set Power state On and Power Save Mode Normal.");
        log(QStringLiteral("Set power_state= %1").arg(r.powerState));
        log(QStringLiteral("Set PowerSaveModeVCP= %1").arg(r.powerSaveModeVcp));
        m_state.apiState = 5;
        return;
    case 6:
        if (!ok)
            return failWith(4, "Error: Request to start firmware update didn't reply.");
        m_state.challenge = r.vcp1307Value;
        m_state.apiState = 7;
        return;
    case 8:
        if (r.httpServerModeVcp == 1) {
            log(QStringLiteral("HTTP Server is not enabled."));
            if (m_state.enableHttpServerAutomatically)
                m_state.apiState = 9;
            else
                failWith(4, "Error: HTTP Server on the display must be enabled to upload firmware.");
        } else if (r.httpServerModeVcp == 2) {
            log(QStringLiteral("HTTP Server is already enabled."));
            m_state.apiState = 11;
        } else {
            log(QStringLiteral("HTTP Server enable is not supported."));
            m_state.apiState = 11;
        }
        return;
    case 10:
        if (!ok)
            return failWith(4, "Error: Request to enable HTTP Server didn't reply.");
        log(QStringLiteral("HTTP Server is now enabled."));
        m_state.httpServerEnabledByUs = true;
        m_state.apiState = 11;
        return;
    case 14:
        if (!ok) {
            noteServerLeftOn();
            return failWith(4, "Error: Request to restore HTTP Server to disabled state was rejected.");
        }
        log(QStringLiteral("HTTP Server restored to disabled state."));
        m_state.httpServerEnabledByUs = false;
        m_state.apiState = 15;
        return;
    case 16:
        if (!ok)
            return failWith(4, "Error: Request to start firmware update was rejected.");
        log(QStringLiteral("Start firmware update received."));
        m_state.timeoutSecs = 120;
        m_sender.restartActivityTimer();
        m_state.apiState = 17;
        return;
    case 20:
        if (!ok) {
            noteServerLeftOn();
            return failWith(4, "Warning: Request to restore HTTP Server to disabled state failed. Please disable "
                               "this manually if necessary.");
        }
        m_state.httpServerEnabledByUs = false;
        return failWith(m_endCode, "Firmware upload failed. HTTP Server was restored to disabled state.");
    case 17:
        if (!ok) {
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
    if (bytesTotal <= 0)
        return;
    if (bytesSent > m_state.lastBytesSent)
        m_sender.restartActivityTimer();
    m_state.lastBytesSent = bytesSent;
    m_state.currentPercent = int(bytesSent * 100 / bytesTotal);
}

void UploadApiVariant::uploadError(int code, const QString &errorText)
{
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
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QString result = document.object().value(QStringLiteral("result")).toString().trimmed().toLower();
    return result == QLatin1String("rejected") || result == QLatin1String("error") || result == QLatin1String("failed")
        || result == QLatin1String("fail") || result == QLatin1String("ng");
}
} // namespace

void UploadApiVariant::handleReply(QNetworkReply *reply, const QByteArray &body)
{
    m_state.uploading = false;
    if (m_state.apiState != 12)
        return;
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code <= 0) {
        // No answer from the display: the transfer broke (the error was logged).
        endJob(4);
        return;
    }
    if (code == 200 && reply->error() == QNetworkReply::NoError && !answerRefusesUpload(body)) {
        log(QStringLiteral("Firmware upload successful."));
        m_state.apiState = m_state.httpServerEnabledByUs ? 13 : 15;
        return;
    }
    qInfo().noquote() << "Display #" << m_state.displayNumber() << "Error: Firmware upload rejected:" << code;
    if (code == 200)
        log(QStringLiteral("Reply: ") + QString::fromUtf8(body.left(200)).simplified());
    endJob(-1);
}
