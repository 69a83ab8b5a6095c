/*
 * Keeps displays, their events and the recorded runs in one SQLite file and answers queries about
 * them. open() has to succeed first: it checks the file, creates or migrates the schema, and moves
 * an unusable writable file aside to start a new one. recordDisplays() and recordRun() each work
 * in one transaction, pass their displays through noteDisplay() and prune old entries before the
 * commit. The readers return empty results while the file is not open. Sighting, event and run
 * times are stored as UTC text in one format, so SQL can compare them as strings.
 */
#include "history/HistoryDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Gives the free functions and the members one translation context. Placeholders such as %1 are
// filled in by the callers after the translation, so a translated text has to keep them.
QString tr(const char *text)
{
    return QCoreApplication::translate("HistoryDatabase", text);
}

// A writer waits this long for the other one before giving up.
constexpr int kBusyTimeoutMs = 15000;

// Writes UTC with milliseconds: 10:00 in a zone two hours ahead of UTC becomes a text ending in
// T08:00:00.000Z. The fixed width and the single zone make the order of the texts the order of the
// times, which prune(), changesSince(), runEntries() and the ORDER BY clauses rely on. An invalid
// time gives a null string.
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// Reverses timeText() and returns local time. Empty text, such as the previous_seen of a newly
// inserted display, becomes an invalid time, and so does text that cannot be parsed.
QDateTime timeFrom(const QVariant &value)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return {};
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime() : time;
}

