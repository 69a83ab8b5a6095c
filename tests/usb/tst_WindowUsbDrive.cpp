// The real main window: "Create firmware USB drive by model..." runs the model
// search, downloads the chosen release into the cache and opens the USB drive
// dialog, which copies and verifies it on a folder presented as a drive.

#include "TestFolders.h"
#include "FolderDriveSource.h"
#include "acquisition/DownloadExtractFirmware.h"
#include "foundation/TlsTrust.h"
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "catalogserver/CatalogServer.h"
#include "discovery/DisplayRecords.h"
#include "usb/CreateUSBDriveDialog.h"
#include "usb/ModelSearchDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Both releases share model, version and target folder; only region, file name and size differ.
// Picking the wrong region therefore shows as a different name and as 300000 bytes instead of
// 280000.
const char *kReleases = R"({
  "scheme": "https",
  "info": { "databaseVersion": 11 },
  "firmware": [
    { "models": ["CV5-650"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1, "updateViaUSB": 2,
      "needRegionSelectListingText": "Europe", "baseUSBFolderName": "CV5_UPDATE",
      "changes": { "version": "3.52", "revision": "3.52", "changeList": "Fixes" },
      "file": { "name": "CV5_R3.52_EU.zip", "members": [ {"name": "CV5_R3.52_EU.pac", "size": 300000} ] } },
    { "models": ["CV5-650"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1, "updateViaUSB": 2,
      "needRegionSelectListingText": "Americas", "baseUSBFolderName": "CV5_UPDATE",
      "changes": { "version": "3.52", "revision": "3.52", "changeList": "Fixes" },
      "file": { "name": "CV5_R3.52_US.zip", "members": [ {"name": "CV5_R3.52_US.pac", "size": 280000} ] } }
  ]
})";

// Runs work on the next modal dialog of type T once it is up.
template<typename T>
void whenModalShows(std::function<void(T *)> work)
{
    // The timer lives on the heap because it must outlast this call: it fires later, inside the
    // event loop of the dialog it is waiting for.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, work] {
        // A modal dialog of another type is ignored and polling goes on, which lets watchers for
        // two successive dialogs be armed at the same time.
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before the work starts, since the work may run an event loop and a further
            // tick would call it twice. Deletion is deferred because this lambda belongs to the
            // timer.
            timer->stop();
            timer->deleteLater();
            work(dialog);
        }
    });
    timer->start(50);
}

} // namespace

class tst_WindowUsbDrive final : public QObject
{
    Q_OBJECT

    std::unique_ptr<CatalogServer> m_server;
    // Registered below as a raw pointer, so cleanupTestCase() clears the registration before this
    // member is destroyed.
    FolderDriveSource m_drives;
    QTemporaryDir m_drive;

private slots:
    void initTestCase()
    {
        // Set first, because Qt derives default settings and data paths from these two names.
        QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
        registerDisplayRecordTypes();
        m_server = std::make_unique<CatalogServer>();
        QVERIFY2(m_server->start(QJsonDocument::fromJson(kReleases).object()), qPrintable(m_server->errorText()));
        // Has to precede the next call, which takes its certificates from the environment.
        m_server->exportEnvironment();
        addTrustedCaCertificatesFromEnvironment();
        // Settings stored by an earlier run would otherwise influence the window.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganizationName),
                  QString::fromLatin1(kApplicationName))
            .clear();
        // With the download folder gone, the release has to be fetched anew and cannot come from
        // an earlier run.
        removeTestFolder(firmwareDownloadFolder(true));
        m_drives.addDrive(m_drive.path(), QStringLiteral("FAT32"), 16LL << 30, QStringLiteral("FW STICK"));
        // The window opens the dialog itself, so the test cannot hand it a drive source and
        // replaces the default one instead.
        UsbDriveSource::setDefaultSource(&m_drives);
    }
    void cleanupTestCase()
    {
        UsbDriveSource::setDefaultSource(nullptr);
        m_server.reset();
    }

    void byModelDownloadsThenPreparesTheDrive()
    {
        ArbenixWindow window;
        window.show();
        // The catalog arrives asynchronously; QTRY keeps the event loop running while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(window.isCatalogAvailable(), 15000);
        auto *action = window.findChild<QAction *>(QStringLiteral("actionCreate_USB_drive_for_another_model"));
        QTRY_VERIFY_WITH_TIMEOUT(action->isEnabled(), 15000);

        // Both watchers are armed before trigger(), because a modal dialog can keep that call from
        // returning until it is closed.
        whenModalShows<ModelSearchDialog>([](ModelSearchDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("cv5-650"));
            // Europe is row 0 and Americas row 1, so this selects the 280000-byte release.
            dialog->findChild<QComboBox *>(QStringLiteral("select_region_variant_comboBox"))->setCurrentIndex(1);
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        });
        QString status;
        QString copied;
        bool sawUsbDialog = false;
        // The lambda writes to locals by reference, so they must still exist when the dialog
        // appears; the wait after trigger() keeps this function running until then.
        whenModalShows<CreateUSBDriveDialog>([&](CreateUSBDriveDialog *dialog) {
            sawUsbDialog = true;
            dialog->findChild<QPushButton *>(QStringLiteral("copy_files_pushButton"))->click();
            // Read directly after click(), which relies on the copy running to its end inside the
            // click.
            status = dialog->findChild<QLabel *>(QStringLiteral("status_label"))->text();
            dialog->findChild<QPushButton *>(QStringLiteral("close_pushButton"))->click();
        });
        QTimer::singleShot(30000, &window, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close(); // a hung run ends the test instead of blocking it
        });
        action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(sawUsbDialog, 20000);
        QCOMPARE(status, QStringLiteral("Copied firmware file(s) to USB drive."));

        // The Americas release, byte for byte as the cache holds it.
        const QString onDrive = m_drive.filePath(QStringLiteral("CV5_UPDATE/CV5_R3.52_US.pac"));
        QCOMPARE(QFileInfo(onDrive).size(), 280000);
        QCOMPARE(computeFileHash(onDrive, QCryptographicHash::Md5),
                 computeFileHash(window.cacheFolder() + QStringLiteral("/CV5_R3.52_US.pac"), QCryptographicHash::Md5));
        // An exact list also rules out leftovers and the file of the other region.
        QCOMPARE(QDir(m_drive.filePath(QStringLiteral("CV5_UPDATE"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("CV5_R3.52_US.pac")});
    }
};

// Widgets need a QApplication, which this macro provides, unlike the guiless one.
QTEST_MAIN(tst_WindowUsbDrive)
#include "tst_WindowUsbDrive.moc"
