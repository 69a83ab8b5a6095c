/*
 * Swaps in its own Qt message handler for as long as an object lives and keeps the info-level
 * messages in one static list, which the static queries read; other messages go to stderr.
 */
#pragma once
// Collects the application's information-level log lines during a test.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    // The list is shared, so each new capture starts by emptying it.
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::handler); }
    // Puts back the earlier handler, so nested captures must end in reverse order.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }
    static bool contains(const QString &text)
    {
        for (const QString &l : s_lines)
            if (l.contains(text))
                return true;
        return false;
    }
    static int count(const QString &text)
    {
        int n = 0;
        for (const QString &l : s_lines)
            n += l.contains(text) ? 1 : 0;
        return n;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        if (type == QtInfoMsg) {
            s_lines.append(msg);
            if (qEnvironmentVariableIsSet("ARBENIX_TEST_ECHO_LOG"))
                fprintf(stderr, "LOG %s\n", qPrintable(msg));
        }
        else
            fprintf(stderr, "%s\n", qPrintable(msg));
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};
