/*
 * Stands in for the system's drive list: a test fills the public fields, and the code under test
 * reads them through the UsbDriveSource interface.
 */
#pragma once
// Temporary folders presented as removable drives.

#include "usb/UsbDriveSource.h"

#include <QDir>
#include <QFileInfo>

class FolderDriveSource final : public UsbDriveSource
{
public:
    QList<UsbDriveInfo> drives;
    qint64 available = -1; // -1: unknown

    void addDrive(const QString &root, const QString &fileSystem, qint64 total,
                  const QString &name = QStringLiteral("USB"))
    {
        UsbDriveInfo drive;
        drive.rootPath = root;
        drive.displayName = name;
        drive.fileSystemType = fileSystem;
        drive.bytesTotal = total;
        drives.append(drive);
    }

    QList<UsbDriveInfo> removableDrives() const override { return drives; }
    bool isValidVolume(const QString &rootPath) const override
    {
        // Both paths are cleaned before comparing, so a trailing slash makes no difference. A
        // listed drive stops being valid once its folder is gone.
        for (const UsbDriveInfo &drive : drives)
            if (QDir::cleanPath(drive.rootPath) == QDir::cleanPath(rootPath))
                return QFileInfo(rootPath).isDir();
        return false;
    }
    // One figure serves whatever root is asked for.
    qint64 bytesAvailable(const QString &) const override { return available; }
};
