#pragma once
// The main window's firmware downloads: the runs that bring the selected
// displays' firmware into the cache before a LAN update or a USB drive, their
// progress in the rows and the status bar, cancellation, the follow-up when a
// run ends, and the two maintenance actions on the cache folder.

#include "catalog/FirmwareDatabase.h"
#include "discovery/DisplayRecords.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class DownloadExtractFirmware;

class FirmwareCacheController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirmwareCacheController)

public:
    // rows: the window's display list, read and written in place.
    explicit FirmwareCacheController(DisplayRows &rows, QObject *parent = nullptr);
    ~FirmwareCacheController() override;

    void setCacheFolder(const QString &folder) { m_cacheFolder = folder; }
    QString cacheFolder() const { return m_cacheFolder; }
    // The installed catalog (not owned); null while none is installed.
    void setCatalog(const FirmwareDatabase *catalog) { m_catalog = catalog; }
    // Gives the process-wide agent text, recomputed when a LAN batch starts.
    void setAgentDetailsProvider(std::function<QString()> provider) { m_agentDetails = std::move(provider); }
    // Gives the selected display row (-1 for none), for the USB-drive button.
    void setSelectedRowProvider(std::function<int()> provider) { m_selectedRow = std::move(provider); }

    int activeDownloadCount() const { return m_activeDownloadCount; }
    bool pendingLanUpdate() const { return m_pendingLanUpdate; }
    bool pendingUsbDriveForModel() const { return m_pendingUsbDriveForModel; }
    bool pendingUsbDriveCreation() const { return m_pendingUsbDriveCreation; }
    bool followUpPending() const
    {
        return m_pendingLanUpdate || m_pendingUsbDriveForModel || m_pendingUsbDriveCreation;
    }
    bool downloadCancelRequested() const { return m_downloadCancelRequested; }
    QList<FirmwareDefinition> downloadingDefinitions() const { return m_downloadingDefinitions; }

    // The text of a download status code, translated in the window's context.
    static QString downloadStatusText(int status);
    // "file: <b>name</b> fileChecksum=<b>md5</b> size=<b>bytes</b><br>" per cached firmware file.
    QString fileHashReport() const;

public slots:
    // "Update firmware via LAN": downloads what the selected rows miss, or
    // asks for the update confirmation when everything is in the cache.
    void downloadFirmwareForSelectedDisplays();
    // A USB drive for a model chosen by name.
    void downloadFirmwareForUsbDriveModel(const FirmwareDefinition &definition);
    // The USB-drive button: a USB drive for the selected display.
    void createUsbDriveForSelectedDisplay();

    void downloadFirmwareprogressChanged(int instance, int m_progressValue, int m_progressTotal,
                                         QString m_progressMessage);
    void downloadFirmwareStatusChanged(int instance, int status);
    void cancelDownloads();

    // "Clear downloaded firmware files" and "Generate file hash info".
    void clearDownloadedFirmwareFiles();
    void createFileHashInfo();

signals:
    void rowChanged(int row);
    void controlsChanged();
    void statusBarMessage(const QString &text, int timeoutMs);
    void cancelButtonVisibleChanged(bool visible);
    void waitCursorChanged(bool on);
    // Every selected row's firmware is valid in the cache: run the confirmation.
    void firmwareReadyForLanUpdate();
    // The release is in the cache: open the USB drive dialog for it.
    void usbDriveDialogRequested(const FirmwareDefinition &definition);
    // A USB follow-up failed (not cancelled): show the text in an information box.
    void downloadFailed(const QString &statusText);
    void fileHashInfoReady(const QString &html);

private:
    bool isReleaseValid(const FirmwareDefinition &definition);
    DownloadExtractFirmware *createDownload(int instance, const FirmwareDefinition &definition);
    void setSingleDownload(const FirmwareDefinition &definition);
    void startDownloads(const QList<DownloadExtractFirmware *> &jobs);
    void markRowsOfModels(const QStringList &models, int state, int percent, bool onlyState);
    QList<int> rowsOfModels(const QStringList &models) const;

    DisplayRows &m_rows;
    const FirmwareDatabase *m_catalog = nullptr;
    QString m_cacheFolder;
    std::function<QString()> m_agentDetails;
    std::function<int()> m_selectedRow;

    QList<FirmwareDefinition> m_downloadingDefinitions;
    // Per download (by instance): the models of every release of the run that
    // uses its file.
    QList<QStringList> m_downloadModels;
    QList<DownloadExtractFirmware *> m_activeDownloads;
    int m_activeDownloadCount = 0;
    bool m_downloadCancelRequested = false;
    bool m_pendingLanUpdate = false;
    bool m_pendingUsbDriveForModel = false;
    bool m_pendingUsbDriveCreation = false;
    FirmwareDefinition m_usbModelDefinition;
};
