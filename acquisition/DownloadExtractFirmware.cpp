#include "acquisition/DownloadExtractFirmware.h"

#include "catalog/CatalogLocation.h"
#include "foundation/FileDownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

namespace {

constexpr qint64 kExtractBlockBytes = 1024 * 1024;

QString releaseFileNameOf(const QString &downloadLoc)
{
    return downloadLoc.mid(downloadLoc.lastIndexOf(QLatin1Char('/')) + 1);
}

// One file a release puts into the cache folder: its downloaded file or an
// unpacked member.
struct CacheEntry
{
    QString name;
    QString checksum;
    QString url;    // the address the file, or the archive it comes from, is downloaded from
    bool member;
};

QList<CacheEntry> cacheEntriesOf(const FirmwareDefinition &definition)
{
    const QString releaseName = releaseFileNameOf(definition.downloadLoc);
    QList<CacheEntry> entries{{releaseName, definition.fileChecksum, definition.downloadLoc, false}};
    for (const UnpackedFileInfo &member : definition.unpackedFileInfo) {
        // A plain release lists itself as its only file.
        if (member.fileName == releaseName && member.fileChecksum == definition.fileChecksum)
            continue;
        entries.append({member.fileName, member.fileChecksum, definition.downloadLoc, true});
    }
    return entries;
}

// Two entries of one name are the same file when both come the same way from
// one address (a download shared by two releases), or carry the same digest.
bool sameFile(const CacheEntry &a, const CacheEntry &b)
{
    if (a.member == b.member && a.url == b.url)
        return true;
    return !a.checksum.isEmpty() && a.checksum.compare(b.checksum, Qt::CaseInsensitive) == 0;
}

// Names are compared without letter case: the folder may sit on a file system
// that ignores it, and USB drives do.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool isUsableCacheFolder(const QString &folder)
{
    return !folder.isEmpty() && QDir::isAbsolutePath(folder);
}

QString cacheFileNameOf(const FirmwareDefinition &definition)
{
    return releaseFileNameOf(definition.downloadLoc);
}

DownloadExtractFirmware::DownloadExtractFirmware(int instance, const FirmwareDefinition &definition,
                                                 const QString &cacheFolder, QObject *parent)
    : QObject(parent)
    , m_instance(instance)
    , m_definition(definition)
    , m_cacheFolder(cacheFolder)
    , m_releaseFileName(releaseFileNameOf(definition.downloadLoc))
    , m_stallTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        if (!m_downloader)
            return;
        qInfo() << "No data from the firmware server for" << m_stallTimeoutMs / 1000 << "s, download given up:"
                << m_definition.downloadLoc;
        m_downloader->cancel(); // reports a network failure and removes the partial file
    });
}

DownloadExtractFirmware::~DownloadExtractFirmware()
{
    delete m_downloader; // aborts a running transfer and removes its partial file
}

QString DownloadExtractFirmware::releaseFilePath() const
{
    return m_cacheFolder + QLatin1Char('/') + m_releaseFileName;
}

void DownloadExtractFirmware::completeMemberList()
{
    if (!m_definition.unpackedFileInfo.isEmpty())
        return;
    UnpackedFileInfo self;
    self.fileName = m_releaseFileName;
    self.fileSize = m_definition.fileSize;
    self.fileChecksum = m_definition.fileChecksum;
    m_definition.unpackedFileInfo.append(self);
    m_needsExtraction = false;
}

// Why 'name' may not be written for this release: it is the catalog copy's
// name, or another file of this or of another release has it. Empty when free.
QString DownloadExtractFirmware::nameConflict(const QString &name) const
{
    if (sameName(name, QLatin1String(kCatalogFileName)))
        return QStringLiteral("it is the name of the firmware catalog copy");
    const QList<CacheEntry> own = cacheEntriesOf(m_definition);
    int namesake = 0;
    for (const CacheEntry &entry : own)
        namesake += sameName(entry.name, name) ? 1 : 0;
    if (namesake > 1)
        return QStringLiteral("another file of the same release has it");
    if (!m_catalog)
        return QString();
    const CacheEntry *mine = nullptr;
    for (const CacheEntry &entry : own) {
        if (sameName(entry.name, name))
            mine = &entry;
    }
    if (!mine)
        return QString();
    for (const FirmwareDefinition &other : m_catalog->firmware) {
        for (const CacheEntry &entry : cacheEntriesOf(other)) {
            if (sameName(entry.name, name) && !sameFile(*mine, entry))
                return QStringLiteral("a different file of the release for %1 has it").arg(other.models.join(QLatin1Char(',')));
        }
    }
    return QString();
}

