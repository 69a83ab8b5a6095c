/*
 * Operates the offline download dialog as a user would, by ticking items and clicking buttons,
 * while the local catalog server supplies the files at a chosen speed or with a fault. The server
 * and catalog live for the whole run; init() empties the cache and then opens a new dialog, which
 * the helpers at the end of the class search for its widgets. Running transfers are followed
 * through activeCount(), and the outcome is read from the status text, the items' states, the
 * cache folder and the server's request count.
 */
#include "AcquisitionFixture.h"
#include "acquisition/DownloadFirmwareForOfflineDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The position in this list is the index that downloadedIndexes() reports. Release 0 has three
// models, 1 is tied to a serial number pattern, 2 requires an application build, 3 is for USB
// only, and 4 has a listed size of 0 although its file has 200000 bytes.
const char *kReleases = R"({
  "scheme": "https",
  "info": { "databaseVersion": 9 },
  "firmware": [
    { "models": ["CV-5500", "CV-6500", "CV-7500"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1,
      "file": { "name": "CV5_R2.10.zip", "members": [ {"name": "CV5_R2.10.pac", "size": 400000},
                                                     {"name": "readme.txt", "text": "hi"} ] } },
    { "models": ["QH-4200"], "seriesName": "SERIES_QUADHD", "updateViaHTTP": 1,
      "needSNMatchPosition": 2, "needSNMatchDigitsList": "7", "needSNMatchListingText": "S/N x7xxxxxx",
      "file": { "name": "QH_R1.40.bin", "size": 300000 } },
    { "models": ["FUTURE-1"], "updateViaHTTP": 1, "requiresAppBuild": 260808,
      "file": { "name": "future.bin", "size": 100 } },
    { "models": ["USB-ONLY"], "updateViaHTTP": 0, "updateViaUSB": 2,
      "file": { "name": "usb.bin", "size": 100 } },
    { "models": ["NOSIZE-1"], "seriesName": "SERIES_MERLIN", "updateViaHTTP": 1, "fileSize": 0,
      "file": { "name": "nosize.bin", "size": 200000 } }
  ]
})";

} // namespace

