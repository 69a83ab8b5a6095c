/*
 * Matches display rows with catalog releases and writes the outcome into the rows themselves; the
 * catalog is only read. For a row, the release is looked up first, its values are copied next, and
 * the version comparison then sets the status. The last step depends on that status and on the
 * copied useIP2, so the order matters. The list version applies this to one row after another.
 */
#include "catalog/FirmwareAvailability.h"

#include "catalog/FirmwareDatabase.h"

void evaluateFirmwareAvailabilityForRow(DisplayRow &row, const FirmwareDatabase &catalog,
                                        const FirmwareAvailabilityOptions &options)
{
    // A starting value only: each path below replaces it with 1 to 6.
    row.firmwareStatus = 0;
    FirmwareDefinition release;
    if (catalog.findFirmwareForDisplay(row.modelName, row.serialNumber, release) != 0) {
        row.firmwareStatus = 2; // the copied values keep what they were
        return;
    }

    int error = 0;
    switch (release.manualPowerCycleRequired) {
    case 0:
    case 1:
    case 2:
        row.manualPowerCycle = release.manualPowerCycleRequired;
        break;
    case 3: {
        // Value 3 depends on the installed version. If the release names 2.0, a row at 1.9 gets 2
        // and a row at 2.0 or later gets 1; versions that cannot be compared give 0.
        const int order = compareVersions(release.manualPowerCycleRequiredIfVersionBefore,
                                          row.currentVersion, error);
        row.manualPowerCycle = error != 0 ? 0 : (order > 0 ? 2 : 1);
        break;
    }
    default:
        // Other values leave the row's manualPowerCycle as it was.
        break;
    }

    row.legacyModel = release.legacyModel;
    row.requiresAppBuild = release.requiresAppBuild;
    row.updateViaHTTP = release.updateViaHTTP;
    // The minimum applies only when both versions are known; otherwise the release's own flag
    // stands. A row below the minimum, or one that cannot be compared with it, loses the HTTP
    // update.
    if (!release.updateViaHTTPMinimumFirmwareVersion.isEmpty() && !row.currentVersion.isEmpty()) {
        const int order = compareVersions(row.currentVersion,
                                          release.updateViaHTTPMinimumFirmwareVersion, error);
        if (error != 0 || order < 0)
            row.updateViaHTTP = 0;
    }

    row.updateViaUSB = release.updateViaUSB;
    row.updateViaHTTPDurationSecs = release.updateViaHTTPDurationSecs;
    row.numPACComponents = release.numPACComponents;
    row.needPowerSaveModeToNormal = release.needPowerSaveModeToNormal;
    row.useIP2 = release.useIP2;
    row.needPowerOnToUpdateViaHTTP = release.needPowerOnToUpdateViaHTTP;
    row.needPowerOnToReadInfo = release.needPowerOnToReadInfo;
    row.httpUploadPort = release.httpUploadPort;
    row.latestVersion = release.changes.version;
    row.catalogSeries = catalogSeriesFromName(release.seriesName);

    if (row.currentVersion.isEmpty()) {
        // A release exists, but there is no installed version to compare it with.
        row.firmwareStatus = 1;
    } else {
        const int order = compareVersions(row.currentVersion, release.changes.version, error);
        if (error != 0) {
            row.firmwareStatus = 3;
        } else if (order < 0) {
            // The release's own flag decides the status; the row's copy may have
            // been cleared by the minimum-version rule and only blocks the update.
            row.firmwareStatus = release.updateViaHTTP != 0 ? 6 : 5;
            // The build test includes equality: build 120 passes a requirement of 120, 119 does
            // not. Legacy models also need the legacy setting. The selection is only ever set
            // here, so a row already selected stays selected.
            if (row.firmwareStatus == 6 && options.autoSelect
                && options.appBuildNumber >= row.requiresAppBuild
                && (row.legacyModel == 0 || options.legacySupportEnabled))
                row.updateSelected = true;
            int listError = 0;
            // Gathered for both status 5 and 6; the other outcomes do not touch row.changeList.
            row.changeList = newerChangeLists(release, row.currentVersion, false, listError);
        } else {
            row.firmwareStatus = 4;
        }
    }

    // A display that uses a second address gets commState 2 when that address is missing or its
    // status is not 0. Rows with status 1, 2 or 5 keep their commState.
    if ((row.firmwareStatus == 3 || row.firmwareStatus == 4 || row.firmwareStatus == 6)
        && row.useIP2 != 0 && (row.ip2Address.isNull() || row.ip2Status != 0))
        row.commState = 2;
}

void evaluateFirmwareAvailability(DisplayRows &rows, const FirmwareDatabase &catalog,
                                  const FirmwareAvailabilityOptions &options,
                                  const std::function<void(int)> &rowChanged)
{
    for (int i = 0; i < rows.size(); ++i) {
        evaluateFirmwareAvailabilityForRow(rows[i], catalog, options);
        // Called once the row is completely written, so the receiver can read its final values. An
        // empty function is allowed.
        if (rowChanged)
            rowChanged(i);
    }
}
