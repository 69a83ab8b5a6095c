// Catalog loading against the real catalog server over HTTPS (test CA):
// the server copy against the local copy, what is saved, what the status bar
// and the log say, and the scheduled first search and update check.

#include "tst_catalogloader.h"

#include "foundation/FileDownloader.h"
#include "foundation/TlsTrust.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// Filled by captureMessages() for the whole run and emptied by init(), so a test sees just the
// lines logged since its own start.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

// Messages are recorded and then passed on, so the normal test output stays complete.
void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Builds a catalog whose definitions differ only in model name, M-0, M-1 and so on. Tests give the
// local and server copies different versions or counts to tell which one was installed. With 0
// releases the document is still valid but its firmware list is empty.
QByteArray catalogDocument(int databaseVersion, int releases, int options = 0)
{
    QJsonArray firmware;
    for (int i = 0; i < releases; ++i) {
        firmware.append(QJsonObject{{"models", QJsonArray{QStringLiteral("M-%1").arg(i)}},
                                    {"changes", QJsonObject{{"version", "1.0"}}}});
    }
    return QJsonDocument(QJsonObject{{"info", QJsonObject{{"databaseVersion", databaseVersion}, {"options", options}}},
                                     {"firmware", firmware}})
        .toJson();
}

struct StatusText
{
    QString text;
    // The default of -1 differs from 0, which serverFailureUsesLocalCopy() expects as a real
    // value.
    int timeoutMs = -1;
};

// One catalog load by a fresh loader, run until the catalog is installed.
struct Load
{
    // The connections below capture this, so a Load must stay at the address where it was built
    // and not be moved.
    std::unique_ptr<CatalogLoader> loader = std::make_unique<CatalogLoader>();
    QList<StatusText> statusTexts;
    int firstSearchDue = 0;
    int firstSearchSkipped = 0;
    int updateCheckDue = 0;

    explicit Load(const QString &cacheFolder, const QUrl &url = QUrl())
    {
        loader->setCacheFolder(cacheFolder);
        // Without an address the loader keeps its own default, which
        // newerServerCopyIsInstalledAndSaved() uses to cover the environment variable.
        if (!url.isEmpty())
            loader->setUrl(url);
        // Short delays keep the run fast. The last value is the 1500 ms stall limit that
        // silentServerEndsInLocalCopy() measures.
        loader->setTiming(CatalogLoaderTiming{20, 40, 5000, 1500});
        QObject::connect(loader.get(), &CatalogLoader::statusBarMessage, loader.get(),
                         [this](const QString &text, int ms) { statusTexts.append({text, ms}); });
        QObject::connect(loader.get(), &CatalogLoader::firstSearchDue, loader.get(), [this] { ++firstSearchDue; });
        QObject::connect(loader.get(), &CatalogLoader::firstSearchSkipped, loader.get(),
                         [this] { ++firstSearchSkipped; });
        QObject::connect(loader.get(), &CatalogLoader::applicationUpdateCheckDue, loader.get(),
                         [this] { ++updateCheckDue; });
    }

    // Returns false if the catalog is not installed within 20 seconds or the update check does not
    // follow within 5 more. Callers read the counters straight afterwards, so this relies on the
    // first-search signal coming no later than the update check.
    bool run()
    {
        // The spy must exist before the download starts. Its wait() reports just an emission that
        // happens while it is waiting.
        QSignalSpy installed(loader.get(), &CatalogLoader::catalogInstalled);
        loader->downloadJsonData();
        if (!installed.wait(20000))
            return false;
        // The scheduled signals follow within the injected delays.
        return QTest::qWaitFor([this] { return updateCheckDue > 0; }, 5000);
    }

    QString lastStatus() const { return statusTexts.isEmpty() ? QString() : statusTexts.last().text; }
};

