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
class RunReport;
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
    // Downloads, prepares and updates the planned rows; the exit status.
    int executePlan(const QList<int> &plan);
    // Writes the run report to --report (CSV, JSON beside it) or to the
    // reports folder beside the firmware cache; false after a one-line reason.
    bool writeReport(const RunReport &report);
    // The fleet history (opened on first use) and the run's entry in it.
    FleetHistoryRecorder *historyRecorder();
    void recordRun(const RunReport &report, const QString &csvPath, const QString &jsonPath);

    // One-line reason on stderr; returns CliUsageError.
    int setupError(const QString &reason);
    void note(const QString &text);
    void printStdout(const QString &text);

    bool prepareDataFolder();
    bool loadCatalog(bool preferLocalCopy);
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