// SQL NULL is kept for "no display"; an absent text is stored as ''.
QVariant textOrNull(const QString &text)
{
    // A null QString would be bound as SQL NULL, which the NOT NULL text columns refuse and which
    // no comparison with '' matches. An empty but non-null string avoids both.
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

// These words are stored in the file and compared again when it is read. After a change here,
// timeline() would show older moved and version rows as first sightings, and changesSince() would
// no longer find them.
const char *const kEventFirstSeen = "first seen";
const char *const kEventMoved = "moved";
const char *const kEventVersion = "version";

// Schema 1. Every statement stands alone (QSqlQuery runs one at a time).
const char *const kSchemaV1[] = {
    "CREATE TABLE displays ("
    " id INTEGER PRIMARY KEY,"
    " identity TEXT NOT NULL UNIQUE,"
    " model TEXT NOT NULL DEFAULT '', serial TEXT NOT NULL DEFAULT '', mac TEXT NOT NULL DEFAULT '',"
    " ip TEXT NOT NULL DEFAULT '', ip2 TEXT NOT NULL DEFAULT '', asset_tag TEXT NOT NULL DEFAULT '',"
    " firmware TEXT NOT NULL DEFAULT '', components TEXT NOT NULL DEFAULT '',"
    " power_state INTEGER NOT NULL DEFAULT -1, http_server INTEGER NOT NULL DEFAULT -2,"
    " first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, previous_seen TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX displays_mac ON displays(mac)",
    "CREATE TABLE display_events ("
    " id INTEGER PRIMARY KEY,"
    " display_id INTEGER NOT NULL REFERENCES displays(id) ON DELETE CASCADE,"
    " at TEXT NOT NULL, kind TEXT NOT NULL,"
    " old_value TEXT NOT NULL DEFAULT '', new_value TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX display_events_display ON display_events(display_id, at)",
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY,"
    " run_key TEXT NOT NULL UNIQUE,"
    " front_end TEXT NOT NULL, run_start TEXT NOT NULL, run_end TEXT NOT NULL DEFAULT '',"
    " plan TEXT NOT NULL DEFAULT '', csv_path TEXT NOT NULL DEFAULT '', json_path TEXT NOT NULL DEFAULT '',"
    " recorded_at TEXT NOT NULL)",
    "CREATE INDEX runs_start ON runs(run_start)",
    "CREATE TABLE run_rows ("
    " id INTEGER PRIMARY KEY,"
    " run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " display_id INTEGER REFERENCES displays(id) ON DELETE SET NULL,"
    " model TEXT NOT NULL DEFAULT '', serial TEXT NOT NULL DEFAULT '', mac TEXT NOT NULL DEFAULT '',"
    " ip TEXT NOT NULL DEFAULT '', asset_tag TEXT NOT NULL DEFAULT '', series TEXT NOT NULL DEFAULT '',"
    " version_before TEXT NOT NULL DEFAULT '', target_version TEXT NOT NULL DEFAULT '',"
    " version_after TEXT NOT NULL DEFAULT '', outcome TEXT NOT NULL DEFAULT '', reason TEXT NOT NULL DEFAULT '',"
    " job_start TEXT NOT NULL DEFAULT '', job_end TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX run_rows_run ON run_rows(run_id, position)",
    "CREATE INDEX run_rows_display ON run_rows(display_id)",
    "CREATE INDEX run_rows_serial ON run_rows(serial)",
};

// Schema 1 -> 2: the stage a display's update ended in.
const char *const kMigrationTo2[] = {
    "ALTER TABLE run_rows ADD COLUMN stage TEXT NOT NULL DEFAULT ''",
};

// Qt keeps connections in a table shared by the whole process, keyed by name, and adding a name
// twice replaces the earlier connection. The counter gives each HistoryDatabase its own name;
// relaxed ordering is enough because only the uniqueness of the number matters.
QString nextConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("arbenix-history-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Reads by position: 0 to 14 follow the order of kDisplayColumns. A column added there needs a
// change here and in changesSince(), whose own columns start right after these, at 15.
HistoryDisplay displayFromQuery(const QSqlQuery &q)
{
    HistoryDisplay d;
    d.id = q.value(0).toLongLong();
    d.identity = q.value(1).toString();
    d.model = q.value(2).toString();
    d.serial = q.value(3).toString();
    d.mac = q.value(4).toString();
    d.ip = q.value(5).toString();
    d.ip2 = q.value(6).toString();
    d.assetTag = q.value(7).toString();
    d.firmware = q.value(8).toString();
    d.components = q.value(9).toString();
    d.powerState = q.value(10).toInt();
    d.httpServer = q.value(11).toInt();
    d.firstSeen = timeFrom(q.value(12));
    d.lastSeen = timeFrom(q.value(13));
    d.previousSeen = timeFrom(q.value(14));
    return d;
}

// The d. prefix means that a query using this list has to give the displays table the alias d.
const char kDisplayColumns[] =
    "d.id, d.identity, d.model, d.serial, d.mac, d.ip, d.ip2, d.asset_tag, d.firmware, d.components,"
    " d.power_state, d.http_server, d.first_seen, d.last_seen, d.previous_seen";

// Reads eight values, from at to at + 7, in the order of kRunColumns. The offset lets a query put
// other columns in front of them.
HistoryRunInfo runFromQuery(const QSqlQuery &q, int at)
{
    HistoryRunInfo r;
    r.id = q.value(at).toLongLong();
    r.frontEnd = q.value(at + 1).toString();
    r.runStart = timeFrom(q.value(at + 2));
    r.runEnd = timeFrom(q.value(at + 3));
    r.plan = q.value(at + 4).toString();
    r.csvPath = q.value(at + 5).toString();
    r.jsonPath = q.value(at + 6).toString();
    r.displays = q.value(at + 7).toInt();
    return r;
}

// The last column counts the run's rows in a subquery of its own, so a joined query that returns
// only one row of a run with 40 displays still reports 40. Row columns selected after this list
// start at position 8.
const char kRunColumns[] =
    "r.id, r.front_end, r.run_start, r.run_end, r.plan, r.csv_path, r.json_path,"
    " (SELECT COUNT(*) FROM run_rows c WHERE c.run_id = r.id)";

// Reads the fourteen columns of kRowColumns from at onwards. The job times stay text as they were
// stored, unlike the run's own times, which go through timeFrom().
HistoryRunRow rowFromQuery(const QSqlQuery &q, int at)
{
    HistoryRunRow row;
    row.model = q.value(at).toString();
    row.serial = q.value(at + 1).toString();
    row.mac = q.value(at + 2).toString();
    row.ip = q.value(at + 3).toString();
    row.assetTag = q.value(at + 4).toString();
    row.series = q.value(at + 5).toString();
    row.versionBefore = q.value(at + 6).toString();
    row.targetVersion = q.value(at + 7).toString();
    row.versionAfter = q.value(at + 8).toString();
    row.outcome = q.value(at + 9).toString();
    row.reason = q.value(at + 10).toString();
    row.stage = q.value(at + 11).toString();
    row.jobStart = q.value(at + 12).toString();
    row.jobEnd = q.value(at + 13).toString();
    return row;
}

const char kRowColumns[] =
    "w.model, w.serial, w.mac, w.ip, w.asset_tag, w.series, w.version_before, w.target_version,"
    " w.version_after, w.outcome, w.reason, w.stage, w.job_start, w.job_end";

} // namespace

// ---------------------------------------------------------------- records

QString normalizedMac(const QString &mac)
{
    // Collects the hex digits in upper case, so 00-1a-2b-3c-4d-5e and 001A.2B3C.4D5E both become
    // 001A2B3C4D5E. Any other character apart from the three separators rejects the whole text, so
    // a placeholder such as n/a does not count as an address.
    QString hex;
    for (const QChar c : mac) {
        if (c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            hex += c.toUpper();
        else if (c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char('.'))
            return QString();
    }
    // All zeros is refused as well; otherwise displays reporting that address and no serial number
    // would share one identity and overwrite each other's data.
    if (hex.size() != 12 || hex == QLatin1String("000000000000"))
        return QString();
    return hex;
}

// Builds the unique key of a display. Model and serial number come before the MAC address; the
// model is put in upper case, the serial number only trimmed, so model ab1 with serial x9 gives
// sn:AB1|x9. Without both of them it is mac: and the twelve digits, and without a usable address a
// null string, which noteDisplay() takes as nothing to store. The prefixes are in the file and are
// tested by noteDisplay(), so they must not change.
QString displayIdentity(const QString &model, const QString &serial, const QString &mac)
{
    if (!model.trimmed().isEmpty() && !serial.trimmed().isEmpty())
        return QStringLiteral("sn:") + model.trimmed().toUpper() + QLatin1Char('|') + serial.trimmed();
    const QString hex = normalizedMac(mac);
    if (!hex.isEmpty())
        return QStringLiteral("mac:") + hex;
    return QString();
}

// Fingerprints a run by its start, its end and its rows in order, which lets recordRun() recognise
// a report it has already stored. Front end, plan, file paths and stage are left out, so a report
// that differs only in these counts as the same run. Changing the fields or their order would give
// stored runs a new key, and importing their reports again would duplicate them.
QString HistoryRun::key() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The separator after each text keeps field borders apart: without it, AB followed by C would
    // hash like A followed by BC. A second separator below closes each row in the same way.
    auto add = [&hash](const QString &text) {
        hash.addData(text.toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
    };
    add(timeText(runStart));
    add(timeText(runEnd));
    for (const HistoryRunRow &r : rows) {
        for (const QString *field : {&r.model, &r.serial, &r.mac, &r.ip, &r.assetTag, &r.series, &r.versionBefore,
                                     &r.targetVersion, &r.versionAfter, &r.outcome, &r.reason, &r.jobStart,
                                     &r.jobEnd})
            add(*field);
        hash.addData(QByteArrayView("\x1e", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// ---------------------------------------------------------------- opening

QString HistoryDatabase::fileBeside(const QString &firmwareCacheFolder)
{
    if (firmwareCacheFolder.isEmpty())
        return QString();
    // Removes a trailing slash first. For /data/firmware/ the parent is then /data and the result
    // /data/history.sqlite; with the slash left on, absolutePath() would give the firmware folder
    // itself.
    const QString cache = QDir::cleanPath(QFileInfo(firmwareCacheFolder).absoluteFilePath());
    return QFileInfo(cache).absolutePath() + QStringLiteral("/history.sqlite");
}

// Only notes the path and reserves a connection name; the disk is not touched before open().
HistoryDatabase::HistoryDatabase(const QString &path) : m_path(path), m_connection(nextConnectionName()) {}

HistoryDatabase::~HistoryDatabase()
{
    closeConnection();
}

// Registers and opens the connection under this object's name, after dropping an earlier one. When
// opening fails the name stays registered, and open() clears it through closeConnection() or
// moveAside().
bool HistoryDatabase::openConnection(bool readOnly, QString *error)
{
    closeConnection();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // SQLite enforces foreign keys per connection and leaves them off by default. Without this
    // line, deleting a run in prune() would leave its run_rows behind, and deleting a display
    // would leave its events.
    q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // With the write-ahead log, NORMAL skips the sync on each commit. A power failure may then
    // lose the latest commits but does not damage the file.
    if (!readOnly)
        q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return true;
}

void HistoryDatabase::closeConnection()
{
    m_open = false;
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle lives in its own block because removeDatabase() must not run while a
        // QSqlDatabase copy of the connection still exists. The false argument keeps this lookup
        // from opening a closed connection again.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Decides whether the opened file can be used and brings it to the current schema. An empty result
// means usable; any other text is the reason, which open() puts into its message. The checks run
// from general to specific: page integrity, version number, presence of objects, the four tables,
// then migration.
QString HistoryDatabase::checkAndPrepare(bool readOnly, int *foundVersion)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // Reads every page: a truncated or garbled file shows here, not in the middle of a run.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        return q.lastError().text();
    QStringList problems;
    while (q.next())
        problems << q.value(0).toString();
    // A sound file yields exactly one row, ok. Otherwise the first three findings are enough for
    // the message.
    if (problems != QStringList{QStringLiteral("ok")})
        return problems.mid(0, 3).join(QLatin1String("; "));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return q.lastError().text();
    const int version = q.value(0).toInt();
    *foundVersion = version;
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !q.next())
        return q.lastError().text();
    const int objects = q.value(0).toInt();
    q.finish(); // no statement may stay open while the journal mode or the schema changes

    // No version and no objects is a file SQLite has just created, or an empty one. It gets the
    // schema when it may be written; a read-only one is accepted as it is, and the readers return
    // nothing because their queries find no tables.
    if (version == 0 && objects == 0) {
        if (readOnly)
            return QString();
        QString error;
        return createSchema(&error) ? QString() : error;
    }
    // SQLite reports user_version 0 for a file that was never stamped, so objects without a
    // version belong to some other database and are not taken for a history.
    if (version <= 0)
        return tr("it holds no fleet history");
    if (version > kSchemaVersion)
        return tr("it was written by a newer Arbenix (history version %1; this one knows up to %2)")
            .arg(version)
            .arg(kSchemaVersion);
    // The version number alone does not prove the content, so each table has to exist before a
    // query or a migration relies on it.
    for (const char *table : {"displays", "display_events", "runs", "run_rows"}) {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
        q.addBindValue(QString::fromLatin1(table));
        if (!q.exec() || !q.next() || q.value(0).toInt() != 1)
            return tr("the table %1 is missing").arg(QString::fromLatin1(table));
    }
    q.finish();
    // An older file has to be migrated before use, because the queries name columns that it may
    // lack: version 1 has no stage in run_rows, but kRowColumns selects it.
    if (version < kSchemaVersion) {
        if (readOnly)
            return tr("it needs to be brought up to date and is read-only");
        QString error;
        if (!migrate(version, &error))
            return error;
    }
    if (!readOnly) {
        // Two programs writing at once: readers never wait for the writer.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next())
            return q.lastError().text();
    }
    return QString();
}

// Builds a new file in two steps: schema 1 and its version stamp in one transaction, then the same
// migration an older file goes through. If the program ends between the two, a complete version 1
// file remains and the next open() migrates it.
bool HistoryDatabase::createSchema(QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // This has to come before begin(), since SQLite cannot switch to the write-ahead log inside a
    // transaction.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        *error = q.lastError().text();
        return false;
    }
    if (!begin()) {
        *error = db.lastError().text();
        return false;
    }
    // Another program may have made it in the meantime.
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next() && q.value(0).toInt() > 0) {
        const int version = q.value(0).toInt();
        // The statement is closed and the transaction ended before migrate() begins its own;
        // SQLite does not nest transactions.
        q.finish();
        commit();
        return version == kSchemaVersion || migrate(version, error);
    }
    for (const char *statement : kSchemaV1) {
        if (!q.exec(QString::fromLatin1(statement))) {
            *error = q.lastError().text();
            rollback();
            return false;
        }
    }
    // The stamp is part of the transaction, so a file carries version 1 only together with all
    // tables and indexes of kSchemaV1.
    if (!q.exec(QStringLiteral("PRAGMA user_version = 1"))) {
        *error = q.lastError().text();
        rollback();
        return false;
    }
    if (!commit()) {
        *error = db.lastError().text();
        return false;
    }
    return migrate(1, error);
}

// Raises the file step by step to kSchemaVersion inside a single transaction, so an error at a
// later step also undoes the earlier ones and the file keeps the version it came with. If the
// version read under the lock is already current, the loop does not run and only an empty
// transaction is committed.
bool HistoryDatabase::migrate(int from, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!begin()) {
        *error = db.lastError().text();
        return false;
    }
    // Read again under the write lock: the other program may have migrated already.
    int version = from;
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
        version = q.value(0).toInt();
    q.finish();
    // Maps a version to the statements that lead to the next one: 1 gives kMigrationTo2, which
    // adds the stage column. A new schema version needs its own case here, or the loop below ends
    // with the error for an empty list.
    auto steps = [](int v) -> QList<const char *> {
        switch (v) {
        case 1: return {std::begin(kMigrationTo2), std::end(kMigrationTo2)};
        default: return {};
        }
    };
    while (version < kSchemaVersion) {
        const QList<const char *> statements = steps(version);
        if (statements.isEmpty()) {
            *error = tr("no way to bring history version %1 up to date").arg(version);
            rollback();
            return false;
        }
        for (const char *statement : statements) {
            if (!q.exec(QString::fromLatin1(statement))) {
                *error = q.lastError().text();
                rollback();
                return false;
            }
        }
        ++version;
        // PRAGMA takes no bound values; the number is ours.
        if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version))) {
            *error = q.lastError().text();
            rollback();
            return false;
        }
    }
    if (!commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

// Renames the database so that a new one can start at the old path, and sets the message for
// either result. It returns false when the rename fails; the file then still stands at its old
// path.
bool HistoryDatabase::moveAside(const QString &why)
{
    // The connection is closed first, as Windows refuses to rename a file that SQLite still holds
    // open.
    closeConnection();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".damaged-") + stamp;
    // Two moves within the same second would get the same name, so a number from 2 upwards is
    // added until the name is free.
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
        target = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(m_path, target)) {
        m_message = tr("The fleet history %1 cannot be used (%2) and could not be moved aside; nothing is "
                       "recorded in it this time. The run reports are written as usual.")
                        .arg(QDir::toNativeSeparators(m_path), why);
        return false;
    }
    // The side files follow under the new name. A leftover write-ahead log beside the new database
    // would belong to the wrong file, and the old database would lose changes that are only in its
    // log.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    m_movedAside = target;
    m_message = tr("The fleet history %1 could not be used (%2). It was moved to %3 and a new one was started. "
                   "The run reports stay where they are and can be imported again with "
                   "\"arbenix-cli history --import\".")
                    .arg(QDir::toNativeSeparators(m_path), why, QDir::toNativeSeparators(target));
    return true;
}

