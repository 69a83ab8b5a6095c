/*
 * Turns the program's arguments into a CliParseResult: either a filled request with exitStatus
 * still -1, or a status with the text or error to print. parseCommandLine finds the subcommand in
 * kCommands, declares just that command's options to a QCommandLineParser, then copies and checks
 * the values one by one, returning at the first failure. Nothing here prints or exits; the caller
 * does that from the result. The history and inventory commands are not in the table and appear
 * only as lines in the general help.
 */
#include "cli/CommandLine.h"

#include "cli/HistorySynopsis.h"
#include "discovery/AddressListParser.h"
#include "foundation/AppIdentity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// One row per subcommand, used for the lookup of the first argument and for both help texts.
struct CommandInfo
{
    // Selects the option set in the switch of parseCommandLine and is copied into the request.
    CliCommand command;
    // Compared exactly, case included, with the first argument; it also becomes the prefix of the
    // command's error messages.
    const char *name;
    // Printed as it stands in both help texts, without going through translate().
    const char *synopsis;
    // Holds the source text only. It has to pass through translate() with the "CommandLine"
    // context when it is shown.
    const char *description;
};

// Rows appear in the general help in this order. The table is filled before main() can install a
// translator, so QT_TRANSLATE_NOOP only marks the texts for extraction. A new command needs a row
// here and a case in the option switch of parseCommandLine.
const CommandInfo kCommands[] = {
    { CliCommand::Discover, "discover",
      "discover (--interface NAME | --targets LIST|@FILE) [--format table|csv|json] [--timeout S]",
      QT_TRANSLATE_NOOP("CommandLine",
                        "Finds the displays on one LAN interface (broadcast search) or at the given addresses, "
                        "queries each one over the control protocol and lists them with the firmware the "
                        "catalog offers. Without a catalog the displays are listed with availability "
                        "\"unknown\".") },
    { CliCommand::Catalog, "catalog", "catalog [--refresh] [--format table|csv|json]",
      QT_TRANSLATE_NOOP("CommandLine",
                        "Lists the releases of the firmware catalog: the local copy, or the server's copy "
                        "downloaded and saved when there is none or --refresh is given.") },
    { CliCommand::Download, "download",
      "download (--model M ... | --for-discovered (--interface NAME | --targets LIST|@FILE))",
      QT_TRANSLATE_NOOP("CommandLine",
                        "Downloads the firmware of the given models, or of the displays found, into the firmware "
                        "cache and verifies it against the catalog.") },
    { CliCommand::Update, "update",
      "update (--interface NAME | --targets LIST|@FILE) [--model M ...] [--serial S ...] [--reinstall] "
      "[--limit 1..20] [--first-stage N] [--max-failures K] [--report BASE] [--format table|csv|json] [--yes]",
      QT_TRANSLATE_NOOP("CommandLine",
                        "Updates the firmware of the displays found over the LAN that run an older version than "
                        "the catalog's. Without --yes it prints the plan as data (one record per display: what "
                        "would happen, why, and in which stage) and changes nothing. A display that already "
                        "runs the catalog's version is rewritten only with --reinstall, also when it is named "
                        "with --model or --serial. Displays that do not answer, whose update address cannot be "
                        "reached, that are not powered on or whose web server is off are refused, each with "
                        "its reason, as the window refuses them. The run is staged: the displays of the first "
                        "stage (--first-stage, by default 1 when the run holds more than 3 displays; 0 turns "
                        "it off) must end verified before the rest start, and after --max-failures failed, "
                        "mismatched or unverified displays (default 3; 0 never stops) no further display "
                        "starts.") },
    { CliCommand::Usb, "usb", "usb --model M [--region R] [--variant V] --to DIR",
      QT_TRANSLATE_NOOP("CommandLine",
                        "Writes the files a USB drive needs to update a display of the given model into DIR "
                        "and verifies them.") },
};

