/*
 * Stamps log entries with a sequence number and both clocks, keeps them in memory, and appends
 * them to a file if one is open.
 */
#include "RequestLog.h"

#include "SimClock.h"

#include <QDateTime>
#include <QJsonDocument>

RequestLog::RequestLog(const SimClock *clock)
    : m_clock(clock)
{
}

bool RequestLog::openFile(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot write the request log %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

int RequestLog::append(QJsonObject entry)
{
    // The number is the entry's index in the list, which lets entries() start directly at since.
    // Entries must therefore never be removed.
    const int seq = int(m_entries.size());
    entry.insert(QStringLiteral("seq"), seq);
    entry.insert(QStringLiteral("simMs"), double(m_clock->nowMs()));
    entry.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (m_file.isOpen()) {
        m_file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact));
        m_file.write("\n");
        // Flushed per entry so that readers of the file see it at once.
        m_file.flush();
    }
    m_entries.append(entry);
    return seq;
}

QJsonArray RequestLog::entries(int since, const QString &display) const
{
    QJsonArray out;
    // A negative since means from the start.
    for (int i = qMax(0, since); i < m_entries.size(); ++i) {
        const QJsonObject &e = m_entries.at(i);
        if (display.isEmpty() || e.value(QStringLiteral("display")).toString() == display)
            out.append(e);
    }
    return out;
}
