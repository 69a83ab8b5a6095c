/*
 * Brings firmware releases into the cache folder in runs of downloads, then repeats the request
 * that started the run. A request first checks the cache; what is missing becomes jobs, and a
 * job's instance number is its index in m_downloadModels, which is how progress and status reports
 * find their rows. When the last job to finish reports success, the pending flag is cleared and
 * the same request runs again, checking the cache afresh. New requests return at once while
 * m_activeDownloadCount is above zero, because runs share these lists. Two further actions delete
 * or hash the cached files.
 */
#include "acquisition/FirmwareCacheController.h"

#include "acquisition/DownloadExtractFirmware.h"
#include "foundation/FileDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtDebug>

namespace {

constexpr int kDoneMessageMs = 5000;

// Gives -1 when the total is not known yet, so callers can tell that from a real 0 percent. The
// product is taken in 64 bits because 30,000,000 * 100 would already overflow an int. 2 of 3 gives
// 66.
int percentOf(int value, int total)
{
    if (total < 1)
        return -1;
    return int(qint64(value) * 100 / total); // cut, not rounded
}

} // namespace

FirmwareCacheController::FirmwareCacheController(DisplayRows &rows, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
{
}

FirmwareCacheController::~FirmwareCacheController()
{
    // Deleting the jobs aborts their transfers and removes partial files.
    for (DownloadExtractFirmware *job : qAsConst(m_activeDownloads)) {
        // Disconnecting first keeps a job that reports while it is deleted from calling back into
        // this object and changing the list being walked. The jobs are also children of this
        // object, but QObject would delete them only after the members here are gone.
        job->disconnect(this);
        delete job;
    }
}

// A code without a case of its own is shown by its number. Each text stays a literal inside the
// translate call, since lupdate collects strings from there.
QString FirmwareCacheController::downloadStatusText(int status)
{
    switch (status) {
    case DOWNLOAD_OK:
        return QCoreApplication::translate("FirmwareCacheController", "No error");
    case DOWNLOAD_CHECKSUM_FAILED:
        return QCoreApplication::translate("FirmwareCacheController", "Error: Download file is corrupted (checksum failed).");
    case DOWNLOAD_FILE_NOT_WRITABLE:
        return QCoreApplication::translate("FirmwareCacheController", "Error: Unable to save the firmware file.");
    case DOWNLOAD_OLD_FILE_NOT_DELETABLE:
        return QCoreApplication::translate("FirmwareCacheController", "Error: Unable to delete existing firmware file.");
    case DOWNLOAD_NETWORK_FAILURE:
        return QCoreApplication::translate("FirmwareCacheController", "An error occurred while downloading the firmware. Check Internet connectivity and try again.");
    case DOWNLOAD_EXTRACTION_FAILED:
        return QCoreApplication::translate("FirmwareCacheController", "Error: Unable to extract the firmware file.");
    case DOWNLOAD_CANCELED:
        return QCoreApplication::translate("FirmwareCacheController", "Error: Download canceled.");
    default:
        return QCoreApplication::translate("FirmwareCacheController", "Unknown error: %1").arg(status);
    }
}

bool FirmwareCacheController::isReleaseValid(const FirmwareDefinition &definition)
{
    // A throwaway job, neither connected nor started, does the check, so instance 0 cannot clash
    // with a running download. The check runs synchronously, which is why callers put the wait
    // cursor around it.
    DownloadExtractFirmware test(0, definition, m_cacheFolder);
    test.setCatalog(m_catalog);
    return test.isDownloadedAndValid();
}

// Registers the job without starting it. The caller must keep the models for this instance at the
// same index of m_downloadModels, or reports reach the wrong rows. Counter and list grow together
// here and shrink together in downloadFirmwareStatusChanged.
DownloadExtractFirmware *FirmwareCacheController::createDownload(int instance, const FirmwareDefinition &definition)
{
    auto *job = new DownloadExtractFirmware(instance, definition, m_cacheFolder, this);
    job->setCatalog(m_catalog);
    connect(job, &DownloadExtractFirmware::statusChanged, this, &FirmwareCacheController::downloadFirmwareStatusChanged);
    connect(job, &DownloadExtractFirmware::progressChanged, this, &FirmwareCacheController::downloadFirmwareprogressChanged);
    m_activeDownloads.append(job);
    emit cancelButtonVisibleChanged(true);
    // A cancel request belongs to one run; left set, it would make a later failure look like a
    // cancellation.
    m_downloadCancelRequested = false;
    ++m_activeDownloadCount;
    return job;
}

// Fills index 0 of both lists, matching the instance 0 that the single-download callers pass to
// createDownload.
void FirmwareCacheController::setSingleDownload(const FirmwareDefinition &definition)
{
    m_downloadingDefinitions = {definition};
    m_downloadModels = {definition.models};
}

// Jobs start only once the whole run is counted and its follow-up is set:
// a release that is unpacked from a cached archive reports before start()
// returns, and must not end the run early.
void FirmwareCacheController::startDownloads(const QList<DownloadExtractFirmware *> &jobs)
{
    emit controlsChanged();
    for (DownloadExtractFirmware *job : jobs) {
        // An earlier start() may have led to a job being finished or cancelled; such a job has
        // left the list and must not be started.
        if (m_activeDownloads.contains(job))
            job->start();
    }
}

// Matches by model name alone, ignoring case, so rows that are not ticked for update follow the
// download of their model too. The result is a list of indexes, so rows can be changed while it is
// walked.
QList<int> FirmwareCacheController::rowsOfModels(const QStringList &models) const
{
    QList<int> rows;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (models.contains(m_rows.at(i).modelName, Qt::CaseInsensitive))
            rows.append(i);
    }
    return rows;
}

