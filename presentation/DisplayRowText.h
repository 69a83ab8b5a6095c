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
bool appBuildSufficient(const PD_LIST_INFO &row);
// Firmware status 4 (same version) or 6 (newer available).
bool isFirmwareUpToDateOrNewer(const PD_LIST_INFO &row);
// Series 1 and 2 in Auto Power Save or Auto Standby, selected for an update.
bool powerSaveWillChange(const PD_LIST_INFO &row);
// A LAN update can be chosen for the row ("Update" or "Overwrite").
bool isUpdatable(const PD_LIST_INFO &row);

QString action(const PD_LIST_INFO &row);
QString availability(const PD_LIST_INFO &row);
QString progress(const PD_LIST_INFO &row);
QString remainingTime(int durationSecs, qint64 elapsedMs);
QString status(const PD_LIST_INFO &row, const Context &context);

// "on", "standby", "suspend" or "unknown": a value for scripts, not translated.
QString powerStateName(const PD_LIST_INFO &row);

} // namespace DisplayRowText
