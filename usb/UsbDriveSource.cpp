/*
 * Finds mounted, writable volumes on removable disks and describes each by root path, size and a
 * Windows-style file system name. A volume's device is first traced through sysfs to its disk's
 * removable flag; only devices that pass get their file system named, from the udev record or a
 * cluster count for FAT. The free functions at the end turn that name and size into a suitability
 * decision and a display text. Callers reach a source through a process-wide default that can be
 * replaced.
 */
#include "usb/UsbDriveSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// Not owned, so an installed source must outlive its use here; null selects the system source.
UsbDriveSource *g_defaultSource = nullptr;

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Trimming drops the newline that ends sysfs values, so the result can be compared with "1" or
    // put into a path. A failed open and an empty file both give an empty array.
    return file.read(4096).trimmed();
}

// The udev database record of a block device, "" when there is none
// (containers, systems without udev).
QString udevFsVersion(const QString &device)
{
    const QFileInfo info(device);
    if (!info.exists())
        return QString();
    // Resolving symbolic links first gives the kernel's device name, which is what the sysfs
    // folder is called.
    const QString devName = QFileInfo(info.canonicalFilePath()).fileName();
    const QByteArray devNumbers = readSmallFile(QStringLiteral("/sys/class/block/%1/dev").arg(devName));
    if (devNumbers.isEmpty())
        return QString();
    // udev names block device records by major and minor number: a dev file holding 8:17 leads to
    // /run/udev/data/b8:17.
    QFile record(QStringLiteral("/run/udev/data/b") + QString::fromLatin1(devNumbers));
    if (!record.open(QIODevice::ReadOnly))
        return QString();
    while (!record.atEnd()) {
        const QByteArray line = record.readLine(1024).trimmed();
        if (line.startsWith("E:ID_FS_VERSION="))
            return QString::fromLatin1(line.mid(16));
    }
    return QString();
}

} // namespace

UsbDriveSource &UsbDriveSource::defaultSource()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static SystemUsbDriveSource system;
    return g_defaultSource ? *g_defaultSource : system;
}

void UsbDriveSource::setDefaultSource(UsbDriveSource *source)
{
    g_defaultSource = source;
}

bool SystemUsbDriveSource::isRemovableDevice(const QString &device, const QString &sysRoot)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    const QString name = QFileInfo(QFileInfo(device).canonicalFilePath().isEmpty()
                                       ? device
                                       : QFileInfo(device).canonicalFilePath())
                             .fileName();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".."))
        return false;
    // A partition's sysfs folder lies inside its disk's folder.
    const QString classEntry = sysRoot + QStringLiteral("/class/block/") + name;
    const QString resolved = QFileInfo(classEntry).canonicalFilePath();
    if (resolved.isEmpty())
        return false;
    // Only the whole disk has a removable file. For a partition such as .../sdb/sdb1, which has a
    // partition file, the parent .../sdb is read instead.
    QString disk = resolved;
    if (QFileInfo::exists(resolved + QStringLiteral("/partition")))
        disk = QFileInfo(resolved).path();
    return readSmallFile(disk + QStringLiteral("/removable")) == "1";
}

QString SystemUsbDriveSource::fileSystemName(const QString &linuxType, const QString &device, qint64 bytesTotal,
                                             int blockSize)
{
    const QString type = linuxType.toLower();
    if (type == QLatin1String("vfat") || type == QLatin1String("msdos") || type == QLatin1String("fat")) {
        const QString version = udevFsVersion(device);
        if (!version.isEmpty())
            return version.toUpper();
        // The FAT type is defined by the number of clusters; statfs reports
        // the cluster size as the block size on FAT volumes.
        if (blockSize <= 0)
            return QStringLiteral("FAT");
        // For example, 8000000000 bytes in 4096-byte clusters make 1953125 clusters, hence FAT32;
        // 2000000000 bytes in 32768-byte clusters make 61035, hence FAT16.
        const qint64 clusters = bytesTotal / blockSize;
        if (clusters < 4085)
            return QStringLiteral("FAT12");
        if (clusters < 65525)
            return QStringLiteral("FAT16");
        return QStringLiteral("FAT32");
    }
    if (type == QLatin1String("ntfs") || type == QLatin1String("ntfs3"))
        return QStringLiteral("NTFS");
    if (type == QLatin1String("exfat"))
        return QStringLiteral("exFAT");
    return linuxType;
}

QList<UsbDriveInfo> SystemUsbDriveSource::removableDrives() const
{
    QList<UsbDriveInfo> drives;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &volume : volumes) {
        if (!volume.isValid() || !volume.isReady() || volume.isReadOnly())
            continue;
        const QString device = QString::fromLocal8Bit(volume.device());
        if (!isRemovableDevice(device))
            continue;
        QString type = QString::fromLatin1(volume.fileSystemType());
        if (type == QLatin1String("fuseblk"))
            type = QStringLiteral("ntfs"); // ntfs-3g mounts appear as fuseblk
        UsbDriveInfo drive;
        drive.rootPath = volume.rootPath();
        drive.displayName = volume.displayName();
        drive.bytesTotal = volume.bytesTotal();
        drive.fileSystemType = fileSystemName(type, device, volume.bytesTotal(), volume.blockSize());
        drives.append(drive);
    }
    return drives;
}

bool SystemUsbDriveSource::isValidVolume(const QString &rootPath) const
{
    if (rootPath.isEmpty())
        return false;
    // QStorageInfo accepts a path inside a volume and reports the volume containing it. Comparing
    // roots therefore rejects a plain folder, including a mount point left behind after
    // unmounting.
    const QStorageInfo volume(rootPath);
    return volume.isValid() && volume.isReady()
           && QDir::cleanPath(volume.rootPath()) == QDir::cleanPath(rootPath);
}

qint64 SystemUsbDriveSource::bytesAvailable(const QString &rootPath) const
{
    QStorageInfo volume(rootPath);
    volume.refresh();
    // -1 keeps an unknown figure apart from 0, a full drive.
    return volume.isValid() ? volume.bytesAvailable() : -1;
}

bool isSuitableUsbFileSystem(int updateViaUSB, const QString &fileSystemName)
{
    const auto is = [&fileSystemName](const char *name) {
        return fileSystemName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // The bits combine: 3 accepts FAT16 and FAT32, 0 accepts nothing. FAT12, exFAT and plain FAT
    // match no bit.
    return ((updateViaUSB & 1) && is("FAT16")) || ((updateViaUSB & 2) && (is("FAT32") || is("msdos")))
           || ((updateViaUSB & 4) && is("NTFS"));
}

QString usbDriveSizeText(qint64 bytesTotal)
{
    // Integer division rounds down, so 8000000000 bytes show as 7 GB, and 1073741823 bytes, just
    // below the limit, as 1023 MB.
    if (bytesTotal > 1073741823)
        return QCoreApplication::translate("CreateUSBDriveDialog", "%1 GB").arg(bytesTotal / 1073741824);
    return QCoreApplication::translate("CreateUSBDriveDialog", "%1 MB").arg(bytesTotal / 1048576);
}
