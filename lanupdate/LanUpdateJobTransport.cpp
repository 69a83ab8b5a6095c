/*
 * Runs each request of an update job as one transfer on the shared HTTP transport and reports the
 * outcome under a numeric id. send() copies the URL and headers, chooses the body, starts the
 * transfer and records it in m_inFlight. Either the transfer's finished signal or abort() takes
 * that record out, and whichever comes first makes the single report for the id.
 */
#include "lanupdate/LanUpdateJobTransport.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QRandomGenerator>
#include <QTimer>

#include "foundation/HttpTransport.h"

namespace {

// Header names are compared without regard to case, so a variant that already set "content-type"
// keeps its own value.
bool hasHeader(const HttpHeaderList &headers, const char *name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

UpdateReply toReply(const HttpResult &result)
{
    UpdateReply reply;
    reply.error = result.error;
    reply.errorString = result.errorString;
    reply.httpStatus = result.httpStatus;
    // libcurl has decoded the body already.
    reply.body = result.body;
    return reply;
}

} // namespace

LanUpdateJobTransport::LanUpdateJobTransport(QObject *parent) : QObject(parent) {}

LanUpdateJobTransport::~LanUpdateJobTransport()
{
    for (const InFlight &f : std::as_const(m_inFlight))
        delete f.transfer; // cancels; the body device goes with it
}

// A line break inside the disposition would end the header line early, so each CR and LF becomes a
// space.
QByteArray LanUpdateJobTransport::formPartHead(const QByteArray &boundary, const QString &disposition)
{
    QByteArray value = disposition.toUtf8();
    for (char &c : value) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return "--" + boundary + "\r\nContent-Disposition: " + value + "\r\n\r\n";
}

// The leading CRLF belongs to the delimiter and not to the file, whose last byte therefore stays
// as it is on disk.
QByteArray LanUpdateJobTransport::formTail(const QByteArray &boundary)
{
    return "\r\n--" + boundary + "--\r\n";
}

quint64 LanUpdateJobTransport::send(TransportRequest &&r)
{
    // Ids start at 1, which leaves 0 free to mean "no request" in the job.
    const quint64 id = ++m_lastId;
    HttpRequest request;
    request.method = r.verb;
    request.url = r.request.url();
    for (const QByteArray &name : r.request.rawHeaderList())
        request.headers.append({name, r.request.rawHeader(name)});
    request.stallSeconds = m_stallSeconds;
    request.followRedirects = false;
    // Nothing stays open at the display once an exchange (or its job) ends.
    request.keepConnection = false;
    // The order decides when several bodies are set: form file, then streamed device, then the
    // small body. A GET without a device goes out without a body, while a POST counts as having
    // one even when it is empty.
    if (r.formFile) {
        // One form-data part holding the file, under a boundary drawn here.
        QByteArray random(24, Qt::Uninitialized);
        // 24 bytes are filled as 6 words of 32 bits and become 32 base64 characters without
        // padding.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        const QByteArray boundary = "boundary_.oOo._" + random.toBase64();
        if (!hasHeader(request.headers, "Content-Type"))
            request.headers.append({"Content-Type", "multipart/form-data; boundary=\"" + boundary + "\""});
        if (!hasHeader(request.headers, "MIME-Version"))
            request.headers.append(HttpHeaderList::value_type("MIME-Version", "1.0"));
        request.bodyPrefix = formPartHead(boundary, r.formDisposition);
        request.bodyDevice.reset(r.formFile);
        request.bodySuffix = formTail(boundary);
        request.hasBody = true;
    } else if (r.bodyDevice) {
        request.bodyDevice.reset(r.bodyDevice);
        request.hasBody = true;
    } else if (r.verb != "GET") {
        request.bodyPrefix = r.body;
        request.hasBody = true;
    }
    if (request.bodyDevice)
        request.bodyDevice->setParent(nullptr);
    // Read before the request is moved away. It is true only for a streamed body, so small forms
    // report no upload progress and no uploadFailed.
    const bool hasBody = request.hasBody && request.bodyDevice;

    HttpTransfer *transfer = HttpTransport::start(std::move(request), this);
    m_inFlight.insert(id, InFlight{transfer, hasBody});
    if (hasBody) {
        connect(transfer, &HttpTransfer::progress, this, [this, id](qint64, qint64, qint64 sent, qint64 total) {
            if (total > 0)
                emit uploadProgress(id, sent, total);
        });
    }
    connect(transfer, &HttpTransfer::finished, this, [this, id](const HttpResult &result) {
        // After abort() the record is gone, so a late result stops here and is not reported a
        // second time.
        const InFlight f = m_inFlight.take(id);
        if (!f.transfer)
            return;
        // The transfer is still emitting this signal, so it must not be deleted directly.
        f.transfer->deleteLater();
        report(id, f.hasBody, toReply(result));
    });
    return id;
}

void LanUpdateJobTransport::report(quint64 id, bool hasBody, const UpdateReply &reply)
{
    // uploadFailed goes out before finished, so a listener knows the upload error before it
    // handles the reply.
    if (hasBody && reply.error != QNetworkReply::NoError)
        emit uploadFailed(id, reply.error, reply.errorString);
    emit finished(id, reply);
}

void LanUpdateJobTransport::abort(quint64 id)
{
    // The record is taken before cancel(), so a finished signal raised by the cancel finds
    // nothing. An unknown or completed id does nothing.
    const InFlight f = m_inFlight.take(id);
    if (!f.transfer)
        return;
    f.transfer->cancel(); // the body device is not read any more
    f.transfer->deleteLater();
    UpdateReply reply;
    reply.error = QNetworkReply::OperationCanceledError;
    reply.errorString = QCoreApplication::translate("QNetworkReply", "Operation canceled");
    // Reported later, as a network library reports an abort.
    QTimer::singleShot(0, this, [this, id, hasBody = f.hasBody, reply] { report(id, hasBody, reply); });
}