// A short write counts as failure. The file is closed on return, so the loader finds the full
// content on disk.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file that cannot be opened yields a null array, which compares equal to an empty one. A
// comparison with empty data therefore does not prove that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestCatalogLoader::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    m_server.exportEnvironment();
    // Reads the variables that exportEnvironment() has just set, so it must come after it. Without
    // the test CA the HTTPS downloads would fail.
    addTrustedCaCertificatesFromEnvironment();
    // This text reappears inside the User-Agent header that newerServerCopyIsInstalledAndSaved()
    // checks.
    FileDownloader::setSharedAgentDetails(QStringLiteral("Test OS | 0 | 260807"));
    g_previousHandler = qInstallMessageHandler(captureMessages);
}

void TestCatalogLoader::init()
{
    // Runs before every test function and every data row, so each starts with an empty folder of
    // its own.
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cache->isValid());
    // The server is shared by all tests, so a fault set by an earlier row would otherwise still
    // apply.
    QVERIFY(m_server.clearFaults());
    // Version 100 with 3 definitions is the default server copy. Expectations such as "Server DB:
    // 100" depend on it.
    QVERIFY(m_server.setCatalog(catalogDocument(100, 3)));
    g_log.clear();
}

void TestCatalogLoader::cleanup()
{
    // Nothing but the catalog itself may be left in the firmware folder.
    const QStringList files = QDir(m_cache->path()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, so a leftover temporary file is caught even if its name starts
    // with a dot. An empty folder is fine, as some tests save nothing.
    QVERIFY2(files.isEmpty() || files == QStringList{QLatin1String(kCatalogFileName)}, qPrintable(files.join(',')));
    // Deletes the folder. If the check above returns early, the next init() replaces the pointer
    // and deletes it then.
    m_cache.reset();
}

void TestCatalogLoader::catalogAddressFromEnvironment()
{
    QCOMPARE(catalogUrl(), m_server.catalogUrl());
    QCOMPARE(catalogUrl().scheme(), QStringLiteral("https"));
    // Kept and restored at the end, because later tests take the server address from this
    // variable.
    const QByteArray saved = qgetenv("ARBENIX_CATALOG_HOST");
    qunsetenv("ARBENIX_CATALOG_HOST");
    // The unquoted name is a macro holding the built-in host as a string literal, joined here with
    // its neighbours. The quoted name in the calls around it is the environment variable.
    QCOMPARE(catalogUrl(), QUrl(QStringLiteral("https://" ARBENIX_CATALOG_HOST "/firmwareupdates/pd_firmware_releases.json")));
    // Anything that would change more than the host falls back to the built-in one.
    for (const char *bad : {"evil.example/other?x=", "user@host", "host#frag", "a b"}) {
        // The four values try to smuggle in a path with a query, a user name, a fragment and a
        // space. The first would push the fixed path into a query value, so host and path are both
        // checked.
        qputenv("ARBENIX_CATALOG_HOST", bad);
        QCOMPARE(catalogUrl().host(), QStringLiteral(ARBENIX_CATALOG_HOST));
        QCOMPARE(catalogUrl().path(), QStringLiteral("/firmwareupdates/pd_firmware_releases.json"));
    }
    qputenv("ARBENIX_CATALOG_HOST", saved);
}

void TestCatalogLoader::newerServerCopyIsInstalledAndSaved()
{
    const QString localPath = QDir(m_cache->path()).filePath(kCatalogFileName);
    // Version 5 locally against 100 on the server: the server copy must win and replace this file.
    QVERIFY(writeFile(localPath, catalogDocument(5, 1)));
    const QByteArray served = m_server.catalog();

    Load load(m_cache->path()); // the address comes from ARBENIX_CATALOG_HOST
    QVERIFY(load.run());
    QCOMPARE(load.loader->database().databaseVersion, 100);
    QCOMPARE(load.loader->database().firmwareCount(), 3);
    QVERIFY(load.loader->catalogAvailable());
    // Exactly one text is expected, so the local copy that lost is not announced.
    QCOMPARE(load.statusTexts.size(), 1);
    QCOMPARE(load.statusTexts.at(0).text, QStringLiteral("Downloaded 3 firmware definitions"));
    QCOMPARE(load.statusTexts.at(0).timeoutMs, 5000);
    QCOMPARE(readFile(localPath), served); // written unchanged
    QVERIFY(g_log.contains(QStringLiteral("Starting download of JSON DB")));
    QVERIFY(g_log.contains(QStringLiteral("Local DB: 5 Server DB: 100")));
    QVERIFY(g_log.contains(QStringLiteral("Num FW definitions: 3")));
    QCOMPARE(load.firstSearchDue, 1);
    QCOMPARE(load.firstSearchSkipped, 0);
    QCOMPARE(load.updateCheckDue, 1);
    QVERIFY(!load.loader->isDownloading());

    // The newest recorded request belongs to this load.
    const QJsonObject request = m_server.requests().constLast();
    QCOMPARE(request.value("path").toString(), QStringLiteral("/firmwareupdates/pd_firmware_releases.json"));
    QCOMPARE(request.value("scheme").toString(), QStringLiteral("https"));
    QCOMPARE(request.value("headers").toObject().value("User-Agent").toString(),
             QStringLiteral("Mozilla/5.0 (Test OS | 0 | 260807)"));
}

// A tie goes to the local copy: the server's 100 does not replace a local 100, and even less a
// local 200.
void TestCatalogLoader::olderOrEqualServerCopyKeepsLocal_data()
{
    QTest::addColumn<int>("localVersion");
    QTest::newRow("same version") << 100;
    QTest::newRow("local newer") << 200;
}

void TestCatalogLoader::olderOrEqualServerCopyKeepsLocal()
{
    QFETCH(int, localVersion);
    const QString localPath = QDir(m_cache->path()).filePath(kCatalogFileName);
    // Two definitions against the server's three, so the count shows which copy was installed even
    // when the versions are equal.
    const QByteArray local = catalogDocument(localVersion, 2);
    QVERIFY(writeFile(localPath, local));
    // Comparing the content would miss a rewrite with identical bytes, which the time stamp can
    // reveal.
    const QDateTime modified = QFileInfo(localPath).lastModified();

    Load load(m_cache->path(), m_server.catalogUrl());
    QVERIFY(load.run());
    QCOMPARE(load.loader->database().databaseVersion, localVersion);
    QCOMPARE(load.loader->database().firmwareCount(), 2);
    QCOMPARE(load.lastStatus(), QStringLiteral("2 local file firmware definitions"));
    QCOMPARE(readFile(localPath), local);
    QCOMPARE(QFileInfo(localPath).lastModified(), modified);
    QVERIFY(g_log.contains(QStringLiteral("Local DB: %1 Server DB: 100").arg(localVersion)));
}

// At 999,999 bytes the local file is read whole and its version 500 beats the server's 100. One
// byte more and the closing brace is cut off, so parsing fails and version 100 is installed.
void TestCatalogLoader::localFileCap_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<int>("installedVersion");
    QTest::addColumn<bool>("parseError");
    QTest::newRow("exactly the cap") << 999999 << 500 << false;
    QTest::newRow("one byte over the cap") << 1000000 << 100 << true;
    QTest::newRow("far over the cap") << 1500000 << 100 << true;
}

