#include "app/MessageLog.h"

#include "app/LogWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>

namespace {

QtMessageHandler previousHandler = nullptr;
// Guarded: messages written while the main window's children are being torn
// down must not reach a log window that is already gone.
QPointer<LogWindow> theLogWindow;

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
    if (previousHandler)
        previousHandler(type, context, message);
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
