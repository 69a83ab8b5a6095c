#pragma once
// Puts a firmware release from the firmware cache onto a USB drive: removes
// the old firmware files, copies each file under a temporary name, verifies
// its MD5 digest and only then gives it its final name.

#include "catalog/FirmwareDatabase.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class UsbDriveSource;

enum UsbCopyResult {
    USB_COPY_OK = 0,
    USB_COPY_FOLDER_NOT_CREATED = 1,
    USB_COPY_INVALID_DRIVE = -1,
    USB_COPY_FAILED = -3,
    USB_COPY_VERIFY_FAILED = -4,
    USB_COPY_SOURCE_MISSING = -5,
    USB_COPY_DELETE_FAILED = -6,
    USB_COPY_NO_SPACE = -7,
};

// The files a USB drive gets: the unpacked members, or the release file itself.
QList<UnpackedFileInfo> usbFileList(const FirmwareDefinition &definition);

// Catalog names decide where files land on the drive, so they are checked:
// a file name is one plain name; the folder is a relative path of plain names
// separated by "/" or "\". Neither may be ".", "..", absolute, or hold a drive
// letter or control characters.
bool isSafeUsbFileName(const QString &name);
bool isSafeUsbFolderName(const QString &folder);

// The status text of a copy result; empty for results without one.
QString usbCopyResultText(int result);

class UsbDriveCopier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsbDriveCopier)

public:
    static constexpr qint64 kBlockSize = 131072;

    UsbDriveCopier(const QString &sourceFolder, const FirmwareDefinition &definition,
                   UsbDriveSource &drives, QObject *parent = nullptr);

    // Firmware files (*.hex, *.bin, *.pac, *.jbc) in the drive's root folder,
    // or every file there when firmwareOnly is false.
    QStringList firmwareFilesOnDrive(const QString &drivePath, bool firmwareOnly) const;
    UsbCopyResult copyFilesToDrive(const QString &drivePath);
    // Copies in blocks, keeping the event loop alive between them.
    bool copyFileWithProgress(const QString &source, const QString &destination);

    // Progress maximum of the running copy (files × 200).
    int progressTotal() const { return m_progressTotal; }

signals:
    void progressChanged(int instance, int m_progressValue, int m_progressTotal, QString m_progressMessage);

private:
    void show(int value, const QString &message);
    QString destinationFolder(const QString &drivePath) const;
    bool staysInside(const QString &root, const QString &path) const;

    const QString m_sourceFolder;
    const FirmwareDefinition m_definition;
    UsbDriveSource &m_drives;
    int m_progressTotal = 1;
    int m_progressValue = 0;
    QString m_message;
};
