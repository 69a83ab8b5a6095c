/*
 * Declares a dialog that runs several download jobs side by side and presents them as one run. It
 * owns the jobs and the progress window, while the catalog is only referenced. Jobs report through
 * the two downloadFirmware slots, and m_activeCount tells whether a run is in progress; the dialog
 * closes or begins a new run only at zero.
 */
#pragma once
// "Download firmware for offline use": fills the firmware cache in advance
// for displays on a LAN without Internet access.

#include "catalog/FirmwareDatabase.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class DownloadExtractFirmware;
class QListWidgetItem;
class QProgressDialog;

namespace Ui {
class DownloadFirmwareForOfflineDialog;
}

class DownloadFirmwareForOfflineDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadFirmwareForOfflineDialog)

public:
    DownloadFirmwareForOfflineDialog(const QString &cacheFolder, const FirmwareDatabase &catalog,
                                     QWidget *parent = nullptr);
    ~DownloadFirmwareForOfflineDialog() override;

    int activeCount() const { return m_activeCount; }
    int downloadListSize() const { return m_downloadList.size(); }
    QList<int> downloadedIndexes() const { return m_downloadedIndexes; }
    QProgressDialog *progressWindow() const;

public slots:
    void downloadFirmwareprogressChanged(int instance, int m_progressValue, int m_progressTotal,
                                         QString m_progressMessage);
    void downloadFirmwareStatusChanged(int instance, int status);
    void reject() override;
    // setupUi connects the on_ slots by their names, so renaming one breaks its connection without
    // a compile error.
    void on_download_pushButton_clicked();
    void on_cancel_pushButton_clicked();
    void on_listWidget_itemChanged(QListWidgetItem *item);
    void cancelDownload();

private:
    void buildItems();
    void keepListReadable();
    void refreshDownloadedState();
    void updateButtons();
    bool someCheckedItemToDownload() const;
    int progressValue(qint64 bytes) const;

    std::unique_ptr<Ui::DownloadFirmwareForOfflineDialog> ui;
    const QString m_cacheFolder;
    // Held by reference, so the catalog must outlive the dialog.
    const FirmwareDatabase &m_catalog;

    QList<int> m_downloadedIndexes;
    QList<int> m_selectedReleaseIndexes;
    QList<FirmwareDefinition> m_downloadList;
    // Latest byte count of each job, at the same position as its release in m_downloadList.
    QList<qint64> m_downloadBytes;
    // Is -1 when at least one release of the run has no listed size.
    qint64 m_totalBytes = 0;
    int m_progressShift = 0; // the progress bar counts in units of 2^shift bytes
    QList<DownloadExtractFirmware *> m_activeDownloads;
    int m_activeCount = 0;
    bool m_runHadError = false;
    QPointer<QProgressDialog> m_progress;
    QElapsedTimer m_elapsed;
};
