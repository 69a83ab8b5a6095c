/*
 * Fetches the firmware catalog asynchronously and installs either the server's copy or the local
 * file. downloadJsonData starts a transfer, progress reports keep pushing the stall timer back,
 * and a final status, including one caused by a stall, ends in jsonHandlerStatusChanged. That
 * handler chooses the copy, saves it if it came from the server, signals the result and schedules
 * the follow-up work. m_downloader is set only while a download runs, and its instance number
 * tells current reports from old ones. The URL is read when a download starts, the cache folder
 * when it finishes.
 */
#include "catalog/CatalogLoader.h"

#include "foundation/FileDownloader.h"
#include "catalog/CatalogLocation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

// The texts below are the main window's: it shows them, so they are
// translated in its context.

CatalogLoader::CatalogLoader(QObject *parent)
    : QObject(parent)
    , m_url(catalogUrl())
    , m_stallTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &CatalogLoader::downloadStalled);
}

CatalogLoader::~CatalogLoader() = default;

void CatalogLoader::setCacheFolder(const QString &cacheFolderPath)
{
    m_cacheFolder = cacheFolderPath;
}

QString CatalogLoader::localFilePath() const
{
    // Without a firmware folder there is no local copy: never fall back to
    // the working directory.
    if (m_cacheFolder.isEmpty())
        return QString();
    return QDir(m_cacheFolder).filePath(QLatin1String(kCatalogFileName));
}

void CatalogLoader::setUrl(const QUrl &url)
{
    m_url = url;
}

void CatalogLoader::setTiming(const CatalogLoaderTiming &timing)
{
    m_timing = timing;
}

void CatalogLoader::setSearchAllowed(std::function<bool()> searchAllowed)
{
    m_searchAllowed = std::move(searchAllowed);
}

void CatalogLoader::downloadJsonData()
{
    // A new request replaces a running one. The old downloader is disconnected first so that it
    // cannot report here any more, and deleteLater leaves it alive until control is back in the
    // event loop, in case this call came from one of its own signals.
    if (m_downloader) {
        m_downloader->disconnect(this);
        m_downloader->deleteLater();
        m_downloader = nullptr;
    }
    // The old catalog is given up at the start, not when the new one arrives, so
    // catalogAvailable() is false for the whole download. The two option flags keep their last
    // values until then.
    m_database.reset();
    m_catalogAvailable = false;

    m_downloader = new FileDownloader(m_downloadCounter++, false, m_url, FileDownloader::sharedAgentDetails(),
                                      QString(), QByteArray(), this);
    // Connected before start(), so that even a report made during start() is received.
    connect(m_downloader, &FileDownloader::statusChanged, this, &CatalogLoader::jsonHandlerStatusChanged);
    connect(m_downloader, &FileDownloader::progressChanged, this, &CatalogLoader::jsonHandlerprogressChanged);
    if (m_timing.stallTimeoutMs > 0)
        m_stallTimer->start(m_timing.stallTimeoutMs);
    m_downloader->start();
    qInfo() << "Starting download of JSON DB";
}

void CatalogLoader::jsonHandlerprogressChanged(int instance, int, int, QString)
{
    // Each report grants a full new period: with 60000 ms, progress after 50 s moves the deadline
    // to 110 s. A slow transfer that keeps moving is therefore never cut off.
    if (m_downloader && m_downloader->instance() == instance && m_timing.stallTimeoutMs > 0)
        m_stallTimer->start(m_timing.stallTimeoutMs);
}

void CatalogLoader::downloadStalled()
{
    if (!m_downloader)
        return;
    qInfo() << "No response from the firmware catalog server for" << m_timing.stallTimeoutMs / 1000 << "s";
    m_downloader->cancel(); // reports a network failure: the local copy is used
}

FirmwareDatabase CatalogLoader::readLocalCopy() const
{
    // No folder, a missing file, an unreadable file and an empty file all give this untouched
    // default catalog, so the caller needs no separate error path.
    FirmwareDatabase local;
    const QString path = localFilePath();
    if (path.isEmpty())
        return local;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return local;
    const QByteArray body = file.read(kLocalFileLimit);
    if (!body.isEmpty() && local.parseDatabase(body) != 0)
        qInfo() << "Error parsing local json file";
    return local;
}

