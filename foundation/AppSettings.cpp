/*
 * Loads and saves the per-user settings, carries an older store over once and locates the firmware
 * cache folder. The load and save functions each open the current store for a single call and hand
 * it to read or write functions that take any QSettings, so those also work on another store.
 * Window settings travel together in one struct, while the theme and the history retention are
 * read on their own by full key path. Migration has to run before the first save, because an
 * existing group in the current store stops it.
 */
#include "foundation/AppSettings.h"

#include "foundation/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char kGroup[] = "Settings";
const char kOldOrganization[] = "Telvane Quillmate";
const char kOldApplication[] = "Telvane Arbenix";

// The caller owns the returned store; the callers here put it in a QScopedPointer.
QSettings *newCurrentStore()
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kOrganizationName),
                         QLatin1String(kApplicationName));
}

} // namespace

ArbenixSettings readArbenixSettings(QSettings &store)
{
    // The struct's own initial values serve as the fallbacks for absent keys.
    ArbenixSettings s;
    store.beginGroup(QLatin1String(kGroup));
    s.multiUpdateLimit = store.value(QStringLiteral("Multi Update Limit"), s.multiUpdateLimit).toInt();
    // A limit below one (a damaged or hand-edited value) would keep every LAN
    // update queued for ever; the most careful working value is one at a time.
    if (s.multiUpdateLimit < 1)
        s.multiUpdateLimit = 1;
    bool ok = false;
    const int firstStage = store.value(QStringLiteral("Rollout First Stage"), s.rolloutFirstStage).toInt(&ok);
    // Out-of-range or non-numeric text leaves the default in place: a stored 150 gives -1, while a
    // stored 0 is kept because it means no first stage.
    if (ok && firstStage >= -1 && firstStage <= 100)
        s.rolloutFirstStage = firstStage;
    const int maxFailures = store.value(QStringLiteral("Rollout Max Failures"), s.rolloutMaxFailures).toInt(&ok);
    if (ok && maxFailures >= 0 && maxFailures <= 1000)
        s.rolloutMaxFailures = maxFailures;
    // Only the exact marker turns legacy support on, so a plain 1 in the store reads as off.
    s.legacySupportEnabled = store.value(QStringLiteral("LDS"), 0).toInt() == kLegacySupportMarker;
    s.mainDialogWidth = store.value(QStringLiteral("Main Dialog Width"), s.mainDialogWidth).toInt();
    s.mainDialogHeight = store.value(QStringLiteral("Main Dialog Height"), s.mainDialogHeight).toInt();
    s.lanDeviceIndex = store.value(QStringLiteral("LAN Device Index"), s.lanDeviceIndex).toInt();
    s.ipAddressScanText = store.value(QStringLiteral("IP Address Scan Text"), QString()).toString();
    s.showAssetTagColumn = store.value(QStringLiteral("Show Asset Tag Column"), s.showAssetTagColumn).toBool();
    s.showMacAddressColumn = store.value(QStringLiteral("Show MAC Address Column"), s.showMacAddressColumn).toBool();
    store.endGroup();
    return s;
}

void writeArbenixSettings(QSettings &store, const ArbenixSettings &s, bool writeLanDeviceIndex)
{
    store.beginGroup(QLatin1String(kGroup));
    // When the flag is off the key is not touched, so an index stored earlier survives.
    if (writeLanDeviceIndex)
        store.setValue(QStringLiteral("LAN Device Index"), s.lanDeviceIndex);
    store.setValue(QStringLiteral("Multi Update Limit"), s.multiUpdateLimit);
    store.setValue(QStringLiteral("Rollout First Stage"), s.rolloutFirstStage);
    store.setValue(QStringLiteral("Rollout Max Failures"), s.rolloutMaxFailures);
    store.setValue(QStringLiteral("Main Dialog Width"), s.mainDialogWidth);
    store.setValue(QStringLiteral("Main Dialog Height"), s.mainDialogHeight);
    store.setValue(QStringLiteral("LDS"), s.legacySupportEnabled ? kLegacySupportMarker : 0);
    store.setValue(QStringLiteral("Show Asset Tag Column"), s.showAssetTagColumn);
    store.setValue(QStringLiteral("Show MAC Address Column"), s.showMacAddressColumn);
    store.setValue(QStringLiteral("IP Address Scan Text"), s.ipAddressScanText);
    store.endGroup();
    // setValue only changes the in-memory copy; syncing here makes status() tell whether the write
    // itself worked.
    store.sync();
    if (store.status() != QSettings::NoError)
        qWarning("Settings could not be written to %s", qPrintable(store.fileName()));
}

