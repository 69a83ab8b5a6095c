#pragma once
// Reads a run report back (the CSV or the JSON file an update run wrote, or
// the report still in memory) into the run the history records. A "stage"
// column is taken when the report has one; columns it does not know are
// ignored, so reports of other versions read too.

#include "history/HistoryRecords.h"

#include <QByteArray>
#include <QString>

class RunReport;

struct RunReportRead
{
    bool ok = false;
    HistoryRun run;
    QString error;             // translated, names the file
};

// path: a report's .csv or .json. The report's other file, when it is beside
// it, is noted too (and the JSON is read in preference: it holds the run's
// times even when no display was in the run).
RunReportRead readRunReportFile(const QString &path);

// The report's JSON text (RunReport::toJson()).
RunReportRead readRunReportJson(const QByteArray &json);
// The report's CSV text (RunReport::toCsv()); the formula guard is undone.
RunReportRead readRunReportCsv(const QByteArray &csv);

// The run a report describes, as written to csvPath and jsonPath (empty when
// it could not be written), for the history.
HistoryRun historyRunFromReport(const RunReport &report, const QString &frontEnd, const QString &plan,
                                const QString &csvPath, const QString &jsonPath);
