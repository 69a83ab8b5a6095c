/*
 * Collects the entries of an update run and writes them as a CSV and a JSON file sharing one base
 * name. values() and fieldNames() are parallel lists, and both formats are built from them by
 * position. write() finds a free name and hands it to writeAs(), which renders the two formats and
 * saves each through writeAtomically(). Rendering works from the current entries, so run times,
 * stop reason and outcomes must be filled in before writing.
 */
#include "lanupdate/RunReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

QString isoTime(const QDateTime &time)
{
    // Qt::ISODate prints no offset for a plain local time. Converting to a fixed offset first
    // keeps the same moment and adds it: 14:00 at two hours ahead of UTC ends in "14:00:00+02:00".
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

// Writes bytes to path through a temporary file renamed into place.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The bytes may sit in the file's buffer until the commit, which does not
    // report a failed final write (a full disk): flush them first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        // Discards the temporary file, so a file already at path keeps its content.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

QString RunReport::reportsFolderBeside(const QString &firmwareCacheFolder)
{
    // cleanPath() removes a trailing slash, which would otherwise make absolutePath() return the
    // cache folder itself. "/data/cache/" becomes "/data/cache", its parent is "/data", and the
    // result is "/data/reports".
    QString cache = QDir::cleanPath(QFileInfo(firmwareCacheFolder).absoluteFilePath());
    return QFileInfo(cache).absolutePath() + QStringLiteral("/reports");
}

QString RunReport::outcomeKey(RunOutcome outcome)
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added outcome. Until it is handled, such an outcome would be written as "pending".
    switch (outcome) {
    case RunOutcome::Verified: return QStringLiteral("verified");
    case RunOutcome::Mismatch: return QStringLiteral("mismatch");
    case RunOutcome::NotVerified: return QStringLiteral("not verified");
    case RunOutcome::Failed: return QStringLiteral("failed");
    case RunOutcome::Cancelled: return QStringLiteral("cancelled");
    case RunOutcome::Skipped: return QStringLiteral("skipped");
    case RunOutcome::NotStarted: return QStringLiteral("not started");
    case RunOutcome::Pending: break;
    }
    return QStringLiteral("pending");
}

QStringList RunReport::fieldNames()
{
    // The order must match values() exactly, and runStart and runEnd must stay at positions 0 and
    // 1 because toJson() skips those two by index.
    return {QStringLiteral("runStart"),      QStringLiteral("runEnd"),        QStringLiteral("model"),
            QStringLiteral("serial"),        QStringLiteral("mac"),           QStringLiteral("ip"),
            QStringLiteral("assetTag"),      QStringLiteral("series"),        QStringLiteral("versionBefore"),
            QStringLiteral("targetVersion"), QStringLiteral("versionAfter"),  QStringLiteral("result"),
            QStringLiteral("status"),        QStringLiteral("jobStart"),      QStringLiteral("jobEnd"),
            // Added later: kept at the end so readers of the earlier columns go on working.
            QStringLiteral("stage"),         QStringLiteral("rolloutStop")};
}

int RunReport::addEntry(const RunReportEntry &entry)
{
    m_entries.append(entry);
    // The index stays valid for entry(), since entries are only ever appended.
    return int(m_entries.size() - 1);
}

RunReport::Counts RunReport::counts() const
{
    // Each entry raises exactly one counter, so the counters add up to size().
    Counts c;
    for (const RunReportEntry &e : m_entries) {
        switch (e.outcome) {
        case RunOutcome::Verified: ++c.verified; break;
        case RunOutcome::Mismatch: ++c.mismatch; break;
        case RunOutcome::NotVerified: ++c.notVerified; break;
        case RunOutcome::Failed: ++c.failed; break;
        case RunOutcome::Cancelled: ++c.cancelled; break;
        case RunOutcome::Skipped: ++c.skipped; break;
        case RunOutcome::NotStarted: ++c.notStarted; break;
        case RunOutcome::Pending: ++c.pending; break;
        }
    }
    return c;
}