void FirmwareCacheController::markRowsOfModels(const QStringList &models, int state, int percent, bool onlyState)
{
    for (int row : rowsOfModels(models)) {
        m_rows[row].downloadState = state;
        if (!onlyState)
            m_rows[row].downloadPercent = percent;
        emit rowChanged(row);
    }
}

// Also runs as its own follow-up: each successful run leads back here until no release is missing,
// and only then is the update announced.
void FirmwareCacheController::downloadFirmwareForSelectedDisplays()
{
    // Clearing m_downloadModels below would cut running jobs off from their rows, so a second run
    // must not begin before the first has ended.
    if (m_activeDownloadCount > 0 || !m_catalog)
        return;
    // Set before any job is created, so this run's transfers can use the new text. Calling an
    // empty std::function would throw, hence the test.
    if (m_agentDetails)
        FileDownloader::setSharedAgentDetails(m_agentDetails());
    m_downloadingDefinitions.clear();
    m_downloadModels.clear();
    QStringList startedSeries;
    QHash<QString, int> downloadOfFile; // cache file name -> instance of its download
    QList<DownloadExtractFirmware *> jobs;
    QHash<QString, bool> validity; // one digest pass per release and run
    bool someRowHadRelease = false;
    int nextInstance = 0;

    emit waitCursorChanged(true);
    for (int i = 0; i < m_rows.size(); ++i) {
        const DisplayRow &row = m_rows.at(i);
        if (!row.updateSelected)
            continue;
        if (row.firmwareStatus != 3 && row.firmwareStatus != 4 && row.firmwareStatus != 6)
            continue;
        FirmwareDefinition release;
        // Zero means a release was found; rows without one are passed over and do not hold up the
        // others.
        if (m_catalog->findFirmwareForDisplay(row.modelName, row.serialNumber, release) != 0)
            continue;
        someRowHadRelease = true;

        const QString key = releaseKey(release);
        auto known = validity.constFind(key);
        // The known result is read before the insert below, which may invalidate the iterator.
        const bool valid = known != validity.constEnd() ? known.value() : isReleaseValid(release);
        validity.insert(key, valid);

        if (valid) {
            qInfo().noquote() << "Firmware downloaded and verified for models:" << release.models.join(QStringLiteral(", "));
            m_rows[i].downloadState = 3;
        } else {
            // The row is marked as downloading even if its release gets no job in this pass; the
            // follow-up pass picks it up.
            m_rows[i].downloadState = 2;
            m_rows[i].downloadPercent = 0;
            const QString file = cacheFileNameOf(release);
            const auto shared = downloadOfFile.constFind(file);
            if (shared != downloadOfFile.constEnd()) {
                // Another release of this run downloads the same file: one
                // download serves both (two would overwrite each other).
                QStringList &models = m_downloadModels[shared.value()];
                // The models join the entry of the download already under way, so its progress and
                // result reach their rows as well. Names differing only in case are kept once.
                for (const QString &model : qAsConst(release.models)) {
                    if (!models.contains(model, Qt::CaseInsensitive))
                        models.append(model);
                }
            } else if (!startedSeries.contains(release.seriesName)) {
                // At most one new download per series is begun in a pass. If releases A and B of
                // one series need different files, this pass fetches A, the follow-up finds A
                // valid and fetches B, and a third pass announces the update.
                downloadOfFile.insert(file, nextInstance);
                jobs.append(createDownload(nextInstance++, release));
                startedSeries.append(release.seriesName);
                m_downloadingDefinitions.append(release);
                m_downloadModels.append(release.models);
                qInfo().noquote() << "Starting firmware download for:" << release.models.join(QStringLiteral(", "));
            }
        }
        emit rowChanged(i);
    }
    emit waitCursorChanged(false);

    emit controlsChanged();
    // The first release found missing always gets a job, so an empty list means that every release
    // found is valid.
    if (!m_downloadingDefinitions.isEmpty()) {
        // Must be set before the jobs start, because a job that reports from within start() may
        // already end the run and look at this flag.
        m_pendingLanUpdate = true;
        startDownloads(jobs);
    } else if (someRowHadRelease) {
        emit firmwareReadyForLanUpdate();
    }
}