// Shared by the general help and the description of the --format option, so both explain the
// output in the same words.
QString formatHelp()
{
    return QCoreApplication::translate("CommandLine",
                                       "Output: table, csv or json. json is JSON Lines: one JSON object per line, "
                                       "each with a \"record\" field (\"display\", \"release\", \"plan\", "
                                       "\"progress\", \"result\", \"summary\"). Data goes to stdout in exactly "
                                       "this format; progress, notes and errors go to stderr (with json, progress "
                                       "and plan are records of their own on stdout).");
}

// Joins the synopses, the common options, the output formats and the exit status table into the
// text for --help without a command.
QString generalHelp()
{
    QString text = QCoreApplication::translate("CommandLine", "Usage: arbenix-cli <command> [options]") + QLatin1Char('\n') + QLatin1Char('\n');
    text += QCoreApplication::translate("CommandLine", "Commands:") + QLatin1Char('\n');
    for (const CommandInfo &info : kCommands)
        text += QStringLiteral("  %1\n").arg(QLatin1String(info.synopsis));
    // These lines come from the history code, already indented and ended with a newline, so they
    // continue the list from the loop above.
    text += historyCommandsSynopsis();
    text += QLatin1Char('\n')
        + QCoreApplication::translate("CommandLine", "Every command takes --data-dir DIR (the folder of the firmware cache and the catalog copy), "
             "-q (only errors on stderr), -v (the application's trace on stderr too) and --help; "
             "arbenix-cli --version prints the version.")
        + QLatin1Char('\n') + QLatin1Char('\n') + formatHelp() + QLatin1Char('\n') + QLatin1Char('\n')
        + exitStatusTable();
    return text;
}

// Builds the result for a rejected command line. The status is no longer -1, so the caller must
// not run the request, which keeps its defaults here.
CliParseResult usageError(const QString &message)
{
    CliParseResult result;
    result.exitStatus = CliUsageError;
    result.error = message;
    return result;
}

// Matches exactly, so "JSON" is refused. On false, *format keeps its earlier value.
bool parseFormat(const QString &text, OutputFormat *format)
{
    if (text == QLatin1String("table"))
        *format = OutputFormat::Table;
    else if (text == QLatin1String("csv"))
        *format = OutputFormat::Csv;
    else if (text == QLatin1String("json"))
        *format = OutputFormat::Json;
    else
        return false;
    return true;
}

// A whole number from min to max; false for anything else.
bool parseBounded(const QString &text, int min, int max, int *value)
{
    // Six digits at most keep the number at 999999 or below, so toInt() cannot overflow. A minus
    // sign does not match either, which keeps the negative defaults of the request from being
    // typed in. Leading zeros pass: "007" gives 7.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int v = text.toInt();
    // Both ends are allowed. *value is written only after this test, so a refused text leaves the
    // caller's default in place.
    if (v < min || v > max)
        return false;
    *value = v;
    return true;
}

// Used for --version both before and after a command. The text brings its own newline.
QString cliVersionText()
{
    return QStringLiteral("arbenix-cli %1 (build %2)\n").arg(QLatin1String(kAppVersion)).arg(appBuildNumber);
}

} // namespace

// Goes at the end of the general help and of each command's help. The numbers come from the enum,
// so only the wording has to be kept in step with it.
QString exitStatusTable()
{
    QString text = QCoreApplication::translate("CommandLine", "Exit status:") + QLatin1Char('\n');
    const QList<QPair<int, QString>> rows{
        { CliSuccess, QCoreApplication::translate("CommandLine", "everything asked for was done (every update verified)") },
        { CliDisplayFailed, QCoreApplication::translate("CommandLine", "a display failed or was refused, or the rollout stopped") },
        { CliUsageError, QCoreApplication::translate("CommandLine", "bad arguments or a set-up error (no catalog, unwritable folder or report)") },
        { CliNothingToDo, QCoreApplication::translate("CommandLine", "nothing to do or nothing matched (no display found, none needs an update)") },
        { CliInterrupted, QCoreApplication::translate("CommandLine", "interrupted (Ctrl-C, SIGTERM); the report says which displays were not started") },
    };
    // The width of 3 right-aligns the number, so 0 is padded to line up under 130.
    for (const auto &row : rows)
        text += QStringLiteral("  %1  %2\n").arg(row.first, 3).arg(row.second);
    return text;
}