// Opens, checks and if needed replaces the history file, and returns whether it can be read. The
// message and the result are separate: true can come with a message, when the file is read-only or
// an old one was moved aside, so a caller has to look at both. Conditions that a new file would
// not cure, such as a missing folder path, end the call before SQLite is involved.
bool HistoryDatabase::open()
{
    closeConnection();
    m_message.clear();
    m_movedAside.clear();
    m_readOnly = false;
    if (m_path.isEmpty()) {
        m_message = tr("There is no data folder for the fleet history; nothing is recorded this time.");
        return false;
    }
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        m_message = tr("Cannot create the folder of the fleet history %1; nothing is recorded this time.")
                        .arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    const bool exists = info.exists();
    if (exists && !info.isFile()) {
        m_message = tr("The fleet history %1 is not a file; nothing is recorded this time.")
                        .arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    // A file without its owner's write permission was made read-only on
    // purpose (even for root, who could write it anyway): left as it is.
    const bool readOnly = exists
        && (!info.isWritable() || !(QFile::permissions(m_path) & QFileDevice::WriteOwner)
            || !QFileInfo(info.absolutePath()).isWritable());
    if (exists) {
        // Trying to read the file directly gives the system's own error text for the message. A
        // read-only file is not moved on failure; a writable one is moved aside, and the loop
        // below then creates its successor.
        QFile probe(m_path);
        if (!probe.open(QIODevice::ReadOnly)) {
            const QString why = tr("it cannot be read: %1").arg(probe.errorString());
            if (readOnly) {
                m_message = tr("The fleet history %1 cannot be used (%2); nothing is recorded this time.")
                                .arg(QDir::toNativeSeparators(m_path), why);
                return false;
            }
            if (!moveAside(why))
                return false;
        }
    }

    // There are at most two passes: the first takes the file as it is, the second the new file
    // after the old one was moved aside. Read-only mode belongs to the old file and does not carry
    // over to a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool ro = readOnly && m_movedAside.isEmpty();
        QString why;
        int version = 0;
        if (openConnection(ro, &why))
            why = checkAndPrepare(ro, &version);
        if (why.isEmpty()) {
            m_open = true;
            m_readOnly = ro;
            // After a successful move the message of moveAside() is left standing here, so the
            // user still learns where the old file went.
            if (ro) {
                m_message = tr("The fleet history %1 is read-only: it can be read, but this run is not recorded "
                               "in it. The run reports are written as usual.")
                                .arg(QDir::toNativeSeparators(m_path));
            }
            return true;
        }
        // A read-only file that fails the checks is left in place, and no new history is started
        // beside it.
        if (ro) {
            closeConnection();
            m_message = tr("The fleet history %1 is read-only and cannot be used (%2); nothing is recorded this "
                           "time. The run reports are written as usual.")
                            .arg(QDir::toNativeSeparators(m_path), why);
            return false;
        }
        // Only the first pass may move the file; a failure in the second pass goes on to the final
        // message instead of renaming again.
        if (attempt == 0 && QFileInfo::exists(m_path) && moveAside(why))
            continue;
        closeConnection();
        // If the move itself failed, its message already explains the situation and stays. If a
        // file was moved but its successor failed too, that message would wrongly announce a new
        // history, so it is replaced.
        if (m_message.isEmpty() || !m_movedAside.isEmpty())
            m_message = tr("The fleet history %1 cannot be used (%2); nothing is recorded this time. The run "
                           "reports are written as usual.")
                            .arg(QDir::toNativeSeparators(m_path), why);
        return false;
    }
    return false;
}

