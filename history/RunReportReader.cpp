/*
 * Parses a run report from JSON or CSV into a HistoryRun. Both parsers hand rowFromFields a lookup
 * by field name, so the two formats fill a row by the same mapping and a missing field becomes an
 * empty string. readRunReportFile chooses the file, parses it and adds what the contents lack,
 * such as the import front end and the paths. A report still in memory takes the JSON route
 * through historyRunFromReport. The parsers can return ok with an invalid runStart, which these
 * two callers then deal with.
 */
#include "history/RunReportReader.h"

#include "lanupdate/RunReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

namespace {

// Reports are small; anything much larger is not one.
constexpr qint64 kReportLimit = 64 * 1024 * 1024;

QDateTime reportTime(const QString &text)
{
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
}

// The report's "result" goes to outcome and its "status" to reason; the other names match.
HistoryRunRow rowFromFields(const std::function<QString(const char *)> &field)
{
    HistoryRunRow row;
    row.model = field("model");
    row.serial = field("serial");
    row.mac = field("mac");
    row.ip = field("ip");
    row.assetTag = field("assetTag");
    row.series = field("series");
    row.versionBefore = field("versionBefore");
    row.targetVersion = field("targetVersion");
    row.versionAfter = field("versionAfter");
    row.outcome = field("result");
    row.reason = field("status");
    row.stage = field("stage");
    row.jobStart = field("jobStart");
    row.jobEnd = field("jobEnd");
    return row;
}

// The spreadsheet guard the writer adds before = + - @ TAB CR.
QString unguarded(const QString &value)
{
    // Only a quote before one of the guarded characters is removed: '=A1 becomes =A1, while 'abc
    // and a lone quote stay as they are.
    if (value.size() >= 2 && value.at(0) == QLatin1Char('\'')) {
        const QChar c = value.at(1);
        if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@')
            || c == QLatin1Char('\t') || c == QLatin1Char('\r'))
            return value.mid(1);
    }
    return value;
}

// RFC 4180 records; false on an unterminated quote.
bool parseCsv(const QString &text, QList<QStringList> *records)
{
    QStringList record;
    QString field;
    bool quoted = false;
    // Tells an untouched field from one with content or an opening quote. A quote opens a quoted
    // field only at the field's start, so in 5" it is plain text.
    bool fieldStarted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one: "a""b" reads as a"b. Skipping the
                // second keeps it from closing the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is one line end; without the skip the LF would add a record with a single
            // empty field.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            record << field;
            field.clear();
            fieldStarted = false;
            records->append(record);
            record.clear();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        return false;
    // The last line may lack a line end. After "a," the record already holds a, so the empty field
    // behind the comma is added and two fields result.
    if (fieldStarted || !record.isEmpty()) {
        record << field;
        records->append(record);
    }
    return true;
}

// The run's start from the report's file name, "arbenix-run-yyyyMMdd-HHmmss[-n]".
QDateTime startFromFileName(const QString &path)
{
    // The pattern is not anchored, so a prefix or a "-n" suffix does not matter. Digits that form
    // no real date or time give an invalid QDateTime.
    static const QRegularExpression stamp(QStringLiteral("(\\d{8}-\\d{6})"));
    const QRegularExpressionMatch m = stamp.match(QFileInfo(path).fileName());
    return m.hasMatch() ? QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss")) : QDateTime();
}

} // namespace

RunReportRead readRunReportJson(const QByteArray &json)
{
    RunReportRead result;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        result.error = QCoreApplication::translate("RunReportReader", "not a run report (JSON: %1)").arg(parseError.errorString());
        return result;
    }
    const QJsonObject root = document.object();
    // An empty "displays" array is accepted and gives a run without rows. For "runStart" only the
    // key must be there; its text may be empty.
    if (!root.value(QStringLiteral("displays")).isArray() || !root.contains(QStringLiteral("runStart"))) {
        result.error = QCoreApplication::translate("RunReportReader", "not a run report (no \"runStart\" and \"displays\")");
        return result;
    }
    result.run.runStart = reportTime(root.value(QStringLiteral("runStart")).toString());
    result.run.runEnd = reportTime(root.value(QStringLiteral("runEnd")).toString());
    const QJsonArray displays = root.value(QStringLiteral("displays")).toArray();
    for (const QJsonValue &value : displays) {
        const QJsonObject object = value.toObject();
        result.run.rows << rowFromFields([&object](const char *name) {
            return object.value(QLatin1String(name)).toString();
        });
    }
    result.ok = true;
    return result;
}

