#pragma once
// Which release applies to each display row and whether it is newer than the
// installed firmware: writes firmwareStatus (1..6), the release values the
// rest of the application reads from the row, the change lists and the
// automatic selection.

#include "discovery/DisplayRecords.h"

#include <functional>

struct FirmwareDatabase;

struct FirmwareAvailabilityOptions
{
    bool autoSelect = false;           // true after a network search, false after a refresh
    bool legacySupportEnabled = false; // the "LDS" setting
    int appBuildNumber = 0;            // the running build, compared with requiresAppBuild
};

// Evaluates one row in place.
void evaluateFirmwareAvailabilityForRow(DisplayRow &row, const FirmwareDatabase &catalog,
                                        const FirmwareAvailabilityOptions &options);

// Evaluates every row in list order; rowChanged(row index) follows each row.
void evaluateFirmwareAvailability(DisplayRows &rows, const FirmwareDatabase &catalog,
                                  const FirmwareAvailabilityOptions &options,
                                  const std::function<void(int)> &rowChanged = {});