// Asks the file itself rather than a remembered number; 0 stands for a history that is not open or
// cannot answer.
int HistoryDatabase::schemaVersion() const
{
    if (!m_open)
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : 0;
}

// ---------------------------------------------------------------- writing

bool HistoryDatabase::begin()
{
    // The write lock at once: a deferred transaction that later needs it
    // could fail instead of waiting while the other program writes.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

// A commit that fails can leave the transaction open, and SQLite would then refuse the next BEGIN.
// The rollback ends it, so callers must not roll back again after a false result.
bool HistoryDatabase::commit()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(QStringLiteral("COMMIT")))
        return true;
    rollback();
    return false;
}

void HistoryDatabase::rollback()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.exec(QStringLiteral("ROLLBACK"));
}

// Only sets the message. The callers end the transaction and return false themselves.
void HistoryDatabase::fail(const QString &what, const QString &error)
{
    m_message = tr("%1 was not recorded in the fleet history %2: %3. The run reports are written as usual.")
                    .arg(what, QDir::toNativeSeparators(m_path), error);
}

// Inserts or updates one display and returns its id. It belongs inside the caller's transaction,
// because it may write an event and then fail at the update; the caller rolls back when ok is
// false. A display without an identity returns 0 with ok still true, so 0 alone is not an error.
qint64 HistoryDatabase::noteDisplay(const DisplaySighting &seen, const QDateTime &at, bool *ok)
{
    *ok = true;
    const QString identity = displayIdentity(seen.model, seen.serial, seen.mac);
    if (identity.isEmpty())
        return 0;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const QString mac = normalizedMac(seen.mac);
    const QString when = timeText(at);

    q.prepare(QStringLiteral("SELECT %1 FROM displays d WHERE d.identity = ?").arg(QLatin1String(kDisplayColumns)));
    q.addBindValue(identity);
    if (!q.exec()) {
        *ok = false;
        return 0;
    }
    // Two lookups fill this: the exact identity first, then, if that finds nothing, a row that is
    // known only by the same MAC address. If it stays empty, the display is new.
    std::optional<HistoryDisplay> known;
    if (q.next())
        known = displayFromQuery(q);
    q.finish();
    if (!known && !mac.isEmpty()) {
        // Known by its MAC address alone so far (no serial number was read then).
        q.prepare(QStringLiteral("SELECT %1 FROM displays d WHERE d.mac = ? AND d.identity LIKE 'mac:%' LIMIT 1")
                      .arg(QLatin1String(kDisplayColumns)));
        q.addBindValue(mac);
        if (!q.exec()) {
            *ok = false;
            return 0;
        }
        if (q.next())
            known = displayFromQuery(q);
        q.finish();
    }

    // Adds one line to the display's timeline. It sets ok only to false, so a later success cannot
    // hide an earlier failure.
    auto event = [&](qint64 id, const char *kind, const QString &oldValue, const QString &newValue) {
        QSqlQuery e(db);
        e.prepare(QStringLiteral("INSERT INTO display_events(display_id, at, kind, old_value, new_value) "
                                 "VALUES (?, ?, ?, ?, ?)"));
        e.addBindValue(id);
        e.addBindValue(when);
        e.addBindValue(QString::fromLatin1(kind));
        e.addBindValue(textOrNull(oldValue));
        e.addBindValue(textOrNull(newValue));
        if (!e.exec())
            *ok = false;
    };

    const QString components = seen.components.join(QLatin1Char('/'));
    if (!known) {
        // The first and the last sighting start with the same time, and previous_seen keeps its
        // default '' because there was no earlier one.
        q.prepare(QStringLiteral(
            "INSERT INTO displays(identity, model, serial, mac, ip, ip2, asset_tag, firmware, components, "
            "power_state, http_server, first_seen, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant &v : {QVariant(identity), textOrNull(seen.model), textOrNull(seen.serial),
                                  textOrNull(mac), textOrNull(seen.ip), textOrNull(seen.ip2),
                                  textOrNull(seen.assetTag), textOrNull(seen.firmware), textOrNull(components),
                                  QVariant(seen.powerState), QVariant(seen.httpServer), QVariant(when),
                                  QVariant(when)})
            q.addBindValue(v);
        if (!q.exec()) {
            *ok = false;
            return 0;
        }
        const qint64 id = q.lastInsertId().toLongLong();
        event(id, kEventFirstSeen, QString(), seen.ip);
        return id;
    }

    const qint64 id = known->id;
    // The time decides what may change. With first seen on day 10 and last seen on day 20, a
    // record of day 5 sets first_seen to day 5, one of day 15 changes nothing, and one of day 20
    // or later goes on to the full update below.
    if (at < known->lastSeen) {
        // An older record (an imported report): it only moves the first sighting back.
        if (at < known->firstSeen) {
            q.prepare(QStringLiteral("UPDATE displays SET first_seen = ? WHERE id = ?"));
            q.addBindValue(when);
            q.addBindValue(id);
            *ok = q.exec();
        }
        return id;
    }
    // An event needs both values: an address that was not read this time, or was not known before,
    // is no move. The same holds for the firmware version below. Both compare with the stored row,
    // so they come before the update.
    if (!seen.ip.isEmpty() && !known->ip.isEmpty() && seen.ip != known->ip)
        event(id, kEventMoved, known->ip, seen.ip);
    if (!seen.firmware.isEmpty() && !known->firmware.isEmpty() && seen.firmware != known->firmware)
        event(id, kEventVersion, known->firmware, seen.firmware);
    // An empty reading does not erase what is known: a stored asset tag survives a search that
    // could not read it.
    auto keep = [](const QString &now, const QString &before) { return now.isEmpty() ? before : now; };
    q.prepare(QStringLiteral(
        "UPDATE displays SET identity = ?, model = ?, serial = ?, mac = ?, ip = ?, ip2 = ?, asset_tag = ?, "
        "firmware = ?, components = ?, power_state = ?, http_server = ?, last_seen = ?, previous_seen = ? "
        "WHERE id = ?"));
    // A sighting with a serial number gives a display known by its MAC its better identity.
    const bool better = known->identity.startsWith(QLatin1String("mac:")) && identity.startsWith(QLatin1String("sn:"));
    // The values follow the order of the placeholders above. For the two states, -1 and -2 count
    // as not read and keep the stored value. The last sighting moves to previous_seen only when
    // time has advanced: after 09:00 and 10:00, a sighting at 11:00 stores 10:00 there, and a
    // second record at 11:00 leaves it at 10:00. The better identity cannot collide, as the first
    // lookup found no row with it.
    for (const QVariant &v :
         {QVariant(better ? identity : known->identity), textOrNull(keep(seen.model, known->model)),
          textOrNull(keep(seen.serial, known->serial)), textOrNull(keep(mac, known->mac)),
          textOrNull(keep(seen.ip, known->ip)), textOrNull(keep(seen.ip2, known->ip2)),
          textOrNull(keep(seen.assetTag, known->assetTag)), textOrNull(keep(seen.firmware, known->firmware)),
          textOrNull(keep(components, known->components)),
          QVariant(seen.powerState != -1 ? seen.powerState : known->powerState),
          QVariant(seen.httpServer != -2 ? seen.httpServer : known->httpServer), QVariant(when),
          textOrNull(at > known->lastSeen ? timeText(known->lastSeen) : timeText(known->previousSeen)),
          QVariant(id)})
        q.addBindValue(v);
    if (!q.exec())
        *ok = false;
    return id;
}

