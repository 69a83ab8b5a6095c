#pragma once
// Firmware update of catalog series 1 and 2: each component file arrives as
// one multipart POST to "/cgi-bin/cgictrl?U=77777" and the display answers
// "File written successfully", "Image file writing." (it needs time) or an
// error text, as `update.uploadReplies` says for each upload in turn.

#include "UpdateProtocolUnit.h"

#include <QJsonArray>
#include <QString>

struct DisplayProfile;

class MultipartUploadUnit final : public UpdateProtocolUnit
{
    Q_DISABLE_COPY_MOVE(MultipartUploadUnit)
public:
    MultipartUploadUnit(DisplayProfile *display, DisplayEvents *events, const QString &storeFolder);
    bool handles(const HttpRequest &request) const override;
    HttpExchange *open(const HttpRequest &request, QJsonObject *details) override;
    QJsonObject state() const override;

private:
    DisplayProfile *m_display;
    DisplayEvents *m_events;
    QString m_storeFolder;
    QJsonArray m_uploads;
    int m_uploadCount = 0;
};
