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
    // The same stamp as the log file's lines, so a line copied from the
    // window is found in the file.
    return RotatingLogFile::formatLine(when, message);
}

QString escapeControlCharacters(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7f && !(u >= 0x80 && u < 0xa0) && u != 0x2028 && u != 0x2029) {
            out += c;
            continue;
        }
        if (out.isEmpty())
            out.reserve(text.size() + 8);
        switch (u) {
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            out += u < 0x100 ? QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            break;
        }
    }
    return out;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Texts that displays sent (model names, replies) may hold line breaks:
    // escaped, they cannot forge a line of their own in the window or the file.
    const QString line = escapeControlCharacters(message);
    if (type == QtInfoMsg) {
        const QString stamped = stampedLogLine(QDateTime::currentDateTime(), line);
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread()) {
            if (theLogWindow)
                theLogWindow->append(stamped, 1);
        } else if (app) {
            // From a worker thread (a download's TLS or socket failure): handed
            // to the GUI thread, where the window lives and may have gone.
            QMetaObject::invokeMethod(app, [stamped] {
                if (theLogWindow)
                    theLogWindow->append(stamped, 1);
            }, Qt::QueuedConnection);
        }
    }
    switch (type) {
    case QtInfoMsg:
        theLogFile.append(line);
        break;
    case QtWarningMsg:
        theLogFile.append(QStringLiteral("Warning: ") + line);
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        theLogFile.append(QStringLiteral("Error: ") + line);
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