// A release whose names would lead out of the cache folder, or onto a file
// that is not its own, is refused as a whole.
int DownloadExtractFirmware::unsafeNameStatus() const
{
    if (!isPlainFileName(m_releaseFileName)) {
        qInfo() << "Firmware file name refused, it must name a file inside the firmware folder:"
                << m_releaseFileName << "from" << m_definition.downloadLoc;
        return DOWNLOAD_FILE_NOT_WRITABLE;
    }
    const QString releaseConflict = nameConflict(m_releaseFileName);
    if (!releaseConflict.isEmpty()) {
        qInfo().noquote() << "Firmware file name refused, it must name a file inside the firmware folder:"
                          << m_releaseFileName << "from" << m_definition.downloadLoc << "-" << releaseConflict;
        return DOWNLOAD_FILE_NOT_WRITABLE;
    }
    for (const UnpackedFileInfo &member : m_definition.unpackedFileInfo) {
        if (!isPlainFileName(member.fileName)) {
            qInfo() << "Firmware archive member refused, it must name a file inside the firmware folder:"
                    << member.fileName << "in" << m_releaseFileName;
            return DOWNLOAD_EXTRACTION_FAILED;
        }
        const QString conflict = nameConflict(member.fileName);
        if (!conflict.isEmpty()) {
            qInfo().noquote() << "Firmware archive member refused, it must name a file inside the firmware folder:"
                              << member.fileName << "in" << m_releaseFileName << "-" << conflict;
            return DOWNLOAD_EXTRACTION_FAILED;
        }
    }
    return DOWNLOAD_OK;
}

bool DownloadExtractFirmware::fileMatches(const QString &path, qint64 size, const QString &checksum) const
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    if (size > 0 && info.size() != size)
        return false;
    if (!checksum.isEmpty() && !digestMatchesChecksum(computeFileHash(path, QCryptographicHash::Md5), checksum))
        return false;
    return true;
}

bool DownloadExtractFirmware::isDownloadedAndValid()
{
    completeMemberList();
    if (!isUsableCacheFolder(m_cacheFolder) || !isPlainFileName(m_releaseFileName))
        return false;
    // A file that another release also writes may hold the other one's bytes.
    for (const CacheEntry &entry : cacheEntriesOf(m_definition)) {
        if (!nameConflict(entry.name).isEmpty())
            return false;
    }
    bool valid = true;
    for (const UnpackedFileInfo &member : qAsConst(m_definition.unpackedFileInfo)) {
        if (!isPlainFileName(member.fileName)) {
            valid = false;
            continue;
        }
        const QString path = m_cacheFolder + QLatin1Char('/') + member.fileName;
        if (!fileMatches(path, member.fileSize, member.fileChecksum))
            valid = false;
    }
    return valid;
}

void DownloadExtractFirmware::start()
{
    delete m_downloader;
    m_downloader = nullptr;

    int status = DOWNLOAD_OK;
    if (isDownloadedAndValid()) {
        emit statusChanged(m_instance, DOWNLOAD_OK);
        return;
    }
    if (!isUsableCacheFolder(m_cacheFolder)) {
        qInfo() << "No firmware folder to download into:" << m_cacheFolder;
        emit statusChanged(m_instance, DOWNLOAD_FILE_NOT_WRITABLE);
        return;
    }
    status = unsafeNameStatus();
    if (status != DOWNLOAD_OK) {
        emit statusChanged(m_instance, status);
        return;
    }

    // An archive (or plain file) already here is used when it is complete;
    // its size is checked too, so a truncated file is fetched again.
    const QString releasePath = releaseFilePath();
    if (fileMatches(releasePath, m_definition.fileSize, m_definition.fileChecksum)) {
        status = m_needsExtraction ? extract(true) : DOWNLOAD_OK;
        emit statusChanged(m_instance, status);
        return;
    }

    m_downloader = new FileDownloader(m_instance, false, QUrl(m_definition.downloadLoc),
                                      FileDownloader::sharedAgentDetails(), releasePath,
                                      QByteArray::fromHex(m_definition.fileChecksum.toLatin1()), this);
    // A body longer than the catalog's size ends at once, nothing written past it.
    if (m_definition.fileSize > 0)
        m_downloader->setMaxBodyBytes(m_definition.fileSize);
    connect(m_downloader, &FileDownloader::progressChanged, this, &DownloadExtractFirmware::progressChanged);
    connect(m_downloader, &FileDownloader::statusChanged, this, &DownloadExtractFirmware::statusChangedIn);
    // A server that accepts and then goes quiet must not hold the download for ever.
    connect(m_downloader, &FileDownloader::progressChanged, this, [this] {
        if (m_downloader && m_stallTimeoutMs > 0)
            m_stallTimer->start(m_stallTimeoutMs);
    });
    m_downloadRunning = true;
    if (m_stallTimeoutMs > 0)
        m_stallTimer->start(m_stallTimeoutMs);
    m_downloader->start();
}

void DownloadExtractFirmware::cancel()
{
    if (m_downloader)
        m_downloader->cancel();
}