ArbenixSettings loadArbenixSettings()
{
    QScopedPointer<QSettings> store(newCurrentStore());
    return readArbenixSettings(*store);
}

void saveArbenixSettings(const ArbenixSettings &settings, bool writeLanDeviceIndex)
{
    QScopedPointer<QSettings> store(newCurrentStore());
    writeArbenixSettings(*store, settings, writeLanDeviceIndex);
}

int loadHistoryRetentionDays()
{
    constexpr int kDefaultDays = 730;
    QScopedPointer<QSettings> store(newCurrentStore());
    bool ok = false;
    const int days = store->value(QStringLiteral("%1/History Retention Days").arg(QLatin1String(kGroup)), kDefaultDays)
                         .toInt(&ok);
    // Zero passes as a real choice, whereas a negative number or text falls back to 730.
    return ok && days >= 0 ? days : kDefaultDays;
}

QString loadThemeSetting()
{
    QScopedPointer<QSettings> store(newCurrentStore());
    return store->value(QStringLiteral("%1/Theme").arg(QLatin1String(kGroup))).toString();
}

void saveThemeSetting(const QString &theme)
{
    QScopedPointer<QSettings> store(newCurrentStore());
    store->setValue(QStringLiteral("%1/Theme").arg(QLatin1String(kGroup)), theme);
    store->sync();
    if (store->status() != QSettings::NoError)
        qWarning("Settings could not be written to %s", qPrintable(store->fileName()));
}

bool storedSizeFits(QSize stored, QRect screen)
{
    // The comparisons are strict, so a stored width of 1920 is refused on a screen 1920 wide. The
    // default size of 0 is refused too, which covers a size that was never stored.
    return stored.width() > 0 && stored.width() < screen.width() && stored.height() > 0
        && stored.height() < screen.height();
}

// Works relative to the group each store is currently in, which is what lets it call itself with
// bare child names: inside "Settings", a child "A" is copied to "Settings/A".
void copySettingsGroup(QSettings &source, QSettings &target, const QString &group)
{
    if (!group.isEmpty()) {
        source.beginGroup(group);
        target.beginGroup(group);
    }
    const QStringList keys = source.childKeys();
    for (const QString &key : keys)
        target.setValue(key, source.value(key));
    const QStringList groups = source.childGroups();
    for (const QString &child : groups)
        copySettingsGroup(source, target, child);
    // Both stores must return to the parent group, or the caller's loop would look for the next
    // sibling inside this one.
    if (!group.isEmpty()) {
        source.endGroup();
        target.endGroup();
    }
}

bool migrateOldSettings(QSettings &current, QSettings &old)
{
    const QString group = QLatin1String(kGroup);
    // The presence of the group is the only record that migration is done, so later settings are
    // not overwritten by old ones.
    if (current.childGroups().contains(group))
        return false;
    if (!old.childGroups().contains(group))
        return false;
    copySettingsGroup(old, current, group);
    current.sync();
    return true;
}

bool migrateOldSettings()
{
    QScopedPointer<QSettings> current(newCurrentStore());
    // Checked here as well so that the old store is not even opened once the current one has
    // settings.
    if (current->childGroups().contains(QLatin1String(kGroup)))
        return false;
    QSettings old(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kOldOrganization),
                  QLatin1String(kOldApplication));
    return migrateOldSettings(*current, old);
}

QString firmwareDownloadFolder(bool create)
{
    // Qt derives this path from the organization and application names set on the application, so
    // they must be set before the call.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        return QString();
    const QString path = base + QStringLiteral("/Firmware");
    if (QDir(path).exists())
        return path;
    if (!create)
        return QString();
    if (!QDir().mkpath(path))
        return QString();
    // The cache holds files that get flashed into displays: only the user may change them.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
