#pragma once
// Everything one simulated display is and does: identity, addresses, settings
// readable and writable over the control protocol, its web server, the update
// behaviour of its firmware, the faults to inject, and the state that changes
// while it runs. Read from the fleet file, reported to tests as JSON.

#include "FirmwareMarker.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

// One fault rule: `fault` applies to requests whose text contains `match`
// (every request when empty), `times` times (unlimited when negative).
struct FaultRule
{
    QString fault;
    QString match;
    int times = -1;
    int delayMs = 0;
    int used = 0;
};

struct UpdateBehaviour
{
    int numComponents = 3;          // components in the firmware package
    double deleteSecs = 1;          // file deletion before the display takes a new file
    double fileCheckSecs = 3;       // package check after the upload
    double durationSecs = 30;       // update of all selected components together
    int progressSteps = 10;         // progress values reported per component
    QVector<int> resultCodes;       // final code per component (204 success); empty: all 204
    QVector<int> fileCheckCodes;    // per-component file check code (100 fine); empty: all 100
    int packageCheckCode = 100;     // paccheck_result when the check ends
    QString expectMd5;              // package MD5 the display accepts; empty: any
    QString newRevision;            // revision reported after a successful update
    QStringList newComponents;      // component versions after a successful update
    QStringList uploadReplies;      // series 1-2: "ok", "writing" or "fail" per upload, in order
    double restartDelaySecs = 0;    // after showing its final result the display answers this long, then restarts
    double restartSecs = 20;        // the restart itself: silent on every port
};

// Fault knobs of the `faults` object that are not rule lists (see README).
struct FaultKnobs
{
    bool keepOldVersion = false;    // after the restart the old versions are reported
    double silentAfterRestart = 0;  // seconds silent after the restart; negative: for ever
    double restartFactor = 1;       // the restart takes this many times longer
    bool dropControlOnce = false;   // first control query: half an answer, then the connection closes
    bool http500Once = false;       // first update-protocol request answered 500
    bool http500Always = false;     // every update-protocol request answered 500
    bool cutUploadOnce = false;     // first upload: connection closed in the middle of the body
    bool uploadAlwaysCut = false;   // every upload cut so
    bool updateFails = false;       // the display reports its update failed
    int slowAnswerMs = 0;           // every control answer this much later
    int slowWhileFlashingMs = 0;    // control answers this much later while the firmware is written
    int splitAnswersMs = 0;         // control answers in two writes this far apart
    QString wrongAnswerCode;        // get-parameter requests answered with: assetTag, componentVersion, otherParameter
    QString uploadReject;           // upload API: "401", "403", "500" or "json" (200 with a refusal)
    bool gzipReplies = false;       // update-protocol replies gzip-compressed when the request allows it
    QStringList refuseSetRequests;  // set requests (body prefixes) answered with result 01, nothing changed

    // Spent one-time faults.
    bool dropControlUsed = false;
    bool http500Used = false;
    bool cutUploadUsed = false;
};

struct DisplayProfile
{
    // Identity and addresses.
    QHostAddress address;
    QHostAddress address2;          // second (update) address; null when the display has none
    bool address2Reachable = true;  // web server answers on the second address
    bool address2PageEmpty = false; // ... but with an empty page
    QString nameText;               // UDP offset 32
    QString modelName;
    QString serial;
    std::array<quint8, 6> mac {};
    int seriesByUdp = 0;
    int idChar = 1;
    quint32 rawWord20 = 0;
    quint32 filterWordA = 0;
    quint32 filterWordB = 0x100;
    QString revision;
    QStringList components = QStringList(4, QString());
    bool udpVersionsOverridden = false;
    QString udpRevision;            // what the UDP answer reports (empty forces TCP reads)
    QStringList udpComponents = QStringList(4, QString());

    // Settings over the control protocol (-1: parameter or command not supported).
    int powerState = 1;             // 1 on, 2 standby, 3 suspend, 4 off
    int powerSave = 2;              // 0 Auto Power Save, 1 Auto Standby, 2 Off
    int vcp023E = 'A';
    int powerSaveModeVcp = 2;       // 0x11EE
    int httpServerMode = 2;         // 0x11F0: 1 disabled, 2 enabled
    QString assetTag;
    QString versionCommands = QStringLiteral("both"); // "older", "newer" or "both"
    QStringList unsupportedCommands;// command bodies (prefixes) answered BE
    bool readsNeedPower = false;    // model, serial and versions answered BE unless powered on

    // Web server.
    bool webServer = true;
    bool webLocked = false;
    QString httpFraming = QStringLiteral("length"); // replies: "length" (Content-Length), "chunked" or "close"
    int httpPort = 80;
    int uploadPort = 80;
    int catalogSeries = 0;          // update protocol its web server speaks
    QString uploadKeyWord = QStringLiteral("ARBXUPLD"); // series 11: word hashed into the upload key
    UpdateBehaviour update;

    // Faults.
    QStringList udpFaults;
    QVector<FaultRule> tcpFaults;
    QVector<FaultRule> httpFaults;
    bool tcpRefuse = false;
    FaultKnobs knobs;

    // Runtime state of the control-link update (series 11 style parameters).
    int challenge = 0;
    qint64 controlUpdateStartMs = -1;
    bool controlUpdateFailed = false;
    bool packageReady = false;      // series 11: a package was uploaded and awaits the start
    FirmwareMarker packageMarker;   // ... and what its first bytes said
    FirmwareMarker controlUpdateMarker; // package of the running control-link update
    bool controlUpdateReported = false; // its final progress was read

    // Final code of a component (1-based) of an update: 204 success.
    int finalResultCode(int component) const;

    QString key() const { return address.toString(); }
    bool webServerOn() const { return webServer && httpServerMode != 1; }

    // Reads a display from the fleet file; `defaults` are merged under `json`.
    static bool fromJson(const QJsonObject &json, DisplayProfile &out, QString *error);
    // Applies a subset of keys (runtime changes from tests).
    bool applyJson(const QJsonObject &json, QString *error);
    QJsonObject toJson() const;
};

QString macText(const std::array<quint8, 6> &mac);
