// The USB drive dialog with temporary folders presented as removable drives:
// the release's information, the drive list and its states, the question
// before old firmware is deleted, and the copy's outcome in the status line.

#include "FolderDriveSource.h"
#include "usb/CreateUSBDriveDialog.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

namespace {

// Creates the file or replaces its content; the QFile destructor flushes and closes it. QVERIFY
// returns from this helper only, so on a failure the test is marked as failed but the caller goes
// on.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Lower-case hex text, the form in which the release below carries its checksum.
QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Finds a widget by type and object name. A missing one ends the whole run through qFatal, so
// callers can use the result without a null check.
template<typename T>
T *child(QDialog &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

// Answers the next message box with the given button and keeps its text.
void answerNextMessageBox(QMessageBox::StandardButton button, QString *text)
{
    // Must be called before the click that opens the box: the modal box blocks that click in its
    // own event loop, and the timer fires inside it. The text pointer has to stay valid until
    // then.
    QTimer::singleShot(0, [button, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // Arms a new zero timer and tries again on the next pass of the event loop, until a
            // message box is the active modal widget.
            answerNextMessageBox(button, text); // not shown yet
            return;
        }
        *text = box->text();
        // The text is taken before this click because the click closes the box. The box must offer
        // the requested button, as button() returns null for one it lacks.
        box->button(button)->click();
    });
}

} // namespace

// Each test builds a dialog over a FolderDriveSource and temporary folders, so no real drive is
// touched. The tests share only the cache folder and the firmware bytes, which stay unchanged
// after initTestCase.
class tst_CreateUSBDriveDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;
    QByteArray m_firmware = QByteArray(200000, 'f');

    // A release that matches the cached file: size and checksum are computed from m_firmware, and
    // the download address ends in the name the file has in m_cache. Tests change their own copy
    // to provoke other results.
    FirmwareDefinition release() const
    {
        FirmwareDefinition d;
        d.changes = {QStringLiteral("R2.10"), QStringLiteral("2.10"), QStringLiteral("Faster start|Fixed <input> switching")};
        // The bar separates the changes, so the closing one in "First|" leaves an empty second
        // entry, which the history shows as a bare "2. ".
        d.previousVersionChangeList = {{QStringLiteral("1.00"), QStringLiteral("1.00"), QStringLiteral("First|")}};
        d.releaseDate = QStringLiteral("2026-05-01");
        d.downloadLoc = QStringLiteral("https://host/fw/FW_M651.bin");
        d.fileSize = m_firmware.size();
        d.fileChecksum = md5(m_firmware);
        // A set of bits for the accepted formats: 2 gives FAT32 alone, while 7 (1 + 2 + 4) gives
        // all three formats in informationTabs.
        d.updateViaUSB = 2;
        d.models = {QStringLiteral("M651"), QStringLiteral("M751")};
        // A leading ^ marks a heading that gets no step number. The empty piece between the two
        // bars is skipped without using up a number, so "Press MENU" becomes step 2.
        d.updateviaUSBInstructions = QStringLiteral("^Before you start|Insert the drive||Press MENU");
        d.baseUSBFolderName = QStringLiteral("KV_UPDATE");
        return d;
    }