// Stores one search as a unit: the first display that fails ends the loop and the whole search is
// rolled back, so the file does not show half a search. All displays get the same time.
bool HistoryDatabase::recordDisplays(const QList<DisplaySighting> &displays, const QDateTime &seen)
{
    if (!isWritable())
        return false;
    if (!begin()) {
        fail(tr("The search's displays"), QSqlDatabase::database(m_connection, false).lastError().text());
        return false;
    }
    bool ok = true;
    QString error;
    for (const DisplaySighting &d : displays) {
        noteDisplay(d, seen, &ok);
        if (!ok) {
            error = QSqlDatabase::database(m_connection, false).lastError().text();
            break;
        }
    }
    if (ok)
        prune();
    // The two failures need different endings: commit() has already rolled back by itself, while a
    // failed write leaves the transaction to be ended here.
    if (!ok || !commit()) {
        if (ok)
            error = QSqlDatabase::database(m_connection, false).lastError().text();
        else
            rollback();
        fail(tr("The search's displays"), error.isEmpty() ? tr("write failed") : error);
        return false;
    }
    return true;
}

// Stores a run, its rows and the resulting state of its displays in one transaction. A run that is
// already there counts as success and is reported through alreadyRecorded, which may be null; so
// importing a report twice does no harm.
bool HistoryDatabase::recordRun(const HistoryRun &run, bool *alreadyRecorded)
{
    if (alreadyRecorded)
        *alreadyRecorded = false;
    if (!isWritable())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString what = tr("The run of %1").arg(run.runStart.toString(Qt::ISODate));
    if (!begin()) {
        fail(what, db.lastError().text());
        return false;
    }
    QSqlQuery q(db);
    const QString key = run.key();
    q.prepare(QStringLiteral("SELECT id FROM runs WHERE run_key = ?"));
    q.addBindValue(key);
    const bool known = q.exec() && q.next();
    q.finish();
    // The key is looked up after begin() has taken the write lock, so no other program can insert
    // the same run between this test and the insert. Nothing was written yet, and the rollback
    // merely releases the lock.
    if (known) {
        rollback();
        if (alreadyRecorded)
            *alreadyRecorded = true;
        return true;
    }
    bool ok = true;
    q.prepare(QStringLiteral("INSERT INTO runs(run_key, front_end, run_start, run_end, plan, csv_path, json_path, "
                             "recorded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant &v : {QVariant(key), textOrNull(run.frontEnd), textOrNull(timeText(run.runStart)),
                              textOrNull(timeText(run.runEnd)), textOrNull(run.plan), textOrNull(run.csvPath),
                              textOrNull(run.jsonPath), QVariant(timeText(QDateTime::currentDateTime()))})
        q.addBindValue(v);
    ok = q.exec();
    // The id is taken right after the insert, because SQLite keeps one last row id per connection
    // and noteDisplay() below may insert rows too.
    const qint64 runId = ok ? q.lastInsertId().toLongLong() : 0;
    for (int i = 0; ok && i < run.rows.size(); ++i) {
        const HistoryRunRow &r = run.rows.at(i);
        // The display as the run left it: its address, and the version it reported afterwards.
        DisplaySighting seen;
        seen.model = r.model;
        seen.serial = r.serial;
        seen.mac = r.mac;
        seen.ip = r.ip;
        seen.assetTag = r.assetTag;
        // Without a version read after the update the firmware stays empty, and noteDisplay() then
        // keeps the stored one; the target version is not assumed to be installed.
        seen.firmware = !r.versionAfter.isEmpty() ? r.versionAfter : QString();
        // The display's own job end is the most exact time of the sighting. When it is missing or
        // unreadable, the end of the run is used, and its start if there is no end either.
        QDateTime at = QDateTime::fromString(r.jobEnd, Qt::ISODate);
        if (!at.isValid())
            at = run.runEnd.isValid() ? run.runEnd : run.runStart;
        const qint64 displayId = noteDisplay(seen, at, &ok);
        if (!ok)
            break;
        q.prepare(QStringLiteral(
            "INSERT INTO run_rows(run_id, position, display_id, model, serial, mac, ip, asset_tag, series, "
            "version_before, target_version, version_after, outcome, reason, stage, job_start, job_end) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(runId);
        q.addBindValue(i);
        // A row whose display has no identity is still recorded, with NULL as its display. Storing
        // the 0 would violate the foreign key, since no display has that id.
        q.addBindValue(displayId > 0 ? QVariant(displayId) : QVariant(QMetaType(QMetaType::LongLong)));
        // The order has to match the column list above, from model to job_end. Unlike key(), it
        // includes the stage.
        for (const QString *field : {&r.model, &r.serial, &r.mac, &r.ip, &r.assetTag, &r.series, &r.versionBefore,
                                     &r.targetVersion, &r.versionAfter, &r.outcome, &r.reason, &r.stage,
                                     &r.jobStart, &r.jobEnd})
            q.addBindValue(textOrNull(*field));
        ok = q.exec();
    }
    QString error = ok ? QString() : db.lastError().text();
    if (error.isEmpty() && !ok)
        error = q.lastError().text();
    if (ok)
        prune();
    if (!ok) {
        rollback();
        fail(what, error);
        return false;
    }
    if (!commit()) {
        fail(what, db.lastError().text());
        return false;
    }
    return true;
}

// Deletes what is older than the retention period, within the transaction of the caller; a
// retention of zero or less keeps everything. With 30 days, a run that started 31 days ago goes
// and one from 29 days ago stays.
void HistoryDatabase::prune()
{
    if (m_retentionDays <= 0)
        return;
    const QString cutoff = timeText(QDateTime::currentDateTime().addDays(-m_retentionDays));
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Runs go first: their run_rows disappear with them by cascade, so the last statement no
    // longer sees references from expired runs.
    q.prepare(QStringLiteral("DELETE FROM runs WHERE run_start < ?"));
    q.addBindValue(cutoff);
    q.exec();
    q.prepare(QStringLiteral("DELETE FROM display_events WHERE at < ?"));
    q.addBindValue(cutoff);
    q.exec();
    // A display stays while a remaining run refers to it, even if it was last seen before the
    // cutoff. The NULL filter is needed because NOT IN over a list containing NULL is not true for
    // any id, and nothing would be deleted.
    q.prepare(QStringLiteral("DELETE FROM displays WHERE last_seen < ? "
                             "AND id NOT IN (SELECT display_id FROM run_rows WHERE display_id IS NOT NULL)"));
    q.addBindValue(cutoff);
    q.exec();
}

// ---------------------------------------------------------------- reading

QList<HistoryDisplay> HistoryDatabase::displays() const
{
    QList<HistoryDisplay> list;
    if (!m_open)
        return list;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT %1 FROM displays d ORDER BY d.model, d.serial, d.mac")
                    .arg(QLatin1String(kDisplayColumns))))
        return list;
    while (q.next())
        list << displayFromQuery(q);
    return list;
}

