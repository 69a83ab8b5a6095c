/*
 * Lists the catalog releases that can be fetched over HTTP, one checkable row per model, and
 * downloads the ticked ones into the cache folder. Rows refer to releases by catalog index, and a
 * click on the download button turns them into one DownloadExtractFirmware job per distinct file.
 * The jobs' progress signals feed one shared progress window, while their status signals count
 * m_activeCount down. At zero the window goes away and the cache is tested again, which ticks and
 * disables the rows of releases now present.
 */
#include "acquisition/DownloadFirmwareForOfflineDialog.h"
#include "ui_DownloadFirmwareForOfflineDialog.h"

#include "acquisition/DownloadExtractFirmware.h"
#include "foundation/AppIdentity.h"
#include "foundation/FileDownloader.h"
#include "catalog/FirmwareDatabase.h"
#include "foundation/ThemedIcons.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QListWidgetItem>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

#include <limits>

namespace {

// Holds the catalog index of the row's release, not the row number; the rows of a release with
// three models all carry the same value.
constexpr int kReleaseIndexRole = Qt::UserRole;

} // namespace

DownloadFirmwareForOfflineDialog::DownloadFirmwareForOfflineDialog(const QString &cacheFolder,
                                                                   const FirmwareDatabase &catalog,
                                                                   QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::DownloadFirmwareForOfflineDialog>())
    , m_cacheFolder(cacheFolder)
    , m_catalog(catalog)
{
    // The widgets must exist before they are used and the rows before their cache state can be
    // marked. The list is measured last because its minimum size comes from the finished entries.
    ui->setupUi(this);
    const QIcon icon = themedIcon(QStringLiteral("cloud download"));
    setWindowIcon(icon);
    ui->download_pushButton->setIcon(icon);
    ui->download_pushButton->setEnabled(false);
    buildItems();
    refreshDownloadedState();
    keepListReadable();
}

void DownloadFirmwareForOfflineDialog::keepListReadable()
{
    // The list shows its widest entry and several entries at once whatever
    // the language, font and scale; the dialog grows around it.
    QListWidget *list = ui->listWidget;
    const int frame = 2 * list->frameWidth();
    const int rowHeight = list->count() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height() + 4;
    // Two entries still reserve 3 rows, four reserve 4 and twenty reserve 6, the rest being
    // scrolled to.
    const int rows = qBound(3, list->count(), 6);
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumSize(list->sizeHintForColumn(0) + frame + scrollBar + 4, rows * rowHeight + frame);
}

DownloadFirmwareForOfflineDialog::~DownloadFirmwareForOfflineDialog()
{
    // Deleting a running job aborts its transfer and removes its partial file.
    for (DownloadExtractFirmware *job : qAsConst(m_activeDownloads)) {
        // Disconnected first, so that a status emitted while the job is torn down cannot reach
        // this dialog and change m_activeDownloads during the loop.
        job->disconnect(this);
        delete job;
    }
}

QProgressDialog *DownloadFirmwareForOfflineDialog::progressWindow() const
{
    return m_progress;
}

void DownloadFirmwareForOfflineDialog::buildItems()
{
    const QSignalBlocker blocker(ui->listWidget);
    for (int index = 0; index < m_catalog.firmwareCount(); ++index) {
        FirmwareDefinition release;
        if (m_catalog.firmwareAt(index, release) != 0)
            continue;
        if (release.updateViaHTTP == 0 || release.requiresAppBuild > appBuildNumber)
            continue;
        QString suffix;
        if (release.needSNMatchPosition > 0)
            suffix = tr(" (%1)", "1=info about serial number restriction").arg(release.needSNMatchListingText);
        for (const QString &model : qAsConst(release.models)) {
            auto *item = new QListWidgetItem(model + suffix);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
            item->setData(kReleaseIndexRole, index);
            ui->listWidget->addItem(item);
        }
    }
}

// Releases that need a higher app build are tested as well, so m_downloadedIndexes can contain
// indexes that have no row. Runs at construction and after the last job of a run.
void DownloadFirmwareForOfflineDialog::refreshDownloadedState()
{
    m_downloadedIndexes.clear();
    QHash<QString, bool> validity; // releases sharing one file are tested once
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (int index = 0; index < m_catalog.firmwareCount(); ++index) {
        FirmwareDefinition release;
        if (m_catalog.firmwareAt(index, release) != 0 || release.updateViaHTTP == 0)
            continue;
        const QString key = releaseKey(release);
        auto known = validity.constFind(key);
        bool valid = false;
        if (known != validity.constEnd()) {
            valid = known.value();
        } else {
            DownloadExtractFirmware test(0, release, m_cacheFolder);
            test.setCatalog(&m_catalog);
            valid = test.isDownloadedAndValid();
            validity.insert(key, valid);
        }
        if (valid)
            m_downloadedIndexes.append(index);
    }
    QGuiApplication::restoreOverrideCursor();

    {
        // Each changed tick or flag would otherwise call on_listWidget_itemChanged, which copies
        // ticks between rows and resets the status text.
        const QSignalBlocker blocker(ui->listWidget);
        for (int row = 0; row < ui->listWidget->count(); ++row) {
            QListWidgetItem *item = ui->listWidget->item(row);
            if (m_downloadedIndexes.contains(item->data(kReleaseIndexRole).toInt())) {
                item->setCheckState(Qt::Checked);
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            } else {
                // A release whose files have gone becomes selectable again. Its tick is left
                // alone, so after a failed run the unfinished rows stay ticked for the next
                // attempt.
                item->setFlags(item->flags() | Qt::ItemIsEnabled);
            }
        }
    }
    updateButtons();
}

