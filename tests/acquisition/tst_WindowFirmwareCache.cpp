// The real main window against the catalog server: the offline download
// dialog opened from the Tools menu fills the cache, the hash report lands in
// the information panel, and clearing the cache empties it again.

#include "TestFolders.h"
#include "acquisition/DownloadExtractFirmware.h"
#include "acquisition/DownloadFirmwareForOfflineDialog.h"
#include "foundation/TlsTrust.h"
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "DisplaySimulator.h"
#include "catalogserver/CatalogServer.h"
#include "discovery/DisplayRecords.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The first test uses the first two entries: a zip shared by two models, with a text file beside
// the firmware, and a plain .bin. The second test uses the third entry, whose 3.52 is newer than
// the 3.40 that fleet() reports. The sizes and names return in the checks, so both must be changed
// together.
const char *kReleases = R"({
  "scheme": "https",
  "info": { "databaseVersion": 11 },
  "firmware": [
    { "models": ["CV-5500", "CV-6500"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1,
      "file": { "name": "CV5_R2.10.zip", "members": [ {"name": "CV5_R2.10.pac", "size": 250000},
                                                     {"name": "readme.txt", "text": "hello"} ] } },
    { "models": ["QH-4200"], "seriesName": "SERIES_QUADHD", "updateViaHTTP": 1,
      "file": { "name": "QH_R1.40.bin", "size": 150000 } },
    { "models": ["CV5-650"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1, "updateViaUSB": 3,
      "updateViaHTTPDurationSecs": 600, "numPACComponents": 1,
      "changes": { "version": "3.52", "revision": "3.52", "changeList": "Fixes" },
      "file": { "name": "CV5_R3.52.zip", "members": [ {"name": "CV5_R3.52.pac", "size": 300000} ] } }
  ]
})";

// Two displays of one model with older firmware, found by a targeted search.
QJsonObject fleet()
{
    QJsonArray displays;
    // The serial is made from the address without its dots, which keeps the two displays distinct
    // while everything else about them is equal.
    for (const char *address : {"127.0.0.101", "127.0.0.102"}) {
        displays.append(QJsonObject{{"address", address},
                                    {"modelName", "CV5-650"},
                                    {"serial", QStringLiteral("SN%1").arg(QString(address).remove('.'))},
                                    {"seriesByUdp", 3},
                                    {"catalogSeries", 3},
                                    {"revision", "3.40"},
                                    {"components", QJsonArray{"3.40", "1.00", "", ""}}});
    }
    return QJsonObject{{"displays", displays}};
}

// Runs work on the modal dialog once it is up, from inside its own event loop.
void whenModalDialogShows(std::function<void(QWidget *)> work)
{
    // Call this before the action that opens the dialog, because that action may not return until
    // the dialog closes. The timer keeps firing inside the nested loop and polls until something
    // modal is active.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, work] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before work runs, so that work happens once even if it enters an event loop
            // of its own. The timer is in its own slot here, so it is freed later and not deleted
            // on the spot.
            timer->stop();
            timer->deleteLater();
            work(modal);
        }
    });
    timer->start(50);
}

} // namespace