std::optional<HistoryDisplay> HistoryDatabase::display(qint64 id) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM displays d WHERE d.id = ?").arg(QLatin1String(kDisplayColumns)));
    q.addBindValue(id);
    if (q.exec() && q.next())
        return displayFromQuery(q);
    return std::nullopt;
}

// Looks for the exact identity first and falls back to the MAC address, so a display is also found
// when only one of the two matches the stored row.
std::optional<HistoryDisplay> HistoryDatabase::findDisplay(const QString &model, const QString &serial,
                                                           const QString &mac) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    const QString identity = displayIdentity(model, serial, mac);
    if (!identity.isEmpty()) {
        q.prepare(QStringLiteral("SELECT %1 FROM displays d WHERE d.identity = ?").arg(QLatin1String(kDisplayColumns)));
        q.addBindValue(identity);
        if (q.exec() && q.next())
            return displayFromQuery(q);
    }
    const QString hex = normalizedMac(mac);
    if (!hex.isEmpty()) {
        // Rows with different identities can hold the same MAC address, since the column is not
        // unique; the one seen last is taken.
        q.prepare(QStringLiteral("SELECT %1 FROM displays d WHERE d.mac = ? ORDER BY d.last_seen DESC LIMIT 1")
                      .arg(QLatin1String(kDisplayColumns)));
        q.addBindValue(hex);
        if (q.exec() && q.next())
            return displayFromQuery(q);
    }
    return std::nullopt;
}

