/*
 * Runs one command of the command-line program from request to exit status. The run settles limits
 * and folder first, then hands over to a command; the commands share the catalog, the display rows
 * and the download step, so the catalog is loaded before the search, and the rows are evaluated
 * after it. The work underneath is asynchronous: waitFor turns an event loop until signals have
 * produced the awaited state, and interrupt() just sets a flag and a counter that the waits and
 * commands look at. Result records go to stdout and messages to stderr, so the output can be
 * piped.
 */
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
#include "lanupdate/LanUpdateReadiness.h"
#include "lanupdate/UpdateStatus.h"
#include "lanupdate/PostUpdateVerifier.h"
#include "lanupdate/PowerSaveChanger.h"
#include "lanupdate/RunReport.h"
#include "lanupdate/UpdateCautions.h"
#include "lanupdate/UpdateQueue.h"
#include "lanupdate/UpdateRunTracker.h"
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

// Works in a fixed order: tags that end a line or a cell become breaks or spaces, the remaining
// tags are removed, and entities are decoded after that. Decoding earlier would turn an escaped
// "&lt;b&gt;" into something that looks like a tag and is then removed from the text.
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
    // The ampersand has to be decoded last. The text "&amp;lt;" stands for the literal "&lt;";
    // decoding the ampersand first would let the "&lt;" step turn it into "<".
    html.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return html.trimmed();
}

} // namespace

CliRunner::CliRunner(const CliRequest &request, QObject *parent) : QObject(parent), m_request(request) {}

// The queue is a child object, but the QObject destructor that deletes children runs after the
// members of this class are gone, and the queue was given a pointer to m_rows. Deleting it here
// lets it end while the rows still exist.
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

// Only records the request and prints the answer; nothing is stopped from here. waitFor notices
// the flag at its next tick, and executePlan compares the counter with the interrupts it has
// already handled, which is how it tells a first press from a second.
void CliRunner::interrupt()
{
    ++m_interruptCount;
    m_interrupted = true;
    // Said even with -q: the operator pressed a key and waits for an answer.
    if (m_interruptCount == 1) {
        // The tracker is created in executePlan after the downloads. Until then no display is
        // being updated, so an interrupted update command says that it stops, like the other
        // commands.
        if (m_request.command == CliCommand::Update && m_tracker)
            say(tr("interrupted: no further display is started; running updates finish and are re-read "
                   "(press Ctrl-C again to cancel the updates that have not started writing firmware)"));
        else
            say(tr("interrupted: stopping"));
    } else if (m_request.command == CliCommand::Update && m_tracker) {
        say(tr("interrupted again: cancelling the updates that may still be cancelled; a display that is "
               "writing firmware is never cut off and runs to its end"));
    } else {
        say(tr("interrupted again: already stopping"));
    }
}

