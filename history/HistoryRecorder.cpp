/*
 * Turns a search's rows into sightings and passes sightings and runs to a history database that is
 * created and opened on first use. Both recording calls go through ensureOpen and drop their data
 * quietly when the database is closed or not writable; a failed write only sends its message to
 * the sink.
 */
#include "history/HistoryRecorder.h"

#include "history/HistoryDatabase.h"

#include <QDateTime>

QList<DisplaySighting> sightingsFromRows(const DisplayRows &rows)
{
    QList<DisplaySighting> list;
    for (const DisplayRow &row : rows) {
        if (displayIdentity(row.modelName, row.serialNumber, row.macAddress).isEmpty())
            continue;
        DisplaySighting s;
        s.model = row.modelName;
        s.serial = row.serialNumber;
        s.mac = row.macAddress;
        s.ip = row.ipAddress.isNull() ? QString() : row.ipAddress.toString();
        s.ip2 = row.ip2Address.isNull() ? QString() : row.ip2Address.toString();
        s.assetTag = row.assetTag;
        s.firmware = row.currentVersion;
        for (const QString &c : row.componentVersions) {
            if (!c.isEmpty())
                s.components << c;
        }
        s.powerState = row.powerState;
        s.httpServer = row.httpServerModeVcp;
        list << s;
    }
    return list;
}

FleetHistoryRecorder::FleetHistoryRecorder(const QString &databasePath, int retentionDays, MessageSink sink)
    : m_path(databasePath), m_retentionDays(retentionDays), m_sink(std::move(sink))
{
}

// Defaulted here, where HistoryDatabase is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
FleetHistoryRecorder::~FleetHistoryRecorder() = default;

void FleetHistoryRecorder::report(const QString &message)
{
    // Just the latest message is remembered, so a repeat is dropped only until a different one
    // comes between.
    if (message.isEmpty() || message == m_lastMessage)
        return;
    m_lastMessage = message;
    if (m_sink)
        m_sink(message);
}

bool FleetHistoryRecorder::ensureOpen()
{
    // The pointer is set even when open() fails, so a non-null m_database means the one attempt
    // was made, not that it worked.
    if (m_database)
        return m_database->isOpen(); // no second try: history stays off for this run
    m_database = std::make_unique<HistoryDatabase>(m_path);
    m_database->setRetentionDays(m_retentionDays);
    const bool open = m_database->open();
    report(m_database->message());
    return open;
}

HistoryDatabase *FleetHistoryRecorder::database()
{
    return ensureOpen() ? m_database.get() : nullptr;
}

void FleetHistoryRecorder::recordDisplays(const QList<DisplaySighting> &displays)
{
    if (!ensureOpen() || !m_database->isWritable())
        return;
    if (!m_database->recordDisplays(displays, QDateTime::currentDateTime()))
        report(m_database->message());
}

void FleetHistoryRecorder::recordRun(const HistoryRun &run)
{
    if (!ensureOpen() || !m_database->isWritable())
        return;
    if (!m_database->recordRun(run))
        report(m_database->message());
}