// Called by the user's choice and again as the follow-up of its own download; the second call
// normally finds the release valid and asks for the dialog.
void FirmwareCacheController::downloadFirmwareForUsbDriveModel(const FirmwareDefinition &definition)
{
    if (m_activeDownloadCount > 0)
        return;
    emit waitCursorChanged(true);
    const bool valid = isReleaseValid(definition);
    emit waitCursorChanged(false);
    if (valid) {
        qInfo().noquote() << "Firmware is already downloaded.";
        emit usbDriveDialogRequested(definition);
        return;
    }
    // Kept for the follow-up call, which has no other source for the definition.
    m_usbModelDefinition = definition;
    m_pendingUsbDriveForModel = true;
    setSingleDownload(definition);
    markRowsOfModels(definition.models, 2, 0, false);
    startDownloads({createDownload(0, definition)});
}

void FirmwareCacheController::createUsbDriveForSelectedDisplay()
{
    if (m_activeDownloadCount > 0 || !m_catalog || !m_selectedRow)
        return;
    // The selection is read on every call, so the follow-up works with the row selected when the
    // download ends.
    const int r = m_selectedRow();
    if (r < 0 || r >= m_rows.size())
        return;
    const DisplayRow &row = m_rows.at(r);
    FirmwareDefinition release;
    // Releases that cannot be updated by USB end here, before the costly validity check.
    if (m_catalog->findFirmwareForDisplay(row.modelName, row.serialNumber, release) != 0
        || release.updateViaUSB == 0)
        return;
    emit waitCursorChanged(true);
    const bool valid = isReleaseValid(release);
    emit waitCursorChanged(false);
    if (valid) {
        qInfo().noquote() << "Firmware for model" << row.modelName << "is already downloaded.";
        emit usbDriveDialogRequested(release);
        return;
    }
    m_pendingUsbDriveCreation = true;
    setSingleDownload(release);
    m_rows[r].downloadState = 2;
    m_rows[r].downloadPercent = 0;
    emit rowChanged(r);
    startDownloads({createDownload(0, release)});
}