void CliRunner::say(const QString &text)
{
    std::fprintf(stderr, "arbenix-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Prints even with -q and returns the usage status, so a command can report the reason and leave
// in a single return statement. Callers with another return type ignore the value.
int CliRunner::setupError(const QString &reason)
{
    std::fprintf(stderr, "arbenix-cli: %s\n", reason.toLocal8Bit().constData());
    return CliUsageError;
}

void CliRunner::note(const QString &text)
{
    if (m_request.quiet)
        return;
    std::fprintf(stderr, "arbenix-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Flushes after each call, so a program reading the output through a pipe gets the progress
// records while an update is still running and not when a buffer happens to fill.
void CliRunner::printStdout(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Processes events until done() holds and returns true, or returns false on a time-out or an
// interrupt. A timeoutMs of 0 or less means no time limit. With ignoreInterrupt set and no limit,
// done() is the one way out, so its condition must come true in failure cases too.
bool CliRunner::waitFor(const std::function<bool()> &done, int timeoutMs, bool ignoreInterrupt)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    // done() is asked before the interrupt and the time limit, so a result that is already there
    // counts even when one of them has struck as well. It runs about every 20 ms, and some callers
    // use it to act on interrupts, so it has to be quick and bear repeated calls.
    while (!done()) {
        if (m_interrupted && !ignoreInterrupt)
            return false;
        if (timeoutMs > 0 && clock.elapsed() >= timeoutMs)
            return false;
        // Handles events until the timer quits the loop. An interrupt sends no signal to this
        // loop, so without the tick it would go unnoticed until something else ended exec().
        loop.exec();
    }
    return true;
}

int CliRunner::run()
{
    FileDownloader::setSharedAgentDetails(
        QStringLiteral("%1 | %2 | %3").arg(QSysInfo::prettyProductName()).arg(0).arg(appBuildNumber));
    const ArbenixSettings settings = loadArbenixSettings();
    // A limit on the command line wins as it stands; the stored setting is clamped to 1 to 20, so
    // a stored 50 gives 20 and a stored 0 gives 1.
    m_updateLimit = m_request.limit > 0 ? m_request.limit : qBound(1, settings.multiUpdateLimit, 20);
    // For these two, 0 is a value the user can give, so a negative number stands for "not given"
    // and the test is >= 0, unlike the limit above.
    m_rolloutPolicy.firstStage = m_request.firstStage >= 0 ? m_request.firstStage : settings.rolloutFirstStage;
    m_rolloutPolicy.maxFailures = m_request.maxFailures >= 0 ? m_request.maxFailures : settings.rolloutMaxFailures;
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

// Settles m_cacheFolder, on which the catalog, the downloads, the run reports and the history all
// depend, so it runs before the commands. It reports its own errors; the caller just turns false
// into the exit status.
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
    // Opening a file for writing is the real test, since a folder can exist and still refuse new
    // files. QSaveFile writes to a temporary file, and cancelling leaves nothing behind under the
    // probe's name.
    QSaveFile probe(m_cacheFolder + QStringLiteral("/.write-test"));
    if (!probe.open(QIODevice::WriteOnly)) {
        setupError(tr("the firmware folder \"%1\" is not writable").arg(QDir::toNativeSeparators(m_cacheFolder)));
        return false;
    }
    probe.cancelWriting();
    return true;
}

// ---------------------------------------------------------------- catalog

bool CliRunner::loadCatalog(bool preferLocalCopy, bool required)
{
    // On success m_database points either at m_localCatalog or at the loader's own database, and
    // the commands read the catalog through that pointer alone. The loader is created in both
    // cases, because it knows the path of the local copy. On failure m_database is not set here.
    m_catalog = new CatalogLoader(this);
    m_catalog->setCacheFolder(m_cacheFolder);
    // The command line starts no search of its own accord.
    m_catalog->setSearchAllowed([] { return false; });
    const QString localPath = m_catalog->localFilePath();
    if (preferLocalCopy && QFileInfo::exists(localPath)) {
        // The local copy counts only if it opens, parses and holds at least one release; otherwise
        // the catalog is downloaded. Reading stops at the loader's size limit, so a longer file is
        // cut off and its JSON no longer parses.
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
    // There is no time limit here, so false can only mean an interrupt. That is why the message
    // names nothing else.
    if (!waitFor([&installed] { return installed; }, 0)) {
        if (required)
            setupError(tr("interrupted while loading the catalog"));
        return false;
    }
    // The signal alone does not prove that there is a catalog, so this is asked separately.
    // Whether its absence ends the command depends on required: an update cannot go on without
    // releases, a plain listing can.
    if (!m_catalog->catalogAvailable()) {
        if (!required) {
            note(tr("no firmware catalog (%1 could not be reached and there is no usable local copy): the "
                    "displays are listed with availability \"unknown\"")
                     .arg(catalogUrl().toString()));
            return false;
        }
        setupError(tr("no firmware catalog: the catalog server could not be reached (%1) and there is no "
                      "usable local copy")
                       .arg(catalogUrl().toString()));
        return false;
    }
    m_database = &m_catalog->database();
    return true;
}

// Prefers the local copy unless a refresh is requested, so listing the catalog usually needs no
// network once a usable copy exists. No display is searched for.
int CliRunner::runCatalog()
{
    if (!loadCatalog(!m_request.refresh))
        return CliUsageError;
    QList<OutputRecord> records;
    for (int i = 0; i < m_database->firmwareCount(); ++i) {
        FirmwareDefinition d;
        m_database->firmwareAt(i, d);
        // Version and revision come from the changes entry, the one newerChangeLists also compares
        // with, and not from the release's own version field. The variant is filled just for
        // releases with a serial-number condition, and the file name is the last part of the
        // download address without its query.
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
    emitRecords(QStringLiteral("release"), records,
                { "models", "series", "version", "revision", "releaseDate", "lan", "usb", "region", "variant",
                  "requiresAppBuild", "file", "size", "md5" },
                true);
    return CliSuccess;
}

// ---------------------------------------------------------------- discovery

bool CliRunner::findDisplays()
{
    // Searches, waits for the follow-up queries and leaves the displays in m_rows. The signals are
    // connected before the search starts, so early answers are not lost. False has two meanings:
    // an interrupt, or an error already printed; callers look at m_interrupted to choose the exit
    // status.
    m_udp = new DisplaySearchUDP(this);
    m_search = new SearchController(&m_rows, m_udp, &m_interfaces, this);
    connect(m_udp, &DisplaySearchUDP::resultReady, m_search, &SearchController::onDiscoveryAnswer);
    connect(m_udp, &DisplaySearchUDP::finished, m_search, &SearchController::onSearchFinished);
    m_search->setSwitchPowerSaveToNormal(m_catalog && m_catalog->switchPowerSaveToNormal());
    m_search->setStartupFinished();

    // With targets given, the address list decides and the selector stays 0. Otherwise -1 means
    // "not found yet", and the loop below replaces it with the index of the first interface of the
    // requested name, while still collecting the names for the error message.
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
    // startSearch returns no result that is used here, so a failed start shows in the search not
    // being in progress. Without this test the wait below could end at once and report an empty
    // network.
    if (!m_search->searchInProgress()) {
        setupError(tr("the search could not start (UDP port 5320 busy or nothing to send to)"));
        return false;
    }
    // The request gives seconds, the wait takes milliseconds: a time-out of 30 becomes 30000. Zero
    // or less selects the default of three minutes.
    const int limit = m_request.timeoutSecs > 0 ? m_request.timeoutSecs * 1000 : kSearchLimitMs;
    // The end of the search is not enough, because answers lead to control queries that fill in
    // the rows. The wait lasts until no query is pending and no row still has one attached.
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
    // Reaching the time limit is not a failure: the method goes on and returns true, and the
    // displays found so far are used.
    if (!finished && !m_interrupted)
        note(tr("the search time-out was reached; displays still being queried are listed with what is known"));
    // An interrupted search may have missed displays, so its partial result is kept out of the
    // history.
    if (!m_interrupted)
        historyRecorder()->recordDisplays(sightingsFromRows(m_rows));
    return !m_interrupted;
}

void CliRunner::evaluateRows(bool autoSelect)
{
    // Without a catalog there is nothing to compare with. The rows stay as the search left them,
    // and displayRecord writes "unknown" for their availability.
    if (!m_database)
        return;
    // autoSelect asks for the update pre-selection. Only the update command sets it and then reads
    // updateSelected; listing and downloading need just the comparison.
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
    // Empty component versions are dropped, so the list in the record can be shorter than the one
    // in the row, and a position in it does not name a component.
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
        { QStringLiteral("availability"), m_database ? DisplayRowText::availability(row) : QStringLiteral("unknown") },
        { QStringLiteral("latest"), row.latestVersion },
        { QStringLiteral("status"), DisplayRowText::status(row, rowTextContext()) },
    };
}

int CliRunner::runDiscover()
{
    // Listing displays needs no catalog: without one their availability is unknown.
    loadCatalog(false, false);
    // loadCatalog returns false both for an interrupt and for a missing catalog, and only the
    // first ends this command. So the flag is tested here and not the return value.
    if (m_interrupted)
        return CliInterrupted;
    if (!findDisplays())
        return m_interrupted ? CliInterrupted : CliUsageError;
    evaluateRows(false);
    QList<OutputRecord> records;
    for (const DisplayRow &row : std::as_const(m_rows))
        records << displayRecord(row);
    // Written before the test for an empty list, so a reader of stdout gets its output in the
    // requested format even when no display answered.
    emitRecords(QStringLiteral("display"), records, displayColumns(), true);
    if (m_rows.isEmpty()) {
        note(tr("no display found"));
        return CliNothingToDo;
    }
    return CliSuccess;
}

// ---------------------------------------------------------------- downloads

QHash<QString, int> CliRunner::fetchReleases(const QList<FirmwareDefinition> &releases)
{
    // Brings the releases into the cache one after another and maps each release key to its
    // download status. Releases with equal keys are fetched once: ten displays of one model cost a
    // single download, and callers find its result again through releaseKey().
    QHash<QString, int> outcome;
    ProgressPrinter progress(stderr);
    for (const FirmwareDefinition &release : releases) {
        const QString key = releaseKey(release);
        if (outcome.contains(key))
            continue;
        const QString name = QFileInfo(QUrl(release.downloadLoc).path()).fileName();
        DownloadExtractFirmware job(0, release, m_cacheFolder);
        // Checked before the interrupt, so a file that is already there and valid counts as
        // fetched even after Ctrl-C. Releases that would need the network are then entered as
        // failed without starting a job.
        if (job.isDownloadedAndValid()) {
            progress.line(tr("%1: already in the cache and verified").arg(name));
            outcome.insert(key, DOWNLOAD_OK);
            continue;
        }
        if (m_interrupted) {
            outcome.insert(key, DOWNLOAD_NETWORK_FAILURE);
            continue;
        }
        // -1 means that the job has not reported yet; the wait below ends with the first status of
        // 0 or more. The handler writes to this local variable, so it has to outlive the job's
        // signals.
        int status = -1;
        connect(&job, &DownloadExtractFirmware::statusChanged, this, [&status](int, int s) { status = s; });
        connect(&job, &DownloadExtractFirmware::progressChanged, this,
                [&progress, &name](int, int value, int total, const QString &message) {
                    // The product is formed in 64 bits: 50000000 bytes times 100 is 5000000000,
                    // more than an int can hold. A total of 0 or less, while the size is unknown,
                    // shows 0 percent and avoids a division by zero.
                    const int percent = total > 0 ? int(qint64(value) * 100 / total) : 0;
                    progress.progress(QStringLiteral("%1: %2% %3").arg(name).arg(percent).arg(message).trimmed());
                });
        job.start();
        bool cancelled = false;
        // The job lives on the stack, so leaving the loop while it runs would destroy it in
        // mid-download. The wait therefore ignores the interrupt, asks the job to cancel once and
        // goes on until the job reports its end.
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

// Collects the releases first and downloads them together. For discovered displays the serial
// number picks one release per display; for named models there is no serial number, so each
// release listing the model is taken. Duplicates in the list do no harm, since fetchReleases
// merges them.
int CliRunner::runDownload()
{
    if (!loadCatalog(false))
        return CliUsageError;
    QList<FirmwareDefinition> releases;
    if (m_request.forDiscovered) {
        if (!findDisplays())
            return m_interrupted ? CliInterrupted : CliUsageError;
        evaluateRows(false);
        // A display without a release in the catalog is passed over here. It becomes an error
        // neither for the others nor for the exit status, unless no display has one.
        for (const DisplayRow &row : std::as_const(m_rows)) {
            FirmwareDefinition release;
            if (m_database->findFirmwareForDisplay(row.modelName, row.serialNumber, release) == 0)
                releases << release;
        }
        if (releases.isEmpty()) {
            note(tr("no display found has firmware in the catalog"));
            return CliNothingToDo;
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
        return CliInterrupted;
    // One failed release is enough for a failing exit status, though the others are in the cache
    // by then and will not be downloaded again as long as they stay valid.
    for (int status : outcome) {
        if (status != DOWNLOAD_OK)
            return CliDisplayFailed;
    }
    return CliSuccess;
}

// ---------------------------------------------------------------- LAN update

namespace {

// Takes the record by value, so the caller's copy stays without the tag, and puts the kind first
// so that a reader of the JSON lines can sort records by their leading field.
OutputRecord tagged(const QString &kind, OutputRecord record)
{
    record.prepend({ QStringLiteral("record"), kind });
    return record;
}

} // namespace

// JSON goes to stdout whatever the other settings are, one tagged record per line, so a consumer
// sees plan, progress and results in one stream. In the other formats dataOnStdout decides: real
// results go to stdout in the chosen format, and accompanying information goes to stderr as a
// table, unless -q is set.
void CliRunner::emitRecords(const QString &kind, const QList<OutputRecord> &records, const QStringList &columns,
                            bool dataOnStdout)
{
    if (m_request.format == OutputFormat::Json) {
        QString out;
        for (const OutputRecord &r : records)
            out += formatRecordLine(tagged(kind, r), OutputFormat::Json) + QLatin1Char('\n');
        printStdout(out);
    } else if (dataOnStdout) {
        printStdout(formatRecords(records, columns, m_request.format));
    } else if (!m_request.quiet) {
        std::fputs(formatRecords(records, columns, OutputFormat::Table).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
}

QStringList CliRunner::planColumns()
{
    return { "ip", "model", "serial", "firmware", "target", "action", "stage", "reason" };
}

// Writes one record per row, also for displays that are not updated, so the plan explains each
// display that was found. A row counts as planned first, then as refused, and otherwise as skipped
// with the reason noted for it.
QList<OutputRecord> CliRunner::planRecords(const QList<int> &plan, const QHash<int, QString> &refused,
                                           const QHash<int, QString> &skipped) const
{
    const UpdateRollout rollout(m_rolloutPolicy, int(plan.size()));
    QList<OutputRecord> records;
    for (int i = 0; i < m_rows.size(); ++i) {
        const DisplayRow &row = m_rows.at(i);
        QString action;
        QString reason;
        QVariant stage;
        // The stage follows from the place in the plan and not from the row number. With a plan of
        // rows 2 and 5, row 5 has place 1, the second display to start. Rows outside the plan have
        // place -1 and keep an empty stage.
        const int place = int(plan.indexOf(i));
        if (place >= 0) {
            stage = rollout.stageOf(place);
            // Status 6 is the one read as newer firmware in the catalog. A planned row with
            // another status got into the plan through --reinstall, which is why no further test
            // is needed below.
            if (row.firmwareStatus == 6) {
                action = QStringLiteral("update");
                reason = tr("newer firmware in the catalog: %1 (the display runs %2)")
                             .arg(row.latestVersion, row.currentVersion);
            } else {
                action = QStringLiteral("reinstall");
                reason = tr("--reinstall: %1 is written again (the display runs %2)")
                             .arg(row.latestVersion, row.currentVersion);
            }
        } else if (refused.contains(i)) {
            action = QStringLiteral("refuse");
            reason = refused.value(i);
        } else {
            action = QStringLiteral("skip");
            reason = skipped.value(i);
        }
        records << OutputRecord{ { QStringLiteral("ip"), row.ipAddress.toString() },
                                 { QStringLiteral("model"), row.modelName },
                                 { QStringLiteral("serial"), row.serialNumber },
                                 { QStringLiteral("firmware"), row.currentVersion },
                                 { QStringLiteral("target"), row.latestVersion },
                                 { QStringLiteral("action"), action },
                                 { QStringLiteral("stage"), stage },
                                 { QStringLiteral("reason"), reason } };
    }
    return records;
}

// Goes from checks to plan to action: report files, catalog, model names, search, choice of
// displays, readiness, and then either the plan alone or the run. The cheap checks come first, so
// a wrong model name is reported before the search. No firmware is downloaded until executePlan,
// which is reached only with --yes.
int CliRunner::runUpdate()
{
    // A report that cannot be written is found out before any display is touched.
    if (!m_request.reportBase.isEmpty()) {
        for (const QString &suffix : { QStringLiteral(".csv"), QStringLiteral(".json") }) {
            const QFileInfo info(m_request.reportBase + suffix);
            // Both files are tried, because the run writes a CSV and a JSON report from the same
            // base name. The probe is cancelled, so a report already there under that name keeps
            // its content.
            QSaveFile probe(info.absoluteFilePath());
            if (info.isDir() || !probe.open(QIODevice::WriteOnly))
                return setupError(tr("the report \"%1\" cannot be written").arg(m_request.reportBase + suffix));
            probe.cancelWriting();
        }
    }
    if (!loadCatalog(false, true))
        return CliUsageError;
    for (const QString &model : std::as_const(m_request.models)) {
        if (m_database->firmwareIndexesForModel(model).isEmpty())
            return setupError(tr("unknown model \"%1\": the catalog has no release for it").arg(model));
    }
    if (!findDisplays())
        return m_interrupted ? CliInterrupted : CliUsageError;
    evaluateRows(true);

    // What is updated: the window's pre-selection (newer firmware installable
    // over the LAN), narrowed by model and serial; a display that already
    // runs the catalog's version only with --reinstall.
    const bool named = !m_request.models.isEmpty() || !m_request.serials.isEmpty();
    QHash<int, QString> skipped;
    int matched = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        DisplayRow &row = m_rows[i];
        // An empty list places no condition. Model names ignore letter case, as the catalog
        // lookups do, while serial numbers have to match exactly.
        const bool modelOk = m_request.models.isEmpty() || m_request.models.contains(row.modelName, Qt::CaseInsensitive);
        const bool serialOk = m_request.serials.isEmpty() || m_request.serials.contains(row.serialNumber);
        const bool installable = DisplayRowText::isUpdatable(row) && (row.legacyModel == 0 || m_legacySupport);
        // Starts from the pre-selection made by evaluateRows(true). --reinstall adds installable
        // displays whose status is not 6, for instance those that are up to date; the name filter
        // comes afterwards and can only take displays away.
        bool wanted = row.updateSelected;
        if (!wanted && m_request.reinstall && installable && row.firmwareStatus != 6)
            wanted = true;
        if (!modelOk || !serialOk) {
            wanted = false;
            skipped.insert(i, tr("not named by --model or --serial"));
        } else {
            // Counts the displays that fit the names, wanted or not. So "no display matches" is
            // told apart from "the display matches but is up to date", which goes on to the plan
            // with its reason.
            ++matched;
            if (!wanted) {
                if (installable && row.firmwareStatus == 4)
                    skipped.insert(i, tr("up to date (--reinstall writes it again)"));
                else if (installable)
                    skipped.insert(i, tr("%1 (--reinstall writes the catalog's version)")
                                          .arg(DisplayRowText::availability(row)));
                else {
                    const QString why = DisplayRowText::availability(row);
                    skipped.insert(i, why.isEmpty() ? tr("no LAN update for this display") : why);
                }
            }
        }
        row.updateSelected = wanted;
    }
    if (named && matched == 0) {
        note(tr("no display found matches --model or --serial"));
        emitPlanAndSummary({}, {}, skipped);
        return CliNothingToDo;
    }

    // The engine's readiness rules, shown per display before anything starts.
    QHash<int, QString> refused;
    // The rules look at the selection just stored in the rows, so this has to follow the loop
    // above. If a row has more than one blocker, the last reason replaces the earlier ones.
    // Refused rows keep updateSelected, so they are still marked as wanted when the run starts.
    for (const LanUpdateReadiness::Blocker &b : LanUpdateReadiness::blockers(m_rows, m_catalog->enableHttpServerAutomatically()))
        refused.insert(b.row, b.reason);
    QList<int> plan;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).updateSelected && !refused.contains(i))
            plan << i;
    }

    // The cautions, the confirmation's list and the rollout, as the window shows them.
    if (!m_request.quiet) {
        ConfirmationText::Options options;
        options.simultaneousUpdateLimit = m_updateLimit;
        options.switchPowerSaveToNormal = m_catalog->switchPowerSaveToNormal();
        options.showAssetTag = true;
        options.showRollout = true;
        options.rollout = m_rolloutPolicy;
        // The text is built from the rows themselves, so they are changed for a moment: the
        // selection is narrowed to the plan and the download marked as done. The real ticks are
        // kept here and put back right after, as the run depends on them.
        QList<bool> ticks;
        for (DisplayRow &row : m_rows) {
            ticks << row.updateSelected;
            row.downloadState = 3; // counted in the plan's estimate
        }
        for (int i = 0; i < m_rows.size(); ++i)
            m_rows[i].updateSelected = plan.contains(i);
        const ConfirmationText confirmation = ConfirmationText::build(m_rows, options);
        for (int i = 0; i < m_rows.size(); ++i) {
            m_rows[i].updateSelected = ticks.at(i);
            m_rows[i].downloadState = 0;
        }
        // With an empty plan there is nothing to confirm and no text is printed. The closing
        // question is cut out because nobody is asked here. It is looked up under the same
        // translation context and put through the same plainText, so that it matches in other
        // languages too.
        if (!plan.isEmpty())
            std::fprintf(stderr, "%s\n\n%s\n\n%s\n\n%s\n\n", plainText(updateCautionsText()).toLocal8Bit().constData(),
                         plainText(confirmation.heading).toLocal8Bit().constData(),
                         plainText(confirmation.mainText).toLocal8Bit().constData(),
                         plainText(confirmation.endMessage)
                             .remove(plainText(QCoreApplication::translate(
                                 "ConfirmationText", "<br><b>Are you sure you want to proceed?</b>")))
                             .trimmed()
                             .toLocal8Bit()
                             .constData());
        std::fflush(stderr);
    }

    // Without --yes this is a dry run: the plan goes to stdout as the result. An empty plan gives
    // "nothing to do" even if displays were refused, and a plan with displays counts as success
    // although nothing was changed.
    if (!m_request.yes) {
        emitPlanAndSummary(plan, refused, skipped);
        if (plan.isEmpty()) {
            note(tr("nothing to do: no display needs an update"));
            return CliNothingToDo;
        }
        note(tr("nothing was changed: add --yes to update these %1 display(s)").arg(plan.size()));
        return CliSuccess;
    }
    // In a real run the plan is accompanying information, so outside JSON it goes to stderr and
    // leaves stdout to the results.
    emitRecords(QStringLiteral("plan"), planRecords(plan, refused, skipped), planColumns(), false);
    // If displays were wanted but all of them refused, the run still goes to executePlan with an
    // empty plan, and its outcome is reported there.
    if (plan.isEmpty() && refused.isEmpty()) {
        // Nothing to do: the run still leaves its (empty) record.
        note(tr("nothing to do: no display needs an update"));
        RunReport report;
        report.setRunStart(QDateTime::currentDateTime());
        report.setRunEnd(QDateTime::currentDateTime());
        const RunReport::WriteResult written = m_request.reportBase.isEmpty()
            ? report.write(RunReport::reportsFolderBeside(m_cacheFolder))
            : report.writeAs(m_request.reportBase);
        // The history entry is made in both branches, before the method returns, so a report that
        // cannot be written does not lose the record of the run.
        if (!written.ok) {
            recordRun(report, QString(), QString()); // without files, the history is its only record
            return setupError(written.error);
        }
        note(tr("run report: %1 and %2").arg(QDir::toNativeSeparators(written.csvPath),
                                               QDir::toNativeSeparators(written.jsonPath)));
        recordRun(report, written.csvPath, written.jsonPath);
        emitSummary(report, written, CliNothingToDo);
        return CliNothingToDo;
    }
    return executePlan(plan);
}

// Used where no display is changed, so "changed" is fixed to false and "wouldUpdate" gives the
// size of the plan. The summary exists in JSON alone; the other formats get their closing line
// through note().
void CliRunner::emitPlanAndSummary(const QList<int> &plan, const QHash<int, QString> &refused,
                                   const QHash<int, QString> &skipped)
{
    emitRecords(QStringLiteral("plan"), planRecords(plan, refused, skipped), planColumns(), true);
    if (m_request.format == OutputFormat::Json) {
        const UpdateRollout rollout(m_rolloutPolicy, int(plan.size()));
        printStdout(formatRecordLine(
                        OutputRecord{ { QStringLiteral("record"), QStringLiteral("summary") },
                                      { QStringLiteral("changed"), false },
                                      { QStringLiteral("wouldUpdate"), int(plan.size()) },
                                      { QStringLiteral("refused"), int(refused.size()) },
                                      { QStringLiteral("firstStage"), rollout.firstStageSize() },
                                      { QStringLiteral("maxFailures"), m_rolloutPolicy.maxFailures },
                                      { QStringLiteral("rollout"), UpdateRollout::describe(m_rolloutPolicy, int(plan.size())) } },
                        OutputFormat::Json)
                    + QLatin1Char('\n'));
    }
}

// JSON alone, as the last record of a run. A mismatch counts as changed, since the display was
// written, and also as failed. With 3 verified, 1 mismatch and 2 failed, "changed" is true,
// "verified" is 3 and "failed" is 3.
void CliRunner::emitSummary(const RunReport &report, const RunReport::WriteResult &written, int exitStatus)
{
    const RunReport::Counts c = report.counts();
    if (m_request.format == OutputFormat::Json) {
        printStdout(formatRecordLine(
                        OutputRecord{ { QStringLiteral("record"), QStringLiteral("summary") },
                                      { QStringLiteral("changed"), c.verified + c.mismatch + c.notVerified > 0 },
                                      { QStringLiteral("verified"), c.verified },
                                      { QStringLiteral("failed"), c.failed + c.mismatch },
                                      { QStringLiteral("notVerified"), c.notVerified },
                                      { QStringLiteral("skipped"), c.skipped },
                                      { QStringLiteral("notStarted"), c.notStarted },
                                      { QStringLiteral("cancelled"), c.cancelled },
                                      { QStringLiteral("rolloutStop"), report.stopReason() },
                                      { QStringLiteral("reportCsv"), written.csvPath },
                                      { QStringLiteral("reportJson"), written.jsonPath },
                                      { QStringLiteral("exitStatus"), exitStatus } },
                        OutputFormat::Json)
                    + QLatin1Char('\n'));
    }
}

// Carries out a plan in three steps: download, run, report. The downloads come first and are
// complete before a display is touched. Must be called after loadCatalog and findDisplays, since
// it uses m_database, m_catalog and m_rows, and the row numbers in the plan have to be those of
// m_rows.
int CliRunner::executePlan(const QList<int> &plan)
{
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
        // Rows with the same release read the same result through their key. A row for which no
        // release was found has no entry and gets -1, which counts as not downloaded.
        const int status = fetched.value(keyOfRow.value(i), -1);
        DisplayRow &row = m_rows[i];
        // State 3 marks firmware that is ready and 1 firmware that is not. A failed download does
        // not end the command: the run goes on for the other displays.
        row.downloadState = status == DOWNLOAD_OK ? 3 : 1;
        if (status != DOWNLOAD_OK && !m_interrupted)
            note(tr("%1: not updated: %2").arg(row.ipAddress.toString(), FirmwareCacheController::downloadStatusText(status)));
    }

    // 2. The run engine: readiness, power-save changes, the queue under the
    //    limit and the staged rollout, the re-reads and the report.
    m_queue = new UpdateQueue(&m_rows, m_database, nullptr, this);
    m_queue->setCacheFolder(m_cacheFolder);
    m_queue->setSimultaneousUpdateLimit(m_updateLimit);
    m_queue->setApplicationSwitches(m_catalog->enableHttpServerAutomatically(), m_catalog->switchPowerSaveToNormal());
    auto *powerSave = new PowerSaveChanger(&m_rows, this);
    m_tracker = new UpdateRunTracker(&m_rows, this);
    m_tracker->attach(m_queue, powerSave);
    m_tracker->setEnableHttpServerAutomatically(m_catalog->enableHttpServerAutomatically());
    m_tracker->setRolloutPolicy(m_rolloutPolicy);
    // Without a report name the files go to a folder placed beside the cache. A given name is made
    // absolute first, so the path no longer depends on the current folder during the run.
    if (m_request.reportBase.isEmpty())
        m_tracker->setReportsFolder(RunReport::reportsFolderBeside(m_cacheFolder));
    else
        m_tracker->setReportBasePath(QFileInfo(m_request.reportBase).absoluteFilePath());

    // The stage is passed in, because the row does not hold it. JSON progress goes to stdout even
    // with -q, like the other records; plain lines go to stderr and -q silences them.
    auto progressLine = [this](const QString &ip, const QString &model, const QString &serial, int stage,
                               const QString &text) {
        if (m_request.format == OutputFormat::Json) {
            printStdout(formatRecordLine(OutputRecord{ { QStringLiteral("record"), QStringLiteral("progress") },
                                                       { QStringLiteral("ip"), ip },
                                                       { QStringLiteral("model"), model },
                                                       { QStringLiteral("serial"), serial },
                                                       { QStringLiteral("stage"), stage },
                                                       { QStringLiteral("status"), text } },
                                         OutputFormat::Json)
                        + QLatin1Char('\n'));
        } else if (!m_request.quiet) {
            std::fprintf(stderr, "%s\n", QStringLiteral("%1 %2 %3: %4").arg(ip, model, serial, text).toLocal8Bit().constData());
            std::fflush(stderr);
        }
    };
    // The last line shown per display address, shared by the two handlers below. Both signals can
    // fire without a visible change, and comparing with this table keeps repeated lines out of the
    // output.
    QHash<QString, QString> shown;
    connect(m_tracker, &UpdateRunTracker::entryChanged, this, [&, this](int e) {
        const RunReportEntry &entry = m_tracker->report().entry(e);
        if (shown.value(entry.ip) == entry.statusText || entry.statusText.isEmpty())
            return;
        shown.insert(entry.ip, entry.statusText);
        progressLine(entry.ip, entry.model, entry.serial, entry.stage, entry.statusText);
    });
    connect(m_queue, &UpdateQueue::rowChanged, this, [&, this](int i) {
        const DisplayRow &row = m_rows.at(i);
        // Only rows in state 2 are reported here. The other changes of a display reach the user
        // through the tracker's entries above.
        if (row.updateState != 2)
            return;
        const QString text = DisplayRowText::status(row, rowTextContext());
        // A new line when the phase or the percentage moves, not for every tick of the estimate.
        QString key = text;
        // Takes times such as "3:25" or "-0:10" out of the comparison, not out of the printed
        // text. "40% 3:25" followed by "40% 3:24" gives no new line, while "41% 3:23" does.
        key.remove(QRegularExpression(QStringLiteral("-?\\d+:\\d\\d")));
        const QString ip = row.ipAddress.toString();
        if (text.isEmpty() || shown.value(ip) == key)
            return;
        shown.insert(ip, key);
        // The stage is looked up by address in the report. It stays 0 if the display has no entry
        // there.
        int stage = 0;
        const RunReport &report = m_tracker->report();
        for (int e = 0; e < report.size(); ++e) {
            if (report.entry(e).ip == ip)
                stage = report.entry(e).stage;
        }
        progressLine(ip, row.modelName, row.serialNumber, stage, text);
    });
    connect(m_tracker, &UpdateRunTracker::rolloutStopped, this, [this](const QString &reason) {
        if (!m_interrupted)
            note(tr("%1: no further display is started; running updates finish").arg(reason));
    });
    // The handlers refer to local variables of this method, so it must not return before the run
    // has ended. The wait below ignores interrupts for this reason and ends with this flag alone.
    bool finished = false;
    RunSummary summary;
    connect(m_tracker, &UpdateRunTracker::runFinished, this, [&](const RunSummary &s) {
        summary = s;
        finished = true;
    });

    m_tracker->startRun();
    // An interrupt during the downloads came before the tracker existed and is passed on here.
    // After two early presses the counter is 2 and one is marked as handled, so the first poll
    // below sees the second press and cancels.
    if (m_interrupted)
        m_tracker->stopStarting();
    int handledInterrupts = m_interrupted ? 1 : 0;
    // Interrupts are acted on inside the condition, which waitFor repeats at each tick. The
    // counter is stored before acting, so one press has its effect once. A first press stops new
    // starts, a later one cancels what can still be cancelled, and the run ends through
    // runFinished in both cases.
    waitFor(
        [&, this] {
            if (m_interruptCount > handledInterrupts) {
                handledInterrupts = m_interruptCount;
                if (handledInterrupts == 1) {
                    m_tracker->stopStarting();
                } else {
                    const int cancelled = m_tracker->cancelRunning();
                    note(tr("cancelled %1 running update(s) that had not started writing firmware and the "
                            "re-reads still waiting; %2 display(s) writing firmware run to their end")
                             .arg(cancelled)
                             .arg(m_queue->runningUpdatesPastCancelPoint()));
                }
            }
            return finished;
        },
        0, true);

    // 3. The outcome of every display of the run.
    const RunReport &report = summary.record;
    // Has one record per report entry, with the version before and after. An entry whose stage is
    // 0 gets an empty value, so a reader does not take 0 for a real stage.
    QList<OutputRecord> results;
    for (const RunReportEntry &e : report.entries())
        results << OutputRecord{ { QStringLiteral("ip"), e.ip },
                                 { QStringLiteral("model"), e.model },
                                 { QStringLiteral("serial"), e.serial },
                                 { QStringLiteral("stage"), e.stage > 0 ? QVariant(e.stage) : QVariant() },
                                 { QStringLiteral("before"), e.versionBefore },
                                 { QStringLiteral("after"), e.versionAfter },
                                 { QStringLiteral("outcome"), RunReport::outcomeKey(e.outcome) },
                                 { QStringLiteral("status"), e.statusText } };
    emitRecords(QStringLiteral("result"), results,
                { "ip", "model", "serial", "stage", "before", "after", "outcome", "status" }, true);

    // An interrupt outranks the other statuses. Otherwise success needs each display in the report
    // verified and no rollout stop: 4 verified out of 5 gives the failure status, and so does a
    // stop reason by itself.
    const RunReport::Counts c = report.counts();
    int status = CliSuccess;
    if (m_interrupted)
        status = CliInterrupted;
    else if (c.verified != report.size() || !report.stopReason().isEmpty())
        status = CliDisplayFailed;
    // A report that could not be written turns even a fully verified run into an error, as the
    // caller relies on the files. The results were printed above and are not lost.
    if (!summary.report.ok) {
        setupError(summary.report.error);
        status = m_interrupted ? CliInterrupted : CliUsageError;
        recordRun(report, QString(), QString()); // without files, the history is its only record
    } else {
        note(tr("run report: %1 and %2").arg(QDir::toNativeSeparators(summary.report.csvPath),
                                               QDir::toNativeSeparators(summary.report.jsonPath)));
        recordRun(report, summary.report.csvPath, summary.report.jsonPath);
    }
    emitSummary(report, summary.report, status);
    note(tr("%1 of %2 display(s) updated and verified").arg(c.verified).arg(report.size())
         + (report.stopReason().isEmpty() ? QString() : QStringLiteral("; ") + report.stopReason()));
    return status;
}

// ---------------------------------------------------------------- USB

int CliRunner::runUsb()
{
    // Checks everything that needs no download first: model, region and variant, USB support and
    // the target folder. Then it fetches the one release and copies it. No display is searched
    // for.
    if (!loadCatalog(false))
        return CliUsageError;
    // Takes the first model and needs the list not to be empty; constFirst() on an empty list is
    // undefined.
    const QString model = m_request.models.constFirst();
    FirmwareDefinition release;
    if (m_database->firmwareIndexesForModel(model).isEmpty())
        return setupError(tr("unknown model \"%1\": the catalog has no release for it").arg(model));
    // The model is known at this point, so a failure lies in the region or variant. The message
    // lists the choices the catalog offers, so the user can repeat the command with one of them.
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
        // The probe has a block of its own, so its temporary file is gone from the target folder
        // before the release is fetched and copied there.
        QSaveFile probe(target + QStringLiteral("/.write-test"));
        if (!probe.open(QIODevice::WriteOnly))
            return setupError(tr("the folder \"%1\" is not writable").arg(m_request.toDir));
        probe.cancelWriting();
    }

    // The list has one release, so the outcome has one entry. The interrupt is asked first,
    // because a cancelled download also has a status other than DOWNLOAD_OK and would be reported
    // as a failure.
    const QHash<QString, int> fetched = fetchReleases({ release });
    if (m_interrupted)
        return CliInterrupted;
    if (fetched.value(releaseKey(release), -1) != DOWNLOAD_OK)
        return CliDisplayFailed;

    // Lets the copier treat a plain folder as a drive. It is declared before the copier, which
    // uses it, and so is destroyed after it.
    FolderDriveSource drives(target);
    UsbDriveCopier copier(m_cacheFolder, release, drives);
    ProgressPrinter progress(stderr);
    connect(&copier, &UsbDriveCopier::progressChanged, this,
            [&progress](int, int value, int total, const QString &message) {
                const int percent = total > 0 ? int(qint64(value) * 100 / total) : 0;
                progress.progress(QStringLiteral("%1% %2").arg(percent).arg(message).trimmed());
            });
    const UsbCopyResult result = copier.copyFilesToDrive(target);
    // Closes the progress line before a message or the list of files is printed, whatever the
    // result was.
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
    // Discovery can run without a usable catalog, so the pointer is tested before the switch is
    // read; without a loader the switch counts as off.
    context.enableHttpServerAutomatically = m_catalog && m_catalog->enableHttpServerAutomatically();
    context.legacySupport = m_legacySupport;
    return context;
}

FleetHistoryRecorder *CliRunner::historyRecorder()
{
    // Created on first use, so a command that records nothing makes no recorder. It needs
    // m_cacheFolder, which run() has settled before the commands start. The caller gets a plain
    // pointer and must not delete it.
    if (!m_history)
        m_history = commandLineHistoryRecorder(m_cacheFolder);
    return m_history.get();
}

// Empty paths mean that no report files exist. The plan text is put together from the size of the
// report, which can include displays that were not updated, and the limit in force.
void CliRunner::recordRun(const RunReport &report, const QString &csvPath, const QString &jsonPath)
{
    const QString plan = tr("%1 display(s), %2 at once").arg(report.size()).arg(m_updateLimit);
    historyRecorder()->recordRun(
        historyRunFromReport(report, QLatin1String(HistoryFrontEnd::kCommandLine), plan, csvPath, jsonPath));
}
