#pragma once
// The process-wide message handler: information-level messages are copied,
// time-stamped, into the log window; information, warning and error messages
// also go to the rotating log file once it is open; every message goes on to
// the handler that was in place before (console or debugger).

#include <QtGlobal>

class QDateTime;
class QMessageLogContext;
class QString;
class LogWindow;

// Keeps the previous handler and installs logMessageHandler. Safe to call twice.
void installLogMessageHandler();
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The one log window of the process (null until the main window creates it).
void setLogWindow(LogWindow *window);
LogWindow *logWindow();

// Opens the log file "arbenix.log" (rotated by size) in folder; false and a
// reason in *error when it cannot be written. The log window works either way.
bool openLogFile(const QString &folder, QString *error = nullptr);
void closeLogFile();
// Path of the open log file; empty when none is open.
QString logFilePath();
// "<application data folder>/logs".
QString defaultLogFolder();

// The log file's stamp (ISO 8601 local time with milliseconds and offset),
// a blank, then the message: "2026-12-18T08:59:02.123+01:00 Search started".
QString stampedLogLine(const QDateTime &when, const QString &message);
// Line breaks and other control characters written as \n, \r, \t, \xHH or \uHHHH.
QString escapeControlCharacters(const QString &text);