void TestCatalogLoader::localFileCap()
{
    QFETCH(int, fileSize);
    const QString localPath = QDir(m_cache->path()).filePath(kCatalogFileName);
    // Blanks before the closing brace keep the document valid JSON; only the
    // cut at 999,999 bytes breaks it.
    QByteArray local = catalogDocument(500, 1).trimmed();
    // Removes the closing brace. The trim before it matters because toJson() ends with a newline,
    // which would be chopped instead.
    local.chop(1);
    // One byte is reserved for the brace: the remaining s bytes plus fileSize - s - 1 blanks plus
    // 1 give exactly fileSize.
    local += QByteArray(fileSize - local.size() - 1, ' ') + '}';
    QCOMPARE(local.size(), fileSize);
    QVERIFY(writeFile(localPath, local));

    Load load(m_cache->path(), m_server.catalogUrl());
    QVERIFY(load.run());
    QTEST(load.loader->database().databaseVersion, "installedVersion");
    QTEST(g_log.contains(QStringLiteral("Error parsing local json file")), "parseError");
}

void TestCatalogLoader::unusableServerCopy_data()
{
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<int>("installedVersion");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("logLine");
    const QByteArray local = catalogDocument(7, 2);
    QTest::newRow("not JSON") << QByteArray("<html>maintenance</html>") << local << 7 << 2 << "Local DB: 7 Server DB: 0";
    // The document names version 900 but has no firmware list, so it is rejected as a whole and
    // its version is logged as 0.
    QTest::newRow("wrong shape") << QByteArray(R"({"info":{"databaseVersion":900}})") << local << 7 << 2
                                 << "Local DB: 7 Server DB: 0";
    // This one parses, so its version 900 is logged, yet without definitions it still loses to
    // local version 7.
    QTest::newRow("no definitions") << catalogDocument(900, 0) << local << 7 << 2 << "Local DB: 7 Server DB: 900";
    QTest::newRow("empty body") << QByteArray() << local << 7 << 2 << "Local DB: 7 Server DB: 0";
    // Memory downloads stop collecting at 1,000,000 bytes: the cut copy does not parse.
    QByteArray huge = catalogDocument(900, 1);
    // The blanks go in right after the opening brace, so the part kept within the limit is a brace
    // and blanks. The complete document would be valid and would win with version 900.
    huge.insert(1, QByteArray(3000000, ' '));
    QTest::newRow("oversized") << huge << local << 7 << 2 << "Local DB: 7 Server DB: 0";
    // A missing local file counts as -1, which lets a server copy with version 0 win, since 0 is
    // greater than -1.
    QTest::newRow("no local file: version 0 still wins") << catalogDocument(0, 1) << QByteArray() << 0 << 1
                                                          << "Local DB: -1 Server DB: 0";
    // An empty file counts as missing, with -1 again, and not as a file that failed to parse.
    QTest::newRow("empty local file is not parsed") << catalogDocument(0, 4) << QByteArray("") << 0 << 4
                                                    << "Local DB: -1 Server DB: 0";
}