bool CatalogLoader::saveLocalCopy(const QByteArray &body) const
{
    const QString path = localFilePath();
    if (path.isEmpty())
        return false;
    // Written beside and renamed over the old copy, so an interrupted write
    // never leaves half a catalog behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Flushed before the commit, which does not report a failed final write.
    if (file.write(body) != body.size() || !file.flush())
        return false;
    // Only this call replaces the old file. After an early return above, QSaveFile discards its
    // temporary file and the old copy stays.
    return file.commit();
}

void CatalogLoader::jsonHandlerStatusChanged(int instance, int status)
{
    // Only the current download installs a catalog; a late report from a
    // replaced downloader is dropped.
    if (!m_downloader || m_downloader->instance() != instance)
        return;
    m_stallTimer->stop();

    // Read even when the download succeeded, because the local version decides whether the server
    // copy is installed.
    FirmwareDatabase local = readLocalCopy();
    const qint32 localVersion = local.databaseVersion;

    FirmwareDatabase server;
    bool serverUsable = false;
    QByteArray body;
    if (status == 0) {
        body = m_downloader->downloadedData();
        if (!body.isEmpty())
            serverUsable = server.parseDatabase(body) == 0;
    }
    const qint32 serverVersion = serverUsable ? server.databaseVersion : 0;
    qInfo() << "Local DB:" << localVersion << "Server DB:" << serverVersion;

    // The server copy must be strictly newer and hold at least one definition. Local 41 against
    // server 42 installs and saves the server copy; 42 against 42 keeps the local one and writes
    // nothing.
    if (serverUsable && server.firmwareCount() > 0 && localVersion < serverVersion) {
        m_database = server;
        const QString text = QCoreApplication::translate("ArbenixWindow", "Downloaded %1 firmware definitions");
        emit statusBarMessage(text.arg(m_database.firmwareCount()), m_timing.statusMessageMs);
        // A failed save is only logged, and the downloaded catalog stays in use. Having no folder
        // is a normal case and is not logged.
        if (!saveLocalCopy(body) && !localFilePath().isEmpty())
            qInfo() << "Could not save the firmware catalog to" << QDir::toNativeSeparators(localFilePath());
    } else {
        // Failed, unusable, empty, equal and older server answers all end here. The local catalog
        // may itself be empty, which then makes m_catalogAvailable false.
        m_database = local;
        const QString text = QCoreApplication::translate("ArbenixWindow", "%1 local file firmware definitions");
        emit statusBarMessage(text.arg(m_database.firmwareCount()), m_timing.statusMessageMs);
    }

    m_catalogAvailable = m_database.firmwareCount() > 0;
    qInfo() << "Num FW definitions:" << m_database.firmwareCount();
    // The options are single bits: 24 (8 + 16) sets both flags, 8 only this one, and 0 clears
    // both.
    m_enableHttpServerAutomatically = (m_database.options & kEnableHttpServerAutomatically) != 0;
    m_switchPowerSaveToNormal = (m_database.options & kSwitchPowerSaveToNormal) != 0;

    // Sent after the message about the local copy, so that the error is the text that remains.
    if (status != 0) {
        const QString text = QCoreApplication::translate(
            "ArbenixWindow", "Error %1 downloading firmware definitions. Check Internet connection and restart.");
        emit statusBarMessage(text.arg(status), 0); // stays until another message replaces it
        qInfo() << "Error" << status << "downloading firmware definitions";
    }

    // Cleared before the signals below, so their receivers already see isDownloading() as false.
    // Deletion is deferred because this slot is running on the downloader's own signal.
    m_downloader->deleteLater();
    m_downloader = nullptr;
    emit catalogInstalled(m_catalogAvailable);
    emit controlsChanged();

    // Asked after both signals, so directly connected slots have updated their controls before the
    // answer is taken.
    const bool searchAllowed = !m_searchAllowed || m_searchAllowed();
    if (searchAllowed && m_catalogAvailable)
        QTimer::singleShot(m_timing.firstSearchDelayMs, this, &CatalogLoader::firstSearchDue);
    else
        emit firstSearchSkipped();

    // Scheduled after a failed download too. With the default delays it comes two seconds after
    // the first search.
    QTimer::singleShot(m_timing.updateCheckDelayMs, this, &CatalogLoader::applicationUpdateCheckDue);
    emit controlsChanged();
}
