#pragma once
// The lasting record of one LAN update run: what each display was, what it was
// sent and what came of it, written as CSV and JSON with the same fields.
//
//   RunReport report;
//   report.setRunStart(QDateTime::currentDateTime());
//   RunReportEntry e; e.model = ...; e.outcome = RunOutcome::Verified; ...
//   report.addEntry(e);                       // or entry(i) to fill in later
//   report.setRunEnd(QDateTime::currentDateTime());
//   const RunReport::WriteResult w = report.write(RunReport::reportsFolderBeside(cacheFolder));
//   if (!w.ok) show(w.error);                  // nothing is left behind on failure
//
// Files: "<folder>/arbenix-run-<yyyyMMdd-HHmmss>.csv" and ".json" (the run's
// start, local time), with "-2", "-3", ... added when a report of that name
// (either extension) is already there: an earlier run's report is never
// replaced. Each file is written to a temporary file and renamed into place
// (QSaveFile); when the second file fails the first is removed again, so a run
// leaves both files or neither.
//
// CSV: UTF-8, CRLF line ends, one header line, RFC 4180 quoting (fields with a
// comma, quote, CR or LF are quoted, quotes doubled); fields that begin with
// = + - @ get a leading apostrophe so a spreadsheet shows display texts as text
// instead of running them as formulas. JSON: {"runStart", "runEnd",
// "displays": [ {field: value, ...} ]} with the same field names as the CSV
// header (see fieldNames()) and "rolloutStop" at the top. Times are ISO 8601 with offset; empty when unknown.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/CsvField.h"

class QJsonObject;

enum class RunOutcome {
    Pending,        // the run has not decided this display yet
    Verified,       // updated and re-read with the release's version
    Mismatch,       // updated, but the display reports another version
    NotVerified,    // updated, but the display did not answer afterwards
    Failed,         // the update job failed (statusText says how)
    Cancelled,      // cancelled by the operator: while queued, or while running before
                    // the display started writing firmware
    Skipped,        // ticked but not updated (no firmware file, no protocol, refused, ...)
    NotStarted,     // left waiting: the rollout stopped or the run was interrupted first
};

struct RunReportEntry
{
    QString model;
    QString serial;
    QString mac;
    QString ip;
    QString assetTag;
    QString series;
    QString versionBefore;
    QString targetVersion;
    QString versionAfter;      // re-read after the restart; empty when not read
    RunOutcome outcome = RunOutcome::Pending;
    QString statusText;        // the row's final status text
    QDateTime jobStart;
    QDateTime jobEnd;
    int stage = 0;             // rollout stage: 1 first (or only) stage, 2 the rest; 0 not in a stage
};

class RunReport
{
public:
    struct WriteResult
    {
        bool ok = false;
        QString csvPath;
        QString jsonPath;
        QString error;         // translated, names the folder or file
    };

    struct Counts
    {
        int verified = 0, mismatch = 0, notVerified = 0, failed = 0, cancelled = 0, skipped = 0, pending = 0,
            notStarted = 0;
        int unsuccessful() const { return mismatch + notVerified + failed; }
    };

    // "<parent of the cache folder>/reports".
    static QString reportsFolderBeside(const QString &firmwareCacheFolder);
    // Machine word of an outcome as written to the files: "verified",
    // "mismatch", "not verified", "failed", "cancelled", "skipped", "pending".
    static QString outcomeKey(RunOutcome outcome);
    // Column names, in file order.
    static QStringList fieldNames();

    void setRunStart(const QDateTime &start) { m_runStart = start; }
    void setRunEnd(const QDateTime &end) { m_runEnd = end; }
    QDateTime runStart() const { return m_runStart; }
    QDateTime runEnd() const { return m_runEnd; }
    // Why the run stopped before every display was started ("rollout stopped
    // after 3 failure(s)"); empty when it did not. Written on every display's
    // line and once at the top of the JSON.
    void setStopReason(const QString &reason) { m_stopReason = reason; }
    QString stopReason() const { return m_stopReason; }

    int addEntry(const RunReportEntry &entry);
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const RunReportEntry &entry(int index) const { return m_entries.at(index); }
    RunReportEntry &entry(int index) { return m_entries[index]; }
    const QList<RunReportEntry> &entries() const { return m_entries; }
    Counts counts() const;

    QByteArray toCsv() const;
    QByteArray toJson() const;

    // Creates the folder when needed and writes both files (see above).
    WriteResult write(const QString &folder) const;
    // Writes "<basePath>.csv" and "<basePath>.json" (replacing them), both or neither.
    WriteResult writeAs(const QString &basePath) const;

private:
    QStringList values(const RunReportEntry &entry) const;

    QDateTime m_runStart;
    QDateTime m_runEnd;
    QList<RunReportEntry> m_entries;
    QString m_stopReason;
};