bool DownloadFirmwareForOfflineDialog::someCheckedItemToDownload() const
{
    for (int row = 0; row < ui->listWidget->count(); ++row) {
        const QListWidgetItem *item = ui->listWidget->item(row);
        if (item->checkState() == Qt::Checked
            && !m_downloadedIndexes.contains(item->data(kReleaseIndexRole).toInt()))
            return true;
    }
    return false;
}

void DownloadFirmwareForOfflineDialog::updateButtons()
{
    bool enable = false;
    for (int row = 0; row < ui->listWidget->count(); ++row) {
        const QListWidgetItem *item = ui->listWidget->item(row);
        // Releases already present are ticked but disabled, so the enabled flag separates them
        // from ticks that still need a download.
        if ((item->flags() & Qt::ItemIsEnabled) && item->checkState() == Qt::Checked)
            enable = true;
    }
    if (m_runHadError)
        enable = m_activeCount == 0; // a retry is always possible after an error
    ui->download_pushButton->setEnabled(enable && m_activeCount == 0);
    ui->cancel_pushButton->setEnabled(m_activeCount == 0);
}

void DownloadFirmwareForOfflineDialog::on_listWidget_itemChanged(QListWidgetItem *item)
{
    if (!item)
        return;
    const int index = item->data(kReleaseIndexRole).toInt();
    // Anything but a full tick counts as unticked. The state is copied to the other model rows
    // because a release is downloaded as a whole.
    const Qt::CheckState state = item->checkState() == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    {
        const QSignalBlocker blocker(ui->listWidget);
        for (int row = 0; row < ui->listWidget->count(); ++row) {
            QListWidgetItem *other = ui->listWidget->item(row);
            if (other->data(kReleaseIndexRole).toInt() == index)
                other->setCheckState(state);
        }
    }
    ui->download_pushButton->setEnabled(m_activeCount == 0 && someCheckedItemToDownload());
    ui->status_label->setText(tr("Ready"));
}

int DownloadFirmwareForOfflineDialog::progressValue(qint64 bytes) const
{
    // Drops the low bits, so 7 bytes at shift 2 give 1. Total and running sum must use the same
    // shift to stay comparable.
    return int(bytes >> m_progressShift);
}

