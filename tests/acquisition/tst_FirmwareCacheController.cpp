/*
 * Runs a firmware cache controller against a local release server and checks what it downloads,
 * how it marks the display rows, which signals it emits and which files remain in the cache
 * folder. One fixture with server and catalog serves the whole run, while the cache and the
 * controller are renewed for each test. A test fills m_rows, which the controller changes in
 * place, starts a LAN or USB request and waits for the matching signal. Downloads need the event
 * loop, so values checked directly after a call show the state before any network reply. Server
 * faults slow, damage or refuse a file to reach the other outcomes.
 */
#include "AcquisitionFixture.h"
#include "foundation/FileDownloader.h"
#include "acquisition/DownloadExtractFirmware.h"
#include "acquisition/FirmwareCacheController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

namespace {

const char *kReleases = R"({
  "scheme": "https",
  "info": { "databaseVersion": 5 },
  "firmware": [
    { "models": ["CV-5500"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1, "updateViaUSB": 2,
      "file": { "name": "CV5_R2.10.zip", "members": [ {"name": "CV5_R2.10.pac", "size": 200000},
                                                     {"name": "readme.txt", "text": "hi"} ] } },
    { "models": ["CV-6500"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1,
      "file": { "name": "CV6_R2.10.bin", "size": 100000 } },
    { "models": ["QH-4200", "QH-4300"], "seriesName": "SERIES_QUADHD", "updateViaHTTP": 1, "updateViaUSB": 2,
      "file": { "name": "QH_R1.40.bin", "size": 150000 } },
    { "models": ["SLOW-1"], "seriesName": "SERIES_MERLIN", "updateViaHTTP": 1,
      "file": { "name": "slow.bin", "size": 3000000, "scheme": "http" } },
    { "models": ["SH-100"], "seriesName": "SERIES_RXL", "updateViaHTTP": 1,
      "file": { "name": "shared.bin", "size": 300000, "seed": 42 } },
    { "models": ["SH-200", "SH-210"], "seriesName": "SERIES_RXH", "updateViaHTTP": 1,
      "file": { "name": "shared.bin", "size": 300000, "seed": 42 } }
  ]
})";

// Sets only the fields that the tests vary, plus a fixed serial number. Download state and
// percentage keep their defaults, and the tests expect the state to start at 0.
DisplayRow displayRow(const QString &model, bool selected, int firmwareStatus)
{
    DisplayRow row;
    row.modelName = model;
    row.serialNumber = QStringLiteral("12345678");
    row.updateSelected = selected;
    row.firmwareStatus = firmwareStatus;
    return row;
}

// A failing QVERIFY here records the failure but leaves only this helper, not the calling test.
// The file is closed, and so written out, when f goes out of scope.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class tst_FirmwareCacheController final : public QObject
{
    Q_OBJECT

private slots:
    // Starts the fixture once for all tests; the error text is shown if the catalog or the server
    // cannot be set up.
    void initTestCase()
    {
        m_fx = std::make_unique<AcquisitionFixture>();
        QString error;
        QVERIFY2(m_fx->start(jsonObject(kReleases), &error), qPrintable(error));
    }
    void init()
    {
        // Comes before the controller is built, so that it begins with an empty cache. Tests
        // compare firmwareRequests() with absolute numbers and therefore count on starting from
        // zero.
        m_fx->resetCache();
        m_rows.clear();
        // The controller works on this very container: tests assign m_rows afterwards and then
        // read the states it has set there. The container has to outlive the controller.
        m_controller = std::make_unique<FirmwareCacheController>(m_rows);
        m_controller->setCacheFolder(m_fx->cacheFolder);
        m_controller->setCatalog(&m_fx->database);
        m_controller->setAgentDetailsProvider([] { return QStringLiteral("Test OS | 3 | 260807"); });
        // Reads m_selected at the time of the call, so a test can choose a row after the
        // controller has been set up.
        m_controller->setSelectedRowProvider([this] { return m_selected; });
    }
    // Drops the controller after each test, and thus before cleanupTestCase() destroys the fixture
    // whose catalog it was given by pointer.
    void cleanup() { m_controller.reset(); }
    void cleanupTestCase() { m_fx.reset(); }

    void sharedSeriesStartsOneDownloadAndTheRunRepeats()
    {
        // Status 3 and 4 call for an update, status 1 does not. The lower-case "cv-6500" must
        // still find its release, so model names are matched without regard to case.
        m_rows = {displayRow("CV-5500", true, 3), displayRow("cv-6500", true, 4), displayRow("QH-4200", false, 3),
                  displayRow("QH-4300", true, 1)};
        QSignalSpy ready(m_controller.get(), &FirmwareCacheController::firmwareReadyForLanUpdate);
        QSignalSpy button(m_controller.get(), &FirmwareCacheController::cancelButtonVisibleChanged);
        QSignalSpy status(m_controller.get(), &FirmwareCacheController::statusBarMessage);

        m_controller->downloadFirmwareForSelectedDisplays();
        // Two selected rows need two different files, but they belong to one series, so only one
        // download starts at first. Both rows are marked as downloading nevertheless.
        QCOMPARE(m_controller->activeDownloadCount(), 1);
        QCOMPARE(m_controller->downloadingDefinitions().size(), 1);
        QVERIFY(m_controller->pendingLanUpdate());
        QCOMPARE(m_rows[0].downloadState, 2);
        QCOMPARE(m_rows[1].downloadState, 2);
        QCOMPARE(m_rows[2].downloadState, 0); // not selected
        QCOMPARE(m_rows[3].downloadState, 0); // status 1: nothing to install
        QCOMPARE(button.first().at(0).toBool(), true);

        // The first run ends, repeats, fetches the second release of the
        // series, and the repetition after that finds everything valid.
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 20000);
        QCOMPARE(m_controller->activeDownloadCount(), 0);
        QVERIFY(!m_controller->followUpPending());
        // One request for the zip and one for the bin file. The repeated runs in between must
        // recognise the files already fetched, or this number would be higher.
        QCOMPARE(m_fx->firmwareRequests(), 2);
        QCOMPARE(m_rows[0].downloadState, 3);
        QCOMPARE(m_rows[1].downloadState, 3);
        // The zip itself is gone after extraction, and its two members have taken its place beside
        // the separately loaded bin file.
        QCOMPARE(m_fx->cacheFiles(), (QStringList{"CV5_R2.10.pac", "CV6_R2.10.bin", "readme.txt"}));
        QCOMPARE(button.last().at(0).toBool(), false);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Download complete"));
        QCOMPARE(status.last().at(1).toInt(), 5000);
        QCOMPARE(FileDownloader::sharedAgentDetails(), QStringLiteral("Test OS | 3 | 260807"));

        // Everything cached: straight to the confirmation, no download.
        m_controller->downloadFirmwareForSelectedDisplays();
        // With a filled cache the signal is emitted within the call itself, so no waiting is
        // needed and the count is already 2.
        QCOMPARE(ready.size(), 2);
        QCOMPARE(m_controller->activeDownloadCount(), 0);
        QCOMPARE(m_fx->firmwareRequests(), 2);
    }