RunReportRead readRunReportCsv(const QByteArray &csv)
{
    RunReportRead result;
    QList<QStringList> records;
    if (!parseCsv(QString::fromUtf8(csv), &records) || records.isEmpty()) {
        result.error = QCoreApplication::translate("RunReportReader", "not a run report (CSV without a header line)");
        return result;
    }
    // Taking the header off leaves only data records; columns are then found by name, so their
    // order is free.
    const QStringList header = records.takeFirst();
    if (!header.contains(QStringLiteral("runStart")) || !header.contains(QStringLiteral("result"))) {
        result.error = QCoreApplication::translate("RunReportReader", "not a run report (no \"runStart\" and \"result\" columns)");
        return result;
    }
    for (const QStringList &record : std::as_const(records)) {
        // A blank line parses as one empty field and is not a display.
        if (record.size() == 1 && record.first().isEmpty())
            continue;
        auto field = [&](const char *name) {
            const int at = int(header.indexOf(QLatin1String(name)));
            return at >= 0 && at < record.size() ? unguarded(record.at(at)) : QString();
        };
        // Both times are taken from each row in turn until one has a valid start; later rows no
        // longer touch them.
        if (!result.run.runStart.isValid()) {
            result.run.runStart = reportTime(field("runStart"));
            result.run.runEnd = reportTime(field("runEnd"));
        }
        result.run.rows << rowFromFields(field);
    }
    result.ok = true;
    return result;
}

RunReportRead readRunReportFile(const QString &path)
{
    RunReportRead result;
    const QFileInfo info(path);
    const QString native = QDir::toNativeSeparators(path);
    const bool isJson = info.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    const QString csvPath = isJson ? base + QStringLiteral(".csv") : info.absoluteFilePath();
    const QString jsonPath = isJson ? info.absoluteFilePath() : base + QStringLiteral(".json");
    // Given run.csv with run.json beside it, run.json is read; without it, run.csv is.
    const QString readPath = QFileInfo::exists(jsonPath) ? jsonPath : info.absoluteFilePath();
    QFile file(readPath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QCoreApplication::translate("RunReportReader", "%1: cannot be read (%2)").arg(QDir::toNativeSeparators(readPath), file.errorString());
        return result;
    }
    // Checked before readAll so that a huge file is not pulled into memory; exactly 64 MiB still
    // passes.
    if (file.size() > kReportLimit) {
        result.error = QCoreApplication::translate("RunReportReader", "%1: too large for a run report").arg(QDir::toNativeSeparators(readPath));
        return result;
    }
    const QByteArray bytes = file.readAll();
    // The parser follows the file chosen, not the path given. If the JSON does not parse, the
    // error is returned and the CSV is not tried.
    result = readPath == jsonPath ? readRunReportJson(bytes) : readRunReportCsv(bytes);
    if (!result.ok) {
        result.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(readPath), result.error);
        return result;
    }
    // A CSV with a header but no rows carries no start time; the file name is the last source
    // before the report is refused.
    if (!result.run.runStart.isValid())
        result.run.runStart = startFromFileName(readPath);
    if (!result.run.runStart.isValid()) {
        result.ok = false;
        result.error = QCoreApplication::translate("RunReportReader", "%1: the run's start time is missing").arg(native);
        return result;
    }
    result.run.frontEnd = QLatin1String(HistoryFrontEnd::kImport);
    result.run.csvPath = QFileInfo::exists(csvPath) ? csvPath : QString();
    result.run.jsonPath = QFileInfo::exists(jsonPath) ? jsonPath : QString();
    return result;
}

HistoryRun historyRunFromReport(const RunReport &report, const QString &frontEnd, const QString &plan,
                                const QString &csvPath, const QString &jsonPath)
{
    // Through the report's own JSON: the history holds exactly what the files hold.
    RunReportRead read = readRunReportJson(report.toJson());
    HistoryRun run = read.run;
    // Unlike a file, a report in memory is not refused for lack of a start time; it gets the
    // current time.
    if (!run.runStart.isValid())
        run.runStart = QDateTime::currentDateTime();
    run.frontEnd = frontEnd;
    run.plan = plan;
    run.csvPath = csvPath;
    run.jsonPath = jsonPath;
    return run;
}
