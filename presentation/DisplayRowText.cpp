#include "presentation/DisplayRowText.h"

#include "foundation/AppIdentity.h"
#include "lanupdate/UpdateStatus.h"

#include <QCoreApplication>

#include <cstdlib>

namespace DisplayRowText {

namespace {

// The table model's translation context: these are its texts.
QString tr_(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("DisplayListModel", text, disambiguation);
}

bool isPowerSaveSeries(const DisplayRow &row)
{
    return row.catalogSeries == SERIES_1 || row.catalogSeries == SERIES_2;
}

} // namespace

bool appBuildSufficient(const DisplayRow &row)
{
    return appBuildNumber >= row.requiresAppBuild;
}

bool isFirmwareUpToDateOrNewer(const DisplayRow &row)
{
    return row.firmwareStatus == 4 || row.firmwareStatus == 6;
}

bool powerSaveWillChange(const DisplayRow &row)
{
    return row.updateSelected && isPowerSaveSeries(row) && (row.powerSaveMode == 0 || row.powerSaveMode == 1);
}

bool isUpdatable(const DisplayRow &row)
{
    return (row.firmwareStatus == 3 || row.firmwareStatus == 4 || row.firmwareStatus == 6)
        && appBuildSufficient(row) && row.updateViaHTTP != 0;
}

QString action(const DisplayRow &row)
{
    if (row.updateViaHTTP == 0 || !appBuildSufficient(row))
        return QString();
    if (row.firmwareStatus == 3 || row.firmwareStatus == 6)
        return tr_("Update", "action column - update");
    if (row.firmwareStatus == 4)
        return tr_("Overwrite", "action column - if fw is same");
    return QString();
}
QString availability(const DisplayRow &row)
{
    switch (row.firmwareStatus) {
    case 1:
        return tr_("Version info not available from the display");
    case 2:
        return tr_("None available for this model", "no FW available");
    case 3:
        return tr_("Unable to compare versions", "fw version comparison failed");
    case 4:
        if (!row.updateSelected)
            return tr_("Up-to-date");
        switch (row.downloadState) {
        case 0: return tr_("Available");
        case 1: return tr_("Download error");
        case 2: return tr_("%1% Downloading", "1=download percentage").arg(row.downloadPercent);
        case 3: return tr_("Downloaded");
        default: return QString();
        }
    case 5:
        return tr_("New version %1 available", "1=new version number").arg(row.latestVersion);
    case 6:
        switch (row.downloadState) {
        case 0: return tr_("New version %1 available", "1=new version number").arg(row.latestVersion);
        case 1: return tr_("Download error");
        case 2: return tr_("%1% Downloading", "1=download percentage").arg(row.downloadPercent);
        case 3: return tr_("New version %1 downloaded", "1=new version number").arg(row.latestVersion);
        default: return QString();
        }
    default:
        return tr_("Unknown", "unable to check fw version");
    }
}
QString progress(const DisplayRow &row)
{
    const int n = qBound(0, row.numPACComponents, kFirmwareComponentSlots);
    const int total = n * 100;
    int done = 0;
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
    if (total < 1)
        return row.uploading ? tr_("Uploading") : tr_("Updating");
    if (!names.isEmpty())
        names.prepend(tr_("Completed: "));

    // A timer that was never started counts as just started.
    const QString remaining = remainingTime(
        row.updateViaHTTPDurationSecs, row.updateTimer.isValid() ? row.updateTimer.elapsed() : 0);
    const int percent = done * 100 / total;
    if (!row.uploading) {
        return tr_("Updating %1% %2%3", "1=update percent complete 2=FW name 3=remaining time")
            .arg(QString::number(percent), names, remaining);
    }
    if (row.uploadPercent < 0) {
        return tr_("Uploading %1% %2%3", "1=upload percent complete 2=FW name 3=remaining time")
            .arg(QString::number(percent), names, remaining);
    }
    return tr_("Uploading %1% %2", "1=upload percent complete 2=remaining time")
        .arg(QString::number(row.uploadPercent), remaining);
}
QString remainingTime(int durationSecs, qint64 elapsedMs)
{
    if (durationSecs <= 0)
        return QString();
    // Negative minutes once the estimate is exceeded.
    const qint64 r = qint64(durationSecs) - elapsedMs / 1000;
    QString minutes = QStringLiteral("%1").arg(r / 60, 2, 10, QLatin1Char('0'));
    // Less than a minute over the estimate still reads as over it.
    if (r < 0 && r > -60)
        minutes.prepend(QLatin1Char('-'));
    return tr_(" Estimated time remaining: %1:%2", "1=min 2=sec")
        .arg(minutes)
        .arg(std::llabs(r % 60), 2, 10, QLatin1Char('0'));
}
QString status(const DisplayRow &row, const Context &context)
{
    if (!appBuildSufficient(row))
        return tr_("Need newer application build %1.").arg(row.requiresAppBuild);
    if (row.lockStatus == 1 && row.updateSelected)
        return tr_("Error: Display is currently locked.");
    if (row.commState == 2 && row.updateSelected)
        return tr_("Error: Firmware update IP address is unreachable.");
    if ((row.powerState == 2 || row.powerState == 3) && row.needPowerOnToReadInfo != 0
        && (row.commState == 1 || row.firmwareStatus == 1))
        return tr_("Power On required to report display information.");
    if (row.commState == 1)
        return tr_("Unable to communicate with display.");
    if (row.needPowerOnToUpdateViaHTTP != 0 && row.updateState == 0 && row.powerState != 1
        && row.updateSelected)
        return tr_("Power state must be \"On\" to update firmware.");
    if (row.updateState == 0 && powerSaveWillChange(row))
        return tr_("Power Save Mode will be changed to \"Off\"");
    if (!context.enableHttpServerAutomatically && row.httpServerModeVcp == 1 && row.updateSelected)
        return tr_("HTTP Server disabled");

    switch (row.updateState) {
    case 0:
        switch (row.updateResult) {
        case 0:
            if (row.legacyModel != 0 && !context.legacySupport && isFirmwareUpToDateOrNewer(row))
                return tr_("Firmware updates on legacy models is disabled. See Application settings.");
            if (row.firmwareStatus == 5)
                return tr_("Update via USB only");
            return QString();
        case 3:
            return row.manualPowerCycle == 2
                ? tr_("Success. Please manually cycle the display's AC power.")
                : tr_("Success");
        default:
            return updateStatusText(row.updateResult);
        }
    case 2:
        return progress(row);
    default:
        return updateStatusText(row.updateState);
    }
}
QString powerStateName(const DisplayRow &row)
{
    switch (row.powerState) {
    case 1:
        return QStringLiteral("on");
    case 2:
        return QStringLiteral("standby");
    case 3:
        return QStringLiteral("suspend");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace DisplayRowText