private slots:
    void initTestCase()
    {
        // Qt Test runs initTestCase before the other slots, so the file is in place for the copy
        // tests.
        writeFile(m_cache.filePath(QStringLiteral("FW_M651.bin")), m_firmware);
    }

    void informationTabs()
    {
        // Declared before the dialog and so destroyed after it, because the dialog is given only a
        // pointer to it.
        FolderDriveSource drives;
        FirmwareDefinition d = release();
        d.needSNMatchPosition = 4;
        d.needSNMatchDetailedDescription = QStringLiteral("Serial numbers 1xxxxxx only.");
        d.needRegionSelectListingText = QStringLiteral("Europe");
        d.needRegionSelectDescription = QStringLiteral("European units.");
        CreateUSBDriveDialog dialog(m_cache.path(), d, nullptr, &drives);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Firmware USB Drive"));
        QCOMPARE(child<QLabel>(dialog, "version_value_label")->text(), QStringLiteral("2.10"));
        QCOMPARE(child<QLabel>(dialog, "models_value_label")->text(), QStringLiteral("M651, M751"));
        // The figure fits the file size plus 5 percent in units of 1024: 200000 becomes 210000,
        // and divided by 1024 that is 205 with the fraction dropped.
        QCOMPARE(child<QLabel>(dialog, "space_value_label")->text(), QStringLiteral("205 kB"));
        QCOMPARE(child<QLabel>(dialog, "formats_value_label")->text(), QStringLiteral("FAT32"));
        QCOMPARE(child<QLabel>(dialog, "restrictions_value_label")->text(),
                 QStringLiteral("Serial numbers 1xxxxxx only. European units."));
        // The dialog is never shown in this test, so isVisible() would be false for all its
        // widgets; isHidden() tells whether this one was hidden itself.
        QVERIFY(child<QLabel>(dialog, "documentation_value_label")->isHidden());
        QVERIFY(child<QProgressBar>(dialog, "progressBar")->isHidden());

        // The version follows in brackets only where it differs from the revision: R2.10 against
        // 2.10 shows it, 1.00 against 1.00 does not.
        QCOMPARE(CreateUSBDriveDialog::revisionHistoryHtml(d),
                 QStringLiteral("<b>Revision R2.10</b><b> (version 2.10)</b>:<br>1. Faster start<br>"
                                "2. Fixed <input> switching<br><b>Revision 1.00</b>:<br>1. First<br>2. "));
        QCOMPARE(CreateUSBDriveDialog::instructionsHtml(d.updateviaUSBInstructions),
                 QStringLiteral("Before you start<br><br><i><b>Step 1</b></i><br>Insert the drive<br><br>"
                                "<i><b>Step 2</b></i><br>Press MENU<br>"));
        QCOMPARE(CreateUSBDriveDialog::instructionsHtml(QString()), QString());
        QCOMPARE(CreateUSBDriveDialog::supportedFormatsText(7), QStringLiteral("FAT16, FAT32, NTFS"));
        QCOMPARE(CreateUSBDriveDialog::usageRestrictionsText(FirmwareDefinition()), QStringLiteral("None"));

        // 1000 grows to 1050 and stays in bytes, 1000000 to 1050000 or 1025 kB, 2000000 to 2100000
        // or 2 MB. A size of 0 counts as not known.
        const QList<QPair<int, QString>> sizes{{0, "Unknown."}, {1000, "1050 bytes"}, {1000000, "1025 kB"},
                                               {2000000, "2 MB"}};
        for (const auto &[size, text] : sizes) {
            d.fileSize = size;
            QCOMPARE(CreateUSBDriveDialog::spaceRequiredText(d), text);
        }
    }

    void driveListAndStates()
    {
        QTemporaryDir a, b;
        FolderDriveSource drives;
        // One byte below 1 GB, so the label must read 1023 MB, cut off and not rounded up; the
        // next drive has exactly 1 GB.
        drives.addDrive(a.path(), QStringLiteral("NTFS"), 1073741823, QStringLiteral("BIG"));
        drives.addDrive(b.path(), QStringLiteral("MSDOS"), 1073741824, QStringLiteral("STICK"));
        CreateUSBDriveDialog dialog(m_cache.path(), release(), nullptr, &drives);
        auto *combo = child<QComboBox>(dialog, "drive_comboBox");
        auto *status = child<QLabel>(dialog, "status_label");
        auto *copy = child<QPushButton>(dialog, "copy_files_pushButton");
        auto *model = qobject_cast<QStandardItemModel *>(combo->model());
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("%1 (BIG) [1023 MB NTFS]").arg(a.path()));
        QCOMPARE(combo->itemText(1), QStringLiteral("%1 (STICK) [1 GB MSDOS]").arg(b.path()));
        // An unsuitable drive carries no root path as item data, a suitable one does.
        QCOMPARE(combo->itemData(0).toString(), QString());
        QCOMPARE(combo->itemData(1).toString(), b.path());
        QVERIFY(!model->item(0)->isEnabled());
        QVERIFY(model->item(1)->isEnabled());
        // The unsuitable drive says why; the suitable one needs no word.
        QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(),
                 QStringLiteral("Not suitable: this firmware needs a drive formatted as FAT32"));
        QVERIFY(combo->itemData(1, Qt::ToolTipRole).toString().isEmpty());
        QVERIFY(dialog.suitableDriveFound());

        // The first entry stays selected although it is unsuitable and the second would fit; the
        // user has to choose.
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(status->text(), QStringLiteral("Select a suitably formatted USB drive."));
        QVERIFY(!copy->isEnabled());
        combo->setCurrentIndex(1);
        QCOMPARE(status->text(), QStringLiteral("Ready."));
        QVERIFY(copy->isEnabled());

        // The source changes behind the dialog's back, and the refresh click makes it read the
        // list again. Only the NTFS drive is left, so the message changes from choosing a drive to
        // having none.
        drives.drives.removeLast();
        child<QPushButton>(dialog, "refresh_pushButton")->click();
        QCOMPARE(status->text(), QStringLiteral("No suitably formatted USB drives found."));
        QVERIFY(!copy->isEnabled());
    }

    void copyAsksBeforeDeletingOldFirmware()
    {
        QTemporaryDir drive;
        FolderDriveSource drives;
        // 8 GB; the LL suffix keeps the shift from overflowing an int. The free space stays at -1,
        // unknown, and the copy goes ahead all the same.
        drives.addDrive(drive.path(), QStringLiteral("FAT32"), 8LL << 30);
        // The upper-case ending shows that old firmware is recognised whatever the case of its
        // extension.
        writeFile(drive.filePath(QStringLiteral("old.BIN")), "old");
        CreateUSBDriveDialog dialog(m_cache.path(), release(), nullptr, &drives);
        // Needed for the isVisible() check on the progress bar, which is false for a child of a
        // window not shown.
        dialog.show();
        auto *copy = child<QPushButton>(dialog, "copy_files_pushButton");
        auto *status = child<QLabel>(dialog, "status_label");
        auto *bar = child<QProgressBar>(dialog, "progressBar");

        QString question;
        answerNextMessageBox(QMessageBox::Cancel, &question);
        copy->click();
        QCOMPARE(question, QStringLiteral("Existing firmware files on drive %1 will be deleted. Proceed?")
                               .arg(QDir::toNativeSeparators(drive.path())));
        // Cancel must leave the drive as it was: the old file stays and the target folder is not
        // even created.
        QVERIFY(QFile::exists(drive.filePath(QStringLiteral("old.BIN"))));
        QVERIFY(!QDir(drive.filePath(QStringLiteral("KV_UPDATE"))).exists());

        answerNextMessageBox(QMessageBox::Yes, &question);
        copy->click();
        QCOMPARE(status->text(), QStringLiteral("Copied firmware file(s) to USB drive."));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(bar->maximum(), 200);
        QVERIFY(!QFile::exists(drive.filePath(QStringLiteral("old.BIN"))));
        QFile copied(drive.filePath(QStringLiteral("KV_UPDATE/FW_M651.bin")));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), m_firmware);

        // Nothing left in the root: the next copy asks nothing.
        copy->click();
        // No answer was armed for this click, so a question would have held it in the box's event
        // loop. The file now in KV_UPDATE does not count as old firmware.
        QCOMPARE(status->text(), QStringLiteral("Copied firmware file(s) to USB drive."));
    }

    void failedCopyShowsItsError()
    {
        QTemporaryDir drive;
        FolderDriveSource drives;
        drives.addDrive(drive.path(), QStringLiteral("FAT32"), 8LL << 30);
        FirmwareDefinition d = release();
        // The checksum of other bytes: the cached file can be copied but cannot pass the check
        // afterwards.
        d.fileChecksum = md5("another release");
        CreateUSBDriveDialog dialog(m_cache.path(), d, nullptr, &drives);
        dialog.show();
        child<QPushButton>(dialog, "copy_files_pushButton")->click();
        const QString status = child<QLabel>(dialog, "status_label")->text();
        QVERIFY2(status.contains(QLatin1String("<font color=\"red\"> Error: Copied file(s) failed verification.</font>")),
                 qPrintable(status));
        QVERIFY(status.contains(QLatin1String(":/resources/warning.svg")));
        QVERIFY(child<QProgressBar>(dialog, "progressBar")->isHidden());
        // The copy that failed verification must not stay on the drive, and the button is enabled
        // again for another try.
        QVERIFY(QDir(drive.filePath(QStringLiteral("KV_UPDATE"))).isEmpty());
        QVERIFY(child<QPushButton>(dialog, "copy_files_pushButton")->isEnabled());
    }
};

QTEST_MAIN(tst_CreateUSBDriveDialog)
#include "tst_CreateUSBDriveDialog.moc"
