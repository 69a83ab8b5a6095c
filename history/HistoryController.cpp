/*
 * Passes the window's searches and runs to the recorder and keeps two date tables in memory for
 * quick lookups. Each recording writes to the history first, then rebuilds the first-seen table,
 * reloads an open History view and emits changed() last, so listeners already find the new dates.
 * Without a database the tables stay as they are.
 */
#include "history/HistoryController.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryDialog.h"
#include "history/HistoryRecorder.h"
#include "history/RunReportReader.h"

#include <QWidget>

HistoryController::HistoryController(const QString &databasePath, int retentionDays, QWidget *window)
    : QObject(window), m_window(window)
{
    m_recorder = std::make_unique<FleetHistoryRecorder>(databasePath, retentionDays, [this](const QString &text) {
        qWarning().noquote() << text;
        emit message(text);
    });
}

HistoryController::~HistoryController() = default;

HistoryDatabase *HistoryController::database()
{
    return m_recorder->database();
}

// Rebuilds the first-seen table on each call but fills m_seenBeforeSession only once, so a display
// last seen yesterday keeps that date after today's search has updated the file. The flag is set
// only when there is a database, so a call without one does not use up the first load.
void HistoryController::loadSeenDates()
{
    HistoryDatabase *history = database();
    if (!history)
        return;
    const bool first = !m_sessionLoaded;
    m_sessionLoaded = true;
    m_firstSeen.clear();
    for (const HistoryDisplay &d : history->displays()) {
        m_firstSeen.insert(d.identity, d.firstSeen);
        if (first)
            m_seenBeforeSession.insert(d.identity, d.lastSeen);
    }
}

void HistoryController::recordSearch(const DisplayRows &rows)
{
    if (!m_sessionLoaded)
        loadSeenDates(); // what the history knew before this session's first search
    m_recorder->recordDisplays(sightingsFromRows(rows));
    loadSeenDates();
    if (m_dialog)
        m_dialog->reload();
    emit changed();
}

void HistoryController::recordRun(const RunReport &report, const QString &plan, const QString &csvPath,
                                  const QString &jsonPath)
{
    m_recorder->recordRun(
        historyRunFromReport(report, QLatin1String(HistoryFrontEnd::kWindow), plan, csvPath, jsonPath));
    loadSeenDates();
    if (m_dialog)
        m_dialog->reload();
    emit changed();
}

HistoryDialog *HistoryController::showHistory(const DisplayRow *row)
{
    HistoryDatabase *history = database();
    if (!m_dialog) {
        m_dialog = new HistoryDialog(history, history ? QString() : tr("There is no fleet history this time."),
                                     m_window);
        // Closing the view deletes it; the QPointer then turns null and the next call builds a new
        // one.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_dialog->reload();
    }
    if (row)
        m_dialog->selectDisplay(row->modelName, row->serialNumber, row->macAddress);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    return m_dialog;
}

QString HistoryController::lastUpdate(const DisplayRow &row)
{
    return lastUpdateLine(database(), row.modelName, row.serialNumber, row.macAddress);
}

QPair<QDateTime, QDateTime> HistoryController::seenDates(const DisplayRow &row) const
{
    QString identity = displayIdentity(row.modelName, row.serialNumber, row.macAddress);
    if (!m_firstSeen.contains(identity)) {
        // Known by its MAC address only when first seen.
        const QString byMac = displayIdentity(QString(), QString(), row.macAddress);
        if (m_firstSeen.contains(byMac))
            identity = byMac;
    }
    // An identity missing from a table gives an invalid date, as for a display absent from the
    // first load.
    return {m_firstSeen.value(identity), m_seenBeforeSession.value(identity)};
}
