#pragma once
// The per-user settings store (group "Settings"), the one-time carry-over from
// the earlier product's store, and the local firmware cache folder.

#include <QRect>
#include <QSize>
#include <QString>

class QSettings;

// Stored in "LDS" when legacy display support is on; any other value means off.
inline constexpr int kLegacySupportMarker = 9273;

struct ArbenixSettings
{
    int multiUpdateLimit = 5;
    // Staged rollout of a LAN update run: displays in the first stage (-1
    // automatic: 1 when the run holds more than 3; 0 none) and the failures
    // after which no further display starts (0 never stops).
    int rolloutFirstStage = -1;
    int rolloutMaxFailures = 3;
    bool legacySupportEnabled = false;
    int mainDialogWidth = 0;
    int mainDialogHeight = 0;
    int lanDeviceIndex = -1;
    QString ipAddressScanText;
    bool showAssetTagColumn = true;
    bool showMacAddressColumn = false;
};

// Reads every key of the group "Settings"; absent keys give the defaults above,
// values of the wrong type read as their conversion result (non-numbers as 0),
// except that an update limit below 1 reads as 1 and rollout values out of
// range read as their defaults.
ArbenixSettings readArbenixSettings(QSettings &store);
// Writes every key of the group "Settings"; "LAN Device Index" only when
// writeLanDeviceIndex is set (the interface selector's item carried valid data).
void writeArbenixSettings(QSettings &store, const ArbenixSettings &settings, bool writeLanDeviceIndex);

// The current store: organization "Korvell", application "Arbenix", per user, native format.
ArbenixSettings loadArbenixSettings();
void saveArbenixSettings(const ArbenixSettings &settings, bool writeLanDeviceIndex);

// The colour theme ("Theme": "System", "Light" or "Dark"), written as soon as
// the operator picks one.
QString loadThemeSetting();
void saveThemeSetting(const QString &theme);

// "History Retention Days": how long the fleet history keeps runs and displays
// not seen again (730 when absent or not a number of days; 0 keeps everything).
int loadHistoryRetentionDays();

// A stored window size is applied only when it fits strictly inside the primary screen.
bool storedSizeFits(QSize stored, QRect screen);

// Copies one group (recursively; the whole store when group is empty) from source to target.
void copySettingsGroup(QSettings &source, QSettings &target, const QString &group);
// Copies "Settings" from the old store into the current one unless the current
// one already has it. Returns true when something was copied. The old store is never changed.
bool migrateOldSettings(QSettings &current, QSettings &old);
bool migrateOldSettings();

// <per-user application-local data folder>/Firmware. Missing folders are made
// (owner-only access) when create is set; empty when the folder is not there
// and cannot or may not be made, or when there is no writable location.
QString firmwareDownloadFolder(bool create);
