#pragma once
// Firmware upload of catalog series 11: one multipart POST to "/upload" on
// the upload port, allowed only after the control link handed out a
// challenge (parameter 0x1307) and only with the matching X-Api-Key: the
// lowercase hex MD5 of the display's key word, the challenge as four
// lowercase hex digits and a line feed. The update itself is started and
// followed over the control link (0x1303, 0x1306).

#include "UpdateProtocolUnit.h"

#include <QJsonArray>
#include <QString>

struct DisplayProfile;

class UploadApiUnit final : public UpdateProtocolUnit
{
    Q_DISABLE_COPY_MOVE(UploadApiUnit)
public:
    UploadApiUnit(DisplayProfile *display, DisplayEvents *events, const QString &storeFolder);
    bool handles(const HttpRequest &request) const override;
    HttpExchange *open(const HttpRequest &request, QJsonObject *details) override;
    QJsonObject state() const override;

    static QByteArray expectedKey(const QString &word, int challenge);

private:
    DisplayProfile *m_display;
    DisplayEvents *m_events;
    QString m_storeFolder;
    QJsonArray m_uploads;
    int m_uploadCount = 0;
};
