#pragma once
// The window's side of the fleet history: records the displays of each
// completed search and each run whose report was written, opens the History
// view, and answers the panel (a display's last update) and the table's
// "new since" / "not seen since" filter. Problems with the history file are
// told once through message(); the window goes on without it.

#include "discovery/DisplayRecords.h"
#include "history/HistoryDialog.h"
#include "history/HistoryRecords.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <memory>

class FleetHistoryRecorder;
class HistoryDatabase;
class RunReport;
class QWidget;

class HistoryController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryController)

public:
    HistoryController(const QString &databasePath, int retentionDays, QWidget *window);
    ~HistoryController() override;

    // After a search's results are complete.
    void recordSearch(const DisplayRows &rows);
    // After a run's report was written (or failed to be: the paths are then empty).
    void recordRun(const RunReport &report, const QString &plan, const QString &csvPath, const QString &jsonPath);

    // The History view, on this display when row is given.
    HistoryDialog *showHistory(const DisplayRow *row);
    HistoryDialog *dialog() const { return m_dialog; }

    QString lastUpdate(const DisplayRow &row);
    // First sighting and last sighting before this session (invalid when unknown).
    QPair<QDateTime, QDateTime> seenDates(const DisplayRow &row) const;
    HistoryDatabase *database();

signals:
    void message(const QString &text);
    // A search or a run was recorded: the panel and the filter may read anew.
    void changed();

private:
    void loadSeenDates();

    std::unique_ptr<FleetHistoryRecorder> m_recorder;
    QWidget *m_window;
    QPointer<HistoryDialog> m_dialog;
    bool m_sessionLoaded = false;
    QHash<QString, QDateTime> m_seenBeforeSession; // identity -> last seen when the window started
    QHash<QString, QDateTime> m_firstSeen;         // identity -> first seen
};
