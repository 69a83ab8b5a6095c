/*
 * Drives DownloadExtractFirmware against the local catalog server and judges a run by its final
 * status, the files left in the cache folder and the number of firmware requests the server saw. A
 * typical test takes a release from the parsed catalog, alters the definition or sets a server
 * fault, and passes the job to runOnce(), which turns the job's signal into one result. The server
 * and the parsed catalog are shared by the whole run, so init() gives each test a new cache
 * folder, no faults and a request count of zero.
 */
#include "AcquisitionFixture.h"
#include "acquisition/DownloadExtractFirmware.h"
#include "foundation/FileDownloader.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// 0: an archive with two members; 1: a plain file; 2: a slow, larger plain file;
// 3: an archive with a member that climbs out of the folder.
const char *kReleases = R"({
  "scheme": "https",
  "info": { "databaseVersion": 3 },
  "firmware": [
    { "models": ["CV-5500", "CV-6500"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1,
      "file": { "name": "CV5_R2.10.zip", "members": [ {"name": "CV5_R2.10.pac", "size": 300000},
                                                     {"name": "readme.txt", "text": "hello"} ] } },
    { "models": ["QH-4200"], "seriesName": "SERIES_QUADHD", "updateViaHTTP": 1,
      "file": { "name": "QH_R1.40.bin", "size": 150000 } },
    { "models": ["BIG-1"], "seriesName": "SERIES_MERLIN", "updateViaHTTP": 1,
      "file": { "name": "big.bin", "size": 4000000, "scheme": "http" } },
    { "models": ["EV-1"], "seriesName": "SERIES_RXL", "updateViaHTTP": 1,
      "file": { "name": "EV.zip", "members": [ {"name": "ev.pac", "size": 1000},
                                              {"name": "../escape.txt", "text": "out"} ] } }
  ]
})";

// The outcome of one job. A status of -1 means that no final status came in time; synchronous
// means that it was reported before start() returned, as happens when no transfer is needed.
struct Run
{
    int status = -1;
    bool synchronous = false;
};

// Starts the job and waits for its final status. The second signal argument is the status code;
// the first is the number the job was constructed with.
Run runOnce(DownloadExtractFirmware &job, int timeoutMs = 20000)
{
    // The spy must exist before start(), because a job served from the cache or refused by name
    // emits its status inside that call.
    QSignalSpy spy(&job, &DownloadExtractFirmware::statusChanged);
    job.start();
    Run run;
    run.synchronous = !spy.isEmpty();
    if (spy.isEmpty() && !spy.wait(timeoutMs))
        return run;
    // A short extra turn of the event loop, so that a second status sent by mistake is still
    // caught and turns the result into -200.
    QTest::qWait(20);
    if (spy.size() == 1)
        run.status = spy.first().at(1).toInt();
    else
        run.status = -200; // more than one final status
    return run;
}

