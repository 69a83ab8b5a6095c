#pragma once
// A folder given on the command line, offered to the USB copier as the one
// drive to write to (a mounted stick, or a staging folder copied later).

#include "usb/UsbDriveSource.h"

#include <QString>

class FolderDriveSource final : public UsbDriveSource
{
public:
    explicit FolderDriveSource(const QString &folder);

    QList<UsbDriveInfo> removableDrives() const override;
    bool isValidVolume(const QString &rootPath) const override;
    qint64 bytesAvailable(const QString &rootPath) const override;

private:
    QString m_folder;
};
