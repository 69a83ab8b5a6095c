/*
 * Runs the history and inventory commands from the raw arguments to the printed records.
 * isHistoryCommand must hold before runHistoryCommand is called, as that reads the second argument
 * unchecked. It parses the options, works out the database path and passes both to runHistory or
 * runInventory, which open the database and return the exit status. Records go to stdout, while
 * messages and notes go to stderr through printError. The remaining functions supply the synopsis
 * lines for the general help and a recorder that uses the same database location.
 */
#include "cli/HistoryCommands.h"

#include "app/AppSettings.h"
#include "cli/CommandLine.h"
#include "cli/RecordOutput.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryRecorder.h"
#include "history/RunReportReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// Used for the general help and for the command's own usage line, so a new option has to be added
// here by hand.
const char kHistorySynopsis[] =
    "history [--serial S] [--since DATE] [--displays] [--format table|csv|json] | history --import REPORT...";
const char kInventorySynopsis[] = "inventory --changes-since DATE [--format table|csv|json]";

// Carries notes as well as errors, such as the import count, because stdout is kept for records
// that scripts may read.
void printError(const QString &text)
{
    std::fprintf(stderr, "arbenix-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Prints and hands back the status, so a caller can report and leave with a single return
// statement.
int usage(const QString &command, const QString &text)
{
    printError(QStringLiteral("%1: %2").arg(command, text));
    return CliUsageError;
}

// "2026-12-01" (the start of that day, local time) or an ISO 8601 date and time.
QDateTime parseDate(const QString &text)
{
    // Qt also accepts a date followed by a time here and drops the time. The length test lets only
    // the plain ten-character form through, so "2026-12-01T08:00" goes on to the date-time parse
    // below.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return day.startOfDay();
    // Text that is no date gives an invalid value, which the callers turn into a usage error. A
    // time without an offset counts as local time.
    return QDateTime::fromString(text, Qt::ISODate);
}

QString timeText(const QDateTime &time)
{
    // Qt leaves the offset out when it prints a local time in ISO form. Converting to the same
    // offset first keeps the instant and adds it, for example "+01:00". An invalid time becomes an
    // empty field.
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

QString historyPath(const QString &dataDir)
{
    // The same place the window and the update command use: beside the reports.
    QString cache;
    // An empty result means that no cache folder is available; it is passed on as an empty path,
    // which runHistoryCommand reports. With "--data-dir /srv/fleet" the cache is
    // "/srv/fleet/Firmware", and the database lies beside it.
    if (dataDir.isEmpty())
        cache = firmwareDownloadFolder(true);
    else
        cache = QDir(dataDir).absolutePath() + QStringLiteral("/Firmware");
    return cache.isEmpty() ? QString() : HistoryDatabase::fileBeside(cache);
}

// Has three modes, tried in this order: --import, --displays and, with neither, the list of runs.
// Each returns by itself.
int runHistory(QCommandLineParser &parser, const QString &path, OutputFormat format)
{
    HistoryDatabase history(path);
    history.setRetentionDays(loadHistoryRetentionDays());
    // Counts as a set-up error, hence the same status as for bad arguments.
    if (!history.open()) {
        printError(history.message());
        return CliUsageError;
    }
    // open() can succeed and still leave something to tell. That is printed as a note and the
    // command goes on.
    if (!history.message().isEmpty())
        printError(history.message());

    // Import comes first and returns, so --serial, --since and --displays have no effect beside
    // it.
    if (parser.isSet(QStringLiteral("import"))) {
        const QStringList reports = parser.positionalArguments();
        // Prints nothing more here; a message left by open() has already gone out above.
        if (!history.isWritable())
            return CliUsageError;
        int imported = 0;
        int known = 0;
        int failed = 0;
        // A report that fails does not stop the loop. Each file raises exactly one of the three
        // counters, so they add up to the number of files given.
        for (const QString &report : reports) {
            const RunReportRead read = readRunReportFile(report);
            if (!read.ok) {
                printError(read.error);
                ++failed;
                continue;
            }
            bool already = false;
            // recordRun also returns true for a run that is already stored and tells the two cases
            // apart through already. Importing the same file again is therefore harmless to the
            // exit status.
            if (!history.recordRun(read.run, &already)) {
                printError(history.message());
                ++failed;
            } else if (already) {
                ++known;
            } else {
                ++imported;
            }
        }
        printError(QCoreApplication::translate("HistoryCommands", "%1 run(s) imported, %2 already in the history, %3 not readable").arg(imported).arg(known).arg(failed));
        // One failed file is enough for status 1, although the others have been recorded by then.
        // One new, one known and one unreadable report give the counts 1, 1 and 1 and status 1.
        return failed == 0 ? CliSuccess : CliDisplayFailed;
    }

    const QString serial = parser.value(QStringLiteral("serial"));
    // Stays invalid without --since, which the code below reads as "no lower limit".
    QDateTime since;
    if (parser.isSet(QStringLiteral("since"))) {
        since = parseDate(parser.value(QStringLiteral("since")));
        if (!since.isValid())
            return usage(QStringLiteral("history"), QCoreApplication::translate("HistoryCommands", "--since needs a date (2026-12-01) or an ISO 8601 time"));
    }
    QList<OutputRecord> records;
    if (parser.isSet(QStringLiteral("displays"))) {
        // The display list is filtered here in the loop, while the run list further down hands
        // serial and since to the database.
        for (const HistoryDisplay &d : history.displays()) {
            if (!serial.isEmpty() && d.serial != serial)
                continue;
            // A display last seen exactly at the given time is kept.
            if (since.isValid() && d.lastSeen < since)
                continue;
            // Empty for a display without a recorded run; the three "last" fields are then left
            // blank, but the display is still listed.
            const std::optional<HistoryRunEntry> last = history.lastRunOf(d.id);
            records << OutputRecord{{QStringLiteral("model"), d.model},
                                    {QStringLiteral("serial"), d.serial},
                                    {QStringLiteral("mac"), d.mac},
                                    {QStringLiteral("ip"), d.ip},
                                    {QStringLiteral("firmware"), d.firmware},
                                    {QStringLiteral("firstSeen"), timeText(d.firstSeen)},
                                    {QStringLiteral("lastSeen"), timeText(d.lastSeen)},
                                    {QStringLiteral("lastRun"), last ? timeText(last->run.runStart) : QString()},
                                    {QStringLiteral("lastResult"), last ? last->row.outcome : QString()},
                                    {QStringLiteral("lastStatus"), last ? last->row.reason : QString()}};
        }
        // The column list repeats the record keys in the same order, so a new field has to be
        // added in both places.
        std::fputs(formatRecords(records,
                                 {"model", "serial", "mac", "ip", "firmware", "firstSeen", "lastSeen", "lastRun",
                                  "lastResult", "lastStatus"},
                                 format)
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        // An empty list is a success as well; the "nothing to do" status is not used by these
        // commands.
        return CliSuccess;
    }
    for (const HistoryRunEntry &e : history.runEntries(serial, since)) {
        // The run's own data (e.run) is repeated for each display's row (e.row). Outcome and
        // reason are shown under the names "result" and "status", as in the display list.
        records << OutputRecord{{QStringLiteral("runStart"), timeText(e.run.runStart)},
                                {QStringLiteral("runEnd"), timeText(e.run.runEnd)},
                                {QStringLiteral("frontEnd"), e.run.frontEnd},
                                {QStringLiteral("model"), e.row.model},
                                {QStringLiteral("serial"), e.row.serial},
                                {QStringLiteral("mac"), e.row.mac},
                                {QStringLiteral("ip"), e.row.ip},
                                {QStringLiteral("versionBefore"), e.row.versionBefore},
                                {QStringLiteral("targetVersion"), e.row.targetVersion},
                                {QStringLiteral("versionAfter"), e.row.versionAfter},
                                {QStringLiteral("result"), e.row.outcome},
                                {QStringLiteral("status"), e.row.reason},
                                {QStringLiteral("stage"), e.row.stage},
                                {QStringLiteral("csvReport"), e.run.csvPath},
                                {QStringLiteral("jsonReport"), e.run.jsonPath}};
    }
    std::fputs(formatRecords(records,
                             {"runStart", "runEnd", "frontEnd", "model", "serial", "mac", "ip", "versionBefore",
                              "targetVersion", "versionAfter", "result", "status", "stage", "csvReport",
                              "jsonReport"},
                             format)
                   .toLocal8Bit()
                   .constData(),
               stdout);
    return CliSuccess;
}

// Checks the date before it opens the database, so a mistyped date does not touch the file. The
// option is required, since there is no default period.
int runInventory(QCommandLineParser &parser, const QString &path, OutputFormat format)
{
    if (!parser.isSet(QStringLiteral("changes-since")))
        return usage(QStringLiteral("inventory"), QCoreApplication::translate("HistoryCommands", "give --changes-since DATE"));
    const QDateTime since = parseDate(parser.value(QStringLiteral("changes-since")));
    if (!since.isValid())
        return usage(QStringLiteral("inventory"), QCoreApplication::translate("HistoryCommands", "--changes-since needs a date (2026-12-01) or an ISO 8601 time"));
    HistoryDatabase history(path);
    if (!history.open()) {
        printError(history.message());
        return CliUsageError;
    }
    if (!history.message().isEmpty())
        printError(history.message());
    QList<OutputRecord> records;
    for (const InventoryChange &c : history.changesSince(since)) {
        // "from" and "to" carry the old and new value of the change, and "at" its time. The
        // address and version details are thus in the same columns for each kind of change.
        records << OutputRecord{{QStringLiteral("change"), c.change},
                                {QStringLiteral("model"), c.display.model},
                                {QStringLiteral("serial"), c.display.serial},
                                {QStringLiteral("mac"), c.display.mac},
                                {QStringLiteral("ip"), c.display.ip},
                                {QStringLiteral("at"), timeText(c.at)},
                                {QStringLiteral("from"), c.oldValue},
                                {QStringLiteral("to"), c.newValue}};
    }
    std::fputs(formatRecords(records, {"change", "model", "serial", "mac", "ip", "at", "from", "to"}, format)
                   .toLocal8Bit()
                   .constData(),
               stdout);
    return CliSuccess;
}

} // namespace

// Looks only at the argument right after the program name, so an option placed before the command
// keeps it from being recognised.
bool isHistoryCommand(const QStringList &arguments)
{
    return arguments.size() >= 2
        && (arguments.at(1) == QLatin1String("history") || arguments.at(1) == QLatin1String("inventory"));
}

// Both lines are indented by two spaces and end with a newline, because generalHelp appends them
// directly to its own list.
QString historyCommandsSynopsis()
{
    return QStringLiteral("  %1\n  %2\n").arg(QLatin1String(kHistorySynopsis), QLatin1String(kInventorySynopsis));
}

// Checks the arguments completely before a database path is worked out, and returns the exit
// status for the process.
int runHistoryCommand(const QStringList &arguments)
{
    const QString command = arguments.at(1);
    // False stands for inventory. The word is not tested again, which is why isHistoryCommand has
    // to come first.
    const bool history = command == QLatin1String("history");
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<QCommandLineOption> options{
        {{QStringLiteral("help"), QStringLiteral("h")}, QCoreApplication::translate("HistoryCommands", "Shows this help.")},
        {QStringLiteral("data-dir"), QCoreApplication::translate("HistoryCommands", "Folder of the firmware cache, the reports and the history."), QCoreApplication::translate("HistoryCommands", "DIR")},
        {QStringLiteral("format"), QCoreApplication::translate("HistoryCommands", "Output: table, csv or json."), QCoreApplication::translate("HistoryCommands", "FORMAT"), QStringLiteral("table")},
    };
    // Only the options of the chosen command are declared, so "inventory --serial X" is refused by
    // the parser as unknown.
    if (history) {
        options << QCommandLineOption(QStringLiteral("serial"), QCoreApplication::translate("HistoryCommands", "Only the display with this serial number."), QCoreApplication::translate("HistoryCommands", "S"))
                << QCommandLineOption(QStringLiteral("since"), QCoreApplication::translate("HistoryCommands", "Only runs started (displays seen) on or after DATE."),
                                      QCoreApplication::translate("HistoryCommands", "DATE"))
                << QCommandLineOption(QStringLiteral("displays"),
                                      QCoreApplication::translate("HistoryCommands", "List the displays the history knows, with their last update, "
                                         "instead of the runs."))
                << QCommandLineOption(QStringLiteral("import"),
                                      QCoreApplication::translate("HistoryCommands", "Read the run reports given (CSV or JSON) into the history; a run "
                                         "already there is left as it is."));
    } else {
        options << QCommandLineOption(QStringLiteral("changes-since"),
                                      QCoreApplication::translate("HistoryCommands", "List displays new, missing (not seen since), moved to another address "
                                         "or with another version since DATE."),
                                      QCoreApplication::translate("HistoryCommands", "DATE"));
    }
    parser.addOptions(options);
    QStringList rest = arguments.mid(1);
    // The parser skips the first element as the program name, so the command word must sit there
    // and not count as a report file.
    rest.first() = QStringLiteral("arbenix-cli ") + rest.first();
    if (!parser.parse(rest))
        return usage(command, parser.errorText());
    // Answered before the other checks, so the help is available without --changes-since and
    // without a data folder.
    if (parser.isSet(QStringLiteral("help"))) {
        QString text = QCoreApplication::translate("CommandLine", "Usage: arbenix-cli %1")
                           .arg(QLatin1String(history ? kHistorySynopsis : kInventorySynopsis))
            + QLatin1String("\n\n")
            + (history ? QCoreApplication::translate("HistoryCommands", "Lists the update runs the fleet history holds, one line per display, or the "
                            "displays it knows (--displays); --import reads run reports into it.")
                       : QCoreApplication::translate("HistoryCommands", "Lists what changed in the fleet since a date, from the fleet history."))
            + QLatin1String("\n\n");
        const QString help = parser.helpText();
        // Drops Qt's own usage line, as the synopsis above replaces it. If the heading is not
        // found, the full text is printed.
        const int at = help.indexOf(QLatin1String("Options:"));
        text += at >= 0 ? help.mid(at) : help;
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return CliSuccess;
    }
    // history is tested first because inventory does not declare --import, and Qt warns about
    // options it does not know.
    const bool importing = history && parser.isSet(QStringLiteral("import"));
    if (importing && parser.positionalArguments().isEmpty())
        return usage(command, QCoreApplication::translate("HistoryCommands", "--import needs one or more report files"));
    // Bare words are report files, and only --import takes them. Without this test "history
    // report.csv" would list the runs and ignore the file.
    if (!importing && !parser.positionalArguments().isEmpty())
        return usage(command, QCoreApplication::translate("CommandLine", "unexpected argument \"%1\"")
                                  .arg(parser.positionalArguments().first()));
    OutputFormat format = OutputFormat::Table;
    // Gives "table" when the option is absent, so the last comparison below lets the default
    // through.
    const QString formatText = parser.value(QStringLiteral("format"));
    if (formatText == QLatin1String("csv"))
        format = OutputFormat::Csv;
    else if (formatText == QLatin1String("json"))
        format = OutputFormat::Json;
    else if (formatText != QLatin1String("table"))
        return usage(command, QCoreApplication::translate("CommandLine", "unknown --format \"%1\" (table, csv or json)")
                                  .arg(formatText));
    // historyPath takes an empty folder as "use the default one", so an explicitly empty value has
    // to be stopped before that.
    if (parser.isSet(QStringLiteral("data-dir")) && parser.value(QStringLiteral("data-dir")).isEmpty())
        return usage(command, QCoreApplication::translate("CommandLine", "--data-dir needs a folder"));
    const QString path = historyPath(parser.value(QStringLiteral("data-dir")));
    if (path.isEmpty())
        return usage(command, QCoreApplication::translate("HistoryCommands", "no data folder for the history; give one with --data-dir"));
    return history ? runHistory(parser, path, format) : runInventory(parser, path, format);
}

// Places the database beside the given cache folder by the same rule as historyPath, so runs
// recorded this way can be listed by the history command with the same folder. The callback
// captures nothing and can safely outlive this call; the caller owns the recorder.
std::unique_ptr<FleetHistoryRecorder> commandLineHistoryRecorder(const QString &firmwareCacheFolder)
{
    return std::make_unique<FleetHistoryRecorder>(HistoryDatabase::fileBeside(firmwareCacheFolder),
                                                  loadHistoryRetentionDays(),
                                                  [](const QString &message) { printError(message); });
}
