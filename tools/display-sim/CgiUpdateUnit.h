#pragma once
// Firmware update through "/cgi-bin/cgictrl" as the displays of catalog
// series 3 to 6 speak it: standby, file deletion, multipart upload of the
// package, package check reported in /update/FileCheckResult.json, update
// mode, update of the chosen components reported in /update/UpdateResult.json.
// Progress is computed from the simulated clock when asked for.
//
// Series 10 speaks the same procedure through "/pjctrl": ?J= standby,
// ?CIM= and ?CRM= the file check report, ?CM=00 the upload (no e-mail part),
// ?UM=00T=… the update (no separate mode change), ?URM= the update report.

#include "FirmwareMarker.h"
#include "UpdateProtocolUnit.h"

#include <QJsonArray>
#include <QString>
#include <QVector>

struct DisplayProfile;
class SimClock;

class CgiUpdateUnit final : public UpdateProtocolUnit
{
    Q_DISABLE_COPY_MOVE(CgiUpdateUnit)
public:
    enum class Dialect { Cgi, Pjctrl };
    CgiUpdateUnit(DisplayProfile *display, DisplayEvents *events, const SimClock *clock, const QString &storeFolder,
                  Dialect dialect = Dialect::Cgi);

    bool handles(const HttpRequest &request) const override;
    HttpExchange *open(const HttpRequest &request, QJsonObject *details) override;
    QJsonObject state() const override;
    void restarted() override;

    enum class Phase { Normal, Standby, UpdateMode, Updating, Done };

    // Replies as the display computes them now.
    QByteArray fileCheckResultJson();
    QByteArray updateResultJson();

    // Package upload results, called by the upload exchange.
    void uploadStarted();
    void uploadFinished(bool valid, const QJsonObject &upload, const QByteArray &md5, const FirmwareMarker &marker);

    QByteArray command(const QByteArray &query, QJsonObject *details);

private:
    bool fileCheckPassed();
    int componentFileCheckCode(int component) const;
    int finalResultCode(int component) const;
    void finishUpdateIfDone();

    DisplayProfile *m_display;
    DisplayEvents *m_events;
    const SimClock *m_clock;
    Dialect m_dialect;
    QString m_storeFolder;
    Phase m_phase = Phase::Normal;
    bool m_uploading = false;
    bool m_filePresent = false;
    bool m_fileValid = false;
    QByteArray m_fileMd5;
    FirmwareMarker m_fileMarker;
    qint64 m_deleteUntilMs = -1;
    bool m_areaCleared = false;     // the first deletion after a standby clears the update area
    qint64 m_uploadedAtMs = -1;
    qint64 m_updateStartMs = -1;
    QVector<int> m_selected;        // 1-based component numbers of the running update
    QJsonArray m_uploads;
    int m_updatesCompleted = 0;
    int m_uploadCount = 0;
};
