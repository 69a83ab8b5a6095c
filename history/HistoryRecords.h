#pragma once
// The values the fleet history stores and returns: a display as a search saw
// it, a run as its report has it, and what the history knows of each.
// Widget-free; no SQL here.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One display as a search's results left it.
struct DisplaySighting
{
    QString model;
    QString serial;
    QString mac;
    QString ip;
    QString ip2;
    QString assetTag;
    QString firmware;          // the display's version
    QStringList components;    // component versions, empty slots left out
    int powerState = -1;       // 1 on, 2 standby, 3 suspend, -1 undetermined
    int httpServer = -2;       // -2 not read, -1 n/a, 1 disabled, 2 enabled
};

// One display's row of a run report, the report's texts unchanged.
struct HistoryRunRow
{
    QString model;
    QString serial;
    QString mac;
    QString ip;
    QString assetTag;
    QString series;
    QString versionBefore;
    QString targetVersion;
    QString versionAfter;
    QString outcome;           // the report's "result": "verified", "failed", ...
    QString reason;            // the report's "status"
    QString stage;             // the report's "stage" when it has one
    QString jobStart;
    QString jobEnd;
};

// Who ran an update.
namespace HistoryFrontEnd {
inline constexpr char kWindow[] = "window";
inline constexpr char kCommandLine[] = "command line";
inline constexpr char kImport[] = "import";
}

// One update run as its report has it.
struct HistoryRun
{
    QString frontEnd;          // HistoryFrontEnd
    QDateTime runStart;
    QDateTime runEnd;
    QString plan;              // e.g. "3 display(s), 2 at once"
    QString csvPath;
    QString jsonPath;
    QList<HistoryRunRow> rows;

    // The same run, whichever of its files it was read from: its times and rows.
    QString key() const;
};

// A display the history knows.
struct HistoryDisplay
{
    qint64 id = 0;
    QString identity;          // "sn:<MODEL>|<serial>" or "mac:<hex>"
    QString model;
    QString serial;
    QString mac;
    QString ip;
    QString ip2;
    QString assetTag;
    QString firmware;
    QString components;
    int powerState = -1;
    int httpServer = -2;
    QDateTime firstSeen;
    QDateTime lastSeen;
    QDateTime previousSeen;    // the sighting before the last one; invalid when seen once
};

// A change of a display: seen for the first time, moved, new version.
struct HistoryEvent
{
    enum Kind { FirstSeen, Moved, VersionChanged, Run };
    Kind kind = FirstSeen;
    QDateTime at;
    QString oldValue;
    QString newValue;
    QString outcome;           // Run: the row's outcome; its reason in newValue
    qint64 runId = 0;          // Run
};

// A recorded run.
struct HistoryRunInfo
{
    qint64 id = 0;
    QString frontEnd;
    QDateTime runStart;
    QDateTime runEnd;
    QString plan;
    QString csvPath;
    QString jsonPath;
    int displays = 0;
};

// A run's row with its run, as the history command and the export list it.
struct HistoryRunEntry
{
    HistoryRunInfo run;
    HistoryRunRow row;
};

// What changed in the fleet since a date.
struct InventoryChange
{
    QString change;            // "new", "missing", "moved", "version changed"
    HistoryDisplay display;
    QDateTime at;
    QString oldValue;
    QString newValue;
};

// "sn:<MODEL>|<serial>" when both are known, else "mac:<12 hex digits>", else empty.
QString displayIdentity(const QString &model, const QString &serial, const QString &mac);
// The MAC address as 12 upper-case hex digits; empty when it is not one.
QString normalizedMac(const QString &mac);