void TestCatalogLoader::unusableServerCopy()
{
    QFETCH(QByteArray, served);
    QFETCH(QByteArray, local);
    QFETCH(QString, logLine);
    const QString localPath = QDir(m_cache->path()).filePath(kCatalogFileName);
    // A null array means that no local file is created. The row with an empty file is also
    // recognised by its tag, so it does not depend on the difference between null and empty
    // surviving the data table.
    if (!local.isNull() || QByteArray(QTest::currentDataTag()).startsWith("empty local"))
        QVERIFY(writeFile(localPath, local));
    QVERIFY(m_server.setCatalog(served));
    if (served.size() > 1000000) // arrives in many reads, as from a real server
        QVERIFY(m_server.setFault(m_server.catalogUrl().path(), QJsonObject{{"rate", 8000000}}));

    Load load(m_cache->path(), m_server.catalogUrl());
    QVERIFY(load.run());
    QTEST(load.loader->database().databaseVersion, "installedVersion");
    QTEST(load.loader->database().firmwareCount(), "count");
    QVERIFY2(g_log.contains(logLine), qPrintable(g_log.join('\n')));
    QVERIFY(!g_log.contains(QStringLiteral("Error parsing local json file")));
    // A bad server copy is not an error the user is told about.
    for (const StatusText &status : load.statusTexts)
        QVERIFY(!status.text.startsWith(QLatin1String("Error")));
    // Version 7 appears just in the local copy of these rows, so it tells whether the file must be
    // unchanged or must now hold the served bytes.
    if (load.loader->database().databaseVersion == 7)
        QCOMPARE(readFile(localPath), local);
    else
        QCOMPARE(readFile(localPath), served);
}

