#pragma once
// arbenix-cli's fleet-history commands, beside the update commands:
//
//   history [--serial S] [--since DATE] [--displays] [--format table|csv|json] [--data-dir DIR]
//   history --import REPORT... [--data-dir DIR]
//   inventory --changes-since DATE [--format table|csv|json] [--data-dir DIR]
//
// and the recorder the update commands tell what they found and did.

#include <QString>
#include <QStringList>

#include <memory>

class FleetHistoryRecorder;

// The arguments (program name first) name one of these commands.
bool isHistoryCommand(const QStringList &arguments);
// Runs it; the exit status (0, or 2 for bad arguments and set-up errors).
int runHistoryCommand(const QStringList &arguments);
// Their lines for the general help.
QString historyCommandsSynopsis();

// The command line's recorder into the history beside the firmware cache;
// its problems go to stderr as "arbenix-cli: ..." lines.
std::unique_ptr<FleetHistoryRecorder> commandLineHistoryRecorder(const QString &firmwareCacheFolder);
