#pragma once
// The fleet history: one SQLite file beside the run reports, shared by the
// window and arbenix-cli, holding every display seen and every update run.
//
//   HistoryDatabase history(HistoryDatabase::fileBeside(cacheFolder));
//   if (!history.open()) show(history.message());   // history off for this run
//   else if (!history.message().isEmpty()) show(history.message()); // moved aside, read-only
//   history.recordDisplays(sightings, QDateTime::currentDateTime());
//   history.recordRun(run);
//
// Two programs may write at once: the file is in WAL mode, a writer waits
// for the other (busy time-out) and each recording is one transaction, so
// nothing is lost or half written. The schema carries its version
// (PRAGMA user_version) and older files are migrated forward on open.
//
// A file that cannot serve (damaged, not a database, unreadable, of an
// unknown or newer schema) is renamed "<file>.damaged-<time>" and a new one
// started; message() says so. A file the user made read-only is left alone:
// it can still be read, nothing is recorded in it. The run reports on disk
// remain the record of truth; importReport() brings them in again, once.
//
// Every value reaches SQL through parameter binding. Times are stored in UTC.

#include "history/HistoryRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class HistoryDatabase
{
    Q_DECLARE_TR_FUNCTIONS(HistoryDatabase)

public:
    // Schema 1: displays, their events, runs and rows; 2: the rows' stage.
    static constexpr int kSchemaVersion = 2;
    // How long runs and displays not seen again are kept, unless set otherwise.
    static constexpr int kDefaultRetentionDays = 730;

    // "<parent of the cache folder>/history.sqlite", beside the "reports" folder.
    static QString fileBeside(const QString &firmwareCacheFolder);

    explicit HistoryDatabase(const QString &path);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase &) = delete;
    HistoryDatabase &operator=(const HistoryDatabase &) = delete;

    // Opens the file, making, migrating or replacing it as described above.
    // False when there is no history for this run (message() says why).
    bool open();
    bool isOpen() const { return m_open; }
    bool isWritable() const { return m_open && !m_readOnly; }
    QString path() const { return m_path; }
    // What the operator should know about the last open or write; empty when all went well.
    QString message() const { return m_message; }
    // Where a file that could not serve was moved; empty when none was.
    QString movedAsidePath() const { return m_movedAside; }

    // Runs older than this and displays not seen for this long are dropped
    // when something is recorded; 0 keeps everything.
    void setRetentionDays(int days) { m_retentionDays = days; }

    bool recordDisplays(const QList<DisplaySighting> &displays, const QDateTime &seen);
    // alreadyRecorded: the same run (times and rows) was there before; nothing changed.
    bool recordRun(const HistoryRun &run, bool *alreadyRecorded = nullptr);

    QList<HistoryDisplay> displays() const;
    std::optional<HistoryDisplay> display(qint64 id) const;
    std::optional<HistoryDisplay> findDisplay(const QString &model, const QString &serial, const QString &mac) const;
    // Oldest first: first sighting, moves, version changes and the display's runs.
    QList<HistoryEvent> timeline(qint64 displayId) const;
    QList<HistoryRunInfo> runs() const;
    std::optional<HistoryRunInfo> run(qint64 id) const;
    QList<HistoryRunRow> runRows(qint64 runId) const;
    // Rows of runs started at or after since (any when invalid), of the display
    // with this serial number (any when empty); oldest run first.
    QList<HistoryRunEntry> runEntries(const QString &serial, const QDateTime &since) const;
    // The display's latest run row.
    std::optional<HistoryRunEntry> lastRunOf(qint64 displayId) const;
    // New (first seen at or after since), missing (not seen since), moved and
    // version changed at or after since.
    QList<InventoryChange> changesSince(const QDateTime &since) const;
    int schemaVersion() const;

private:
    bool openConnection(bool readOnly, QString *error);
    void closeConnection();
    // Empty when the open file can serve; else why not. Migrates older schemas.
    QString checkAndPrepare(bool readOnly, int *foundVersion);
    bool createSchema(QString *error);
    bool migrate(int from, QString *error);
    bool moveAside(const QString &why);
    bool begin();
    bool commit();
    void rollback();
    void fail(const QString &what, const QString &error);
    qint64 noteDisplay(const DisplaySighting &seen, const QDateTime &at, bool *ok);
    void prune();

    QString m_path;
    QString m_connection;
    QString m_message;
    QString m_movedAside;
    bool m_open = false;
    bool m_readOnly = false;
    int m_retentionDays = kDefaultRetentionDays;
};
