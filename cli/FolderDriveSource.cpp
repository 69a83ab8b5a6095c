/*
 * Presents one folder as the only drive a USB copy can go to; the path is normalized once at
 * construction, and the later queries compare against that form.
 */
#include "cli/FolderDriveSource.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {
// Makes the path absolute and clean, so that "out/" and "./out" compare equal. Symbolic links are
// not resolved.
QString normalized(const QString &path)
{
    return QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath());
}
} // namespace

FolderDriveSource::FolderDriveSource(const QString &folder) : m_folder(normalized(folder)) {}

QList<UsbDriveInfo> FolderDriveSource::removableDrives() const
{
    const QStorageInfo storage(m_folder);
    UsbDriveInfo info;
    info.rootPath = m_folder;
    info.displayName = m_folder;
    info.fileSystemType = QString::fromLatin1(storage.fileSystemType());
    info.bytesTotal = storage.bytesTotal();
    return { info };
}

bool FolderDriveSource::isValidVolume(const QString &rootPath) const
{
    return normalized(rootPath) == m_folder && QFileInfo(m_folder).isDir() && QFileInfo(m_folder).isWritable();
}

qint64 FolderDriveSource::bytesAvailable(const QString &rootPath) const
{
    // -1 stands for unknown, both for a foreign path and for storage that cannot be queried.
    if (normalized(rootPath) != m_folder)
        return -1;
    const QStorageInfo storage(m_folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}
