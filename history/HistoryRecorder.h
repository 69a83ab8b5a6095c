#pragma once
// What a front end tells the fleet history: the displays a search found,
// once its results are complete, and each update run once its report is
// written. Two calls, two values; where the history lives and what goes
// wrong with it stays behind this interface.
//
//   recorder->recordDisplays(sightingsFromRows(rows));
//   recorder->recordRun(historyRunFromReport(report, HistoryFrontEnd::kWindow, plan, csv, json));

#include "discovery/DisplayRecords.h"
#include "history/HistoryRecords.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class HistoryDatabase;

class HistoryRecorder
{
public:
    virtual ~HistoryRecorder() = default;
    virtual void recordDisplays(const QList<DisplaySighting> &displays) = 0;
    virtual void recordRun(const HistoryRun &run) = 0;
};

// The displays of a search's rows that can be told apart (serial number and
// model, or MAC address).
QList<DisplaySighting> sightingsFromRows(const DisplayRows &rows);

// Records into the history file; opens it on first use. When it cannot be
// opened, there is no history for the rest of this run. Problems go to the message sink once
// each, in words for the operator; recording never stops the caller.
class FleetHistoryRecorder final : public HistoryRecorder
{
public:
    using MessageSink = std::function<void(const QString &message)>;

    FleetHistoryRecorder(const QString &databasePath, int retentionDays, MessageSink sink);
    ~FleetHistoryRecorder() override;

    void recordDisplays(const QList<DisplaySighting> &displays) override;
    void recordRun(const HistoryRun &run) override;

    // The open history for reading (null when there is none this time).
    HistoryDatabase *database();
    QString path() const { return m_path; }

private:
    bool ensureOpen();
    void report(const QString &message);

    QString m_path;
    int m_retentionDays;
    MessageSink m_sink;
    std::unique_ptr<HistoryDatabase> m_database;
    QString m_lastMessage;
};
