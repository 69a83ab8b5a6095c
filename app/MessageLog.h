#pragma once
// The process-wide message handler: information-level messages are copied,
// time-stamped, into the log window; every message goes on to the handler
// that was in place before (console or debugger).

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

// "yyyy.MM.dd:hhmmss | " followed by the message.
QString stampedLogLine(const QDateTime &when, const QString &message);
