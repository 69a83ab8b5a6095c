/*
 * Takes a firmware package by POST and answers as the display would. open() fixes the verdict on
 * the key from the challenge in the shared display profile; once the upload ends, the callback
 * given to UploadExchange combines that verdict with the upload's validity, records the result,
 * reports it through DisplayEvents and, on success, marks the package ready in the profile.
 */
#include "UploadApiUnit.h"

#include "DisplayProfile.h"
#include "UpdateProtocolUnit.h"
#include "UploadExchange.h"

#include <QCryptographicHash>

UploadApiUnit::UploadApiUnit(DisplayProfile *display, DisplayEvents *events, const QString &storeFolder)
    : m_display(display)
    , m_events(events)
    , m_storeFolder(storeFolder)
{
}

bool UploadApiUnit::handles(const HttpRequest &r) const
{
    return r.path == "/upload";
}

QByteArray UploadApiUnit::expectedKey(const QString &word, int challenge)
{
    // The mask keeps the low 16 bits, so the number never exceeds four digits: 0x2A is hashed as
    // "002a", 0x12345 as "2345". The line feed is part of the hashed text.
    const QByteArray text = word.toUtf8() + QByteArray::number(challenge & 0xFFFF, 16).rightJustified(4, '0') + '\n';
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

HttpExchange *UploadApiUnit::open(const HttpRequest &r, QJsonObject *details)
{
    if (r.path != "/upload")
        return nullptr;
    if (r.method != "POST")
        return new BufferedExchange([](const QByteArray &, qint64) { return HttpResponse::text(405, "method not allowed\n"); });
    // The key is judged against the challenge in force when the request arrives.
    const int challenge = m_display->challenge;
    const QByteArray key = r.header("X-Api-Key");
    // 0 means no refusal, 1 a refusal told in the JSON body under status 200, other values are the
    // HTTP status.
    int refusal = 0;
    if (challenge == 0)
        refusal = 403;
    else if (key != expectedKey(m_display->uploadKeyWord, challenge))
        refusal = 401;
    // A display set up to refuse does so whatever the key.
    const QString reject = m_display->knobs.uploadReject;
    // A key failure keeps its own 401 or 403; the configured refusal applies only after the key
    // has passed. "500" becomes 500.
    if (refusal == 0 && !reject.isEmpty())
        refusal = reject == QLatin1String("json") ? 1 : reject.toInt();
    details->insert(QStringLiteral("keyAccepted"), refusal == 0);
    // The counter also rises for refused POSTs, so each upload of this unit gets its own prefix.
    const QString prefix = QStringLiteral("%1-upload%2").arg(r.localAddress.toString()).arg(++m_uploadCount);
    // Both callbacks capture this unit, so it must outlive the exchange.
    auto *exchange = new UploadExchange(r, QStringLiteral("file"), details, m_storeFolder, prefix,
                              [this, refusal](const UploadSummary &u) {
                                  QJsonObject upload = u.json;
                                  // A refusal outranks a damaged body: a wrong key with an invalid
                                  // upload is logged as 401, not 400.
                                  const int status = refusal == 1 ? 200 : refusal ? refusal : (u.valid ? 200 : 400);
                                  upload.insert(QStringLiteral("status"), status);
                                  upload.insert(QStringLiteral("accepted"), refusal == 0 && u.valid);
                                  m_uploads.append(upload);
                                  // Reported before the reply is chosen, so refused and invalid
                                  // uploads reach the test report too.
                                  m_events->fileReceived(QStringLiteral("uploadApi"), upload);
                                  if (refusal == 403)
                                      return HttpResponse::text(403, "{\"error\":\"upload not requested\"}", "application/json");
                                  if (refusal == 401)
                                      return HttpResponse::text(401, "{\"error\":\"invalid key\"}", "application/json");
                                  if (refusal == 500)
                                      return HttpResponse::text(500, "{\"error\":\"internal error\"}", "application/json");
                                  if (refusal == 1)
                                      return HttpResponse::text(200, "{\"result\":\"rejected\",\"error\":\"package refused\"}",
                                                                "application/json");
                                  if (!u.valid)
                                      return HttpResponse::text(400, "{\"error\":\"bad upload\"}", "application/json");
                                  m_display->packageReady = true;
                                  m_display->packageMarker = u.marker;
                                  // Zero also makes the next open() refuse with 403 until a new
                                  // challenge is set.
                                  m_display->challenge = 0; // one key, one upload
                                  return HttpResponse::text(200, "{\"result\":\"ok\"}", "application/json");
                              });
    // A cut upload is recorded with status 0 and leaves challenge and packageReady untouched, so
    // the same key still works for a retry.
    exchange->setOnCut([this](const UploadSummary &u) {
        QJsonObject upload = u.json;
        upload.insert(QStringLiteral("status"), 0);
        upload.insert(QStringLiteral("accepted"), false);
        m_uploads.append(upload);
        m_events->fileReceived(QStringLiteral("uploadApi"), upload);
    });
    return exchange;
}

QJsonObject UploadApiUnit::state() const
{
    // The list includes refused and cut uploads; packageReady is read from the profile at the time
    // of the call.
    return QJsonObject { { "protocol", QStringLiteral("uploadApi") }, { "uploads", m_uploads },
                         { "packageReady", m_display->packageReady } };
}
