#pragma once
// Loads the firmware catalog at start-up: downloads the server copy, compares
// it with the local copy in the firmware folder, installs the newer one, saves
// a newer server copy, and schedules the first search and the silent
// application update check. The main window owns one and shows what it signals.

#include "catalog/FirmwareDatabase.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class FileDownloader;
class QTimer;

struct CatalogLoaderTiming
{
    int firstSearchDelayMs = 3000;
    int updateCheckDelayMs = 5000;
    int statusMessageMs = 5000;
    // The catalog download has no reply time-out; this guard ends a transfer
    // that has shown no progress for this long, so that a server that accepts
    // the connection and then stays silent cannot keep the local copy from
    // being used. 0 turns it off.
    int stallTimeoutMs = 60000;
};

class CatalogLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CatalogLoader)

public:
    static constexpr qint64 kLocalFileLimit = 999999;
    static constexpr int kEnableHttpServerAutomatically = 8;
    static constexpr int kSwitchPowerSaveToNormal = 16;

    explicit CatalogLoader(QObject *parent = nullptr);
    ~CatalogLoader() override;

    // The firmware download folder (cacheFolderPath); the local copy lives there.
    void setCacheFolder(const QString &cacheFolderPath);
    QString localFilePath() const;
    // Defaults to catalogUrl().
    void setUrl(const QUrl &url);
    void setTiming(const CatalogLoaderTiming &timing);
    const CatalogLoaderTiming &timing() const { return m_timing; }
    // Asked when the catalog is installed: may the first search start (the
    // search button is enabled)? Without one, it may.
    void setSearchAllowed(std::function<bool()> searchAllowed);

    const FirmwareDatabase &database() const { return m_database; }
    bool catalogAvailable() const { return m_catalogAvailable; }
    bool enableHttpServerAutomatically() const { return m_enableHttpServerAutomatically; }
    bool switchPowerSaveToNormal() const { return m_switchPowerSaveToNormal; }
    bool isDownloading() const { return !m_downloader.isNull(); }

public slots:
    void downloadJsonData();
    void jsonHandlerStatusChanged(int instance, int status);
    void jsonHandlerprogressChanged(int instance, int m_progressValue, int m_progressTotal,
                                    QString m_progressMessage);

signals:
    // Status-bar text; timeoutMs 0 keeps it until replaced.
    void statusBarMessage(const QString &text, int timeoutMs);
    // The catalog was installed (possibly empty).
    void catalogInstalled(bool catalogAvailable);
    // The window refreshes its controls (updateUi).
    void controlsChanged();
    // The first search is due (firstSearchDelayMs after installation).
    void firstSearchDue();
    // No automatic search will start; the window records a search as started.
    void firstSearchSkipped();
    // The silent application update check is due (updateCheckDelayMs after installation).
    void applicationUpdateCheckDue();

private:
    FirmwareDatabase readLocalCopy() const;
    bool saveLocalCopy(const QByteArray &body) const;
    void downloadStalled();

    FirmwareDatabase m_database;
    bool m_catalogAvailable = false;
    bool m_enableHttpServerAutomatically = false;
    bool m_switchPowerSaveToNormal = false;
    QPointer<FileDownloader> m_downloader;
    QTimer *m_stallTimer = nullptr;
    int m_downloadCounter = 0;
    QString m_cacheFolder;
    QUrl m_url;
    CatalogLoaderTiming m_timing;
    std::function<bool()> m_searchAllowed;
};