// Updates the rows of one download. The status bar shows the number of active downloads in a LAN
// run, but the percentage in a USB run, which has a single job: 450 of 1000 reads as 45%. With an
// unknown total a USB run leaves the status bar unchanged.
void FirmwareCacheController::downloadFirmwareprogressChanged(int instance, int m_progressValue, int m_progressTotal,
                                                              QString m_progressMessage)
{
    if (instance >= 0 && instance < m_downloadModels.size()) {
        const int percent = percentOf(m_progressValue, m_progressTotal);
        for (int row : rowsOfModels(m_downloadModels.at(instance))) {
            m_rows[row].downloadPercent = percent;
            emit rowChanged(row);
        }
    }
    if (!m_pendingUsbDriveCreation && !m_pendingUsbDriveForModel) {
        emit statusBarMessage(QCoreApplication::translate("FirmwareCacheController", "Downloading %1 files", "1=number of downloads").arg(m_activeDownloadCount), 0);
    } else if (m_progressTotal > 0) {
        emit statusBarMessage(QCoreApplication::translate("FirmwareCacheController", "Downloading %1% %2", "1=progress percentage 2=message")
                                  .arg(percentOf(m_progressValue, m_progressTotal))
                                  .arg(m_progressMessage),
                              0);
    }
}

// Handles a job's final report in three steps: mark its rows, take the job out of the run, and, if
// it was the last one, close the run and start its follow-up.
void FirmwareCacheController::downloadFirmwareStatusChanged(int instance, int status)
{
    const bool validInstance = instance >= 0 && instance < m_downloadModels.size();
    const bool failed = status != DOWNLOAD_OK || !validInstance;
    const QString text = downloadStatusText(status);

    if (validInstance) {
        const QStringList &models = m_downloadModels.at(instance);
        const QString modelText = models.join(QStringLiteral(", "));
        bool anySelected = false;
        for (int row : rowsOfModels(models)) {
            // State 1 marks a failed or cancelled download, 3 a finished one; the percentage keeps
            // its last value.
            m_rows[row].downloadState = status != DOWNLOAD_OK ? 1 : 3;
            anySelected = anySelected || m_rows.at(row).updateSelected;
            emit rowChanged(row);
        }
        if (status != DOWNLOAD_OK)
            qInfo().noquote() << "Error" << QStringLiteral("\"%1\"").arg(text) << "downloading firmware for:" << modelText;
        else if (anySelected)
            qInfo().noquote() << "Downloaded firmware for:" << modelText;
    }

    // Without a signal behind the call sender() is null, and the job is looked up by its instance
    // number instead.
    auto *job = qobject_cast<DownloadExtractFirmware *>(sender());
    if (!job) {
        for (DownloadExtractFirmware *candidate : qAsConst(m_activeDownloads)) {
            if (candidate->instance() == instance) {
                job = candidate;
                break;
            }
        }
    }
    // Removing the job from the list is what makes a report count: a second report for the same
    // job finds nothing to remove and cannot lower the counter twice.
    if (!job || !m_activeDownloads.removeOne(job))
        return; // not one of this run's downloads
    job->disconnect(this);
    // This runs inside the job's own signal, so deleting it directly would destroy an object whose
    // code is still on the call stack.
    job->deleteLater();
    --m_activeDownloadCount;
    if (m_activeDownloadCount > 0)
        return;

    // The download that finished last decides the run's outcome.
    emit cancelButtonVisibleChanged(false);
    qInfo().noquote() << "All downloads complete status:" << text;
    if (!failed)
        emit statusBarMessage(QCoreApplication::translate("FirmwareCacheController", "Download complete"), kDoneMessageMs);
    else if (m_downloadCancelRequested)
        emit statusBarMessage(QCoreApplication::translate("FirmwareCacheController", "Download canceled"), kDoneMessageMs);
    else
        emit statusBarMessage(QCoreApplication::translate("FirmwareCacheController", "Download error"), kDoneMessageMs);

    // The flag is cleared before the follow-up, which may start another run and set it again. The
    // counter is already zero here, otherwise the follow-up would return at its first check.
    if (m_pendingUsbDriveCreation) {
        m_pendingUsbDriveCreation = false;
        emit controlsChanged();
        if (!failed)
            createUsbDriveForSelectedDisplay();
        else if (!m_downloadCancelRequested)
            emit downloadFailed(text);
    }
    if (m_pendingUsbDriveForModel) {
        m_pendingUsbDriveForModel = false;
        emit controlsChanged();
        if (!failed)
            downloadFirmwareForUsbDriveModel(m_usbModelDefinition);
        else if (!m_downloadCancelRequested)
            emit downloadFailed(text);
    }
    if (m_pendingLanUpdate) {
        m_pendingLanUpdate = false;
        emit controlsChanged();
        // A failed LAN run asks for no message box; the row states and the status bar carry the
        // result.
        if (!failed)
            downloadFirmwareForSelectedDisplays();
    }
    emit controlsChanged();
}

