/*
 * Turns the state of one display row into the words shown in the table, and decides whether the
 * row can be updated at all. The functions keep no state: results depend on the row, the
 * application build number, the context passed in and, for a running update, the row's timer.
 * status() is the widest of them; it tests conditions in order of importance and returns the first
 * that applies, using progress() for a running update, which in turn adds remainingTime(). Since
 * that text counts down with the clock, it is right only at the moment it is asked for.
 */
#include "presentation/DisplayRowText.h"

#include "foundation/AppIdentity.h"
#include "lanupdate/UpdateRunTracker.h"
#include "lanupdate/UpdateStatus.h"

#include <QCoreApplication>

#include <cstdlib>

namespace DisplayRowText {

namespace {

bool isPowerSaveSeries(const DisplayRow &row)
{
    return row.catalogSeries == SERIES_1 || row.catalogSeries == SERIES_2;
}

} // namespace

// The required build itself is enough: a row asking for 120 passes with build 120 and fails with
// 119.
bool appBuildSufficient(const DisplayRow &row)
{
    return appBuildNumber >= row.requiresAppBuild;
}

// "Newer" means that newer firmware is on offer, not that the display is ahead. The status for
// updates by USB only does not count here.
bool isFirmwareUpToDateOrNewer(const DisplayRow &row)
{
    return row.firmwareStatus == FIRMWARE_UP_TO_DATE || row.firmwareStatus == FIRMWARE_NEWER;
}

// True only for a selected row of the two series whose mode reads 0 or 1; any other value gives no
// notice in status().
bool powerSaveWillChange(const DisplayRow &row)
{
    return row.updateSelected && isPowerSaveSeries(row) && (row.powerSaveMode == 0 || row.powerSaveMode == 1);
}

// Accepts exactly the rows for which action() returns a text, so a change to the conditions of one
// must be made in the other as well.
bool isUpdatable(const DisplayRow &row)
{
    return (row.firmwareStatus == FIRMWARE_NOT_COMPARABLE || row.firmwareStatus == FIRMWARE_UP_TO_DATE || row.firmwareStatus == FIRMWARE_NEWER)
        && appBuildSufficient(row) && row.updateViaHTTP != 0;
}

// An empty result means no action is offered. Firmware that cannot be compared is offered as
// "Update", because it is not known to be the same version.
QString action(const DisplayRow &row)
{
    if (row.updateViaHTTP == 0 || !appBuildSufficient(row))
        return QString();
    if (row.firmwareStatus == FIRMWARE_NOT_COMPARABLE || row.firmwareStatus == FIRMWARE_NEWER)
        return QCoreApplication::translate("DisplayListModel", "Update", "action column - update");
    if (row.firmwareStatus == FIRMWARE_UP_TO_DATE)
        return QCoreApplication::translate("DisplayListModel", "Overwrite", "action column - if fw is same");
    return QString();
}
QString availability(const DisplayRow &row)
{
    // An up-to-date row shows its download state only once it is selected, since only then is a
    // file needed to overwrite the firmware. A row with newer firmware shows it regardless of
    // selection, and the USB-only case ignores the download state and just names the version.
    switch (row.firmwareStatus) {
    case FIRMWARE_NO_VERSION:
        return QCoreApplication::translate("DisplayListModel", "Version info not available from the display");
    case FIRMWARE_NONE_FOR_MODEL:
        return QCoreApplication::translate("DisplayListModel", "None available for this model", "no FW available");
    case FIRMWARE_NOT_COMPARABLE:
        return QCoreApplication::translate("DisplayListModel", "Unable to compare versions", "fw version comparison failed");
    case FIRMWARE_UP_TO_DATE:
        if (!row.updateSelected)
            return QCoreApplication::translate("DisplayListModel", "Up-to-date");
        switch (row.downloadState) {
        case ROW_DOWNLOAD_AVAILABLE: return QCoreApplication::translate("DisplayListModel", "Available");
        case ROW_DOWNLOAD_ERROR: return QCoreApplication::translate("DisplayListModel", "Download error");
        case ROW_DOWNLOADING: return QCoreApplication::translate("DisplayListModel", "%1% Downloading", "1=download percentage").arg(row.downloadPercent);
        case ROW_DOWNLOADED: return QCoreApplication::translate("DisplayListModel", "Downloaded");
        default: return QString();
        }
    case FIRMWARE_NEWER_USB_ONLY:
        return QCoreApplication::translate("DisplayListModel", "New version %1 available", "1=new version number").arg(row.latestVersion);
    case FIRMWARE_NEWER:
        switch (row.downloadState) {
        case ROW_DOWNLOAD_AVAILABLE: return QCoreApplication::translate("DisplayListModel", "New version %1 available", "1=new version number").arg(row.latestVersion);
        case ROW_DOWNLOAD_ERROR: return QCoreApplication::translate("DisplayListModel", "Download error");
        case ROW_DOWNLOADING: return QCoreApplication::translate("DisplayListModel", "%1% Downloading", "1=download percentage").arg(row.downloadPercent);
        case ROW_DOWNLOADED: return QCoreApplication::translate("DisplayListModel", "New version %1 downloaded", "1=new version number").arg(row.latestVersion);
        default: return QString();
        }
    default:
        return QCoreApplication::translate("DisplayListModel", "Unknown", "unable to check fw version");
    }
}
// Gives the overall percentage as the average over the row's firmware components, followed by the
// finished ones and the time left. With two components at 100 and 50, done is 150 of 200, which
// gives 75% and "FW1" as completed.
QString progress(const DisplayRow &row)
{
    // Clamped so that a bad component count cannot index past the array; a negative count is
    // treated as none.
    const int n = qBound(0, row.numPACComponents, kFirmwareComponentSlots);
    const int total = n * 100;
    int done = 0;
    // Negative entries count as zero instead of pulling the sum down.
    for (int i = 0; i < n; ++i) {
        if (row.componentPercent[size_t(i)] > 0)
            done += row.componentPercent[size_t(i)];
    }
    QString names;
    static const char *const kNames[] = {"FW1 ", "FW2 ", "FW3 ", "FW4 "};
    for (int i = 0; i < 4; ++i) {
        if (row.componentPercent[size_t(i)] > 99 && n > i)
            names += QLatin1String(kNames[i]);
    }
    // Without components there is no percentage, and the division further down would be by zero,
    // so only the bare activity is named.
    if (total < 1)
        return row.uploading ? QCoreApplication::translate("DisplayListModel", "Uploading") : QCoreApplication::translate("DisplayListModel", "Updating");
    if (!names.isEmpty())
        names.prepend(QCoreApplication::translate("DisplayListModel", "Completed: "));

    // A timer that was never started counts as just started.
    const QString remaining = remainingTime(
        row.updateViaHTTPDurationSecs, row.updateTimer.isValid() ? row.updateTimer.elapsed() : 0);
    const int percent = done * 100 / total;
    if (!row.uploading) {
        return QCoreApplication::translate("DisplayListModel", "Updating %1% %2%3", "1=update percent complete 2=FW name 3=remaining time")
            .arg(QString::number(percent), names, remaining);
    }
    // A negative upload percentage means no figure for the upload itself, so the component average
    // stands in. From 0 upwards the upload's own figure is shown, without component names.
    if (row.uploadPercent < 0) {
        return QCoreApplication::translate("DisplayListModel", "Uploading %1% %2%3", "1=upload percent complete 2=FW name 3=remaining time")
            .arg(QString::number(percent), names, remaining);
    }
    return QCoreApplication::translate("DisplayListModel", "Uploading %1% %2", "1=upload percent complete 2=remaining time")
        .arg(QString::number(row.uploadPercent), remaining);
}
QString remainingTime(int durationSecs, qint64 elapsedMs)
{
    // Without a positive estimate the result is empty and the caller's text simply ends earlier.
    if (durationSecs <= 0)
        return QString();
    // Negative minutes once the estimate is exceeded.
    const qint64 r = qint64(durationSecs) - elapsedMs / 1000;
    // For 300 seconds estimated and 90500 ms elapsed, r is 210 and the text reads 03:30. When 75
    // seconds over, r is -75 and division towards zero gives -1:15. When 30 seconds over, the
    // minutes come out as 00 without a sign, so the step below adds one: -00:30.
    QString minutes = QStringLiteral("%1").arg(r / 60, 2, 10, QLatin1Char('0'));
    // Less than a minute over the estimate still reads as over it.
    if (r < 0 && r > -60)
        minutes.prepend(QLatin1Char('-'));
    // The remainder of a negative number is negative too; its absolute value keeps a second minus
    // sign out of the seconds.
    return QCoreApplication::translate("DisplayListModel", " Estimated time remaining: %1:%2", "1=min 2=sec")
        .arg(minutes)
        .arg(std::llabs(r % 60), 2, 10, QLatin1Char('0'));
}
// The first matching condition wins, so the order of the tests is the order of importance. Several
// warnings matter only to an update about to start and therefore require the row to be selected.
QString status(const DisplayRow &row, const Context &context)
{
    if (!appBuildSufficient(row))
        return QCoreApplication::translate("DisplayListModel", "Need newer application build %1.").arg(row.requiresAppBuild);
    // A running or finished update says more than the warnings that led up to it.
    if (row.updateState != UPDATE_IDLE)
        return row.updateState == UPDATE_RUNNING ? progress(row) : updateStatusText(row.updateState);
    // Comes before the stored result, so the verification of an update hides the plain outcome.
    if (row.verifyState != VERIFY_NONE)
        return RowOutcome::verificationText(row);
    if (RowOutcome::wasCancelled(row))
        return QCoreApplication::translate("DisplayListModel", "Cancelled");
    // Only unsuccessful results end here; a completed one goes on, so a current warning can still
    // take precedence over "Success". The recorded detail is preferred to the general text for the
    // code.
    if (row.updateResult != UPDATE_IDLE && row.updateResult != UPDATE_COMPLETE)
        return row.updateResultDetail.isEmpty() ? updateStatusText(row.updateResult) : row.updateResultDetail;
    if (row.lockStatus == LOCK_LOCKED && row.updateSelected)
        return QCoreApplication::translate("DisplayListModel", "Error: Display is currently locked.");
    if (row.commState == COMM_UPDATE_ADDRESS_UNREACHABLE && row.updateSelected)
        return QCoreApplication::translate("DisplayListModel", "Error: Firmware update IP address is unreachable.");
    // Has to precede the general no-answer test below: a sleeping display that needs power to be
    // read would otherwise be reported as a communication failure, which hides the remedy.
    if ((row.powerState == POWER_STANDBY || row.powerState == POWER_SUSPEND) && row.needPowerOnToReadInfo != 0
        && (row.commState == COMM_NO_ANSWER || row.firmwareStatus == FIRMWARE_NO_VERSION))
        return QCoreApplication::translate("DisplayListModel", "Power On required to report display information.");
    if (row.commState == COMM_NO_ANSWER)
        return QCoreApplication::translate("DisplayListModel", "Unable to communicate with display.");
    if (row.needPowerOnToUpdateViaHTTP != 0 && row.updateState == UPDATE_IDLE && row.powerState != POWER_ON
        && row.updateSelected)
        return QCoreApplication::translate("DisplayListModel", "Power state must be \"On\" to update firmware.");
    if (row.updateState == UPDATE_IDLE && powerSaveWillChange(row))
        return QCoreApplication::translate("DisplayListModel", "Power Save Mode will be changed to \"Off\"");
    // No warning is needed when the application is set to enable the server itself.
    if (!context.enableHttpServerAutomatically && row.httpServerModeVcp == 1 && row.updateSelected)
        return QCoreApplication::translate("DisplayListModel", "HTTP Server disabled");

    switch (row.updateState) {
    case UPDATE_IDLE:
        switch (row.updateResult) {
        case UPDATE_IDLE:
            // Reached only when no update result is stored and none of the warnings above applied.
            // The legacy notice is limited to rows whose firmware could otherwise be installed or
            // overwritten.
            if (row.legacyModel != 0 && !context.legacySupport && isFirmwareUpToDateOrNewer(row))
                return QCoreApplication::translate("DisplayListModel", "Firmware updates on legacy models is disabled. See Application settings.");
            if (row.firmwareStatus == FIRMWARE_NEWER_USB_ONLY)
                return QCoreApplication::translate("DisplayListModel", "Update via USB only");
            return QString();
        case UPDATE_COMPLETE:
            return row.manualPowerCycle == 2
                ? QCoreApplication::translate("DisplayListModel", "Success. Please manually cycle the display's AC power.")
                : QCoreApplication::translate("DisplayListModel", "Success");
        default:
            return row.updateResultDetail.isEmpty() ? updateStatusText(row.updateResult) : row.updateResultDetail;
        }
    case UPDATE_RUNNING:
        return progress(row);
    default:
        return updateStatusText(row.updateState);
    }
}
// Fixed lowercase words that are not translated, unlike the cell texts above, so they are the same
// in every language. Any state not listed becomes "unknown".
QString powerStateName(const DisplayRow &row)
{
    switch (row.powerState) {
    case POWER_ON:
        return QStringLiteral("on");
    case POWER_STANDBY:
        return QStringLiteral("standby");
    case POWER_SUSPEND:
        return QStringLiteral("suspend");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace DisplayRowText
