/*
 * Replaces the firmware on a USB drive with the files of one release and verifies them where the
 * catalog gives a checksum. copyFilesToDrive checks the drive and names first, then clears old
 * files, checks sources and free space, and copies each file under a temporary name that is
 * renamed only after verification. Each failure ends the run with its own result code, for which
 * usbCopyResultText has the message. Progress runs through show, whose stored value and message
 * copyFileWithProgress uses as its starting point. All of this happens on the caller's thread,
 * with events processed between blocks.
 */
#include "usb/UsbDriveCopier.h"

#include "foundation/FileHash.h"
#include "foundation/PlainFileName.h"
#include "usb/UsbDriveSource.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Marks a file still being written or verified, so the final name appears on the drive only once
// those steps have succeeded.
const char kTempSuffix[] = ".arbenix-partial";

// Writes the file's data through to the drive and drops it from the page
// cache, so the digest that follows reads what the drive really holds.
bool flushToDevice(QFile &file)
{
    // Moves QFile's own buffer to the system first, since fsync covers only data the kernel
    // already has.
    if (!file.flush())
        return false;
#ifdef Q_OS_LINUX
    const int fd = file.handle();
    if (fd >= 0) {
        // The order matters: only pages already written out can be dropped from the cache. Offset
        // 0 with length 0 covers the whole file, and the advice is a hint, so its result is not
        // checked.
        if (::fsync(fd) != 0)
            return false;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
#endif
    return true;
}

} // namespace

// Unpacked files take precedence. Otherwise the download itself is the one file, named after the
// last part of its location: "fw/a/rel.hex" gives "rel.hex". Without a slash, lastIndexOf returns
// -1 and mid(0) keeps the whole text.
QList<UnpackedFileInfo> usbFileList(const FirmwareDefinition &definition)
{
    if (!definition.unpackedFileInfo.isEmpty())
        return definition.unpackedFileInfo;
    UnpackedFileInfo release;
    release.fileName = definition.downloadLoc.mid(definition.downloadLoc.lastIndexOf(QLatin1Char('/')) + 1);
    release.fileSize = definition.fileSize;
    release.fileChecksum = definition.fileChecksum;
    return {release};
}

bool isSafeUsbFileName(const QString &name)
{
    return isPlainFileName(name);
}

bool isSafeUsbFolderName(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // Both kinds of separator are treated alike, so each level is checked by itself: "FW\A/" is
    // tested as "FW" and "A".
    QString path = folder;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // One trailing separator is harmless ("UPDATE/"); a leading one is absolute.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (!isPlainFileName(part))
            return false;
    }
    return true;
}

// A result without a case here, USB_COPY_OK among them, gives an empty string. The translation
// context is the dialog's, although the function lies outside that class.
QString usbCopyResultText(int result)
{
    switch (result) {
    case USB_COPY_FOLDER_NOT_CREATED:
        return QCoreApplication::translate("CreateUSBDriveDialog", "Error: Unable to create the firmware folder on USB drive.");
    case USB_COPY_INVALID_DRIVE:
        return QCoreApplication::translate("CreateUSBDriveDialog", "Error: Invalid drive selected.");
    case USB_COPY_FAILED:
        return QCoreApplication::translate("CreateUSBDriveDialog", "Error: Unable to copy file(s).");
    case USB_COPY_VERIFY_FAILED:
        return QCoreApplication::translate("CreateUSBDriveDialog", "Error: Copied file(s) failed verification.");
    case USB_COPY_SOURCE_MISSING:
        return QCoreApplication::translate("CreateUSBDriveDialog", "Error: Source file(s) missing.");
    case USB_COPY_DELETE_FAILED:
        return QCoreApplication::translate("CreateUSBDriveDialog", "Error: Unable to delete existing files.");
    case USB_COPY_NO_SPACE:
        return QCoreApplication::translate("CreateUSBDriveDialog", "Error: Not enough free space on USB drive.");
    default:
        return QString();
    }
}

UsbDriveCopier::UsbDriveCopier(const QString &sourceFolder, const FirmwareDefinition &definition,
                               UsbDriveSource &drives, QObject *parent)
    : QObject(parent)
    , m_sourceFolder(sourceFolder)
    , m_definition(definition)
    , m_drives(drives)
{
}

QStringList UsbDriveCopier::firmwareFilesOnDrive(const QString &drivePath, bool firmwareOnly) const
{
    QDir root(drivePath);
    // An empty path has to be caught separately, because QDir would take it as the working
    // directory.
    if (drivePath.isEmpty() || !root.exists())
        return {};
    QStringList filters;
    if (firmwareOnly)
        filters = {QStringLiteral("*.hex"), QStringLiteral("*.bin"), QStringLiteral("*.pac"), QStringLiteral("*.jbc")};
    // Lists the root only, not its subfolders. An empty filter list matches every file, and name
    // filters ignore letter case by default, so "A.HEX" matches as well.
    return root.entryList(filters, QDir::Files | QDir::Hidden, QDir::Name);
}

