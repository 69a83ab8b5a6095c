#include "cli/CliRunner.h"

#include "acquisition/DownloadExtractFirmware.h"
#include "foundation/FileDownloader.h"
#include "acquisition/FirmwareCacheController.h"
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogLocation.h"
#include "catalog/FirmwareAvailability.h"
#include "cli/FolderDriveSource.h"
#include "cli/HistoryCommands.h"
#include "history/HistoryRecorder.h"
#include "history/RunReportReader.h"
#include "discovery/DisplaySearchUDP.h"
#include "discovery/SearchController.h"
#include "discovery/DisplayQuery.h"
#include "lanupdate/ConfirmationText.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/UpdateStatus.h"
#include "lanupdate/PostUpdateVerifier.h"
#include "lanupdate/PowerSaveChanger.h"
#include "lanupdate/RunReport.h"
#include "lanupdate/UpdateCautions.h"
#include "lanupdate/UpdateQueue.h"
#include "presentation/DisplayRowText.h"
#include "usb/ModelChoice.h"
#include "usb/UsbDriveCopier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>

namespace {

QString tr(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("CliRunner", text, disambiguation);
}

// Longest wait for a search and its control queries when no --timeout is
// given; the queries end on their own time-outs well before it.
constexpr int kSearchLimitMs = 180000;

QString versionOf(const DisplayRow &row)
{
    return row.currentVersion;
}

QString plainText(QString html)
{
    html.replace(QRegularExpression(QStringLiteral("<br\\s*/?>|</tr>|</p>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("\n"));
    html.replace(QRegularExpression(QStringLiteral("</td>")), QStringLiteral("  "));
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QLatin1String("&quot;"), QLatin1String("\""));
    html.replace(QLatin1String("&lt;"), QLatin1String("<"));
    html.replace(QLatin1String("&gt;"), QLatin1String(">"));
    html.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    html.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return html.trimmed();
}

} // namespace

CliRunner::CliRunner(const CliRequest &request, QObject *parent) : QObject(parent), m_request(request) {}

CliRunner::~CliRunner()
{
    // Queries still attached to rows belong to this run; jobs end with the queue.
    delete m_queue;
    m_queue = nullptr;
    for (DisplayRow &row : m_rows) {
        delete row.activeQuery;
        row.activeQuery = nullptr;
    }
}

void CliRunner::interrupt()
{
    if (!m_interrupted)
        note(tr("interrupted: nothing new is started"));
    m_interrupted = true;
}

int CliRunner::setupError(const QString &reason)
{
    std::fprintf(stderr, "arbenix-cli: %s\n", reason.toLocal8Bit().constData());
    return CliUsageError;
}

void CliRunner::note(const QString &text)
{
    std::fprintf(stderr, "arbenix-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void CliRunner::printStdout(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

bool CliRunner::waitFor(const std::function<bool()> &done, int timeoutMs, bool ignoreInterrupt)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    while (!done()) {
        if (m_interrupted && !ignoreInterrupt)
            return false;
        if (timeoutMs > 0 && clock.elapsed() >= timeoutMs)
            return false;
        loop.exec();
    }
    return true;
}

int CliRunner::run()
{
    FileDownloader::setSharedAgentDetails(
        QStringLiteral("%1 | %2 | %3").arg(QSysInfo::prettyProductName()).arg(0).arg(appBuildNumber));
    const ArbenixSettings settings = loadArbenixSettings();
    m_updateLimit = m_request.limit > 0 ? m_request.limit : qBound(1, settings.multiUpdateLimit, 20);
    m_legacySupport = settings.legacySupportEnabled;
    if (!prepareDataFolder())
        return CliUsageError;
    switch (m_request.command) {
    case CliCommand::Discover:
        return runDiscover();
    case CliCommand::Catalog:
        return runCatalog();
    case CliCommand::Download:
        return runDownload();
    case CliCommand::Update:
        return runUpdate();
    case CliCommand::Usb:
        return runUsb();
    }
    return CliUsageError;
}

bool CliRunner::prepareDataFolder()
{
    if (m_request.dataDir.isEmpty()) {
        m_cacheFolder = firmwareDownloadFolder(true);
        if (m_cacheFolder.isEmpty()) {
            setupError(tr("no writable data folder for the firmware cache; give one with --data-dir"));
            return false;
        }
    } else {
        const QString base = QDir(m_request.dataDir).absolutePath();
        m_cacheFolder = base + QStringLiteral("/Firmware");
        if (!QDir().mkpath(m_cacheFolder)) {
            setupError(tr("cannot make the firmware folder \"%1\"").arg(QDir::toNativeSeparators(m_cacheFolder)));
            return false;
        }
        // The cache holds files that get flashed into displays: only the user may change them.
        QFile::setPermissions(m_cacheFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QSaveFile probe(m_cacheFolder + QStringLiteral("/.write-test"));
    if (!probe.open(QIODevice::WriteOnly)) {
        setupError(tr("the firmware folder \"%1\" is not writable").arg(QDir::toNativeSeparators(m_cacheFolder)));
        return false;
    }
    probe.cancelWriting();
    return true;
}

// ---------------------------------------------------------------- catalog

bool CliRunner::loadCatalog(bool preferLocalCopy)
{
    m_catalog = new CatalogLoader(this);
    m_catalog->setCacheFolder(m_cacheFolder);
    // The command line starts no search of its own accord.
    m_catalog->setSearchAllowed([] { return false; });
    const QString localPath = m_catalog->localFilePath();
    if (preferLocalCopy && QFileInfo::exists(localPath)) {
        QFile file(localPath);
        if (file.open(QIODevice::ReadOnly)
            && m_localCatalog.parseDatabase(file.read(CatalogLoader::kLocalFileLimit)) == 0
            && m_localCatalog.firmwareCount() > 0) {
            m_database = &m_localCatalog;
            return true;
        }
        note(tr("the local catalog copy \"%1\" cannot be used; downloading the catalog")
                 .arg(QDir::toNativeSeparators(localPath)));
    }
    bool installed = false;
    connect(m_catalog, &CatalogLoader::catalogInstalled, this, [&installed] { installed = true; });
    // Only the loader's lasting messages (download errors) matter here; the
    // counts it shows in passing would only clutter stderr.
    connect(m_catalog, &CatalogLoader::statusBarMessage, this, [this](const QString &text, int timeoutMs) {
        if (!text.isEmpty() && timeoutMs == 0)
            note(text);
    });
    m_catalog->downloadJsonData();
    if (!waitFor([&installed] { return installed; }, 0)) {
        setupError(tr("interrupted while loading the catalog"));
        return false;
    }
    if (!m_catalog->catalogAvailable()) {
        setupError(tr("no firmware catalog: the catalog server could not be reached (%1) and there is no "
                      "usable local copy")
                       .arg(catalogUrl().toString()));
        return false;
    }
    m_database = &m_catalog->database();
    return true;
}

int CliRunner::runCatalog()
{
    if (!loadCatalog(!m_request.refresh))
        return CliUsageError;
    QList<OutputRecord> records;
    for (int i = 0; i < m_database->firmwareCount(); ++i) {
        FirmwareDefinition d;
        m_database->firmwareAt(i, d);
        records << OutputRecord{
            { QStringLiteral("models"), d.models },
            { QStringLiteral("series"), d.seriesName },
            { QStringLiteral("version"), d.changes.version },
            { QStringLiteral("revision"), d.changes.revision },
            { QStringLiteral("releaseDate"), d.releaseDate },
            { QStringLiteral("lan"), d.updateViaHTTP != 0 },
            { QStringLiteral("usb"), d.updateViaUSB != 0 },
            { QStringLiteral("region"), d.needRegionSelectListingText },
            { QStringLiteral("variant"), d.needSNMatchPosition > 0 ? d.needSNMatchListingText : QString() },
            { QStringLiteral("requiresAppBuild"), d.requiresAppBuild },
            { QStringLiteral("file"), QFileInfo(QUrl(d.downloadLoc).path()).fileName() },
            { QStringLiteral("size"), d.fileSize },
            { QStringLiteral("md5"), d.fileChecksum },
        };
    }
    printStdout(formatRecords(records,
                              { "models", "series", "version", "revision", "releaseDate", "lan", "usb", "region",
                                "variant", "requiresAppBuild", "file", "size", "md5" },
                              m_request.format));
    return CliSuccess;
}

// ---------------------------------------------------------------- discovery

bool CliRunner::findDisplays()
{
    m_udp = new DisplaySearchUDP(this);
    m_search = new SearchController(&m_rows, m_udp, &m_interfaces, this);
    connect(m_udp, &DisplaySearchUDP::resultReady, m_search, &SearchController::onDiscoveryAnswer);
    connect(m_udp, &DisplaySearchUDP::finished, m_search, &SearchController::onSearchFinished);
    m_search->setSwitchPowerSaveToNormal(m_catalog && m_catalog->switchPowerSaveToNormal());
    m_search->setStartupFinished();

    int selector = 0;
    if (m_request.targeted) {
        m_search->setTargetAddressList(m_request.targets);
    } else {
        m_interfaces.refresh(true);
        selector = -1;
        QStringList names;
        for (int i = 0; i < m_interfaces.count(); ++i) {
            names << m_interfaces.entry(i).name;
            if (m_interfaces.entry(i).name == m_request.interfaceName && selector < 0)
                selector = i;
        }
        if (selector < 0) {
            setupError(tr("no usable LAN interface \"%1\" (up, with an IPv4 broadcast address); there are: %2")
                           .arg(m_request.interfaceName,
                                names.isEmpty() ? tr("none") : names.join(QLatin1String(", "))));
            return false;
        }
    }
    m_search->startSearch(!m_request.targeted, selector);
    if (!m_search->searchInProgress()) {
        setupError(tr("the search could not start (UDP port 5320 busy or nothing to send to)"));
        return false;
    }
    const int limit = m_request.timeoutSecs > 0 ? m_request.timeoutSecs * 1000 : kSearchLimitMs;
    const bool finished = waitFor(
        [this] {
            if (m_search->searchInProgress() || m_search->pendingTcpQueries() > 0)
                return false;
            for (const DisplayRow &row : std::as_const(m_rows)) {
                if (row.activeQuery)
                    return false;
            }
            return true;
        },
        limit);
    if (!finished && !m_interrupted)
        note(tr("the search time-out was reached; displays still being queried are listed with what is known"));
    if (!m_interrupted)
        historyRecorder()->recordDisplays(sightingsFromRows(m_rows));
    return !m_interrupted;
}

void CliRunner::evaluateRows(bool autoSelect)
{
    if (!m_database)
        return;
    FirmwareAvailabilityOptions options;
    options.autoSelect = autoSelect;
    options.legacySupportEnabled = m_legacySupport;
    options.appBuildNumber = appBuildNumber;
    evaluateFirmwareAvailability(m_rows, *m_database, options);
}

QStringList CliRunner::displayColumns()
{
    return { "model", "serial", "assetTag", "ip", "mac", "power", "firmware", "components", "series",
             "availability", "latest", "status" };
}

OutputRecord CliRunner::displayRecord(const DisplayRow &row) const
{
    QStringList components;
    for (const QString &c : row.componentVersions) {
        if (!c.isEmpty())
            components << c;
    }
    return {
        { QStringLiteral("model"), row.modelName },
        { QStringLiteral("serial"), row.serialNumber },
        { QStringLiteral("assetTag"), row.assetTag },
        { QStringLiteral("ip"), row.ipAddress.toString() },
        { QStringLiteral("mac"), row.macAddress },
        { QStringLiteral("power"), DisplayRowText::powerStateName(row) },
        { QStringLiteral("firmware"), versionOf(row) },
        { QStringLiteral("components"), components },
        { QStringLiteral("series"), row.catalogSeries },
        { QStringLiteral("availability"), DisplayRowText::availability(row) },
        { QStringLiteral("latest"), row.latestVersion },
        { QStringLiteral("status"), DisplayRowText::status(row, rowTextContext()) },
    };
}

int CliRunner::runDiscover()
{
    if (!loadCatalog(false))
        return CliUsageError;
    if (!findDisplays())
        return m_interrupted ? 130 : CliUsageError;
    evaluateRows(false);
    QList<OutputRecord> records;
    for (const DisplayRow &row : std::as_const(m_rows))
        records << displayRecord(row);
    printStdout(formatRecords(records, displayColumns(), m_request.format));
    return CliSuccess;
}

// ---------------------------------------------------------------- downloads

QHash<QString, int> CliRunner::fetchReleases(const QList<FirmwareDefinition> &releases)
{
    QHash<QString, int> outcome;
    ProgressPrinter progress(stderr);
    for (const FirmwareDefinition &release : releases) {
        const QString key = releaseKey(release);
        if (outcome.contains(key))
            continue;
        const QString name = QFileInfo(QUrl(release.downloadLoc).path()).fileName();
        DownloadExtractFirmware job(0, release, m_cacheFolder);
        if (job.isDownloadedAndValid()) {
            progress.line(tr("%1: already in the cache and verified").arg(name));
            outcome.insert(key, DOWNLOAD_OK);
            continue;
        }
        if (m_interrupted) {
            outcome.insert(key, DOWNLOAD_NETWORK_FAILURE);
            continue;
        }
        int status = -1;
        connect(&job, &DownloadExtractFirmware::statusChanged, this, [&status](int, int s) { status = s; });
        connect(&job, &DownloadExtractFirmware::progressChanged, this,
                [&progress, &name](int, int value, int total, const QString &message) {
                    const int percent = total > 0 ? int(qint64(value) * 100 / total) : 0;
                    progress.progress(QStringLiteral("%1: %2% %3").arg(name).arg(percent).arg(message).trimmed());
                });
        job.start();
        bool cancelled = false;
        waitFor(
            [&] {
                if (m_interrupted && !cancelled) {
                    cancelled = true;
                    job.cancel();
                }
                return status >= 0;
            },
            0, true);
        outcome.insert(key, status);
        if (status == DOWNLOAD_OK)
            progress.line(tr("%1: downloaded and verified").arg(name));
        else
            progress.line(tr("%1: %2").arg(name, FirmwareCacheController::downloadStatusText(status)));
    }
    return outcome;
}

int CliRunner::runDownload()
{
    if (!loadCatalog(false))
        return CliUsageError;
    QList<FirmwareDefinition> releases;
    if (m_request.forDiscovered) {
        if (!findDisplays())
            return m_interrupted ? 130 : CliUsageError;
        evaluateRows(false);
        for (const DisplayRow &row : std::as_const(m_rows)) {
            FirmwareDefinition release;
            if (m_database->findFirmwareForDisplay(row.modelName, row.serialNumber, release) == 0)
                releases << release;
        }
        if (releases.isEmpty()) {
            note(tr("no display found has firmware in the catalog"));
            return CliSuccess;
        }
    } else {
        for (const QString &model : std::as_const(m_request.models)) {
            const QList<int> indexes = m_database->firmwareIndexesForModel(model);
            if (indexes.isEmpty())
                return setupError(tr("unknown model \"%1\": the catalog has no release for it").arg(model));
            for (int index : indexes) {
                FirmwareDefinition release;
                m_database->firmwareAt(index, release);
                releases << release;
            }
        }
    }
    const QHash<QString, int> outcome = fetchReleases(releases);
    if (m_interrupted)
        return 130;
    for (int status : outcome) {
        if (status != DOWNLOAD_OK)
            return CliDisplayFailed;
    }
    return CliSuccess;
}

// ---------------------------------------------------------------- LAN update

int CliRunner::runUpdate()
{
    // A report that cannot be written is found out before any display is touched.
    if (!m_request.reportPath.isEmpty()) {
        const QFileInfo info(m_request.reportPath);
        QSaveFile probe(info.absoluteFilePath());
        if (info.isDir() || !probe.open(QIODevice::WriteOnly))
            return setupError(tr("the report \"%1\" cannot be written").arg(m_request.reportPath));
        probe.cancelWriting();
    }
    if (!loadCatalog(false))
        return CliUsageError;
    if (!findDisplays())
        return m_interrupted ? CliDisplayFailed : CliUsageError;
    evaluateRows(true);

    // The window's pre-selection (newer firmware installable over the LAN),
    // narrowed by model and serial; displays named explicitly may also be
    // rewritten with the same version unless --only-outdated is given.
    const bool named = !m_request.models.isEmpty() || !m_request.serials.isEmpty();
    for (DisplayRow &row : m_rows) {
        bool wanted = row.updateSelected;
        if (named) {
            const bool modelOk = m_request.models.isEmpty()
                || m_request.models.contains(row.modelName, Qt::CaseInsensitive);
            const bool serialOk = m_request.serials.isEmpty() || m_request.serials.contains(row.serialNumber);
            const bool installable = DisplayRowText::isUpdatable(row)
                && (row.legacyModel == 0 || m_legacySupport);
            wanted = modelOk && serialOk
                && (row.updateSelected || (!m_request.onlyOutdated && installable && row.firmwareStatus != 5));
        }
        if (m_request.onlyOutdated && row.firmwareStatus != 6)
            wanted = false;
        row.updateSelected = wanted;
    }
    for (const QString &model : std::as_const(m_request.models)) {
        if (m_database->firmwareIndexesForModel(model).isEmpty())
            return setupError(tr("unknown model \"%1\": the catalog has no release for it").arg(model));
    }

    QList<int> plan;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).updateSelected)
            plan << i;
    }

    // The cautions and the plan, as the window shows them before an update.
    ConfirmationText::Options options;
    options.simultaneousUpdateLimit = m_updateLimit;
    options.switchPowerSaveToNormal = m_catalog->switchPowerSaveToNormal();
    options.showAssetTag = true;
    for (int i : std::as_const(plan))
        m_rows[i].downloadState = 3; // counted in the plan's estimate
    const ConfirmationText confirmation = ConfirmationText::build(m_rows, options);
    for (int i : std::as_const(plan))
        m_rows[i].downloadState = 0;
    std::fprintf(stderr, "%s\n\n%s\n\n%s\n\n%s\n\n", plainText(updateCautionsText()).toLocal8Bit().constData(),
                 plainText(confirmation.heading).toLocal8Bit().constData(),
                 plainText(confirmation.mainText).toLocal8Bit().constData(),
                 plainText(confirmation.endMessage).remove(plainText(
                     QCoreApplication::translate("ConfirmationText", "<br><b>Are you sure you want to proceed?</b>")))
                     .trimmed().toLocal8Bit().constData());
    std::fflush(stderr);

    if (plan.isEmpty()) {
        note(tr("no display needs or matches an update"));
        if (m_request.yes) {
            // A run that had nothing to do still leaves its (empty) record.
            RunReport report;
            report.setRunStart(QDateTime::currentDateTime());
            report.setRunEnd(QDateTime::currentDateTime());
            if (!writeReport(report))
                return CliUsageError;
        }
        return CliSuccess;
    }
    if (!m_request.yes) {
        note(tr("nothing was changed: add --yes to update these %1 display(s)").arg(plan.size()));
        return CliSuccess;
    }
    return executePlan(plan);
}

int CliRunner::executePlan(const QList<int> &plan)
{
    const QDateTime runStart = QDateTime::currentDateTime();
    QHash<int, QString> failure; // row -> why it was not updated
    QHash<int, QString> versionBefore;
    for (int i : plan)
        versionBefore.insert(i, m_rows.at(i).currentVersion);
    auto outcomeLine = [this](int i, const QString &event, const QString &text) {
        const DisplayRow &row = m_rows.at(i);
        const OutputRecord record{ { QStringLiteral("event"), event },
                                   { QStringLiteral("ip"), row.ipAddress.toString() },
                                   { QStringLiteral("model"), row.modelName },
                                   { QStringLiteral("serial"), row.serialNumber },
                                   { QStringLiteral("status"), text } };
        if (m_request.format == OutputFormat::Json)
            printStdout(formatRecordLine(record, OutputFormat::Json) + QLatin1Char('\n'));
        else
            printStdout(QStringLiteral("%1 %2 %3: %4\n").arg(row.ipAddress.toString(), row.modelName,
                                                              row.serialNumber, text));
    };

    // 1. The firmware of every planned display into the cache, verified.
    QList<FirmwareDefinition> releases;
    QHash<int, QString> keyOfRow;
    for (int i : plan) {
        FirmwareDefinition release;
        if (m_database->findFirmwareForDisplay(m_rows.at(i).modelName, m_rows.at(i).serialNumber, release) == 0) {
            releases << release;
            keyOfRow.insert(i, releaseKey(release));
        }
    }
    const QHash<QString, int> fetched = fetchReleases(releases);
    for (int i : plan) {
        const int status = fetched.value(keyOfRow.value(i), -1);
        DisplayRow &row = m_rows[i];
        if (m_interrupted) {
            failure.insert(i, tr("not started: interrupted"));
            row.updateSelected = false;
        } else if (status != DOWNLOAD_OK) {
            row.downloadState = 1;
            row.updateSelected = false;
            failure.insert(i, FirmwareCacheController::downloadStatusText(status));
        } else {
            row.downloadState = 3;
        }
    }

    // 2. Power-save settings that would stop an update, changed over the control link.
    if (!m_interrupted) {
        PowerSaveChanger powerSave(&m_rows);
        bool queueRequested = false;
        connect(&powerSave, &PowerSaveChanger::queueRequested, this, [&queueRequested] { queueRequested = true; });
        powerSave.startPowerSaveChanges();
        waitFor([&queueRequested] { return queueRequested; }, 0, true);
        for (int i : plan) {
            if (!failure.contains(i) && !m_rows.at(i).updateSelected)
                failure.insert(i, DisplayRowText::status(m_rows.at(i), rowTextContext()));
        }
    }

    // 3. The queue: at most the limit at once, the others waiting. Each
    //    display that reports success is re-read once it has restarted.
    QHash<int, QString> shown;
    QHash<int, QDateTime> jobStart;
    QHash<int, QDateTime> jobEnd;
    QHash<int, VerificationResult> verified;
    QHash<int, PostUpdateVerifier *> verifiers;
    auto startVerification = [&, this](int i) {
        const DisplayRow &row = m_rows.at(i);
        auto *verifier = new PostUpdateVerifier(this);
        verifiers.insert(i, verifier);
        connect(verifier, &PostUpdateVerifier::finished, this, [&, this, i](const VerificationResult &result) {
            verified.insert(i, result);
            verifiers.take(i)->deleteLater();
            outcomeLine(i, QStringLiteral("progress"), result.text());
        });
        VerificationTarget target;
        target.address = row.ipAddress;
        target.seriesByUdp = row.seriesByUdp;
        target.expectedVersion = row.latestVersion;
        target.restartWaitSecs = PostUpdateVerifier::restartWaitSecs(row.updateViaHTTPDurationSecs);
        outcomeLine(i, QStringLiteral("progress"),
                    tr("re-reading the firmware version after the restart (in %1 s)").arg(target.restartWaitSecs));
        verifier->start(target);
    };
    if (!m_interrupted) {
        m_queue = new UpdateQueue(&m_rows, m_database, nullptr, this);
        m_queue->setCacheFolder(m_cacheFolder);
        m_queue->setSimultaneousUpdateLimit(m_updateLimit);
        m_queue->setApplicationSwitches(m_catalog->enableHttpServerAutomatically(),
                                        m_catalog->switchPowerSaveToNormal());
        connect(m_queue, &UpdateQueue::rowChanged, this, [&, this](int i) {
            if (!plan.contains(i))
                return;
            const DisplayRow &changed = m_rows.at(i);
            if (changed.updateState == UPDATE_RUNNING && !jobStart.contains(i))
                jobStart.insert(i, QDateTime::currentDateTime());
            if (changed.updateState == UPDATE_IDLE && jobStart.contains(i) && !jobEnd.contains(i)) {
                jobEnd.insert(i, QDateTime::currentDateTime());
                if (changed.updateResult == UPDATE_COMPLETE)
                    startVerification(i);
            }
            const QString text = DisplayRowText::status(m_rows.at(i), rowTextContext());
            // A new line when the phase or the percentage moves, not for every tick of the estimate.
            QString key = text;
            key.remove(QRegularExpression(QStringLiteral("-?\\d+:\\d\\d")));
            if (!text.isEmpty() && shown.value(i) != key) {
                shown.insert(i, key);
                outcomeLine(i, QStringLiteral("progress"), text);
            }
        });
        m_queue->queueUpdates();
        bool cancelled = false;
        waitFor(
            [&, this] {
                if (m_interrupted && !cancelled) {
                    cancelled = true;
                    for (int i : plan) {
                        if (m_rows.at(i).updateState == UPDATE_QUEUED)
                            failure.insert(i, tr("not started: interrupted"));
                    }
                    m_queue->cancelQueuedUpdates();
                    note(tr("queued displays will not be started; waiting for %1 running update(s) to end")
                             .arg(m_queue->runningUpdates()));
                }
                if (m_interrupted && !verifiers.isEmpty()) {
                    // Reading back is not worth keeping an interrupted run alive for.
                    for (auto it = verifiers.begin(); it != verifiers.end(); ++it) {
                        it.value()->cancel();
                        it.value()->deleteLater();
                    }
                    verifiers.clear();
                }
                return !m_queue->isActive() && verifiers.isEmpty();
            },
            0, true);
    }

    // 4. The outcome of every planned display, and the run report.
    RunReport report;
    report.setRunStart(runStart);
    report.setRunEnd(QDateTime::currentDateTime());
    int failed = 0;
    for (int i : plan) {
        const DisplayRow &row = m_rows.at(i);
        RunReportEntry entry;
        entry.model = row.modelName;
        entry.serial = row.serialNumber;
        entry.mac = row.macAddress;
        entry.ip = row.ipAddress.toString();
        entry.assetTag = row.assetTag;
        entry.series = row.catalogSeries > 0 ? QString::number(row.catalogSeries) : QString();
        entry.versionBefore = versionBefore.value(i);
        entry.targetVersion = row.latestVersion;
        entry.jobStart = jobStart.value(i);
        entry.jobEnd = jobEnd.value(i);
        if (failure.contains(i)) {
            const bool cancelled = m_interrupted && !jobStart.contains(i);
            entry.outcome = cancelled ? RunOutcome::Cancelled : RunOutcome::Failed;
            entry.statusText = failure.value(i);
        } else if (row.updateResult == UPDATE_CANCELLED) {
            // Stopped before the display wrote firmware: cancelled, as the window's report has it.
            entry.outcome = RunOutcome::Cancelled;
            entry.statusText = QCoreApplication::translate("UpdateStatus", "Cancelled");
        } else if (row.updateResult != UPDATE_COMPLETE) {
            entry.outcome = jobStart.contains(i) ? RunOutcome::Failed : RunOutcome::Cancelled;
            entry.statusText = jobStart.contains(i) ? updateStatusText(row.updateResult) : tr("not started: interrupted");
        } else if (verified.contains(i)) {
            const VerificationResult &result = verified.value(i);
            entry.versionAfter = result.reportedVersion;
            entry.outcome = result.outcome == VerificationOutcome::Verified ? RunOutcome::Verified
                : result.outcome == VerificationOutcome::VersionMismatch   ? RunOutcome::Mismatch
                                                                             : RunOutcome::NotVerified;
            entry.statusText = result.text();
        } else {
            entry.outcome = RunOutcome::NotVerified;
            entry.statusText = tr("Not verified: interrupted before the display was re-read");
        }
        if (entry.outcome != RunOutcome::Verified)
            ++failed;
        const QString text = entry.outcome == RunOutcome::Verified
            ? entry.statusText
            : tr("FAILED (%1): %2").arg(RunReport::outcomeKey(entry.outcome), entry.statusText);
        outcomeLine(i, QStringLiteral("result"), text);
        report.addEntry(entry);
    }
    if (m_request.format != OutputFormat::Json) {
        QList<OutputRecord> results;
        for (const RunReportEntry &e : report.entries())
            results << OutputRecord{ { QStringLiteral("ip"), e.ip }, { QStringLiteral("model"), e.model },
                                     { QStringLiteral("serial"), e.serial }, { QStringLiteral("before"), e.versionBefore },
                                     { QStringLiteral("after"), e.versionAfter },
                                     { QStringLiteral("outcome"), RunReport::outcomeKey(e.outcome) },
                                     { QStringLiteral("status"), e.statusText } };
        printStdout(QLatin1Char('\n')
                    + formatRecords(results, { "ip", "model", "serial", "before", "after", "outcome", "status" },
                                    m_request.format));
    }
    if (!writeReport(report))
        return CliUsageError;
    note(tr("%1 of %2 display(s) updated and verified").arg(plan.size() - failed).arg(plan.size()));
    return failed == 0 ? CliSuccess : CliDisplayFailed;
}

// ---------------------------------------------------------------- USB

int CliRunner::runUsb()
{
    if (!loadCatalog(false))
        return CliUsageError;
    const QString model = m_request.models.constFirst();
    FirmwareDefinition release;
    if (m_database->firmwareIndexesForModel(model).isEmpty())
        return setupError(tr("unknown model \"%1\": the catalog has no release for it").arg(model));
    if (resolveModelChoice(*m_database, model, m_request.region, m_request.variant, release) != 0) {
        const ModelVariants variants = modelVariantsFor(*m_database, model);
        return setupError(tr("no release of \"%1\" fits the region and variant given (regions: %2; variants: %3)")
                              .arg(model, variants.regionVariants.join(QLatin1String(", ")),
                                   variants.modelVariants.join(QLatin1String(", "))));
    }
    if (release.updateViaUSB == 0)
        return setupError(tr("the release for \"%1\" cannot be installed from a USB drive").arg(model));
    if (!QDir().mkpath(m_request.toDir))
        return setupError(tr("cannot make the folder \"%1\"").arg(m_request.toDir));
    const QString target = QDir(m_request.toDir).absolutePath();
    {
        QSaveFile probe(target + QStringLiteral("/.write-test"));
        if (!probe.open(QIODevice::WriteOnly))
            return setupError(tr("the folder \"%1\" is not writable").arg(m_request.toDir));
        probe.cancelWriting();
    }

    const QHash<QString, int> fetched = fetchReleases({ release });
    if (m_interrupted)
        return 130;
    if (fetched.value(releaseKey(release), -1) != DOWNLOAD_OK)
        return CliDisplayFailed;

    FolderDriveSource drives(target);
    UsbDriveCopier copier(m_cacheFolder, release, drives);
    ProgressPrinter progress(stderr);
    connect(&copier, &UsbDriveCopier::progressChanged, this,
            [&progress](int, int value, int total, const QString &message) {
                const int percent = total > 0 ? int(qint64(value) * 100 / total) : 0;
                progress.progress(QStringLiteral("%1% %2").arg(percent).arg(message).trimmed());
            });
    const UsbCopyResult result = copier.copyFilesToDrive(target);
    progress.finish();
    if (result != USB_COPY_OK) {
        note(usbCopyResultText(result));
        return CliDisplayFailed;
    }
    for (const UnpackedFileInfo &file : usbFileList(release))
        progress.line(tr("written and verified: %1").arg(file.fileName));
    return CliSuccess;
}

DisplayRowText::Context CliRunner::rowTextContext() const
{
    DisplayRowText::Context context;
    context.enableHttpServerAutomatically = m_catalog && m_catalog->enableHttpServerAutomatically();
    context.legacySupport = m_legacySupport;
    return context;
}

bool CliRunner::writeReport(const RunReport &report)
{
    if (m_request.reportPath.isEmpty()) {
        const RunReport::WriteResult written = report.write(RunReport::reportsFolderBeside(m_cacheFolder));
        if (!written.ok) {
            setupError(written.error);
            recordRun(report, QString(), QString()); // without files, the history is its only record
            return false;
        }
        note(tr("run report: %1 and %2").arg(QDir::toNativeSeparators(written.csvPath),
                                               QDir::toNativeSeparators(written.jsonPath)));
        recordRun(report, written.csvPath, written.jsonPath);
        return true;
    }
    // The file named, and the same report as JSON beside it: both or neither.
    const QFileInfo info(m_request.reportPath);
    const QString csvPath = info.absoluteFilePath();
    const QString jsonPath = info.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0
        ? csvPath + QStringLiteral(".json")
        : info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".json");
    const bool existedBefore = QFileInfo::exists(jsonPath);
    QSaveFile json(jsonPath);
    QSaveFile csv(csvPath);
    // Flushed before each commit, which does not report a failed final write.
    const bool jsonOk = json.open(QIODevice::WriteOnly) && json.write(report.toJson()) >= 0 && json.flush() && json.commit();
    const bool csvOk = jsonOk && csv.open(QIODevice::WriteOnly) && csv.write(report.toCsv()) >= 0 && csv.flush() && csv.commit();
    if (!csvOk) {
        if (jsonOk && !existedBefore)
            QFile::remove(jsonPath);
        setupError(tr("the report \"%1\" could not be written").arg(QDir::toNativeSeparators(jsonOk ? csvPath : jsonPath)));
        recordRun(report, QString(), QString());
        return false;
    }
    note(tr("run report: %1 and %2").arg(QDir::toNativeSeparators(csvPath), QDir::toNativeSeparators(jsonPath)));
    recordRun(report, csvPath, jsonPath);
    return true;
}

FleetHistoryRecorder *CliRunner::historyRecorder()
{
    if (!m_history)
        m_history = commandLineHistoryRecorder(m_cacheFolder);
    return m_history.get();
}

void CliRunner::recordRun(const RunReport &report, const QString &csvPath, const QString &jsonPath)
{
    const QString plan = tr("%1 display(s), %2 at once").arg(report.size()).arg(m_updateLimit);
    historyRecorder()->recordRun(
        historyRunFromReport(report, QLatin1String(HistoryFrontEnd::kCommandLine), plan, csvPath, jsonPath));
}