// Each row is a failed transfer, unlike unusableServerCopy(), where the body arrives but is no
// use. All must end in the same error text and the local copy. The empty object marks the row
// without a listening server.
void TestCatalogLoader::serverFailureUsesLocalCopy_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("404") << QJsonObject{{"status", 404}};
    QTest::newRow("500") << QJsonObject{{"status", 500}};
    QTest::newRow("connection dropped") << QJsonObject{{"drop", true}};
    QTest::newRow("truncated body") << QJsonObject{{"truncate", 40}};
    QTest::newRow("server down") << QJsonObject();
    QTest::newRow("certificate from an unknown CA") << QJsonObject{{"untrusted", true}};
}

void TestCatalogLoader::serverFailureUsesLocalCopy()
{
    QFETCH(QJsonObject, fault);
    const QString localPath = QDir(m_cache->path()).filePath(kCatalogFileName);
    // Option 8 is set in the local copy alone, so the switch checked below proves that the options
    // come from that copy too.
    const QByteArray local = catalogDocument(3, 2, 8);
    QVERIFY(writeFile(localPath, local));

    QUrl url = m_server.catalogUrl();
    QTcpServer closedPort; // a port that was free a moment ago and has no listener now
    // Declared at function level so that it keeps serving until the load has finished.
    CatalogServer impostor; // same content, but its certificate comes from a CA nobody trusts
    if (fault.value("untrusted").toBool()) {
        QVERIFY2(impostor.start(), qPrintable(impostor.errorText()));
        // Version 900 with 5 definitions would beat local version 3 if the certificate were
        // accepted, so the version check below would notice.
        QVERIFY(impostor.setCatalog(catalogDocument(900, 5)));
        url = impostor.catalogUrl();
    } else if (fault.isEmpty()) {
        // Listening lets the system choose a free port. Closing it again leaves an address where a
        // connection is refused.
        QVERIFY(closedPort.listen(QHostAddress::LocalHost));
        url.setPort(closedPort.serverPort());
        closedPort.close();
    } else {
        QVERIFY(m_server.setFault(url.path(), fault));
    }

    Load load(m_cache->path(), url);
    QVERIFY(load.run());
    QCOMPARE(load.loader->database().databaseVersion, 3);
    QCOMPARE(load.loader->database().firmwareCount(), 2);
    QVERIFY(load.loader->enableHttpServerAutomatically());
    // The order counts: the local result is reported first and the error second, so the error is
    // the text that remains.
    QCOMPARE(load.statusTexts.size(), 2);
    QCOMPARE(load.statusTexts.at(0).text, QStringLiteral("2 local file firmware definitions"));
    QCOMPARE(load.statusTexts.at(1).text,
             QStringLiteral("Error 10003 downloading firmware definitions. Check Internet connection and restart."));
    // The error carries a timeout of 0, not the 5000 used for the success text.
    QCOMPARE(load.statusTexts.at(1).timeoutMs, 0);
    QVERIFY(g_log.contains(QStringLiteral("Error 10003 downloading firmware definitions")));
    QVERIFY(g_log.contains(QStringLiteral("Local DB: 3 Server DB: 0")));
    QCOMPARE(readFile(localPath), local);
    QCOMPARE(load.firstSearchDue, 1); // the local copy is enough to search
}

void TestCatalogLoader::silentServerEndsInLocalCopy()
{
    const QString localPath = QDir(m_cache->path()).filePath(kCatalogFileName);
    QVERIFY(writeFile(localPath, catalogDocument(3, 1)));
    // The server gives no answer, so nothing but the stall limit can end the download.
    QVERIFY(m_server.setFault(m_server.catalogUrl().path(), QJsonObject{{"silent", true}}));

    Load load(m_cache->path(), m_server.catalogUrl());
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(load.run());
    // 100 ms below the limit leaves room for timer inaccuracy.
    QVERIFY(elapsed.elapsed() >= 1400); // the injected 1500 ms stall guard, not an early give-up
    QCOMPARE(load.loader->database().databaseVersion, 3);
    QCOMPARE(load.lastStatus(),
             QStringLiteral("Error 10003 downloading firmware definitions. Check Internet connection and restart."));
}

