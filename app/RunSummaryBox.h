#pragma once
// The message that ends a LAN update run: what the run did, where its report
// went, and the buttons "Open report" (object "open_report_pushButton") and
// "Show failed" ("show_failed_pushButton"), for the caller to connect. A
// warning when a display failed or could not be confirmed; wide enough for
// the report's path on one line.

class QMessageBox;
class QString;
class QWidget;
struct RunSummary;

QMessageBox *createRunSummaryBox(QWidget *parent, const QString &title, const RunSummary &summary);