// The error text doubles as the success flag: it is filled on each failure path and cleared at the
// end, so the caller tests it and not the returned list.
QList<QHostAddress> readTargetList(const QString &value, QString *error)
{
    QString text = value;
    if (value.startsWith(QLatin1Char('@'))) {
        QFile file(value.mid(1));
        // A lone "@" names no file and is refused before open() is tried. A relative name is
        // resolved against the current directory.
        if (value.size() == 1 || !file.open(QIODevice::ReadOnly)) {
            *error = QCoreApplication::translate("CommandLine", "--targets: cannot read the address list file \"%1\"").arg(value.mid(1));
            return {};
        }
        // The whole file is read at once and taken as UTF-8. From here on a file and a list typed
        // on the command line go the same way.
        text = QString::fromUtf8(file.readAll());
        // A carriage return is not among the separators used below, so it would otherwise stay at
        // the end of each item of a file with Windows line ends.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    QList<QHostAddress> addresses;
    int errorItem = 0;
    // Fills addresses and, on a format or limit error, errorItem, which counts from 1.
    // kMaxTargetAddresses is the limit handed to the parser.
    const AddressListResult result = parseAddressList(text, addresses, errorItem, kMaxTargetAddresses);
    if (result == AddressListFormatError || result == AddressListTooMany) {
        // Numbered as the parser numbers them: every non-empty piece between separators.
        const QStringList items = text.split(QRegularExpression(QStringLiteral("[,\t\n]")), Qt::SkipEmptyParts);
        const QString item = errorItem >= 1 && errorItem <= items.size() ? items.at(errorItem - 1).trimmed()
                                                                          : QString();
        // These two messages are looked up under the AdvancedIPSearchDialog context, so a
        // translation exists only where that context has the very same text. Changing the wording
        // here alone loses it.
        const QString message = result == AddressListFormatError
            ? QCoreApplication::translate("AdvancedIPSearchDialog", "Error: Address format error on item %1")
                  .arg(errorItem)
            : QCoreApplication::translate("AdvancedIPSearchDialog",
                                          "Error: Maximum number of addresses exceeded on line %1")
                  .arg(errorItem);
        *error = QStringLiteral("--targets: %1 (\"%2\")").arg(message, item);
        return {};
    }
    // Kept apart from the errors above because there is no item to number or quote.
    if (result == AddressListEmpty) {
        *error = QCoreApplication::translate("CommandLine", "--targets: the list holds no address");
        return {};
    }
    // Needed because the caller takes a non-empty error as failure, so text left over from before
    // the call would reject a good list.
    error->clear();
    return addresses;
}

// Works in a fixed order: switches for the whole program, the command, its options, --help and
// --version, then the checks of values and combinations. Because it stops at the first problem,
// the user sees one message per run.
CliParseResult parseCommandLine(const QStringList &arguments)
{
    // Drops the program name. mid(1) also gives an empty list when there is nothing behind it, so
    // first() below is reached only with an argument present.
    const QStringList args = arguments.mid(1);
    if (args.isEmpty())
        return usageError(QCoreApplication::translate("CommandLine", "no command given; try arbenix-cli --help"));
    // Looks only at the first argument. After a command, --version is handled by the parser
    // further down, while -V is not declared there and is an unknown option.
    if (args.first() == QLatin1String("--version") || args.first() == QLatin1String("-V")) {
        CliParseResult result;
        result.exitStatus = CliSuccess;
        result.text = cliVersionText();
        return result;
    }
    // Arguments behind this one are not looked at, so "help update" prints the general help too.
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")
        || args.first() == QLatin1String("help")) {
        CliParseResult result;
        result.exitStatus = CliSuccess;
        result.text = generalHelp();
        return result;
    }
    // Points into the static table, so it stays valid for the rest of the function. Null after the
    // loop means that no name matched.
    const CommandInfo *info = nullptr;
    for (const CommandInfo &candidate : kCommands) {
        if (args.first() == QLatin1String(candidate.name))
            info = &candidate;
    }
    if (!info)
        return usageError(QCoreApplication::translate("CommandLine", "unknown command \"%1\"; try arbenix-cli --help").arg(args.first()));

    const CliCommand command = info->command;
    QCommandLineParser parser;
    // Makes "-format csv" mean the same as "--format csv" instead of a row of one-letter options.
    // The price is that "-qv" is one unknown option and not -q with -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Declared as an ordinary option, so parse() merely records it, and the help text can be
    // returned in the result instead of being printed by Qt.
    const QCommandLineOption help(QStringList{ QStringLiteral("help"), QStringLiteral("h") },
                                  QCoreApplication::translate("CommandLine", "Shows this help."));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QCoreApplication::translate("CommandLine", "Folder of the firmware cache and the catalog copy."), QCoreApplication::translate("CommandLine", "DIR"));
    const QCommandLineOption version(QStringLiteral("version"), QCoreApplication::translate("CommandLine", "Prints the version."));
    const QCommandLineOption quiet(QStringList{ QStringLiteral("q"), QStringLiteral("quiet") },
                                   QCoreApplication::translate("CommandLine", "Only errors on stderr (no progress, plan or notes)."));
    const QCommandLineOption verbose(QStringList{ QStringLiteral("v"), QStringLiteral("verbose") },
                                     QCoreApplication::translate("CommandLine", "The application's trace on stderr too."));
    // With the default, value() gives "table" when the option is absent, and values() gives a list
    // of one.
    const QCommandLineOption format(QStringLiteral("format"), formatHelp(), QCoreApplication::translate("CommandLine", "FORMAT"),
                                    QStringLiteral("table"));
    const QCommandLineOption interface(QStringLiteral("interface"),
                                       QCoreApplication::translate("CommandLine", "Broadcast search on this LAN interface."), QCoreApplication::translate("CommandLine", "NAME"));
    const QCommandLineOption targets(QStringLiteral("targets"),
                                     QCoreApplication::translate("CommandLine", "Targeted search of these addresses (a.b.c.d, a.b.c.*, a.b.c.d - e, "
                                        "separated by commas), or of the list in FILE."),
                                     QCoreApplication::translate("CommandLine", "LIST|@FILE"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QCoreApplication::translate("CommandLine", "Longest time for the search and the queries, in seconds."), QCoreApplication::translate("CommandLine", "S"));
    const QCommandLineOption refresh(QStringLiteral("refresh"), QCoreApplication::translate("CommandLine", "Download the catalog even when a local copy exists."));
    const QCommandLineOption model(QStringLiteral("model"), QCoreApplication::translate("CommandLine", "Model name (may be repeated)."), QCoreApplication::translate("CommandLine", "M"));
    const QCommandLineOption forDiscovered(QStringLiteral("for-discovered"),
                                           QCoreApplication::translate("CommandLine", "Download the firmware of the displays found."));
    const QCommandLineOption serial(QStringLiteral("serial"), QCoreApplication::translate("CommandLine", "Only the display with this serial number (may be repeated)."),
                                    QCoreApplication::translate("CommandLine", "S"));
    const QCommandLineOption onlyOutdated(QStringLiteral("only-outdated"),
                                          QCoreApplication::translate("CommandLine", "Only displays whose firmware is older than the catalog's (the default)."));
    const QCommandLineOption reinstall(QStringLiteral("reinstall"),
                                       QCoreApplication::translate("CommandLine", "Also rewrite displays that already run the catalog's version."));
    const QCommandLineOption firstStage(QStringLiteral("first-stage"),
                                        QCoreApplication::translate("CommandLine", "Displays in the first stage, which must end verified before the rest start "
                                           "(0 none; default: the setting, 1 when more than 3 displays)."),
                                        QCoreApplication::translate("CommandLine", "N"));
    const QCommandLineOption maxFailures(QStringLiteral("max-failures"),
                                         QCoreApplication::translate("CommandLine", "No further display starts after K failed, mismatched or unverified displays "
                                            "(0 never stops; default: the setting, 3)."),
                                         QCoreApplication::translate("CommandLine", "K"));
    const QCommandLineOption limit(QStringLiteral("limit"), QCoreApplication::translate("CommandLine", "Displays updated at the same time (1 to 20)."),
                                   QCoreApplication::translate("CommandLine", "N"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QCoreApplication::translate("CommandLine", "Write the run report as BASE.csv and BASE.json (a name ending in .csv or .json "
                                       "gives the same pair)."), QCoreApplication::translate("CommandLine", "BASE"));
    const QCommandLineOption yes(QStringLiteral("yes"), QCoreApplication::translate("CommandLine", "Accept the cautions and start the update."));
    const QCommandLineOption region(QStringLiteral("region"), QCoreApplication::translate("CommandLine", "Region of the release."), QCoreApplication::translate("CommandLine", "R"));
    const QCommandLineOption variant(QStringLiteral("variant"), QCoreApplication::translate("CommandLine", "Variant of the release."), QCoreApplication::translate("CommandLine", "V"));
    const QCommandLineOption to(QStringLiteral("to"), QCoreApplication::translate("CommandLine", "Folder to write the USB drive's files into."), QCoreApplication::translate("CommandLine", "DIR"));

    // The options that each command in the table accepts. The switch adds the rest.
    QList<QCommandLineOption> options{ help, version, quiet, verbose, dataDir };
    // An option left out for a command is unknown to the parser, so giving it is a usage error.
    // That is how "catalog --serial X" is refused without a check of its own.
    switch (command) {
    case CliCommand::Discover:
        options += { interface, targets, format, timeout };
        break;
    case CliCommand::Catalog:
        options += { refresh, format };
        break;
    // There is no --format here, nor for usb, so these requests keep the default format.
    case CliCommand::Download:
        options += { model, forDiscovered, interface, targets, timeout };
        break;
    case CliCommand::Update:
        options += { interface, targets, timeout, model, serial, onlyOutdated, reinstall, limit, firstStage, maxFailures,
                     report, format, yes };
        break;
    case CliCommand::Usb:
        options += { model, region, variant, to };
        break;
    }
    // Must come after the switch and before parse(), which knows only the options added so far.
    parser.addOptions(options);

    // Only the options of this command exist; the others read as not given.
    QSet<QString> known;
    // Options are recorded under their first name, such as "q" for --quiet. The lambdas below must
    // look them up by the same name.
    for (const QCommandLineOption &o : std::as_const(options))
        known.insert(o.names().constFirst());
    // The three lambdas put the known test first because Qt prints a warning when asked about an
    // option that was not added. With it, the code below can read the options of all commands
    // without asking which command runs.
    auto isSet = [&](const QCommandLineOption &o) { return known.contains(o.names().constFirst()) && parser.isSet(o); };
    auto value = [&](const QCommandLineOption &o) {
        return known.contains(o.names().constFirst()) ? parser.value(o) : QString();
    };
    auto values = [&](const QCommandLineOption &o) {
        return known.contains(o.names().constFirst()) ? parser.values(o) : QStringList();
    };

    // parse() takes the first element as the program name and skips it. Joining the command to it
    // keeps "update" from being reported as a positional argument: "update --yes" is parsed as
    // "arbenix-cli update" followed by "--yes".
    QStringList rest = args;
    rest.first() = QStringLiteral("arbenix-cli ") + rest.first();
    const QString prefix = QStringLiteral("%1: ").arg(QLatin1String(info->name));
    // Unlike process(), parse() returns false instead of ending the program. It fails on an
    // unknown option or a missing value, even when --help is given as well.
    if (!parser.parse(rest))
        return usageError(prefix + parser.errorText());

    // Comes before the checks below, so "update --help" works without --interface or --targets.
    if (isSet(help)) {
        CliParseResult result;
        result.exitStatus = CliSuccess;
        result.text = QCoreApplication::translate("CommandLine", "Usage: arbenix-cli %1").arg(QLatin1String(info->synopsis)) + QLatin1String("\n\n")
            + QCoreApplication::translate("CommandLine", info->description) + QLatin1String("\n\n");
        // Qt's option list, without its own usage line.
        QString options = parser.helpText();
        // If the heading is not found, for instance because Qt's texts are translated, indexOf()
        // gives -1 and the whole help text is kept.
        const int at = options.indexOf(QLatin1String("Options:"));
        result.text += at >= 0 ? options.mid(at) : options;
        result.text += QLatin1Char('\n') + exitStatusTable();
        return result;
    }
    if (isSet(version)) {
        CliParseResult result;
        result.exitStatus = CliSuccess;
        result.text = cliVersionText();
        return result;
    }
    // No command in the table takes a bare word, so "catalog json" ends here instead of having the
    // word ignored.
    if (!parser.positionalArguments().isEmpty())
        return usageError(prefix + QCoreApplication::translate("CommandLine", "unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    // Starts from the defaults in the header. The fields for numbers are written only when their
    // option is given, so their special values (0, -1, -2) survive to mean "use the setting" or
    // "no limit given".
    CliRequest request;
    request.command = command;
    request.dataDir = value(dataDir);
    request.quiet = isSet(quiet);
    request.verbose = isSet(verbose);
    if (request.quiet && request.verbose)
        return usageError(prefix + QCoreApplication::translate("CommandLine", "give either -q or -v, not both"));
    // An empty dataDir in the request means the per-user folder. An explicit empty value, perhaps
    // from an unset shell variable, must therefore be refused, or it would silently select that
    // folder.
    if (isSet(dataDir) && request.dataDir.isEmpty())
        return usageError(prefix + QCoreApplication::translate("CommandLine", "--data-dir needs a folder"));

    // A repeated option is refused because value() would quietly take the last one. Without
    // --format the list holds at most the default, so the test passes.
    const QStringList formats = values(format);
    if (formats.size() > 1)
        return usageError(prefix + QCoreApplication::translate("CommandLine", "--format given more than once"));
    if (isSet(format) && !parseFormat(value(format), &request.format))
        return usageError(prefix + QCoreApplication::translate("CommandLine", "unknown --format \"%1\" (table, csv or json)").arg(value(format)));

    // discover and update must be told where to look in each case, download only with
    // --for-discovered. For catalog and usb this is false.
    const bool needsDisplays = command == CliCommand::Discover || command == CliCommand::Update
        || (command == CliCommand::Download && isSet(forDiscovered));
    // Tested outside the needsDisplays block, so download without --for-discovered gets this
    // message first when both are given.
    if (isSet(interface) && isSet(targets))
        return usageError(prefix + QCoreApplication::translate("CommandLine", "give either --interface or --targets, not both"));
    if (needsDisplays) {
        if (!isSet(interface) && !isSet(targets))
            return usageError(prefix
                              + QCoreApplication::translate("CommandLine", "say where to look: --interface NAME (broadcast search on that interface) "
                                   "or --targets LIST|@FILE; nothing is broadcast unless asked for"));
        if (values(interface).size() > 1 || values(targets).size() > 1)
            return usageError(prefix + QCoreApplication::translate("CommandLine", "--interface and --targets may be given once"));
        if (isSet(interface)) {
            request.interfaceName = value(interface);
            if (request.interfaceName.isEmpty())
                return usageError(prefix + QCoreApplication::translate("CommandLine", "--interface needs a name"));
        } else {
            // Only the text tells success from failure here; the list is assigned either way.
            QString error;
            request.targets = readTargetList(value(targets), &error);
            if (!error.isEmpty())
                return usageError(prefix + error);
            // Tells the reader of the request which field counts: targets when true, interfaceName
            // when false.
            request.targeted = true;
        }
    } else if (command == CliCommand::Download && (isSet(interface) || isSet(targets))) {
        // Only download can get here. catalog and usb do not declare these options, so the parser
        // has already refused them.
        return usageError(prefix + QCoreApplication::translate("CommandLine", "--interface and --targets go with --for-discovered"));
    }
    // The lower bound of 1 means that 0, the search's own end, is reached only by leaving the
    // option out.
    if (isSet(timeout) && !parseBounded(value(timeout), 1, 3600, &request.timeoutSecs))
        return usageError(prefix + QCoreApplication::translate("CommandLine", "--timeout must be a number of seconds from 1 to 3600"));

    request.refresh = isSet(refresh);
    // Holds one entry per --model in the order given, without trimming or removing duplicates.
    request.models = values(model);
    // An entry from --model "" still makes the list non-empty, so the checks on the number of
    // models further down would not notice it.
    for (const QString &m : std::as_const(request.models)) {
        if (m.trimmed().isEmpty())
            return usageError(prefix + QCoreApplication::translate("CommandLine", "--model needs a model name"));
    }
    request.forDiscovered = isSet(forDiscovered);
    request.serials = values(serial);
    request.onlyOutdated = isSet(onlyOutdated);
    request.yes = isSet(yes);
    request.reinstall = isSet(reinstall);
    // The two contradict each other. --only-outdated by itself merely states the default.
    if (request.reinstall && request.onlyOutdated)
        return usageError(prefix + QCoreApplication::translate("CommandLine", "give either --reinstall or --only-outdated, not both"));
    if (isSet(report)) {
        const QString path = value(report);
        // Only the part behind the last slash is searched for a dot, so in "v1.2/run" the folder's
        // dot is not taken for a suffix. A path that ends in a slash leaves the name empty and is
        // refused.
        const QString name = path.section(QLatin1Char('/'), -1);
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        // A dot at position 0 belongs to a hidden file's name: ".fleet" has no suffix and the
        // whole path is the base.
        const QString suffix = dot > 0 ? name.mid(dot + 1) : QString();
        if (name.isEmpty())
            return usageError(prefix + QCoreApplication::translate("CommandLine", "--report needs a file name"));
        // Cuts the suffix and its dot: "reports/run.csv" has 15 characters, 15 - 3 - 1 leaves 11,
        // which is "reports/run". Case does not matter, so "run.JSON" works too. Another suffix is
        // refused, which also hits a base name with a dot in it such as "fleet.v2".
        if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0
            || suffix.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
            request.reportBase = path.left(path.size() - suffix.size() - 1);
        else if (suffix.isEmpty())
            request.reportBase = path;
        else
            return usageError(prefix + QCoreApplication::translate("CommandLine", "--report takes a base name: BASE.csv and BASE.json are written; "
                                                                        "\"%1\" ends in \".%2\", which it would not honour")
                                           .arg(path, suffix));
    }
    // 0 is a real choice here (no first stage) and differs from leaving the option out. The
    // automatic value -1 cannot be typed, since parseBounded takes no sign.
    if (isSet(firstStage) && !parseBounded(value(firstStage), 0, 100, &request.firstStage))
        return usageError(prefix + QCoreApplication::translate("CommandLine", "--first-stage must be a number from 0 to 100"));
    if (isSet(maxFailures) && !parseBounded(value(maxFailures), 0, 1000, &request.maxFailures))
        return usageError(prefix + QCoreApplication::translate("CommandLine", "--max-failures must be a number from 0 to 1000"));
    // Starts at 1 because 0 in the request stands for the stored setting.
    if (isSet(limit) && !parseBounded(value(limit), 1, 20, &request.limit))
        return usageError(prefix + QCoreApplication::translate("CommandLine", "--limit must be a number from 1 to 20"));
    // These three are empty for the commands that do not declare them, and are checked only for
    // usb.
    request.region = value(region);
    request.variant = value(variant);
    request.toDir = value(to);

    if (command == CliCommand::Download) {
        // Exactly one of the two must be given. With neither, both sides are true; with both, both
        // are false; either way they are equal and the line is refused. With --model alone it is
        // false against true and passes.
        if (request.models.isEmpty() == !request.forDiscovered)
            return usageError(prefix + QCoreApplication::translate("CommandLine", "give either --model M or --for-discovered"));
    }
    if (command == CliCommand::Usb) {
        // Counts repeated options as well, so the same model given twice is refused. --region and
        // --variant stay optional.
        if (request.models.size() != 1)
            return usageError(prefix + QCoreApplication::translate("CommandLine", "give one --model"));
        if (request.toDir.isEmpty())
            return usageError(prefix + QCoreApplication::translate("CommandLine", "give the folder to write into with --to DIR"));
    }

    // exitStatus keeps its default of -1, which tells the caller to run the request.
    CliParseResult result;
    result.request = request;
    return result;
}