// Gives an empty array for a file that cannot be opened, so a comparison with non-empty content
// also fails when the file is missing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The status codes expected here are 0 for success, 10000 for a size or digest that differs from
// the catalog, 10001 for a refused release name, 10003 for a cancelled or stalled transfer, and
// 10004 for a member that is refused or cannot be unpacked.
class tst_DownloadExtractFirmware final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<AcquisitionFixture>();
        QString error;
        QVERIFY2(m_fx->start(jsonObject(kReleases), &error), qPrintable(error));
        // The tests pick releases by position, 0 to 3, so a dropped or added entry has to be
        // noticed here first.
        QCOMPARE(m_fx->database.firmwareCount(), 4);
    }
    void init() { m_fx->resetCache(); }
    void cleanupTestCase() { m_fx.reset(); }

    void plainReleaseIsDownloadedThenReportedAtOnceFromCache()
    {
        const FirmwareDefinition qh = m_fx->release(1);
        DownloadExtractFirmware first(7, qh, m_fx->cacheFolder);
        QVERIFY(!first.isDownloadedAndValid());
        QSignalSpy progress(&first, &DownloadExtractFirmware::progressChanged);
        const Run download = runOnce(first);
        QCOMPARE(download.status, 0);
        // A real transfer needs the event loop, so its status cannot arrive inside start().
        QVERIFY(!download.synchronous);
        QCOMPARE(m_fx->cacheFiles(), QStringList{"QH_R1.40.bin"});
        QCOMPARE(m_fx->firmwareRequests(), 1);

        // The cached copy is enough: reported before start() returns, no request.
        DownloadExtractFirmware second(8, qh, m_fx->cacheFolder);
        QVERIFY(second.isDownloadedAndValid());
        const Run cached = runOnce(second);
        QCOMPARE(cached.status, 0);
        QVERIFY(cached.synchronous);
        // Still 1: the count runs from init(), so this is the first job's request and the second
        // job added none.
        QCOMPARE(m_fx->firmwareRequests(), 1);
    }

    void archiveIsDownloadedUnpackedAndRemoved()
    {
        const FirmwareDefinition cv = m_fx->release(0);
        DownloadExtractFirmware job(0, cv, m_fx->cacheFolder);
        QCOMPARE(runOnce(job).status, 0);
        // The list is compared as a whole, so it also proves that the archive is gone after
        // unpacking.
        QCOMPARE(m_fx->cacheFiles(), (QStringList{"CV5_R2.10.pac", "readme.txt"}));
        QCOMPARE(fileBytes(m_fx->cacheFolder + "/readme.txt"), QByteArray("hello"));
        // With the archive removed, a later job must recognise the release by its unpacked members
        // alone.
        DownloadExtractFirmware check(0, cv, m_fx->cacheFolder);
        QVERIFY(check.isDownloadedAndValid());
    }

    void cachedArchiveIsUnpackedWithoutDownload()
    {
        // Puts the served archive straight into the cache, as if an earlier run had ended between
        // download and unpacking. Reading it from the server's folder makes no request, so the
        // count below stays 0.
        QVERIFY(QFile::copy(m_fx->server.wwwRoot() + "/firmware/CV5_R2.10.zip",
                            m_fx->cacheFolder + "/CV5_R2.10.zip"));
        DownloadExtractFirmware job(0, m_fx->release(0), m_fx->cacheFolder);
        const Run run = runOnce(job);
        QCOMPARE(run.status, 0);
        QVERIFY(run.synchronous);
        QCOMPARE(m_fx->firmwareRequests(), 0);
        QCOMPARE(m_fx->cacheFiles(), (QStringList{"CV5_R2.10.pac", "readme.txt"}));
    }

    void corruptDownloadIsKeptThenReplaced()
    {
        const FirmwareDefinition qh = m_fx->release(1);
        // The fault applies to one request only: the first job receives a damaged body and the
        // second a good one.
        QVERIFY(m_fx->server.setFault("/firmware/QH_R1.40.bin", jsonObject(R"({"corrupt_offset": 1000, "times": 1})")));
        DownloadExtractFirmware first(0, qh, m_fx->cacheFolder);
        QCOMPARE(runOnce(first).status, 10000);
        const QString path = m_fx->cacheFolder + "/QH_R1.40.bin";
        // The damaged file has the full listed length, so its size looks right and only the digest
        // can tell that it is bad. It stays in the cache after the failure.
        QCOMPARE(QFileInfo(path).size(), qint64(qh.fileSize));

        DownloadExtractFirmware second(0, qh, m_fx->cacheFolder);
        const Run retry = runOnce(second);
        QCOMPARE(retry.status, 0);
        // The second job must reject the kept file and fetch it again; a synchronous result would
        // mean that the bad copy had been accepted.
        QVERIFY(!retry.synchronous);
        QCOMPARE(m_fx->firmwareRequests(), 2);
        QVERIFY(digestMatchesChecksum(computeFileHash(path, QCryptographicHash::Md5), qh.fileChecksum));
    }

    void cancelLeavesNoFile()
    {
        // A rate of a tenth of the file's 4000000 bytes keeps the transfer running through the
        // half-second wait below.
        QVERIFY(m_fx->server.setFault("/firmware/big.bin", jsonObject(R"({"rate": 400000})")));
        DownloadExtractFirmware job(3, m_fx->release(2), m_fx->cacheFolder);
        QSignalSpy status(&job, &DownloadExtractFirmware::statusChanged);
        job.start();
        // Cancelling only makes sense once the server has seen the request; before that the test
        // would not cover a transfer under way.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->firmwareRequests(), 1, 5000);
        QTest::qWait(500);
        QVERIFY(job.downloadRunning());
        QVERIFY(status.isEmpty());
        job.cancel();
        QTRY_COMPARE(status.size(), 1);
        // The first argument is the number given to the constructor, which lets a receiver with
        // several jobs tell them apart.
        QCOMPARE(status.first().at(0).toInt(), 3);
        QCOMPARE(status.first().at(1).toInt(), 10003);
        // Leaves time for a second status: a cancelled transfer must not also report its broken
        // connection.
        QTest::qWait(50);
        QCOMPARE(status.size(), 1);
        QCOMPARE(m_fx->cacheFiles(), QStringList());
    }

    void silentServerEndsTheDownload()
    {
        // The server sends part of the file, then nothing more: after the
        // stall time-out the download ends as a network failure, no file left.
        QVERIFY(m_fx->server.setFault("/firmware/QH_R1.40.bin", jsonObject(R"({"stall_after": 40000})")));
        DownloadExtractFirmware job(0, m_fx->release(1), m_fx->cacheFolder);
        job.setStallTimeoutMs(1000);
        // Swallows the expected log line and also demands it: the test fails if a message with
        // this start never comes.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^No data from the firmware server for"));
        QElapsedTimer t;
        t.start();
        QCOMPARE(runOnce(job, 10000).status, 10003);
        // The lower bound shows that the job did not give up before the 1000 ms limit. The upper
        // bound shows that the limit ended it, and not some longer network time-out.
        QVERIFY2(t.elapsed() >= 1000 && t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m_fx->cacheFiles(), QStringList());

        // A slow download that keeps moving is not a stall.
        m_fx->resetCache();
        // At this rate the 150000 bytes are meant to take longer in total than the 1000 ms limit,
        // so success shows that the limit applies to silence and not to the whole transfer.
        QVERIFY(m_fx->server.setFault("/firmware/QH_R1.40.bin", jsonObject(R"({"rate": 50000})")));
        DownloadExtractFirmware slow(0, m_fx->release(1), m_fx->cacheFolder);
        slow.setStallTimeoutMs(1000);
        QCOMPARE(runOnce(slow, 15000).status, 0);
        QVERIFY(slow.isDownloadedAndValid());
    }

    void destroyingARunningJobLeavesNoFile()
    {
        QVERIFY(m_fx->server.setFault("/firmware/big.bin", jsonObject(R"({"rate": 400000})")));
        // Held by pointer so that the job can be destroyed in the middle of its transfer, without
        // cancel() being called first.
        auto job = std::make_unique<DownloadExtractFirmware>(0, m_fx->release(2), m_fx->cacheFolder);
        job->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->firmwareRequests(), 1, 5000);
        QTest::qWait(300);
        job.reset();
        // Gives deferred deletions and late network events a chance to run; none of them may bring
        // a file back.
        QTest::qWait(50);
        QCOMPARE(m_fx->cacheFiles(), QStringList());
    }

    void failedExtractionRemovesTheArchive_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expected");
        // The first column selects the change made in the test's switch. In the first two rows the
        // unpacking itself fails; in the last two the member comes out but does not match its
        // listed digest or size.
        QTest::newRow("member not in archive") << 0 << 10004;
        QTest::newRow("not an archive") << 1 << 10004;
        QTest::newRow("member digest differs") << 2 << 10000;
        QTest::newRow("member larger than listed") << 3 << 10000;
    }
    void failedExtractionRemovesTheArchive()
    {
        QFETCH(int, kind);
        QFETCH(int, expected);
        // Kind 1 needs the plain file, release 1; the other kinds start from the two-member
        // archive, release 0.
        FirmwareDefinition definition = m_fx->release(kind == 1 ? 1 : 0);
        UnpackedFileInfo member;
        switch (kind) {
        case 0:
            definition.unpackedFileInfo[1].fileName = "absent.txt";
            break;
        case 1:
            member.fileName = "QH.pac";
            // Listing a member makes the job treat the plain file as an archive, which it then
            // cannot open.
            definition.unpackedFileInfo = {member};
            break;
        case 2:
            definition.unpackedFileInfo[0].fileChecksum = QString(32, QLatin1Char('0'));
            break;
        case 3:
            // The archive holds 300000 bytes under this name, so the member is far larger than the
            // 1000 listed here.
            definition.unpackedFileInfo[0].fileSize = 1000;
            break;
        }
        DownloadExtractFirmware job(0, definition, m_fx->cacheFolder);
        QCOMPARE(runOnce(job).status, expected);
        const QString archive = job.releaseFilePath();
        // The archive must go even though its own download was good; kept, it would be unpacked
        // from the cache and fail again on the next run.
        QVERIFY(!QFile::exists(archive));
        for (const QString &name : m_fx->cacheFiles())
            QVERIFY2(!name.endsWith(".part"), qPrintable(name));
        QVERIFY(!job.isDownloadedAndValid());
    }

    // A release the catalog lists without a checksum is checked by its size
    // alone: a served body of another size than listed fails as a mismatch.
    void releaseWithoutChecksumIsCheckedBySize_data()
    {
        QTest::addColumn<int>("sizeDelta");
        QTest::addColumn<int>("expected");
        // The served body stays at 150000 bytes while the listed size becomes 150000, 150001 or
        // 149999, so an error of one byte in either direction has to be noticed.
        QTest::newRow("size as listed") << 0 << 0;
        QTest::newRow("listed one byte more") << 1 << 10000;
        QTest::newRow("listed one byte less") << -1 << 10000;
    }
    void releaseWithoutChecksumIsCheckedBySize()
    {
        QFETCH(int, sizeDelta);
        QFETCH(int, expected);
        FirmwareDefinition plain = m_fx->release(1);
        // Without this the digest would still match and vouch for the body, and the test would not
        // show what the size check does alone.
        plain.fileChecksum.clear();
        plain.fileSize += sizeDelta;
        DownloadExtractFirmware job(0, plain, m_fx->cacheFolder);
        QCOMPARE(runOnce(job).status, expected);
        // The cache check has to agree with the run: a file refused after its download must not
        // count as valid afterwards.
        QCOMPARE(job.isDownloadedAndValid(), expected == 0);
        for (const QString &name : m_fx->cacheFiles())
            QVERIFY2(!name.endsWith(".part"), qPrintable(name));
    }

    void letterCaseAndMissingChecksumsAreAccepted()
    {
        // Catalog authors write digests in either case; a member without a
        // digest is checked by its size only.
        FirmwareDefinition definition = m_fx->release(0);
        definition.fileChecksum = definition.fileChecksum.toUpper();
        definition.unpackedFileInfo[0].fileChecksum = definition.unpackedFileInfo[0].fileChecksum.toUpper();
        definition.unpackedFileInfo[1].fileChecksum.clear();
        DownloadExtractFirmware job(0, definition, m_fx->cacheFolder);
        QCOMPARE(runOnce(job).status, 0);
        DownloadExtractFirmware again(0, definition, m_fx->cacheFolder);
        QVERIFY(again.isDownloadedAndValid());
        // The second job is only asked and not started, so the single request belongs to the
        // first.
        QCOMPARE(m_fx->firmwareRequests(), 1);
    }

    void namesLeadingOutOfTheCacheAreRefused_data()
    {
        QTest::addColumn<QString>("releaseName");
        QTest::addColumn<QString>("memberName");
        QTest::addColumn<int>("expected");
        // A bad release name must end in 10001 and a bad member name in 10004. The test also uses
        // the expected code to decide which of the two names to change.
        QTest::newRow("release ..") << ".." << "" << 10001;
        QTest::newRow("release empty") << "" << "" << 10001;
        QTest::newRow("release backslash") << "..\\..\\evil.zip" << "" << 10001;
        QTest::newRow("release drive") << "C:evil.zip" << "" << 10001;
        QTest::newRow("member climbs") << "CV5_R2.10.zip" << "../evil.pac" << 10004;
        QTest::newRow("member absolute") << "CV5_R2.10.zip" << "/tmp/evil.pac" << 10004;
        QTest::newRow("member sub-folder") << "CV5_R2.10.zip" << "sub/evil.pac" << 10004;
        QTest::newRow("member ..") << "CV5_R2.10.zip" << ".." << 10004;
        QTest::newRow("member empty") << "CV5_R2.10.zip" << "" << 10004;
    }
    void namesLeadingOutOfTheCacheAreRefused()
    {
        QFETCH(QString, releaseName);
        QFETCH(QString, memberName);
        QFETCH(int, expected);
        FirmwareDefinition definition = m_fx->release(0);
        // Keeps the address up to and including its last slash, so that only the file name is
        // replaced.
        const QString base = definition.downloadLoc.left(definition.downloadLoc.lastIndexOf('/') + 1);
        definition.downloadLoc = base + releaseName;
        // Goes by the expected code and not by an empty memberName, because the empty name is
        // itself one of the member cases.
        if (expected == 10004)
            definition.unpackedFileInfo[1].fileName = memberName;
        DownloadExtractFirmware job(0, definition, m_fx->cacheFolder);
        QVERIFY(!job.isDownloadedAndValid());
        const Run run = runOnce(job);
        QCOMPARE(run.status, expected);
        // The refusal comes inside start() and without a request, so a bad name is noticed before
        // anything is fetched or written.
        QVERIFY(run.synchronous);
        QCOMPARE(m_fx->firmwareRequests(), 0);
        QCOMPARE(m_fx->cacheFiles(), QStringList());
        QCOMPARE(m_fx->rootEntries(), QStringList{"Firmware"});
    }

    void namesOfOtherFilesAreRefused_data()
    {
        // What is changed in release 0 (an archive with the members
        // CV5_R2.10.pac and readme.txt) or in the catalog around it.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("expected");
        // Names that differ only in letter case count as the same file here, as they would on a
        // file system that ignores case. A name shared with another release is accepted only if
        // the digests agree too.
        QTest::newRow("member named like the catalog copy") << "member:pd_firmware_releases.json" << 10004;
        QTest::newRow("release named like the catalog copy") << "release:PD_Firmware_Releases.JSON" << 10001;
        QTest::newRow("member named like another release's file") << "member:qh_r1.40.BIN" << 10004;
        // This clash is expected as 10001, the code for the release name, although it is the
        // member that was renamed.
        QTest::newRow("member named like its own archive") << "member:CV5_R2.10.zip" << 10001;
        QTest::newRow("another release's member of that name") << "other:CV5_R2.10.pac" << 10004;
        QTest::newRow("another release's member, same digest") << "same:CV5_R2.10.pac" << 0;
        QTest::newRow("another release sharing the download") << "shared:" << 0;
    }
    void namesOfOtherFilesAreRefused()
    {
        QFETCH(QString, change);
        QFETCH(int, expected);
        // Splits at the first colon: "member:qh_r1.40.BIN" gives "member" and "qh_r1.40.BIN", and
        // "shared:" gives an empty name.
        const QString kind = change.section(':', 0, 0);
        const QString name = change.section(':', 1);
        // The changes go into this test's own database object, because the fixture's is used by
        // the other tests.
        FirmwareDatabase catalog = m_fx->database;
        FirmwareDefinition &definition = catalog.firmware[0];
        const QString base = definition.downloadLoc.left(definition.downloadLoc.lastIndexOf('/') + 1);
        if (kind == "member")
            definition.unpackedFileInfo[1].fileName = name;
        else if (kind == "release")
            definition.downloadLoc = base + name;
        else if (kind == "other" || kind == "same")
            catalog.firmware[3].unpackedFileInfo[0].fileName = name;
        // Upper case on one side only, so the digests must be compared without regard to letter
        // case.
        if (kind == "same")
            catalog.firmware[3].unpackedFileInfo[0].fileChecksum = definition.unpackedFileInfo[0].fileChecksum.toUpper();
        if (kind == "shared") {
            // The twin has another model but the same address, members and digests, so both
            // releases would write identical files.
            FirmwareDefinition twin = definition;
            twin.models = QStringList{"CV-7500"};
            catalog.firmware.append(twin);
        }
        if (expected != 0)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Firmware (file name|archive member) refused"));
        // Read from the list again, because append() may have moved its elements and left the
        // reference above dangling.
        DownloadExtractFirmware job(0, catalog.firmware[0], m_fx->cacheFolder);
        // The catalog is what the names are checked against, so it is set before the start. It is
        // declared before the job and therefore outlives it.
        job.setCatalog(&catalog);
        const Run run = runOnce(job);
        QCOMPARE(run.status, expected);
        if (expected != 0) {
            QVERIFY(run.synchronous);
            QCOMPARE(m_fx->firmwareRequests(), 0);
            QCOMPARE(m_fx->cacheFiles(), QStringList());
        } else {
            QVERIFY(job.isDownloadedAndValid());
        }
    }

    void archiveEntriesOutsideTheListAreNotWritten()
    {
        // The archive holds "../escape.txt" too; only the listed member is written.
        FirmwareDefinition definition = m_fx->release(3);
        // Drops the climbing name from the list, since a listed one would be refused; the archive
        // on the server still contains it.
        definition.unpackedFileInfo.removeLast();
        DownloadExtractFirmware job(0, definition, m_fx->cacheFolder);
        QCOMPARE(runOnce(job).status, 0);
        QCOMPARE(m_fx->cacheFiles(), QStringList{"ev.pac"});
        QCOMPARE(m_fx->rootEntries(), QStringList{"Firmware"});
    }

    void linkMembersAreNotFollowed()
    {
        // A member stored as a symbolic link to a file outside the folder.
        const QString archive = m_fx->cacheFolder + "/LNK.zip";
        // Python's zipfile can set the attributes that mark an entry as a link: system 3 is Unix,
        // and the upper 16 bits of external_attr hold the file mode. The entry's text is the
        // link's target.
        QProcess python;
        python.start("python3", {"-c", R"(
import sys, zipfile, stat
with zipfile.ZipFile(sys.argv[1], "w") as z:
    info = zipfile.ZipInfo("fw.pac")
    info.create_system = 3
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    z.writestr(info, "/etc/hostname")
)", archive});
        QVERIFY(python.waitForFinished(120000)); // returns as soon as it ends
        QCOMPARE(python.exitCode(), 0);
        FirmwareDefinition definition;
        // Only the file name matters here: the archive already lies in the cache under it, so
        // nothing has to be fetched from this address.
        definition.downloadLoc = "http://127.0.0.1:1/firmware/LNK.zip";
        UnpackedFileInfo member;
        member.fileName = "fw.pac";
        definition.unpackedFileInfo = {member};
        DownloadExtractFirmware job(0, definition, m_fx->cacheFolder);
        QCOMPARE(runOnce(job).status, 10004);
        // Neither the link nor the archive may remain.
        QCOMPARE(m_fx->cacheFiles(), QStringList());
    }

    void computeFileHashOfContentAndOfMissingFile()
    {
        const QString path = m_fx->cacheFolder + "/x.bin";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The odd 3 bytes keep the length from being a multiple of a usual block size, so a short
        // last block has to be hashed too.
        const QByteArray data(5 * 1024 * 1024 + 3, 'q');
        f.write(data);
        f.close();
        QCOMPARE(computeFileHash(path, QCryptographicHash::Md5),
                 QCryptographicHash::hash(data, QCryptographicHash::Md5));
        const QByteArray missing = computeFileHash(m_fx->cacheFolder + "/none", QCryptographicHash::Md5);
        // A missing file gives an empty result instead of a digest, and the next line demands that
        // this never counts as a match; otherwise an unreadable file could pass as valid.
        QVERIFY(missing.isEmpty());
        QVERIFY(!digestMatchesChecksum(missing, "d41d8cd98f00b204e9800998ecf8427e"));
    }

private:
    std::unique_ptr<AcquisitionFixture> m_fx;
};

// The jobs need an event loop but no windows, so this runs without a display.
QTEST_GUILESS_MAIN(tst_DownloadExtractFirmware)
#include "tst_DownloadExtractFirmware.moc"