void FirmwareCacheController::cancelDownloads()
{
    // Set before the first cancel(), since a job may report at once and the status handler uses
    // this flag to tell a cancellation from an error.
    m_downloadCancelRequested = true;
    // A job may report (and leave the list) while it is cancelled.
    const QList<DownloadExtractFirmware *> jobs = m_activeDownloads;
    // Works on a copy, newest job first, and skips jobs that have left the list in the meantime.
    for (auto it = jobs.crbegin(); it != jobs.crend(); ++it) {
        if (m_activeDownloads.contains(*it))
            (*it)->cancel();
    }
}

namespace {

// Firmware files in the cache folder, pattern by pattern, each sorted by name.
QFileInfoList firmwareFiles(const QString &folder, const QStringList &patterns)
{
    QFileInfoList files;
    if (!isUsableCacheFolder(folder))
        return files; // never the current directory
    const QDir dir(folder);
    // Lists the folder itself, not its subfolders. The order of the patterns decides the order of
    // the result, and so that of the hash report.
    for (const QString &pattern : patterns)
        files += dir.entryInfoList({pattern}, QDir::Files, QDir::Name);
    return files;
}

} // namespace

void FirmwareCacheController::clearDownloadedFirmwareFiles()
{
    if (!isUsableCacheFolder(m_cacheFolder))
        qInfo() << "No firmware folder to clear:" << m_cacheFolder;
    // Files still being written carry a temporary name and are left alone.
    const QFileInfoList files = firmwareFiles(m_cacheFolder, {QStringLiteral("*.zip"), QStringLiteral("*.hex"),
                                                              QStringLiteral("*.bin"), QStringLiteral("*.pac"),
                                                              QStringLiteral("*.jbc")});
    // For an unusable folder the list is empty, so nothing is deleted and the message says there
    // was nothing to clear.
    for (const QFileInfo &file : files)
        QFile::remove(file.filePath());
    emit statusBarMessage(files.isEmpty() ? QCoreApplication::translate("FirmwareCacheController", "No Files to clear") : QCoreApplication::translate("FirmwareCacheController", "Files cleared"), 0);
}

QString FirmwareCacheController::fileHashReport() const
{
    QString html;
    const QFileInfoList files = firmwareFiles(m_cacheFolder, {QStringLiteral("*.zip"), QStringLiteral("*.pac"),
                                                              QStringLiteral("*.hex"), QStringLiteral("*.jbc"),
                                                              QStringLiteral("*.bin")});
    for (const QFileInfo &file : files) {
        const QByteArray digest = computeFileHash(file.filePath(), QCryptographicHash::Md5);
        // File names are escaped because the report is HTML, where a name containing & or < would
        // otherwise break the markup. The MD5 digest appears as 32 hex digits.
        html += QStringLiteral("file: <b>%1</b> fileChecksum=<b>%2</b> size=<b>%3</b><br>")
                    .arg(file.fileName().toHtmlEscaped(), QString::fromLatin1(digest.toHex()))
                    .arg(file.size());
    }
    return html;
}

void FirmwareCacheController::createFileHashInfo()
{
    // Every cached file is read in full for its digest, so the wait cursor covers the report.
    emit waitCursorChanged(true);
    const QString html = fileHashReport();
    emit waitCursorChanged(false);
    emit fileHashInfoReady(html);
}