// The stored value and message are needed later: copyFileWithProgress counts on from the value and
// repeats the message with each block.
void UsbDriveCopier::show(int value, const QString &message)
{
    m_progressValue = value;
    m_message = message;
    emit progressChanged(0, value, m_progressTotal, message);
}

// Without a folder name the result is the drive's root. "/media/stick" with "UPDATE/" gives
// "/media/stick/UPDATE", as cleanPath drops the trailing separator.
QString UsbDriveCopier::destinationFolder(const QString &drivePath) const
{
    QString root = QDir::fromNativeSeparators(drivePath);
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    if (m_definition.baseUSBFolderName.isEmpty())
        return QDir::cleanPath(root);
    return QDir::cleanPath(root + QDir::fromNativeSeparators(m_definition.baseUSBFolderName));
}

// Links on the drive must not carry the firmware folder elsewhere.
bool UsbDriveCopier::staysInside(const QString &root, const QString &path) const
{
    // canonicalFilePath resolves links but returns an empty string for a path that does not exist,
    // so the folder has to be there before this is called.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalPath.isEmpty())
        return false;
    if (canonicalPath == canonicalRoot)
        return true;
    // The closing slash makes the comparison stop at a folder boundary; without it "/media/stick2"
    // would count as inside "/media/stick".
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

// Runs to completion before returning, and the order of its stages is deliberate. Once the checks
// of drive and names have passed, old files are deleted, and a later failure does not bring them
// back.
UsbCopyResult UsbDriveCopier::copyFilesToDrive(const QString &drivePath)
{
    const QList<UnpackedFileInfo> files = usbFileList(m_definition);
    // Each file is worth 200 steps, 100 for copying and 100 for verifying, so three files give
    // 600. The lower limit of 1 keeps the progress range from being empty.
    m_progressTotal = qMax(1, int(files.size()) * 200);
    m_progressValue = 0;

    if (drivePath.isEmpty() || !m_drives.isValidVolume(drivePath))
        return USB_COPY_INVALID_DRIVE;

    // Every name from the catalog is checked before anything on the drive changes.
    if (!m_definition.baseUSBFolderName.isEmpty() && !isSafeUsbFolderName(m_definition.baseUSBFolderName)) {
        qInfo().noquote() << "USB drive: firmware folder name refused:" << m_definition.baseUSBFolderName;
        return USB_COPY_FOLDER_NOT_CREATED;
    }
    if (!m_definition.destinationUSBFileName.isEmpty() && !isSafeUsbFileName(m_definition.destinationUSBFileName)) {
        qInfo().noquote() << "USB drive: destination file name refused:" << m_definition.destinationUSBFileName;
        return USB_COPY_FAILED;
    }
    for (const UnpackedFileInfo &entry : files) {
        if (!isSafeUsbFileName(entry.fileName)) {
            qInfo().noquote() << "USB drive: firmware file name refused:" << entry.fileName;
            return USB_COPY_FAILED;
        }
    }

    const QDir root(drivePath);
    for (const QString &name : firmwareFilesOnDrive(drivePath, true))
        QFile::remove(root.filePath(name));

    const QString folder = destinationFolder(drivePath);
    // This block empties the whole folder, so it is skipped when the release uses the root, where
    // only the firmware file types above are deleted.
    if (!m_definition.baseUSBFolderName.isEmpty()) {
        const QFileInfo folderInfo(folder);
        if (folderInfo.exists()) {
            // Checked before the loop below deletes anything, so that a link cannot lead the
            // deletion to files outside the drive. For a new folder the check follows mkpath,
            // since it needs an existing path.
            if (!folderInfo.isDir() || !staysInside(drivePath, folder)) {
                qInfo().noquote() << "USB drive: firmware folder is not a folder on the drive:" << folder;
                return USB_COPY_FOLDER_NOT_CREATED;
            }
            const QDir old(folder);
            for (const QString &name : old.entryList(QDir::Files | QDir::Hidden))
                QFile::remove(old.filePath(name));
        } else if (!QDir().mkpath(folder) || !staysInside(drivePath, folder)) {
            qInfo().noquote() << "USB drive: unable to create firmware folder" << folder;
            return USB_COPY_FOLDER_NOT_CREATED;
        }
    }

    const auto destinationName = [this](const UnpackedFileInfo &entry) {
        return m_definition.destinationUSBFileName.isEmpty() ? entry.fileName : m_definition.destinationUSBFileName;
    };
    const auto sourcePath = [this](const UnpackedFileInfo &entry) {
        return m_sourceFolder + QLatin1Char('/') + entry.fileName;
    };

    // A first pass over all files, so that a missing source or a destination that cannot be
    // removed is found before any copying starts.
    qint64 total = 0;
    for (const UnpackedFileInfo &entry : files) {
        const QFileInfo source(sourcePath(entry));
        if (!source.isFile())
            return USB_COPY_SOURCE_MISSING;
        const QString destination = folder + QLatin1Char('/') + destinationName(entry);
        if (QFileInfo::exists(destination) && !QFile::remove(destination))
            return USB_COPY_DELETE_FAILED;
        total += source.size();
    }

    // Asked after the deletions so that the space they freed is counted. A negative answer does
    // not stop the copy.
    const qint64 available = m_drives.bytesAvailable(drivePath);
    if (available >= 0 && available < total)
        return USB_COPY_NO_SPACE;

    // With two files and checksums the total is 400: the first copies from 0 to 100 and is
    // verified by 200, the second starts at 200. A file without a checksum advances the counter by
    // 100 only, and the final show call closes the gap.
    int counter = 0;
    for (const UnpackedFileInfo &entry : files) {
        const QString name = destinationName(entry);
        show(counter, QCoreApplication::translate("CreateUSBDriveDialog", "Copying '%1'", "1=file name").arg(name));
        const QString source = sourcePath(entry);
        // Looked up again because time has passed since the first pass, during which other files
        // may have been copied.
        if (!QFileInfo(source).isFile())
            return USB_COPY_SOURCE_MISSING;
        const QString destination = folder + QLatin1Char('/') + name;
        const QString partial = destination + QLatin1String(kTempSuffix);
        if (!copyFileWithProgress(source, partial)) {
            qInfo().noquote() << "USB drive: copy failed:" << source << "to" << destination;
            return USB_COPY_FAILED;
        }
        counter += 100;
        show(counter, QCoreApplication::translate("CreateUSBDriveDialog", "Verifying '%1'", "1=file name").arg(name));
        if (!entry.fileChecksum.isEmpty()) {
            // Hashes the copy on the drive, not the source, so that errors made in writing are
            // found as well.
            if (!digestMatchesChecksum(computeFileHash(partial, QCryptographicHash::Md5), entry.fileChecksum)) {
                QFile::remove(partial);
                qInfo().noquote() << "USB drive: copy of" << name << "does not match its checksum";
                return USB_COPY_VERIFY_FAILED;
            }
            counter += 100;
        }
        // Several files under one prescribed name replace each other.
        if (QFileInfo::exists(destination) && !QFile::remove(destination)) {
            QFile::remove(partial);
            return USB_COPY_DELETE_FAILED;
        }
        // QFile::rename does not overwrite an existing file, which is why the destination is
        // removed first.
        if (!QFile::rename(partial, destination)) {
            QFile::remove(partial);
            return USB_COPY_FAILED;
        }
    }
    show(m_progressTotal, QCoreApplication::translate("CreateUSBDriveDialog", "Copied firmware file(s) to USB drive."));
    return USB_COPY_OK;
}

// Copies in blocks of kBlockSize and reports after each one. If reading, writing or flushing
// fails, the incomplete destination is removed before false is returned.
bool UsbDriveCopier::copyFileWithProgress(const QString &source, const QString &destination)
{
    QFile in(source);
    QFile out(destination);
    // The source is opened first, so that an unreadable one does not create or truncate the
    // destination.
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 size = in.size();
    const int start = m_progressValue;
    qint64 copied = 0;
    bool ok = true;
    QByteArray block;
    while (!in.atEnd()) {
        block = in.read(kBlockSize);
        // An empty read before the end of the file means an error, and a short write means that
        // the block did not fit or failed.
        if (block.isEmpty() || out.write(block) != block.size()) {
            ok = false;
            break;
        }
        copied += block.size();
        // Adds this file's percentage to its starting value: from 200, with 1000 of 4000 bytes
        // copied, the value is 225. The product is formed in 64 bits, and the size test avoids
        // dividing by zero.
        const int value = start + int(size > 0 ? copied * 100 / size : 100);
        emit progressChanged(0, value, m_progressTotal, m_message);
        // Lets repaints and other pending events through for up to 100 ms, while mouse and key
        // input is held back.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
    }
    // Comparing with the size taken at the start catches a source that changed length meanwhile.
    // An empty file skips the loop and passes with 0 equal to 0.
    ok = ok && copied == size && flushToDevice(out);
    in.close();
    out.close();
    // Read after close, which can still report a write error of its own.
    ok = ok && out.error() == QFileDevice::NoError;
    // Both files are closed by now, as Windows does not normally delete a file that is still open.
    if (!ok)
        QFile::remove(destination);
    return ok;
}
