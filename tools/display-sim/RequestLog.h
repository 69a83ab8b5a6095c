#pragma once
// Every request the simulated displays received, in order: kept in memory for
// the control endpoint and written as JSON lines to a file when asked for.

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QVector>

class SimClock;

class RequestLog final
{
public:
    explicit RequestLog(const SimClock *clock);
    bool openFile(const QString &path, QString *error);

    // Adds `seq` and `timeMs`; returns the sequence number.
    int append(QJsonObject entry);
    // Entries with seq >= since, of one display (address text) or of all.
    QJsonArray entries(int since, const QString &display = QString()) const;
    int nextSeq() const { return int(m_entries.size()); }

private:
    const SimClock *m_clock;
    QVector<QJsonObject> m_entries;
    QFile m_file;
};