// Merges two sources into one list by time: the stored events of the display and the runs it took
// part in. Runs are not copied into display_events, so they leave the timeline together with the
// run when prune() deletes it.
QList<HistoryEvent> HistoryDatabase::timeline(qint64 displayId) const
{
    QList<HistoryEvent> events;
    if (!m_open)
        return events;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT at, kind, old_value, new_value FROM display_events WHERE display_id = ?"));
    q.addBindValue(displayId);
    if (q.exec()) {
        while (q.next()) {
            HistoryEvent e;
            e.at = timeFrom(q.value(0));
            const QString kind = q.value(1).toString();
            // A stored kind that is neither moved nor version falls through to FirstSeen.
            e.kind = kind == QLatin1String(kEventMoved)     ? HistoryEvent::Moved
                : kind == QLatin1String(kEventVersion) ? HistoryEvent::VersionChanged
                                                        : HistoryEvent::FirstSeen;
            e.oldValue = q.value(2).toString();
            e.newValue = q.value(3).toString();
            events << e;
        }
    }
    q.prepare(QStringLiteral("SELECT r.id, r.run_start, w.version_before, w.version_after, w.target_version, "
                             "w.outcome, w.reason FROM run_rows w JOIN runs r ON r.id = w.run_id "
                             "WHERE w.display_id = ?"));
    q.addBindValue(displayId);
    if (q.exec()) {
        while (q.next()) {
            HistoryEvent e;
            e.kind = HistoryEvent::Run;
            e.runId = q.value(0).toLongLong();
            // A run stands in the timeline at the start of the whole run, not at the time of this
            // display's own job.
            e.at = timeFrom(q.value(1));
            e.oldValue = q.value(2).toString();
            const QString after = q.value(3).toString();
            // Shows the version read after the run or, if none was read, the target version, so
            // the new value alone does not prove that the update succeeded; the outcome tells
            // that.
            e.newValue = after.isEmpty() ? q.value(4).toString() : after;
            e.outcome = q.value(5).toString();
            events << e;
        }
    }
    // The sort is stable, so entries with the same time keep the order in which they were added:
    // stored events before runs.
    std::stable_sort(events.begin(), events.end(),
                     [](const HistoryEvent &a, const HistoryEvent &b) { return a.at < b.at; });
    return events;
}

