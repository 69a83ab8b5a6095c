#pragma once
// The removable drives a firmware USB drive can be prepared on. The system
// source lists mounted, writable volumes on removable block devices; tests
// present temporary folders as drives through their own source.

#include <QList>
#include <QString>

struct UsbDriveInfo
{
    QString rootPath;        // forward slashes, as the storage API reports it
    QString displayName;
    QString fileSystemType;  // "FAT16", "FAT32", "NTFS", "exFAT", ... (Windows-style names)
    qint64 bytesTotal = 0;
};

class UsbDriveSource
{
public:
    virtual ~UsbDriveSource() = default;

    // Removable, ready, writable volumes in the order the system lists them.
    virtual QList<UsbDriveInfo> removableDrives() const = 0;
    // Whether rootPath is (still) the root of a ready storage volume.
    virtual bool isValidVolume(const QString &rootPath) const = 0;
    // Fresh figure of the space the user may still write on the volume; -1 unknown.
    virtual qint64 bytesAvailable(const QString &rootPath) const = 0;

    // The source dialogs use when none is given: the one installed with
    // setDefaultSource() (tests), else the system's.
    static UsbDriveSource &defaultSource();
    // Not owned; nullptr restores the system source.
    static void setDefaultSource(UsbDriveSource *source);
};

class SystemUsbDriveSource final : public UsbDriveSource
{
public:
    QList<UsbDriveInfo> removableDrives() const override;
    bool isValidVolume(const QString &rootPath) const override;
    qint64 bytesAvailable(const QString &rootPath) const override;

    // Whether the block device (e.g. "/dev/sdb1") sits on a disk the kernel
    // marks removable; sysRoot lets tests give a fake /sys tree.
    static bool isRemovableDevice(const QString &device, const QString &sysRoot = QStringLiteral("/sys"));
    // Windows-style name for a Linux file-system type; FAT versions are told
    // apart by the udev record when there is one, else by the cluster count.
    static QString fileSystemName(const QString &linuxType, const QString &device, qint64 bytesTotal,
                                  int blockSize);
};

// Whether the firmware accepts the drive's file system: bit 1 FAT16, bit 2
// FAT32 (also reported as "msdos"), bit 4 NTFS; letter case ignored.
bool isSuitableUsbFileSystem(int updateViaUSB, const QString &fileSystemName);

// "%1 GB" above 1073741823 bytes, else "%1 MB" (whole units of the total size).
QString usbDriveSizeText(qint64 bytesTotal);