class tst_WindowFirmwareCache final : public QObject
{
    Q_OBJECT

private slots:
    // The order counts: the application's names come before anything that derives folders or
    // settings from them, and the server's environment is exported before the CA certificates are
    // read from it. The stored settings and the firmware folder are then emptied, so an earlier
    // run can't influence the result.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
        registerDisplayRecordTypes();
        m_server = std::make_unique<CatalogServer>();
        QVERIFY2(m_server->start(QJsonDocument::fromJson(kReleases).object()), qPrintable(m_server->errorText()));
        m_server->exportEnvironment();
        addTrustedCaCertificatesFromEnvironment();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganizationName),
                  QString::fromLatin1(kApplicationName))
            .clear();
        removeTestFolder(firmwareDownloadFolder(true));
    }
    // The window goes first, while the simulator and the server that it talks to still exist.
    void cleanupTestCase()
    {
        m_window.reset();
        m_sim.reset();
        m_server.reset();
    }

    void offlineDownloadHashReportAndClear()
    {
        m_window = std::make_unique<ArbenixWindow>();
        m_window->show();
        // The catalog is fetched in the background after the window opens, so the test has to wait
        // for it before using the menu.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isCatalogAvailable(), 15000);
        auto *offline = m_window->findChild<QAction *>(QStringLiteral("actionDownload_firmware_for_offline_use"));
        QVERIFY(offline);
        // Offered once the start-up search in this private namespace is over.
        QTRY_VERIFY_WITH_TIMEOUT(offline->isEnabled(), 15000);
        const QString cache = m_window->cacheFolder();

        bool sawDialog = false;
        // The lambda works on local variables by reference. That holds because trigger() below
        // returns only after the modal dialog has closed, and sawDialog is checked right after it.
        whenModalDialogShows([&](QWidget *modal) {
            auto *dialog = qobject_cast<DownloadFirmwareForOfflineDialog *>(modal);
            if (!dialog) {
                // An unexpected dialog is closed so that trigger() can return and the check of
                // sawDialog fails, instead of the run hanging.
                modal->close();
                return;
            }
            sawDialog = true;
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("listWidget"));
            list->findItems(QStringLiteral("CV-6500"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
            list->findItems(QStringLiteral("QH-4200"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
            dialog->findChild<QPushButton *>(QStringLiteral("download_pushButton"))->click();
            // Owned by the dialog, so the polling ends with it.
            auto *waiter = new QTimer(dialog);
            QObject::connect(waiter, &QTimer::timeout, dialog, [dialog, list] {
                // No active download is not enough on its own, since the list may not have been
                // refreshed yet. The dialog is left only once every row is both ticked and
                // disabled.
                if (dialog->activeCount() > 0)
                    return;
                for (int i = 0; i < list->count(); ++i) {
                    if (list->item(i)->checkState() != Qt::Checked || (list->item(i)->flags() & Qt::ItemIsEnabled))
                        return; // still refreshing, or a failure: the test's checks below will tell
                }
                dialog->findChild<QPushButton *>(QStringLiteral("cancel_pushButton"))->click();
            });
            waiter->start(50);
        });
        // Tied to the window as its context, so it is cancelled when the next test destroys this
        // window and can't close a dialog belonging to that test.
        QTimer::singleShot(30000, m_window.get(), [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close(); // a hung run ends the test instead of blocking it
        });
        offline->trigger();
        QVERIFY(sawDialog);
        // The zip's members must lie unpacked beside the plain .bin. Sorting by name makes the
        // order fixed for the comparison.
        QCOMPARE(QDir(cache).entryList({"*.pac", "*.bin", "*.txt"}, QDir::Files, QDir::Name),
                 (QStringList{"CV5_R2.10.pac", "QH_R1.40.bin", "readme.txt"}));

        auto *hash = m_window->findChild<QAction *>(QStringLiteral("actionCreat_file_hash"));
        hash->trigger();
        // The expected hash is computed from the file on disk, so the panel is checked against the
        // real content and not against a stored value.
        const QString md5 = QString::fromLatin1(
            computeFileHash(cache + QStringLiteral("/QH_R1.40.bin"), QCryptographicHash::Md5).toHex());
        const QString panel = m_window->findChild<QTextBrowser *>(QStringLiteral("info_textBrowser"))->toPlainText();
        QVERIFY2(panel.contains(QStringLiteral("file: QH_R1.40.bin fileChecksum=%1 size=150000").arg(md5)),
                 qPrintable(panel));

        auto *clear = m_window->findChild<QAction *>(QStringLiteral("actionClear_downloaded_firmware_files"));
        clear->trigger();
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Files cleared"));
        QCOMPARE(QDir(cache).entryList({"*.pac", "*.bin"}, QDir::Files), QStringList());
        // Clearing removes the firmware but must spare the downloaded catalog. The second trigger
        // then finds nothing and has to say so.
        QVERIFY(QFile::exists(cache + QStringLiteral("/pd_firmware_releases.json")));
        clear->trigger();
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("No Files to clear"));
    }

    // "Update firmware via LAN": both selected displays share one download,
    // then the update confirmation opens.
    void lanUpdateDownloadsThenConfirms()
    {
        // The old window is destroyed first, and the simulator and the scan range are ready before
        // a new one is built, because the new window searches on start-up.
        m_window.reset();
        m_sim = std::make_unique<DisplaySimulator>();
        QVERIFY2(m_sim->start(fleet()), qPrintable(m_sim->errorString()));
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganizationName),
                        QString::fromLatin1(kApplicationName));
        store.setValue(QStringLiteral("Settings/IP Address Scan Text"), QStringLiteral("127.0.0.101 - 102"));
        // Writes the value out now, so that a separate settings object in the new window can read
        // it.
        store.sync();
        removeTestFolder(firmwareDownloadFolder(true));
        // The server is shared with the first test and keeps its requests, so only the difference
        // counts. The cache was emptied just above, which forces a real download.
        const int requestsBefore = firmwareRequests();

        m_window = std::make_unique<ArbenixWindow>();
        m_window->show();
        auto *button = m_window->findChild<QPushButton *>(QStringLiteral("download_pushButton"));
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 30000);
        // Held by reference, so the checks of downloadState further down see the values as they
        // are after the download and not a copy from before.
        const DisplayRows &rows = m_window->displayRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0).updateSelected && rows.at(1).updateSelected);

        QString confirmation;
        // Records which dialog opened and closes it at once, so the update itself is not
        // confirmed. The non-empty name is also the signal that the test waits for.
        whenModalDialogShows([&](QWidget *modal) {
            confirmation = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!confirmation.isEmpty(), 30000);
        // Two displays need the same file, so exactly one request may reach the server, while both
        // rows still have to arrive at the same state.
        QCOMPARE(firmwareRequests() - requestsBefore, 1);
        QCOMPARE(rows.at(0).downloadState, 3);
        QCOMPARE(rows.at(1).downloadState, 3);
        // The archive must be gone once its member is unpacked; a leftover .zip would appear in
        // this list.
        QCOMPARE(QDir(m_window->cacheFolder()).entryList({"*.pac", "*.zip"}, QDir::Files),
                 QStringList{"CV5_R3.52.pac"});
    }

private:
    // Counts only paths under /firmware/, so fetching the catalog again does not disturb the
    // difference.
    int firmwareRequests() const
    {
        int n = 0;
        for (const QJsonObject &request : m_server->requests())
            n += request.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/firmware/")) ? 1 : 0;
        return n;
    }

    std::unique_ptr<DisplaySimulator> m_sim;
    std::unique_ptr<CatalogServer> m_server;
    std::unique_ptr<ArbenixWindow> m_window;
};

// Real widgets are shown and clicked, so this needs the full application object and a usable
// display platform.
QTEST_MAIN(tst_WindowFirmwareCache)
#include "tst_WindowFirmwareCache.moc"
