#include "app/MessageLog.h"

#include "app/LogWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include "foundation/RotatingLogFile.h"

namespace {

QtMessageHandler previousHandler = nullptr;
// Guarded: messages written while the main window's children are being torn
// down must not reach a log window that is already gone.
QPointer<LogWindow> theLogWindow;
RotatingLogFile theLogFile;

} // namespace

QString stampedLogLine(const QDateTime &when, const QString &message)
{
    return when.toString(QStringLiteral("yyyy.MM.dd:hhmmss | ")) + message;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtInfoMsg && theLogWindow) {
        const QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            theLogWindow->append(stampedLogLine(QDateTime::currentDateTime(), message), 1);
    }
    switch (type) {
    case QtInfoMsg:
        theLogFile.append(message);
        break;
    case QtWarningMsg:
        theLogFile.append(QStringLiteral("Warning: ") + message);
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        theLogFile.append(QStringLiteral("Error: ") + message);
        break;
    default:
        break;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

bool openLogFile(const QString &folder, QString *error)
{
    const bool ok = theLogFile.open(folder);
    if (!ok && error)
        *error = theLogFile.errorString();
    return ok;
}

void closeLogFile()
{
    theLogFile.close();
}

QString logFilePath()
{
    return theLogFile.isOpen() ? theLogFile.filePath() : QString();
}

QString defaultLogFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/logs");
}

void installLogMessageHandler()
{
    const QtMessageHandler old = qInstallMessageHandler(nullptr);
    // Installing twice must not make the handler its own predecessor.
    if (old != logMessageHandler)
        previousHandler = old;
    qInstallMessageHandler(logMessageHandler);
}

void setLogWindow(LogWindow *window)
{
    theLogWindow = window;
}

LogWindow *logWindow()
{
    return theLogWindow.data();
}
