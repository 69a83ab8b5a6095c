#pragma once
// The command line of arbenix-cli: one subcommand and its options, checked
// and turned into a request before anything touches the network or disk.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// Exit status, relied on by scripts (the table in --help, the README and the
// manual page): 0 everything asked for was done, 1 a display failed or the
// rollout stopped, 2 bad arguments or a set-up error, 3 nothing to do or
// nothing matched, 130 interrupted.
enum CliExitStatus : int {
    CliSuccess = 0,
    CliDisplayFailed = 1,
    CliUsageError = 2,
    CliNothingToDo = 3,
    CliInterrupted = 130,
};

// The exit status table as --help prints it.
QString exitStatusTable();

enum class CliCommand { Discover, Catalog, Download, Update, Usb };
enum class OutputFormat { Table, Csv, Json };

struct CliRequest
{
    CliCommand command = CliCommand::Discover;
    QString dataDir;                  // empty: the per-user data folder
    OutputFormat format = OutputFormat::Table;
    bool quiet = false;               // -q: only errors on stderr
    bool verbose = false;             // -v: the application's trace on stderr too

    // Where displays are looked for (discover, update, download --for-discovered).
    QString interfaceName;            // broadcast search on this interface
    QList<QHostAddress> targets;      // targeted search of these addresses
    bool targeted = false;
    int timeoutSecs = 0;              // 0: the search's own end

    bool refresh = false;             // catalog: download even when a local copy exists

    QStringList models;               // download, update, usb
    bool forDiscovered = false;       // download
    QStringList serials;              // update
    bool onlyOutdated = false;        // the default; kept for scripts that say it
    bool reinstall = false;           // also rewrite displays that already run the catalog's version
    int limit = 0;                    // 0: the "Multi Update Limit" setting
    int firstStage = -2;              // -2: the "Rollout First Stage" setting; -1 automatic; 0 none
    int maxFailures = -1;             // -1: the "Rollout Max Failures" setting; 0 never stops
    QString reportBase;               // --report without .csv/.json: both files are written
    bool yes = false;

    QString region;                   // usb
    QString variant;
    QString toDir;
};

struct CliParseResult
{
    CliRequest request;
    // -1: go on and run the request; otherwise exit with this status after
    // printing text (help) to stdout or error (one line) to stderr.
    int exitStatus = -1;
    QString text;
    QString error;
};

// arguments as QCoreApplication::arguments() gives them (program name first).
CliParseResult parseCommandLine(const QStringList &arguments);

// Reads a --targets value: the list itself or "@FILE" for a file holding it,
// in the targeted search's syntax and limit. On failure error names the bad
// item and the result is empty.
QList<QHostAddress> readTargetList(const QString &value, QString *error);
