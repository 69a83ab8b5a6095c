#pragma once
// The three value records that carry what the application knows about a display:
// one discovery answer, one control-protocol query, and one row of the display list.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

class DisplayQuery;
class LanUpdateJob;

// Catalog series numbers; they select the LAN update protocol variant.
enum CatalogSeries : int {
    SERIES_NONE = 0,
    SERIES_1 = 1,
    SERIES_2 = 2,
    SERIES_3 = 3,
    SERIES_4 = 4,
    SERIES_5 = 5,
    SERIES_6 = 6,
    SERIES_7 = 7,
    SERIES_8 = 8,
    SERIES_9 = 9,
    SERIES_10 = 10,
    SERIES_11 = 11,
};

constexpr int kFirmwareComponentSlots = 6; // components 1..4 are used, 5 and 6 stay empty

// One accepted answer to the UDP discovery search.
struct DiscoveryAnswer
{
    quint32 idChar = 0;         // '*' (42) is stored as 1
    QString modelName;
    QHostAddress ipAddress;     // IPv4-mapped senders are stored as plain IPv4
    quint32 rawWord20 = 0;      // carried, never interpreted
    QStringList firmwareVersions = QStringList(kFirmwareComponentSlots, QString());
    QString revision;
    QHostAddress ip2Address;    // only for series codes 3, 4, 5, 6, 69, 140
    quint8 seriesByUdp = 0;
    QString macAddress;         // "00-1A-2B-3C-4D-5E"
    quint32 filterWordA = 0;
    quint32 filterWordB = 0;
};

// The outcome of one control-protocol query.
struct DisplayQueryReply
{
    QHostAddress ipAddress;
    QString modelName;
    QString serialNumber;
    QString vcp023EChar;
    QString revision;
    QStringList firmwareVersions = QStringList(kFirmwareComponentSlots, QString());
    QString assetTag;
    qint32 powerState = 0;         // 1 on, 2 standby, 3 suspend, 4 off
    qint32 result = 0;             // 0, -1 (connection/socket), -3001 (bad answer), -3003 (set request refused)
    quint32 requestFlags = 0;
    quint32 refusedRequest = 0;    // with -3003: the request bit the display refused
    qint32 ip2Status = -1;         // -1 not checked, 0 reachable, 1 not reachable
    qint32 lockStatus = -1;        // -1 not checked, 0 not locked, 1 locked, 2 undetermined
    qint32 powerSaveMode = -2;     // -2 not read, -1 n/a, 0 Auto Power Save, 1 Auto Standby, 2 Off
    qint32 vcp1307Value = 0;
    qint32 vcp1306Value = 0;
    qint32 powerSaveModeVcp = -2;  // 0x11EE: -2 not read, -1 n/a, 1 or 2 (2 = Normal)
    qint32 httpServerModeVcp = -2; // 0x11F0: -2 not read, -1 n/a, 1 disabled, 2 enabled
};

// One row of the display list. Copying a row copies the two pointers, not the objects.
struct DisplayRow
{
    qint32 powerState = -1;        // 1 on, 2 standby (display code 4 too), 3 suspend, -1 undetermined
    bool updateSelected = false;
    qint32 updateState = 0;        // UpdateStatus codes of the update job
    qint32 updateResult = 0;
    QString updateResultDetail;    // shown instead of the text of updateResult when set
    DisplayQuery *activeQuery = nullptr;
    LanUpdateJob *updateJob = nullptr;
    QHostAddress ipAddress;
    QHostAddress ip2Address;
    QStringList componentVersions = QStringList(kFirmwareComponentSlots, QString());
    QString modelName;
    QString serialNumber;
    QString currentVersion;
    QString assetTag;
    QString macAddress;
    qint32 seriesByUdp = 0;
    qint32 catalogSeries = SERIES_NONE;
    qint32 firmwareStatus = 0;     // 1..6, see the firmware matching
    qint32 downloadState = 0;      // 0 available, 1 error, 2 downloading, 3 downloaded
    qint32 downloadPercent = 0;
    QStringList changeList;
    QString latestVersion;
    std::array<qint32, kFirmwareComponentSlots> componentPercent{{-1, -1, -1, -1, -1, -1}};
    qint32 requiresAppBuild = 0;
    qint32 updateViaHTTP = 0;
    qint32 updateViaUSB = 0;
    qint32 updateViaHTTPDurationSecs = 0;
    qint32 numPACComponents = 0;
    qint32 useIP2 = 0;
    qint32 needPowerOnToUpdateViaHTTP = 0;
    qint32 needPowerOnToReadInfo = 0;
    qint32 httpUploadPort = 80;
    qint32 needPowerSaveModeToNormal = 0;
    bool uploading = false;
    qint32 legacyModel = 0;
    qint32 uploadPercent = -1;
    qint32 commState = 0;          // 0 fine, 1 unable to communicate, 2 update address unreachable
    QElapsedTimer updateTimer;
    qint32 manualPowerCycle = 0;   // 0 undetermined, 1 not required, 2 required
    qint32 ip2Status = -1;
    qint32 lockStatus = -1;
    qint32 powerSaveMode = -2;
    qint32 powerSaveModeVcp = -2;
    qint32 httpServerModeVcp = -2;
    // Outcome of the last LAN update run beyond the job's own result.
    qint32 verifyState = 0;        // 0 none, 1 waiting for restart, 2 verified, 3 version mismatch, 4 not verified, 5 reading again
    QString reportedVersion;       // version the display reported when re-read after its update
    bool updateCancelled = false;  // queued, then cancelled before it started
};

using DisplayRows = QVector<DisplayRow>;

Q_DECLARE_METATYPE(DiscoveryAnswer)
Q_DECLARE_METATYPE(DisplayQueryReply)

// Registers the records with the meta-object system under their own names,
// so they can travel through queued signal connections.
void registerDisplayRecordTypes();

// The row's power state for the power code a display reports: 1 on,
// 2 standby (standby and off both read as standby), 3 suspend, -1 otherwise.
int rowPowerStateFromDisplayCode(int code);

// Merges one accepted discovery answer into the list: replaces the row with the
// same main address in place (keeping its control-link values) or appends a
// new one. Returns the row index and whether the row is new.
QPair<int, bool> mergeUdpResult(DisplayRows &rows, const DiscoveryAnswer &info);

// Merges one finished control query into the row with its main address, copying
// the fields its request bits asked for, and releases the row's query client.
// Returns the row index, or -1 when no row has that address.
int mergeTcpResult(DisplayRows &rows, const DisplayQueryReply &reply);
