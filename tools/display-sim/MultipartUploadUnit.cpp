/*
 * Accepts firmware files as multipart POSTs and decides what page the display answers with. open()
 * turns a request head into an exchange; its callbacks run later, when the body is complete or
 * cut, and record the upload, report it through the events interface and choose the reply. They
 * write through the details pointer and this unit, so both must outlive the exchange.
 */
#include "MultipartUploadUnit.h"

#include "DisplayProfile.h"
#include "UpdateProtocolUnit.h"
#include "UploadExchange.h"

namespace {
QByteArray page(const QByteArray &text)
{
    return "<html><head><title>Firmware update</title></head><body><p>" + text + "</p></body></html>\r\n";
}
} // namespace

MultipartUploadUnit::MultipartUploadUnit(DisplayProfile *display, DisplayEvents *events, const QString &storeFolder)
    : m_display(display)
    , m_events(events)
    , m_storeFolder(storeFolder)
{
}

bool MultipartUploadUnit::handles(const HttpRequest &r) const
{
    return r.path == "/cgi-bin/cgictrl" && r.query.startsWith("U=");
}

HttpExchange *MultipartUploadUnit::open(const HttpRequest &r, QJsonObject *details)
{
    if (r.path != "/cgi-bin/cgictrl" || !r.query.startsWith("U="))
        return nullptr;
    details->insert(QStringLiteral("command"), QStringLiteral("U"));
    // A wrong method or value gets status 200 with an error page, and does not use up a number
    // from the upload count.
    if (r.method != "POST" || r.query != "U=77777")
        return new BufferedExchange([](const QByteArray &, qint64) {
            return HttpResponse::text(200, page("Invalid request"), "text/html");
        });
    // Taken when the head arrives, so overlapping uploads get their configured replies in order of
    // arrival, and a cut upload uses one up too. Names count from 1: the first is "upload1".
    const int index = m_uploadCount++;
    const QString prefix = QStringLiteral("%1-upload%2").arg(r.localAddress.toString()).arg(index + 1);
    auto *exchange = new UploadExchange(r, QStringLiteral("updatefile"), details, m_storeFolder, prefix,
                              [this, index, details](const UploadSummary &u) {
                                  // Past the end of the list the reply is "ok".
                                  QString reply = m_display->update.uploadReplies.value(index, QStringLiteral("ok"));
                                  if (!u.valid || m_display->knobs.updateFails)
                                      reply = QStringLiteral("fail");
                                  details->insert(QStringLiteral("reply"), reply);
                                  QJsonObject upload = u.json;
                                  upload.insert(QStringLiteral("reply"), reply);
                                  m_uploads.append(upload);
                                  m_events->fileReceived(QStringLiteral("multipart"), upload);
                                  // A failed file is recorded above but not passed on as written,
                                  // so it starts no update.
                                  if (reply == QLatin1String("fail"))
                                      return HttpResponse::text(200, page("File write error"), "text/html");
                                  m_events->componentFileWritten(u.marker);
                                  return HttpResponse::text(200, page(reply == QLatin1String("writing")
                                                                          ? "Image file writing."
                                                                          : "File written successfully"),
                                                            "text/html");
                              });
    // A cut upload is recorded without a reply, as none is sent.
    exchange->setOnCut([this](const UploadSummary &u) {
        m_uploads.append(u.json);
        m_events->fileReceived(QStringLiteral("multipart"), u.json);
    });
    return exchange;
}

QJsonObject MultipartUploadUnit::state() const
{
    return QJsonObject { { "protocol", QStringLiteral("multipart") }, { "uploads", m_uploads } };
}
