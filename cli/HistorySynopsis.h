#pragma once
// The synopsis lines of the fleet-history commands, for their own help and
// for the general help (which cannot depend on the commands themselves).

#include <QString>

inline constexpr char kHistorySynopsis[] =
    "history [--serial S] [--since DATE] [--displays] [--format table|csv|json] | history --import REPORT...";
inline constexpr char kInventorySynopsis[] = "inventory --changes-since DATE [--format table|csv|json]";

// Their lines for the general help.
inline QString historyCommandsSynopsis()
{
    return QStringLiteral("  %1\n  %2\n").arg(QLatin1String(kHistorySynopsis), QLatin1String(kInventorySynopsis));
}