void TestCatalogLoader::neitherCopyUsable()
{
    QVERIFY(m_server.setCatalog("garbage"));
    const QString localPath = QDir(m_cache->path()).filePath(kCatalogFileName);
    QVERIFY(writeFile(localPath, "also garbage"));

    Load load(m_cache->path(), m_server.catalogUrl());
    QVERIFY(load.run());
    QCOMPARE(load.loader->database().firmwareCount(), 0);
    QCOMPARE(load.loader->database().databaseVersion, 0);
    QVERIFY(!load.loader->catalogAvailable());
    QVERIFY(g_log.contains(QStringLiteral("Error parsing local json file")));
    // A local file that exists but does not parse counts as 0, not as the -1 of a missing file.
    // The result is a tie, so the status text speaks of the local copy with 0 definitions.
    QVERIFY(g_log.contains(QStringLiteral("Local DB: 0 Server DB: 0")));
    QCOMPARE(load.lastStatus(), QStringLiteral("0 local file firmware definitions"));
    // Without definitions there is nothing to search for, so the skipped signal comes instead. The
    // update check is still due.
    QCOMPARE(load.firstSearchDue, 0);
    QCOMPARE(load.firstSearchSkipped, 1);
    QCOMPARE(load.updateCheckDue, 1);

    // Without a firmware folder nothing is read or written anywhere else.
    QVERIFY(m_server.setCatalog(catalogDocument(100, 3)));
    // With an empty folder the server copy is installed in memory but not saved.
    Load noFolder(QString(), m_server.catalogUrl());
    QVERIFY(noFolder.run());
    QCOMPARE(noFolder.loader->database().firmwareCount(), 3);
    // The bare file name is relative to the working directory, where a path built from an empty
    // folder name would end up.
    QVERIFY(!QFile::exists(QLatin1String(kCatalogFileName)));
}

// The options are bit flags: 8 and 16 each drive one switch, and other bits must not matter. For
// example, 8|16|1|64 is 89 and sets both, while 1|2|4|32 is 39 and sets neither.
void TestCatalogLoader::optionSwitches_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("enableHttp");
    QTest::addColumn<bool>("powerSave");
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("8") << 8 << true << false;
    QTest::newRow("16") << 16 << false << true;
    QTest::newRow("8+16 and others") << (8 | 16 | 1 | 64) << true << true;
    QTest::newRow("others only") << (1 | 2 | 4 | 32) << false << false;
}

void TestCatalogLoader::optionSwitches()
{
    QFETCH(int, options);
    // The cache folder is empty here, so the server copy with these options is sure to be
    // installed.
    QVERIFY(m_server.setCatalog(catalogDocument(100, 1, options)));
    Load load(m_cache->path(), m_server.catalogUrl());
    QVERIFY(load.run());
    QTEST(load.loader->enableHttpServerAutomatically(), "enableHttp");
    QTEST(load.loader->switchPowerSaveToNormal(), "powerSave");
}

void TestCatalogLoader::firstSearchOnlyWhenAllowed()
{
    Load load(m_cache->path(), m_server.catalogUrl());
    // Set before run(), so the answer is in place when the first search falls due. The catalog is
    // available, which leaves the refusal as the reason for the skip.
    load.loader->setSearchAllowed([] { return false; });
    QVERIFY(load.run());
    QVERIFY(load.loader->catalogAvailable());
    QCOMPARE(load.firstSearchDue, 0);
    QCOMPARE(load.firstSearchSkipped, 1);
    QCOMPARE(load.updateCheckDue, 1);
}

// No widgets are used, so an application object without a GUI is enough. It still provides the
// event loop that timers, network and signal waits need.
QTEST_GUILESS_MAIN(TestCatalogLoader)
