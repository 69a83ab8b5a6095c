#pragma once
// Brings one firmware release into the firmware cache folder: the validity
// test of what is cached, the download with its digest test, and the
// unpacking of the listed archive members.

#include "catalog/FirmwareDatabase.h"
#include "foundation/FileHash.h"
#include "foundation/PlainFileName.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QString>

class FileDownloader;
class QTimer;

// Whether the cache folder path can be used at all: an empty path would mean
// the current directory and a relative one wherever the process runs, so
// nothing is read, written or deleted there.
bool isUsableCacheFolder(const QString &folder);

// The name of the file a release's download is stored under in the cache
// folder. Releases that name the same file share one download.
QString cacheFileNameOf(const FirmwareDefinition &definition);

class DownloadExtractFirmware final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadExtractFirmware)

public:
    DownloadExtractFirmware(int instance, const FirmwareDefinition &definition,
                            const QString &cacheFolder, QObject *parent = nullptr);
    ~DownloadExtractFirmware() override;

    // True when every file of the release is in the cache with the listed
    // size and digest. Completes the member list of a plain release.
    bool isDownloadedAndValid();

    // The catalog the release comes from: no file of the release may be named
    // like the catalog copy, nor like a different file of another release
    // (the cache folder is flat, so one would overwrite the other).
    void setCatalog(const FirmwareDatabase *catalog) { m_catalog = catalog; }

    // Longest silence of the firmware server during a download before it is
    // given up (10003, partial file removed). Tests shorten it.
    static constexpr int kStallTimeoutMs = 60000;
    void setStallTimeoutMs(int ms) { m_stallTimeoutMs = ms; }

    int instance() const { return m_instance; }
    const FirmwareDefinition &definition() const { return m_definition; }
    QString releaseFilePath() const;
    bool downloadRunning() const { return m_downloadRunning; }

public slots:
    void start();
    void cancel();
    void statusChangedIn(int instance, int status);

signals:
    void statusChanged(int instance, int status);
    void progressChanged(int instance, int m_progressValue, int m_progressTotal, QString m_progressMessage);

private:
    void completeMemberList();
    int unsafeNameStatus() const;
    QString nameConflict(const QString &name) const;
    int extract(bool deleteArchive);
    int extractMember(const QString &archive, const UnpackedFileInfo &member);
    bool fileMatches(const QString &path, qint64 size, const QString &checksum) const;

    const int m_instance;
    FirmwareDefinition m_definition;
    const QString m_cacheFolder;
    const QString m_releaseFileName;
    bool m_needsExtraction = true;
    bool m_downloadRunning = false;
    FileDownloader *m_downloader = nullptr;
    const FirmwareDatabase *m_catalog = nullptr;
    QTimer *m_stallTimer = nullptr;
    int m_stallTimeoutMs = kStallTimeoutMs;
};