QStringList RunReport::values(const RunReportEntry &e) const
{
    // A new column needs its value here at the same position as its name in fieldNames(). A stage
    // of 0 is written as an empty field, not as "0".
    return {isoTime(m_runStart), isoTime(m_runEnd), e.model,         e.serial,
            e.mac,               e.ip,               e.assetTag,      e.series,
            e.versionBefore,     e.targetVersion,    e.versionAfter,  outcomeKey(e.outcome),
            e.statusText,        isoTime(e.jobStart), isoTime(e.jobEnd),
            e.stage > 0 ? QString::number(e.stage) : QString(), m_stopReason};
}

QByteArray RunReport::toCsv() const
{
    QString out;
    // Header and data rows share this helper, so both get the same quoting, and the last line ends
    // in CRLF too. A report without entries gives the header line alone.
    auto line = [&out](const QStringList &fields) {
        QStringList quoted;
        quoted.reserve(fields.size());
        for (const QString &f : fields)
            quoted << csvField(f);
        out += quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
    };
    line(fieldNames());
    for (const RunReportEntry &e : m_entries)
        line(values(e));
    return out.toUtf8();
}

QByteArray RunReport::toJson() const
{
    const QStringList names = fieldNames();
    QJsonArray displays;
    for (const RunReportEntry &e : m_entries) {
        // The values are already text, so every field becomes a JSON string: stage 2 is written as
        // "2", and an unknown time as an empty string.
        const QStringList v = values(e);
        QJsonObject object;
        // The run's times sit once at the top, not in every display.
        for (int i = 2; i < names.size(); ++i)
            object.insert(names.at(i), v.at(i));
        displays.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("runStart"), isoTime(m_runStart));
    root.insert(QStringLiteral("runEnd"), isoTime(m_runEnd));
    root.insert(QStringLiteral("rolloutStop"), m_stopReason);
    root.insert(QStringLiteral("displays"), displays);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

RunReport::WriteResult RunReport::write(const QString &folder) const
{
    WriteResult result;
    const QString nativeFolder = QDir::toNativeSeparators(folder);
    // mkpath() also succeeds when the folder already exists; an empty name is refused before
    // anything is created.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        result.error = QCoreApplication::translate("RunReport", "Cannot create the report folder %1.").arg(nativeFolder);
        return result;
    }
    // The fallback serves the file name only; an unset run start still appears as an empty field
    // in the files.
    const QDateTime start = m_runStart.isValid() ? m_runStart : QDateTime::currentDateTime();
    const QString stem = QStringLiteral("arbenix-run-") + start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QDir dir(folder);
    QString base;
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        // Both extensions must be free, so the pair shares one name. If only the JSON of the plain
        // stem exists, the CSV moves on to "-2" as well. The check matters because writeAs()
        // replaces what it finds.
        if (!dir.exists(candidate + QStringLiteral(".csv")) && !dir.exists(candidate + QStringLiteral(".json"))) {
            base = dir.filePath(candidate);
            break;
        }
    }
    // Still empty when the plain stem and the suffixes "-2" to "-9999" are all taken.
    if (base.isEmpty()) {
        result.error = QCoreApplication::translate("RunReport", "Cannot write the run report in %1: too many reports of the same time.").arg(nativeFolder);
        return result;
    }

    return writeAs(base);
}

RunReport::WriteResult RunReport::writeAs(const QString &base) const
{
    WriteResult result;
    const QString csvPath = base + QStringLiteral(".csv");
    const QString jsonPath = base + QStringLiteral(".json");
    QString why;
    if (!writeAtomically(csvPath, toCsv(), &why)) {
        result.error = QCoreApplication::translate("RunReport", "Cannot write the run report %1: %2")
                           .arg(QDir::toNativeSeparators(csvPath), why);
        return result;
    }
    if (!writeAtomically(jsonPath, toJson(), &why)) {
        // The CSV is already in place by now, so it is removed to avoid leaving half a report.
        QFile::remove(csvPath);
        result.error = QCoreApplication::translate("RunReport", "Cannot write the run report %1: %2")
                           .arg(QDir::toNativeSeparators(jsonPath), why);
        return result;
    }
    // The paths are filled in only after both files were committed; on failure they stay empty and
    // error is set.
    result.ok = true;
    result.csvPath = csvPath;
    result.jsonPath = jsonPath;
    return result;
}
