#pragma once
// The texts the display table shows for a row (action, firmware availability,
// update progress and status), without any widget: the table model and the
// command line read the same words.

#include "discovery/DisplayRecords.h"

#include <QString>

namespace DisplayRowText {

// Switches that change what a row says.
struct Context
{
    bool enableHttpServerAutomatically = false; // catalog option 8
    bool legacySupport = false;                 // the "LDS" setting
};

// The running build is at least the release's required one.
bool appBuildSufficient(const DisplayRow &row);
// Firmware status 4 (same version) or 6 (newer available).
bool isFirmwareUpToDateOrNewer(const DisplayRow &row);
// Series 1 and 2 in Auto Power Save or Auto Standby, selected for an update.
bool powerSaveWillChange(const DisplayRow &row);
// A LAN update can be chosen for the row ("Update" or "Overwrite").
bool isUpdatable(const DisplayRow &row);

QString action(const DisplayRow &row);
QString availability(const DisplayRow &row);
QString progress(const DisplayRow &row);
QString remainingTime(int durationSecs, qint64 elapsedMs);
QString status(const DisplayRow &row, const Context &context);

// "on", "standby", "suspend" or "unknown": a value for scripts, not translated.
QString powerStateName(const DisplayRow &row);

} // namespace DisplayRowText