    // Two releases of different series name the same file: it is fetched
    // once, and every row of both releases follows that one download.
    void releasesSharingAFileShareItsDownload()
    {
        // Slows the file down so that the download is still running while progress is fed in by
        // hand below.
        QVERIFY(m_fx->server.setFault("/firmware/shared.bin", jsonObject(R"({"rate": 600000})")));
        m_rows = {displayRow("SH-100", true, 3), displayRow("SH-200", true, 4), displayRow("SH-210", false, 3)};
        QSignalSpy ready(m_controller.get(), &FirmwareCacheController::firmwareReadyForLanUpdate);
        m_controller->downloadFirmwareForSelectedDisplays();
        QCOMPARE(m_controller->activeDownloadCount(), 1);
        QCOMPARE(m_rows[1].downloadState, 2);

        // Calls the progress slot directly: 1 of 4 gives 25 percent. The event loop does not run
        // between this call and the check, so a real report cannot overwrite the value.
        m_controller->downloadFirmwareprogressChanged(0, 1, 4, QString());
        for (const DisplayRow &row : qAsConst(m_rows))
            QCOMPARE(row.downloadPercent, 25);

        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 20000);
        // A single request has to serve both releases. The unselected SH-210 row also ends in
        // state 3, because rows follow the release and not the selection.
        QCOMPARE(m_fx->firmwareRequests(), 1);
        QCOMPARE(m_fx->cacheFiles(), QStringList{"shared.bin"});
        for (const DisplayRow &row : qAsConst(m_rows))
            QCOMPARE(row.downloadState, 3);
    }

    void progressIsCutAndCancelEndsTheRun()
    {
        QVERIFY(m_fx->server.setFault("/firmware/slow.bin", jsonObject(R"({"rate": 300000})")));
        m_rows = {displayRow("SLOW-1", true, 3), displayRow("slow-1", false, 3)};
        QSignalSpy ready(m_controller.get(), &FirmwareCacheController::firmwareReadyForLanUpdate);
        QSignalSpy failed(m_controller.get(), &FirmwareCacheController::downloadFailed);
        QSignalSpy status(m_controller.get(), &FirmwareCacheController::statusBarMessage);
        m_controller->downloadFirmwareForSelectedDisplays();
        QCOMPARE(m_controller->activeDownloadCount(), 1);

        // Percentages are cut, not rounded: 2 of 3 is 66.67 and becomes 66. A total of -1 or 0
        // gives no usable ratio, so the result is -1 and no division by zero takes place.
        const struct { int value, total, percent; } cases[] = {{50, 200, 25}, {2, 3, 66}, {5, -1, -1}, {5, 0, -1}};
        for (const auto &c : cases) {
            m_controller->downloadFirmwareprogressChanged(0, c.value, c.total, QStringLiteral("1.0 kB/s"));
            QCOMPARE(m_rows[0].downloadPercent, c.percent);
            QCOMPARE(m_rows[1].downloadPercent, c.percent); // every row of the release's models
        }
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Downloading 1 files"));
        QCOMPARE(status.last().at(1).toInt(), 0);

        // Waits until the server has seen the request, and then a little longer, so that the
        // cancel meets a running transfer and not one that has yet to start.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->firmwareRequests(), 1, 5000);
        QTest::qWait(300);
        m_controller->cancelDownloads();
        // The count is polled because the download may end only after cancelDownloads() has
        // returned.
        QTRY_COMPARE(m_controller->activeDownloadCount(), 0);
        QCOMPARE(m_rows[0].downloadState, 1);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Download canceled"));
        QVERIFY(!m_controller->pendingLanUpdate());
        // Gives late signals time to arrive before their absence is checked. A cancel must neither
        // go on to the LAN update nor be reported as a failure, and it leaves no partial file
        // behind.
        QTest::qWait(50);
        QCOMPARE(ready.size(), 0);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(m_fx->cacheFiles(), QStringList());
    }

    void failedDownloadDropsTheLanFollowUp()
    {
        // The server delivers the file with altered content, so the transfer completes but the
        // check of the file fails.
        QVERIFY(m_fx->server.setFault("/firmware/QH_R1.40.bin", jsonObject(R"({"corrupt_offset": 10})")));
        m_rows = {displayRow("QH-4200", true, 6)};
        QSignalSpy ready(m_controller.get(), &FirmwareCacheController::firmwareReadyForLanUpdate);
        QSignalSpy failed(m_controller.get(), &FirmwareCacheController::downloadFailed);
        QSignalSpy status(m_controller.get(), &FirmwareCacheController::statusBarMessage);
        m_controller->downloadFirmwareForSelectedDisplays();
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->activeDownloadCount(), 0, 20000);
        // State 1 marks a row whose download failed or was cancelled, as opposed to 2 while it
        // runs and 3 once the file is there.
        QCOMPARE(m_rows[0].downloadState, 1);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Download error"));
        QTest::qWait(50);
        QCOMPARE(ready.size(), 0);
        QCOMPARE(failed.size(), 0); // no box for the LAN road
    }

    void usbDriveForModelOpensTheDialogWhenCached()
    {
        // Taken from the catalog by position; the row below names the second model of this release
        // in lower case and is not selected, yet it has to follow the download.
        FirmwareDefinition qh = m_fx->release(2);
        m_rows = {displayRow("qh-4300", false, 3)};
        QSignalSpy dialog(m_controller.get(), &FirmwareCacheController::usbDriveDialogRequested);
        QSignalSpy status(m_controller.get(), &FirmwareCacheController::statusBarMessage);
        m_controller->downloadFirmwareForUsbDriveModel(qh);
        QVERIFY(m_controller->pendingUsbDriveForModel());
        QCOMPARE(m_rows[0].downloadState, 2);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.size(), 1, 20000);
        // The signal carries the release definition, and comparing the download location shows
        // that the dialog is opened for the requested release.
        QCOMPARE(dialog.first().at(0).value<FirmwareDefinition>().downloadLoc, qh.downloadLoc);
        QCOMPARE(m_rows[0].downloadState, 3);
        QVERIFY(!m_controller->followUpPending());
        // The USB road shows the percentage with the speed text.
        m_controller->downloadFirmwareForUsbDriveModel(qh); // cached now: at once
        QCOMPARE(dialog.size(), 2);
        QCOMPARE(m_fx->firmwareRequests(), 1);
    }

    void usbDriveForSelectedDisplay()
    {
        m_rows = {displayRow("QH-4200", false, 4), displayRow("CV-5500", false, 4)};
        // Chooses the second row by its index in m_rows. The updateSelected marks are false in
        // both rows, so this road must depend on the current row alone.
        m_selected = 1;
        QSignalSpy dialog(m_controller.get(), &FirmwareCacheController::usbDriveDialogRequested);
        QSignalSpy failed(m_controller.get(), &FirmwareCacheController::downloadFailed);
        QSignalSpy status(m_controller.get(), &FirmwareCacheController::statusBarMessage);
        m_controller->createUsbDriveForSelectedDisplay();
        QVERIFY(m_controller->pendingUsbDriveCreation());
        QCOMPARE(m_rows[1].downloadState, 2);
        QCOMPARE(m_rows[0].downloadState, 0);
        m_controller->downloadFirmwareprogressChanged(0, 1, 3, QStringLiteral("2.0 MB/s"));
        // On the USB road the status line shows percentage and speed, 1 of 3 being cut to 33. On
        // the LAN road it shows the number of files instead.
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Downloading 33% 2.0 MB/s"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.size(), 1, 20000);
        QCOMPARE(dialog.first().at(0).value<FirmwareDefinition>().models, QStringList{"CV-5500"});

        // A failure on the USB road is shown in a box.
        m_fx->resetCache();
        m_controller->setCacheFolder(m_fx->cacheFolder);
        QVERIFY(m_fx->server.setFault("/firmware/CV5_R2.10.zip", jsonObject(R"({"status": 404})")));
        m_controller->createUsbDriveForSelectedDisplay();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QCOMPARE(failed.first().at(0).toString(), FirmwareCacheController::downloadStatusText(10003));
        // Still 1 from the successful first part: a failed download must not open the dialog.
        QCOMPARE(dialog.size(), 1);
    }

    void clearAndHashReport()
    {
        const QString folder = m_fx->cacheFolder;
        // Covers the three kinds of file that are reported and cleared, an empty file, a name with
        // HTML characters, and two files that must be left alone.
        writeFile(folder + "/b.bin", "bbb");
        writeFile(folder + "/a.zip", "");
        writeFile(folder + "/<x>.pac", "abc");
        writeFile(folder + "/pd_firmware_releases.json", "{}");
        writeFile(folder + "/notes.txt", "keep");
        QSignalSpy report(m_controller.get(), &FirmwareCacheController::fileHashInfoReady);
        m_controller->createFileHashInfo();
        QCOMPARE(report.size(), 1);
        // The order goes by kind, zip before pac before bin, and not by name alone, since
        // "<x>.pac" would otherwise sort ahead of "a.zip". File names are escaped because the text
        // is HTML.
        QCOMPARE(report.first().at(0).toString(),
                 QStringLiteral("file: <b>a.zip</b> fileChecksum=<b>d41d8cd98f00b204e9800998ecf8427e</b> size=<b>0</b><br>"
                                "file: <b>&lt;x&gt;.pac</b> fileChecksum=<b>900150983cd24fb0d6963f7d28e17f72</b> size=<b>3</b><br>"
                                "file: <b>b.bin</b> fileChecksum=<b>08f8e0260c64418510cefb2b06eee5cd</b> size=<b>3</b><br>"));

        QSignalSpy status(m_controller.get(), &FirmwareCacheController::statusBarMessage);
        m_controller->clearDownloadedFirmwareFiles();
        QCOMPARE(m_fx->cacheFiles(), (QStringList{"notes.txt", "pd_firmware_releases.json"}));
        // The second call finds nothing to delete and has to say so, although the json and text
        // files are still there.
        m_controller->clearDownloadedFirmwareFiles();
        QCOMPARE(status.size(), 2);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Files cleared"));
        QCOMPARE(status.at(1).at(0).toString(), QStringLiteral("No Files to clear"));
    }

    // Without a usable firmware folder (none could be made) nothing is read,
    // written or deleted where the process happens to run.
    void noUsableFolderTouchesNothing()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString before = QDir::currentPath();
        // Makes a scratch folder the current one, so that a path wrongly resolved against it would
        // hit the files planted below. The old folder is remembered so that it can be restored.
        QVERIFY(QDir::setCurrent(work.path()));
        writeFile("keep.bin", "keep");
        writeFile("keep.zip", "keep");
        QDir().mkdir("Firmware");
        writeFile("Firmware/keep.pac", "keep");
        // An empty path, a relative name and "." are all refused, even though "Firmware" exists
        // here and contains a matching file.
        for (const QString &folder : {QString(), QStringLiteral("Firmware"), QStringLiteral(".")}) {
            m_controller->setCacheFolder(folder);
            QVERIFY(m_controller->fileHashReport().isEmpty());
            m_controller->clearDownloadedFirmwareFiles();

            DownloadExtractFirmware job(0, m_fx->release(1), folder);
            QVERIFY(!job.isDownloadedAndValid());
            QSignalSpy status(&job, &DownloadExtractFirmware::statusChanged);
            job.start();
            QTRY_COMPARE(status.size(), 1);
            // Starting a job with such a folder ends with 10001, the code for a target that cannot
            // be created, and the request count below shows that the server was not contacted.
            QCOMPARE(status.first().at(1).toInt(), 10001);
        }
        // The listing is taken while the scratch folder is still current. The old folder is
        // restored before the comparisons, because a failing QCOMPARE returns from the test at
        // once.
        QStringList left = QDir().entryList(QDir::Files, QDir::Name);
        left += QDir("Firmware").entryList(QDir::Files);
        QDir::setCurrent(before);
        QCOMPARE(left, (QStringList{"keep.bin", "keep.zip", "keep.pac"}));
        // An empty folder joined with "/" and the file name would point to the root of the file
        // system, so that place is checked too.
        QVERIFY(!QFile::exists("/CV6_R2.10.bin"));
        QCOMPARE(m_fx->firmwareRequests(), 0);
    }

    void statusTexts()
    {
        QCOMPARE(FirmwareCacheController::downloadStatusText(0), QStringLiteral("No error"));
        QCOMPARE(FirmwareCacheController::downloadStatusText(10004),
                 QStringLiteral("Error: Unable to extract the firmware file."));
        QCOMPARE(FirmwareCacheController::downloadStatusText(10005), QStringLiteral("Error: Download canceled."));
        // A code without a text of its own is shown with its number, so it can still be told apart
        // in a report.
        QCOMPARE(FirmwareCacheController::downloadStatusText(42), QStringLiteral("Unknown error: 42"));
    }

private:
    // Declared ahead of the controller because members are destroyed in reverse order: the
    // controller goes first, while the fixture and the rows it uses still exist.
    std::unique_ptr<AcquisitionFixture> m_fx;
    DisplayRows m_rows;
    std::unique_ptr<FirmwareCacheController> m_controller;
    // Index of the current row, with -1 for none. It is not reset between tests, so a test that
    // depends on it sets it first.
    int m_selected = -1;
};

// The controller needs an event loop but no display, so a core application is enough. The moc
// output has to follow the class definition it refers to.
QTEST_GUILESS_MAIN(tst_FirmwareCacheController)
#include "tst_FirmwareCacheController.moc"
