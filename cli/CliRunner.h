#pragma once
// Runs one arbenix-cli request with the application's own parts: the
// catalog loader, the search controller with its control queries, the
// firmware matching, the download worker, the power-save preparation, the
// update queue and the USB copier. Each step waits in the event loop; a
// termination signal stops what can be stopped safely and lets running
// display updates end on their own.

#include "cli/CommandLine.h"
#include "cli/RecordOutput.h"
#include "catalog/FirmwareDatabase.h"
#include "lanupdate/RunReport.h"
#include "lanupdate/UpdateRollout.h"
#include "discovery/DisplayRecords.h"
#include "discovery/LanInterfaceList.h"
#include "presentation/DisplayRowText.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CatalogLoader;
class FleetHistoryRecorder;
class UpdateRunTracker;
class DisplaySearchUDP;
class SearchController;
class UpdateQueue;

class CliRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CliRunner)

public:
    explicit CliRunner(const CliRequest &request, QObject *parent = nullptr);
    ~CliRunner() override;

    // Runs the request to its end; returns the exit status.
    int run();

public slots:
    // Ctrl-C, SIGTERM: nothing new starts; running display updates finish.
    void interrupt();

private:
    int runDiscover();
    int runCatalog();
    int runDownload();
    int runUpdate();
    int runUsb();
    // Downloads the firmware of the planned rows and hands them to the run
    // engine (UpdateRunTracker); shows its progress and outcome. The exit status.
    int executePlan(const QList<int> &plan);
    // One record per display found: what would happen to it, why, and in which stage.
    QList<OutputRecord> planRecords(const QList<int> &plan, const QHash<int, QString> &refused,
                                    const QHash<int, QString> &skipped) const;
    static QStringList planColumns();
    // The plan as the data of a run without --yes (stdout), with a summary record in JSON.
    void emitPlanAndSummary(const QList<int> &plan, const QHash<int, QString> &refused,
                            const QHash<int, QString> &skipped);
    void emitSummary(const RunReport &report, const RunReport::WriteResult &written, int exitStatus);
    // Records of one kind: JSON Lines on stdout (with their "record" field);
    // in table or CSV form on stdout when they are the data asked for, else on stderr as a table.
    void emitRecords(const QString &kind, const QList<OutputRecord> &records, const QStringList &columns,
                     bool dataOnStdout);
    // The fleet history (opened on first use) and the run's entry in it.
    FleetHistoryRecorder *historyRecorder();
    void recordRun(const RunReport &report, const QString &csvPath, const QString &jsonPath);

    // One-line reason on stderr; returns CliUsageError.
    int setupError(const QString &reason);
    // A note on stderr, unless -q.
    void note(const QString &text);
    // On stderr whatever -q says.
    void say(const QString &text);
    void printStdout(const QString &text);

    bool prepareDataFolder();
    // required: without a catalog the command cannot go on (a one-line reason
    // is printed); otherwise a note says the availability is unknown.
    bool loadCatalog(bool preferLocalCopy, bool required = true);
    bool findDisplays();
    void evaluateRows(bool autoSelect);
    // Brings each release into the cache; per release key the final download
    // status (0 valid). Progress goes to stderr.
    QHash<QString, int> fetchReleases(const QList<FirmwareDefinition> &releases);

    // Waits in the event loop until done() or timeoutMs (<= 0: no limit).
    // False on time-out or when interrupted (unless ignoreInterrupt).
    bool waitFor(const std::function<bool()> &done, int timeoutMs, bool ignoreInterrupt = false);

    OutputRecord displayRecord(const DisplayRow &row) const;
    DisplayRowText::Context rowTextContext() const;
    static QStringList displayColumns();

    CliRequest m_request;
    QString m_cacheFolder;
    int m_updateLimit = 5;
    bool m_legacySupport = false;
    bool m_interrupted = false;
    int m_interruptCount = 0;
    UpdateRollout::Policy m_rolloutPolicy;
    UpdateRunTracker *m_tracker = nullptr;
    CatalogLoader *m_catalog = nullptr;
    FirmwareDatabase m_localCatalog; // the local copy read without the loader
    const FirmwareDatabase *m_database = nullptr;
    DisplayRows m_rows;
    LanInterfaceList m_interfaces;
    DisplaySearchUDP *m_udp = nullptr;
    SearchController *m_search = nullptr;
    UpdateQueue *m_queue = nullptr;
    std::unique_ptr<FleetHistoryRecorder> m_history; // displays found and runs, in the fleet history
};
