#pragma once
// The command line of arbenix-cli: one subcommand and its options, checked
// and turned into a request before anything touches the network or disk.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// Exit status, relied on by scripts: 0 everything asked for succeeded,
// 1 at least one display failed, 2 bad arguments or a set-up error.
enum CliExitStatus : int {
    CliSuccess = 0,
    CliDisplayFailed = 1,
    CliUsageError = 2,
};

enum class CliCommand { Discover, Catalog, Download, Update, Usb };
enum class OutputFormat { Table, Csv, Json };

struct CliRequest
{
    CliCommand command = CliCommand::Discover;
    QString dataDir;                  // empty: the per-user data folder
    OutputFormat format = OutputFormat::Table;

    // Where displays are looked for (discover, update, download --for-discovered).
    QString interfaceName;            // broadcast search on this interface
    QList<QHostAddress> targets;      // targeted search of these addresses
    bool targeted = false;
    int timeoutSecs = 0;              // 0: the search's own end

    bool refresh = false;             // catalog: download even when a local copy exists

    QStringList models;               // download, update, usb
    bool forDiscovered = false;       // download
    QStringList serials;              // update
    bool onlyOutdated = false;
    int limit = 0;                    // 0: the "Multi Update Limit" setting
    QString reportPath;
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