void DownloadExtractFirmware::statusChangedIn(int instance, int status)
{
    Q_UNUSED(instance)
    m_stallTimer->stop();
    if (status == DOWNLOAD_OK) {
        m_downloadRunning = false;
        // A body of the wrong length is as corrupt as one with a wrong digest.
        if (m_definition.fileSize > 0 && QFileInfo(releaseFilePath()).size() != m_definition.fileSize) {
            qInfo() << "Downloaded firmware file has the wrong size:" << m_releaseFileName;
            QFile::remove(releaseFilePath()); // never kept as if it were the release
            status = DOWNLOAD_CHECKSUM_FAILED;
        } else if (m_needsExtraction) {
            status = extract(true);
        }
    }
    if (m_downloader) {
        m_downloader->deleteLater();
        m_downloader = nullptr;
    }
    emit statusChanged(m_instance, status);
}

int DownloadExtractFirmware::extract(bool deleteArchive)
{
    const QString archive = releaseFilePath();
    int result = DOWNLOAD_OK;
    const QStringList members = JlCompress::getFileList(archive);
    if (members.isEmpty()) {
        // Not an archive: members would stay missing and the download would
        // repeat for ever, so this is an extraction failure.
        qInfo() << "Firmware file is not a readable ZIP archive:" << m_releaseFileName;
        result = DOWNLOAD_EXTRACTION_FAILED;
    } else {
        for (const UnpackedFileInfo &member : qAsConst(m_definition.unpackedFileInfo)) {
            const QString destination = m_cacheFolder + QLatin1Char('/') + member.fileName;
            if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink()) {
                if (!QFile::remove(destination))
                    result = DOWNLOAD_OLD_FILE_NOT_DELETABLE;
            }
            if (result == DOWNLOAD_OK) {
                if (!members.contains(member.fileName)) {
                    qInfo() << "Firmware archive" << m_releaseFileName << "has no member" << member.fileName;
                    result = DOWNLOAD_EXTRACTION_FAILED;
                } else {
                    result = extractMember(archive, member);
                }
            }
            if (result != DOWNLOAD_OK)
                break;
        }
    }
    if (deleteArchive)
        QFile::remove(archive);
    return result;
}

// Streams one listed member into a temporary file beside its destination,
// never writing more than its listed size, and renames it into place only
// when its size and digest are right.
int DownloadExtractFirmware::extractMember(const QString &archive, const UnpackedFileInfo &member)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(member.fileName, QuaZip::csSensitive)) {
        qInfo() << "Unable to open" << member.fileName << "in" << m_releaseFileName;
        return DOWNLOAD_EXTRACTION_FAILED;
    }
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info) || info.isSymbolicLink() || info.name.endsWith(QLatin1Char('/'))) {
        qInfo() << "Firmware archive member is not a plain file:" << member.fileName;
        return DOWNLOAD_EXTRACTION_FAILED;
    }
    if (member.fileSize > 0 && info.uncompressedSize != quint64(member.fileSize)) {
        qInfo() << "Firmware archive member has the wrong size:" << member.fileName;
        return DOWNLOAD_CHECKSUM_FAILED;
    }

    const QString destination = m_cacheFolder + QLatin1Char('/') + member.fileName;
    const QString temporary = destination + QStringLiteral(".part");
    QFile::remove(temporary);
    QFile out(temporary);
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly)) {
        qInfo() << "Unable to read" << member.fileName << "in" << m_releaseFileName;
        return DOWNLOAD_EXTRACTION_FAILED;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qInfo() << "Unable to write" << temporary;
        return DOWNLOAD_EXTRACTION_FAILED;
    }

    const qint64 limit = member.fileSize > 0 ? qint64(member.fileSize) : qint64(info.uncompressedSize);
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray block(kExtractBlockBytes, Qt::Uninitialized);
    qint64 written = 0;
    int result = DOWNLOAD_OK;
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) {
            result = DOWNLOAD_EXTRACTION_FAILED;
            break;
        }
        if (n == 0)
            break;
        if (written + n > limit) {
            // More data than the archive and the catalog announced.
            result = DOWNLOAD_CHECKSUM_FAILED;
            break;
        }
        if (out.write(block.constData(), n) != n) {
            result = DOWNLOAD_EXTRACTION_FAILED;
            break;
        }
        hash.addData(QByteArrayView(block.constData(), n));
        written += n;
    }
    in.close();
    if (result == DOWNLOAD_OK && in.getZipError() != UNZ_OK)
        result = DOWNLOAD_EXTRACTION_FAILED; // CRC error or damaged stream
    out.close();
    if (result == DOWNLOAD_OK && member.fileSize > 0 && written != member.fileSize)
        result = DOWNLOAD_CHECKSUM_FAILED;
    if (result == DOWNLOAD_OK && !member.fileChecksum.isEmpty()
        && !digestMatchesChecksum(hash.result(), member.fileChecksum))
        result = DOWNLOAD_CHECKSUM_FAILED;
    if (result == DOWNLOAD_OK && !out.rename(destination))
        result = DOWNLOAD_EXTRACTION_FAILED;
    if (result != DOWNLOAD_OK) {
        QFile::remove(temporary);
        qInfo() << "Extraction of" << member.fileName << "from" << m_releaseFileName << "failed, status" << result;
    }
    return result;
}