QList<HistoryRunInfo> HistoryDatabase::runs() const
{
    QList<HistoryRunInfo> list;
    if (!m_open)
        return list;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT %1 FROM runs r ORDER BY r.run_start, r.id").arg(QLatin1String(kRunColumns))))
        return list;
    while (q.next())
        list << runFromQuery(q, 0);
    return list;
}

std::optional<HistoryRunInfo> HistoryDatabase::run(qint64 id) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM runs r WHERE r.id = ?").arg(QLatin1String(kRunColumns)));
    q.addBindValue(id);
    if (q.exec() && q.next())
        return runFromQuery(q, 0);
    return std::nullopt;
}

QList<HistoryRunRow> HistoryDatabase::runRows(qint64 runId) const
{
    QList<HistoryRunRow> rows;
    if (!m_open)
        return rows;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM run_rows w WHERE w.run_id = ? ORDER BY w.position")
                  .arg(QLatin1String(kRowColumns)));
    q.addBindValue(runId);
    if (q.exec()) {
        while (q.next())
            rows << rowFromQuery(q, 0);
    }
    return rows;
}

// Returns one entry for each display row of the matching runs, so a run with three matching rows
// appears three times with the same run data. An empty serial number or an invalid since switches
// that filter off.
QList<HistoryRunEntry> HistoryDatabase::runEntries(const QString &serial, const QDateTime &since) const
{
    QList<HistoryRunEntry> entries;
    if (!m_open)
        return entries;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1, %2 FROM run_rows w JOIN runs r ON r.id = w.run_id "
                             "WHERE (? = '' OR w.serial = ?) AND (? = '' OR r.run_start >= ?) "
                             "ORDER BY r.run_start, r.id, w.position")
                  .arg(QLatin1String(kRunColumns), QLatin1String(kRowColumns)));
    const QString sinceText = timeText(since);
    // Each value is bound twice, once for the test against '' and once for the comparison.
    // textOrNull() matters here: a null value would make the test NULL instead of true, and the
    // query would return nothing.
    q.addBindValue(textOrNull(serial));
    q.addBindValue(textOrNull(serial));
    q.addBindValue(textOrNull(sinceText));
    q.addBindValue(textOrNull(sinceText));
    if (q.exec()) {
        // The run fills positions 0 to 7, and the row's columns start at 8.
        while (q.next())
            entries << HistoryRunEntry{runFromQuery(q, 0), rowFromQuery(q, 8)};
    }
    return entries;
}

// Finds the latest run by its start time, not by when it was recorded, so importing an old report
// does not replace a newer run. Of two runs with the same start, the one with the higher id wins.
std::optional<HistoryRunEntry> HistoryDatabase::lastRunOf(qint64 displayId) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1, %2 FROM run_rows w JOIN runs r ON r.id = w.run_id "
                             "WHERE w.display_id = ? ORDER BY r.run_start DESC, r.id DESC LIMIT 1")
                  .arg(QLatin1String(kRunColumns), QLatin1String(kRowColumns)));
    q.addBindValue(displayId);
    if (q.exec() && q.next())
        return HistoryRunEntry{runFromQuery(q, 0), rowFromQuery(q, 8)};
    return std::nullopt;
}

// Lists the changes in three groups: new displays, displays not seen since, then moves and version
// changes. The list is sorted by time within a group but not as a whole, and a display can appear
// several times, for example as new and as moved.
QList<InventoryChange> HistoryDatabase::changesSince(const QDateTime &since) const
{
    QList<InventoryChange> changes;
    if (!m_open)
        return changes;
    const QString sinceText = timeText(since);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM displays d WHERE d.first_seen >= ? ORDER BY d.first_seen")
                  .arg(QLatin1String(kDisplayColumns)));
    q.addBindValue(sinceText);
    if (q.exec()) {
        while (q.next()) {
            const HistoryDisplay d = displayFromQuery(q);
            changes << InventoryChange{QStringLiteral("new"), d, d.firstSeen, QString(), d.ip};
        }
    }
    // Missing means that the last sighting lies before since. The address goes into the old value,
    // where a new display has it as the new value.
    q.prepare(QStringLiteral("SELECT %1 FROM displays d WHERE d.last_seen < ? ORDER BY d.last_seen")
                  .arg(QLatin1String(kDisplayColumns)));
    q.addBindValue(sinceText);
    if (q.exec()) {
        while (q.next()) {
            const HistoryDisplay d = displayFromQuery(q);
            changes << InventoryChange{QStringLiteral("missing"), d, d.lastSeen, d.ip, QString()};
        }
    }
    // First sightings are left out of the event kinds because the first query already reports them
    // from the displays table.
    q.prepare(QStringLiteral("SELECT %1, e.kind, e.at, e.old_value, e.new_value FROM display_events e "
                             "JOIN displays d ON d.id = e.display_id "
                             "WHERE e.at >= ? AND e.kind IN (?, ?) ORDER BY e.at, e.id")
                  .arg(QLatin1String(kDisplayColumns)));
    q.addBindValue(sinceText);
    q.addBindValue(QString::fromLatin1(kEventMoved));
    q.addBindValue(QString::fromLatin1(kEventVersion));
    if (q.exec()) {
        while (q.next()) {
            const HistoryDisplay d = displayFromQuery(q);
            // The fifteen display columns fill positions 0 to 14, so the event's kind is at 15,
            // followed by its time, old value and new value at 16 to 18.
            const bool moved = q.value(15).toString() == QLatin1String(kEventMoved);
            changes << InventoryChange{moved ? QStringLiteral("moved") : QStringLiteral("version changed"), d,
                                       timeFrom(q.value(16)), q.value(17).toString(), q.value(18).toString()};
        }
    }
    return changes;
}