class tst_DownloadFirmwareForOfflineDialog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<AcquisitionFixture>();
        QString error;
        QVERIFY2(m_fx->start(jsonObject(kReleases), &error), qPrintable(error));
    }
    void init()
    {
        // The cache is emptied first because the dialog looks at the files there to find what is
        // already downloaded.
        m_fx->resetCache();
        m_dialog = std::make_unique<DownloadFirmwareForOfflineDialog>(m_fx->cacheFolder, m_fx->database);
        m_dialog->show();
        // The mouse clicks in the tests need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    // Closes the dialog before the next init() deletes the cache folder it works with.
    void cleanup() { m_dialog.reset(); }
    void cleanupTestCase() { m_fx.reset(); }

    void listsTheReleasesInstallableOverTheLan()
    {
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Download firmware for offline use"));
        QCOMPARE(m_dialog->size(), QSize(400, 300));
        QVERIFY(!(m_dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        // The list has one item per model, in alphabetical order and not in catalog order: QH-4200
        // is release 1 but comes last, with its serial number pattern in brackets. FUTURE-1 and
        // USB-ONLY are left out.
        QCOMPARE(texts(), (QStringList{"CV-5500", "CV-6500", "CV-7500", "NOSIZE-1", "QH-4200 (S/N x7xxxxxx)"}));
        for (int i = 0; i < list()->count(); ++i) {
            QCOMPARE(list()->item(i)->checkState(), Qt::Unchecked);
            QVERIFY(list()->item(i)->flags() & Qt::ItemIsEnabled);
        }
        QVERIFY(!downloadButton()->isEnabled());
        QVERIFY(closeButton()->isEnabled());
    }

    void itemsOfOneReleaseShareTheirCheckState()
    {
        // Ticking one model ticks its siblings, because all three stand for the same download.
        // Clearing a different one below must clear them all, so no item has a special role.
        item("CV-6500")->setCheckState(Qt::Checked);
        QCOMPARE(item("CV-5500")->checkState(), Qt::Checked);
        QCOMPARE(item("CV-7500")->checkState(), Qt::Checked);
        QCOMPARE(item("NOSIZE-1")->checkState(), Qt::Unchecked);
        QVERIFY(downloadButton()->isEnabled());
        QCOMPARE(statusText(), QStringLiteral("Ready"));
        item("CV-7500")->setCheckState(Qt::Unchecked);
        QCOMPARE(item("CV-5500")->checkState(), Qt::Unchecked);
        QCOMPARE(item("CV-6500")->checkState(), Qt::Unchecked);
        QVERIFY(!downloadButton()->isEnabled());
    }

    void downloadsTwoReleasesInParallel()
    {
        // Slow enough that both transfers are seen running together.
        QVERIFY(m_fx->server.setFault("/firmware/CV5_R2.10.zip", jsonObject(R"({"rate": 200000})")));
        // The QH file has 300000 bytes, so at this rate it cannot finish before the checks on the
        // running state are made.
        QVERIFY(m_fx->server.setFault("/firmware/QH_R1.40.bin", jsonObject(R"({"rate": 150000})")));
        item("CV-5500")->setCheckState(Qt::Checked);
        item("CV-7500")->setCheckState(Qt::Checked);
        item("QH-4200 (S/N x7xxxxxx)")->setCheckState(Qt::Checked);
        // Taken for their listed sizes, which add up to the maximum of the progress bar.
        FirmwareDefinition cv = m_fx->release(0), qh = m_fx->release(1);

        QTest::mouseClick(downloadButton(), Qt::LeftButton);
        QCOMPARE(m_dialog->downloadListSize(), 2); // three checked items, two releases
        QCOMPARE(m_dialog->activeCount(), 2);
        QVERIFY(!downloadButton()->isEnabled());
        QVERIFY(!closeButton()->isEnabled());
        QCOMPARE(statusText(), QStringLiteral("Downloading..."));
        QProgressDialog *progress = m_dialog->progressWindow();
        QVERIFY(progress && progress->isVisible());
        QCOMPARE(progress->maximum(), cv.fileSize + qh.fileSize);
        // Without a close button the progress window cannot be dismissed while the transfers go on
        // unseen.
        QVERIFY(!(progress->windowFlags() & Qt::WindowCloseButtonHint));

        // activeCount() shows what the dialog started; this shows that both requests reached the
        // server.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->firmwareRequests(), 2, 5000);
        QCOMPARE(m_dialog->activeCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, 5000);
        QVERIFY(progress->labelText().startsWith(QStringLiteral("Downloaded 0 of 2 files (")));

        // Escape (reject), the title bar's close and the Close button do
        // nothing while downloading. (A key press would go to the progress
        // window, where Escape means cancel.)
        QCOMPARE(m_dialog->activeCount(), 2);
        m_dialog->reject();
        m_dialog->close();
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->activeCount(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->activeCount(), 0, 20000);
        QCOMPARE(statusText(), QStringLiteral("Download complete"));
        // The window may disappear a little after the last job ends, so this is waited for. The
        // local progress pointer must not be used from here on.
        QTRY_VERIFY(m_dialog->progressWindow() == nullptr);
        QCOMPARE(m_dialog->downloadedIndexes(), (QList<int>{0, 1}));
        for (const char *name : {"CV-5500", "CV-6500", "CV-7500", "QH-4200 (S/N x7xxxxxx)"}) {
            // Finished items keep their tick but are disabled, so they cannot be chosen for
            // another download.
            QCOMPARE(item(name)->checkState(), Qt::Checked);
            QVERIFY2(!(item(name)->flags() & Qt::ItemIsEnabled), name);
        }
        QVERIFY(item("NOSIZE-1")->flags() & Qt::ItemIsEnabled);
        // The ticks that remain belong to finished releases and must not enable the button.
        QVERIFY(!downloadButton()->isEnabled());
        QVERIFY(closeButton()->isEnabled());
        QCOMPARE(m_fx->cacheFiles(), (QStringList{"CV5_R2.10.pac", "QH_R1.40.bin", "readme.txt"}));

        // A new dialog sees the cache as it is.
        DownloadFirmwareForOfflineDialog again(m_fx->cacheFolder, m_fx->database);
        // The new dialog was given no more than the folder and the database, so it has to find
        // both releases from the files alone.
        QCOMPARE(again.downloadedIndexes(), (QList<int>{0, 1}));

        QTest::mouseClick(closeButton(), Qt::LeftButton);
        QVERIFY(!m_dialog->isVisible());
        // Closing with the button ends the dialog as rejected, even after a successful download.
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    }

    void unknownSizeAndAFailedRunAllowARetry()
    {
        // The server cuts the 200000-byte body at 100000, so the first attempt fails, while the
        // rate leaves time to look at the progress window.
        QVERIFY(m_fx->server.setFault("/firmware/nosize.bin", jsonObject(R"({"rate": 300000, "truncate": 100000})")));
        item("NOSIZE-1")->setCheckState(Qt::Checked);
        QTest::mouseClick(downloadButton(), Qt::LeftButton);
        QProgressDialog *progress = m_dialog->progressWindow();
        QVERIFY(progress);
        QVERIFY(progress->maximum() <= 0); // no percentage without a size
        QTRY_VERIFY_WITH_TIMEOUT(progress->labelText().startsWith(QStringLiteral("Downloaded 0 of 1 files (")), 5000);

        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->activeCount(), 0, 20000);
        QCOMPARE(statusText(), QStringLiteral("Download error"));
        // The item stays ticked and enabled after a failure, so the retry below needs just another
        // click and no new selection.
        QCOMPARE(item("NOSIZE-1")->checkState(), Qt::Checked);
        QVERIFY(item("NOSIZE-1")->flags() & Qt::ItemIsEnabled);
        QVERIFY(downloadButton()->isEnabled());
        QCOMPARE(m_fx->cacheFiles(), QStringList());

        // The retry succeeds.
        m_fx->server.clearFaults();
        QTest::mouseClick(downloadButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->activeCount(), 0, 20000);
        QCOMPARE(statusText(), QStringLiteral("Download complete"));
        QVERIFY(!(item("NOSIZE-1")->flags() & Qt::ItemIsEnabled));
    }

    // Two releases that name one file: one download serves both; both end
    // up downloaded and a second run has nothing left to do.
    void releasesSharingAFileDownloadItOnce()
    {
        // A fixture of its own, because this case needs a different catalog; the shared one stays
        // as it is for the other tests.
        AcquisitionFixture fx;
        QString error;
        QVERIFY2(fx.start(jsonObject(R"({"scheme": "https", "info": {"databaseVersion": 2}, "firmware": [
            { "models": ["SH-100"], "seriesName": "SERIES_RXL", "updateViaHTTP": 1,
              "file": { "name": "shared.bin", "size": 300000, "seed": 42 } },
            { "models": ["SH-200"], "seriesName": "SERIES_RXH", "updateViaHTTP": 1,
              "file": { "name": "shared.bin", "size": 300000, "seed": 42 } } ]})"),
                          &error),
                 qPrintable(error));
        QVERIFY(fx.server.setFault("/firmware/shared.bin", jsonObject(R"({"rate": 600000})")));
        // Replaces the dialog from init(), so item() and the button helpers now act on this one.
        m_dialog = std::make_unique<DownloadFirmwareForOfflineDialog>(fx.cacheFolder, fx.database);
        m_dialog->show();
        item("SH-100")->setCheckState(Qt::Checked);
        item("SH-200")->setCheckState(Qt::Checked);
        QTest::mouseClick(downloadButton(), Qt::LeftButton);
        // Two ticked releases but one running job, as both name shared.bin. The request count
        // below confirms it from the server's side.
        QCOMPARE(m_dialog->activeCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->activeCount(), 0, 20000);
        QCOMPARE(statusText(), QStringLiteral("Download complete"));
        QCOMPARE(fx.firmwareRequests(), 1);
        QCOMPARE(fx.cacheFiles(), QStringList{"shared.bin"});
        // The single file has to mark both releases as downloaded, not just the one whose job
        // fetched it.
        QCOMPARE(m_dialog->downloadedIndexes(), (QList<int>{0, 1}));
        QVERIFY(!downloadButton()->isEnabled());
        // The dialog must go before the local fixture, whose folder and database it was given;
        // cleanup() would run too late for that.
        m_dialog.reset();
    }

    void cancelFromTheProgressWindow()
    {
        QVERIFY(m_fx->server.setFault("/firmware/QH_R1.40.bin", jsonObject(R"({"rate": 50000})")));
        item("QH-4200 (S/N x7xxxxxx)")->setCheckState(Qt::Checked);
        QTest::mouseClick(downloadButton(), Qt::LeftButton);
        // Waits until the server has seen the request, so the cancel hits a transfer that is
        // really under way.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->firmwareRequests(), 1, 5000);
        QProgressDialog *progress = m_dialog->progressWindow();
        QVERIFY(progress);
        // Searched by type, as the test has no object name for the progress window's cancel
        // button.
        auto *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_COMPARE(m_dialog->activeCount(), 0);
        QCOMPARE(statusText(), QStringLiteral("Download error"));
        QTRY_VERIFY(m_dialog->progressWindow() == nullptr);
        // Time for a late write or deletion to happen before the folder is checked.
        QTest::qWait(50);
        QCOMPARE(m_fx->cacheFiles(), QStringList());
    }

private:
    // These helpers find widgets by object name, so the names must match those set in the dialog.
    // They use whichever dialog m_dialog holds at the moment.
    QListWidget *list() const { return m_dialog->findChild<QListWidget *>("listWidget"); }
    QPushButton *downloadButton() const { return m_dialog->findChild<QPushButton *>("download_pushButton"); }
    QPushButton *closeButton() const { return m_dialog->findChild<QPushButton *>("cancel_pushButton"); }
    QString statusText() const { return m_dialog->findChild<QLabel *>("status_label")->text(); }
    QStringList texts() const
    {
        QStringList result;
        for (int i = 0; i < list()->count(); ++i)
            result << list()->item(i)->text();
        return result;
    }
    // Finds an item by its full text, including any serial number suffix. The result is null for a
    // text that is not in the list, so callers pass one that texts() would return.
    QListWidgetItem *item(const QString &text) const
    {
        const auto found = list()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    std::unique_ptr<AcquisitionFixture> m_fx;
    std::unique_ptr<DownloadFirmwareForOfflineDialog> m_dialog;
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(tst_DownloadFirmwareForOfflineDialog)
#include "tst_DownloadFirmwareForOfflineDialog.moc"