// Works in three steps: collect the distinct files, create and count the jobs, then start them.
// The position in m_downloadList is the job's instance number and also indexes m_downloadBytes, so
// the two lists must grow together.
void DownloadFirmwareForOfflineDialog::on_download_pushButton_clicked()
{
    if (m_activeCount > 0)
        return;
    m_selectedReleaseIndexes.clear();
    m_downloadList.clear();
    m_downloadBytes.clear();
    m_runHadError = false;
    QStringList filesOfRun; // releases that share a file share its download

    for (int row = 0; row < ui->listWidget->count(); ++row) {
        const QListWidgetItem *item = ui->listWidget->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        const int index = item->data(kReleaseIndexRole).toInt();
        if (m_downloadedIndexes.contains(index) || m_selectedReleaseIndexes.contains(index))
            continue;
        FirmwareDefinition release;
        if (m_catalog.firmwareAt(index, release) != 0)
            continue;
        // Two releases with indexes 3 and 5 that name one file both enter
        // m_selectedReleaseIndexes, but only the first enters m_downloadList and gets a job.
        m_selectedReleaseIndexes.append(index);
        const QString file = cacheFileNameOf(release);
        if (filesOfRun.contains(file))
            continue;
        filesOfRun.append(file);
        m_downloadList.append(release);
        m_downloadBytes.append(0);
    }

    // All jobs are counted before the first starts: one that finds its
    // archive in the cache reports before start() returns.
    m_totalBytes = 0;
    QList<DownloadExtractFirmware *> jobs;
    for (int j = 0; j < m_downloadList.size(); ++j) {
        auto *job = new DownloadExtractFirmware(j, m_downloadList.at(j), m_cacheFolder, this);
        job->setCatalog(&m_catalog);
        m_activeDownloads.append(job);
        connect(job, &DownloadExtractFirmware::progressChanged, this,
                &DownloadFirmwareForOfflineDialog::downloadFirmwareprogressChanged);
        connect(job, &DownloadExtractFirmware::statusChanged, this,
                &DownloadFirmwareForOfflineDialog::downloadFirmwareStatusChanged);
        jobs.append(job);
        ++m_activeCount;
        // One release without a size makes the total unknown for good: sizes 100, 0 and 50 give
        // 100, then -1, and stay at -1.
        if (m_totalBytes != -1)
            m_totalBytes = m_downloadList.at(j).fileSize < 1 ? -1 : m_totalBytes + m_downloadList.at(j).fileSize;
    }

    if (!m_downloadList.isEmpty()) {
        // The bar counts in larger units when the run exceeds its integer range.
        m_progressShift = 0;
        // A total of 5,000,000,000 needs shift 2, as 2,500,000,000 is still above 2,147,483,647
        // and 1,250,000,000 is not. An unknown total of -1 leaves the shift at 0.
        while ((m_totalBytes >> m_progressShift) > std::numeric_limits<int>::max())
            ++m_progressShift;
        m_progress = new QProgressDialog(tr("Firmware download"), tr("Cancel"), 0,
                                         m_totalBytes < 0 ? -1 : progressValue(m_totalBytes), this,
                                         Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        // Reaching the maximum must neither hide nor reset the window, because the bytes can be
        // complete while a job still unpacks. The last job's status closes it.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setValue(0);
        m_progress->show();
        connect(m_progress, &QProgressDialog::canceled, this, &DownloadFirmwareForOfflineDialog::cancelDownload);
    }
    if (m_activeCount > 0) {
        ui->status_label->setText(tr("Downloading...", "fw is downloading"));
        m_elapsed.start();
    } else {
        ui->status_label->setText(tr("Ready", "fw download is complete"));
    }
    updateButtons();

    // Walks a separate list, because start() can report at once and remove its job from
    // m_activeDownloads.
    for (DownloadExtractFirmware *job : qAsConst(jobs)) {
        if (m_activeDownloads.contains(job))
            job->start();
    }
}

void DownloadFirmwareForOfflineDialog::downloadFirmwareprogressChanged(int instance, int m_progressValue,
                                                                       int m_progressTotal, QString m_progressMessage)
{
    Q_UNUSED(m_progressTotal)
    Q_UNUSED(m_progressMessage)
    if (instance < 0 || instance >= m_downloadList.size())
        return;
    m_downloadBytes[instance] = m_progressValue;
    qint64 sum = 0;
    for (qint64 bytes : qAsConst(m_downloadBytes))
        sum += bytes;
    if (!m_progress)
        return;
    if (m_totalBytes >= 0)
        m_progress->setValue(qMin(progressValue(sum), m_progress->maximum()));

    const qint64 ms = m_elapsed.isValid() ? m_elapsed.elapsed() : 0;
    if (ms <= 0)
        return;
    const double speed = double(sum) * 1000.0 / double(ms);
    // The first number counts the jobs that have reported, failed ones included: with 5 files and
    // 2 jobs still active it is 3.
    m_progress->setLabelText(tr("Downloaded %1 of %2 files (%3)",
                                "1=files remaining, 2=total files to download 3=download speed with its unit")
                                 .arg(m_downloadList.size() - m_activeCount)
                                 .arg(m_downloadList.size())
                                 .arg(FileDownloader::speedText(speed)));
}

// Must be reached through a job's signal, since sender() names the job to retire. A call from
// elsewhere can only set the error flag.
void DownloadFirmwareForOfflineDialog::downloadFirmwareStatusChanged(int instance, int status)
{
    if (instance >= 0 && instance < m_downloadList.size() && status != 0)
        m_runHadError = true;

    auto *job = qobject_cast<DownloadExtractFirmware *>(sender());
    if (!job || !m_activeDownloads.removeOne(job))
        return;
    job->disconnect(this);
    // Deletion is deferred because the job is still emitting this signal.
    job->deleteLater();
    --m_activeCount;
    if (m_activeCount > 0)
        return;

    if (m_progress) {
        // Deferred: this may run inside the progress window's own cancel signal.
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    // m_activeCount is already 0 and m_runHadError final here; updateButtons, called at the end of
    // the refresh, needs both to enable the buttons again.
    refreshDownloadedState();
    if (m_runHadError) {
        ui->status_label->setText(tr("Download error"));
    } else {
        ui->status_label->setText(tr("Download complete"));
        m_elapsed.invalidate();
    }
}

void DownloadFirmwareForOfflineDialog::cancelDownload()
{
    // A copy, as jobs that report while being cancelled leave m_activeDownloads. The run ends
    // through the ordinary status path, not here.
    const QList<DownloadExtractFirmware *> jobs = m_activeDownloads;
    for (auto it = jobs.crbegin(); it != jobs.crend(); ++it) {
        if (m_activeDownloads.contains(*it))
            (*it)->cancel();
    }
}

void DownloadFirmwareForOfflineDialog::reject()
{
    // Also catches Escape and the title bar's close button, which Qt routes through reject().
    if (m_activeCount == 0)
        QDialog::reject();
}

void DownloadFirmwareForOfflineDialog::on_cancel_pushButton_clicked()
{
    if (m_activeCount == 0)
        QDialog::reject();
}
