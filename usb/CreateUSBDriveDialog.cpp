/*
 * Lets an operator pick a removable drive and put one firmware release on it, with the details of
 * that release shown alongside. The constructor fills the texts once and then lists the drives; a
 * refresh, a drive change and a copy each go through updateUi, which derives the button states
 * from the selected item's data and m_copyRunning. An unsuitable drive carries an empty path as
 * its data, and that is what keeps it from being copied to. The copy runs in m_copier on the
 * calling thread and reports through progressChanged. Result texts must be set after updateUi,
 * which rewrites the status line whenever no copy runs.
 */
#include "usb/CreateUSBDriveDialog.h"
#include "ui_CreateUSBDriveDialog.h"

#include "foundation/ThemedIcons.h"
#include "usb/UsbDriveSource.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QStandardItemModel>

namespace {

// Takes off a single break. A revision history ends in one and loses it; instruction parts end in
// two, so one of them stays.
void removeTrailingBreak(QString &html)
{
    if (html.endsWith(QLatin1String("<br>")))
        html.chop(4);
}

} // namespace

// A source passed in drives is held by reference and has to outlive the dialog, while sourceFolder
// and definition are copied into members.
CreateUSBDriveDialog::CreateUSBDriveDialog(const QString &sourceFolder, const FirmwareDefinition &definition,
                                           QWidget *parent, UsbDriveSource *drives)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::CreateUSBDriveDialog>())
    , m_sourceFolder(sourceFolder)
    , m_definition(definition)
    , m_drives(drives ? *drives : UsbDriveSource::defaultSource())
{
    ui->setupUi(this);
    resize(503, 499);
    const QIcon usbIcon = themedIcon(QStringLiteral("usb drive"));
    setWindowIcon(usbIcon);
    ui->copy_files_pushButton->setIcon(usbIcon);
    ui->tabWidget->setTabIcon(ui->tabWidget->indexOf(ui->info_tab), themedIcon(QStringLiteral("info")));
    ui->tabWidget->setTabIcon(ui->tabWidget->indexOf(ui->revision_tab), themedIcon(QStringLiteral("version history")));
    ui->tabWidget->setTabIcon(ui->tabWidget->indexOf(ui->instructions_tab), themedIcon(QStringLiteral("copy to usb")));
    ui->refresh_pushButton->setIcon(themedIcon(QStringLiteral("refresh")));

    // The dialog is the QObject parent and deletes the copier, so the raw pointer needs no delete
    // here.
    m_copier = new UsbDriveCopier(m_sourceFolder, m_definition, m_drives, this);
    connect(m_copier, &UsbDriveCopier::progressChanged, this, &CreateUSBDriveDialog::progressChanged);

    // QProgressBar shows a busy indicator when minimum and maximum are both 0, so the idle range
    // is 0 to 1 until the copier sends a real total.
    ui->progressBar->setMaximum(1);
    ui->progressBar->setValue(0);
    ui->progressBar->hide();
    ui->status_label->clear();
    fillInformation();
    // Filling the combo box can emit index changes while m_suitableDriveFound is still being
    // worked out, so updateUi has to run again afterwards.
    refreshDriveList();
    updateUi();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
CreateUSBDriveDialog::~CreateUSBDriveDialog() = default;

// Adds up the same list the copier writes, so the figure covers the unpacked files or, without
// them, the one downloaded file. A sum of 0 is reported as unknown.
QString CreateUSBDriveDialog::spaceRequiredText(const FirmwareDefinition &definition)
{
    qint64 total = 0;
    for (const UnpackedFileInfo &entry : usbFileList(definition))
        total += entry.fileSize;
    if (total < 1)
        return tr("Unknown.", "if can't determine file size");
    // The unit follows the files' own size, the figure includes 5 % headroom:
    // 1000 bytes need "1050 bytes", a million bytes "1025 kB".
    qint64 size = qint64(double(total) * 1.05);
    QString unit = QStringLiteral("bytes");
    // Integer division drops the fraction: a total of 1048576 bytes grows to 1101004 and is shown
    // as "1 MB", while one byte less stays in the kB branch and gives "1075 kB".
    if (total > 1048575) {
        unit = QStringLiteral("MB");
        size /= 1048576;
    } else if (total > 1023) {
        unit = QStringLiteral("kB");
        size /= 1024;
    }
    return tr("%1 %2", "1=file size 2=units").arg(size).arg(unit);
}

// updateViaUSB is a bit mask: 1 for FAT16, 2 for FAT32, 4 for NTFS. A value of 6 gives "FAT32,
// NTFS", and 0 gives an empty text.
QString CreateUSBDriveDialog::supportedFormatsText(int updateViaUSB)
{
    QStringList names;
    if (updateViaUSB & 1)
        names << tr("FAT16");
    if (updateViaUSB & 2)
        names << tr("FAT32");
    if (updateViaUSB & 4)
        names << tr("NTFS");
    return names.join(tr(", ", "separator for file systems"));
}

// The match position and the region's listing text decide whether a restriction applies, but the
// longer description fields are what is shown. With both present, the serial number description
// comes first.
QString CreateUSBDriveDialog::usageRestrictionsText(const FirmwareDefinition &definition)
{
    const bool serial = definition.needSNMatchPosition > 0;
    const bool region = !definition.needRegionSelectListingText.isEmpty();
    if (!serial && !region)
        return tr("None", "no restrictions");
    QString text;
    if (serial)
        text = definition.needSNMatchDetailedDescription;
    if (region) {
        if (serial)
            text += tr(" ", "separator for region and description");
        text += definition.needRegionSelectDescription;
    }
    return text;
}

QString CreateUSBDriveDialog::revisionHistoryHtml(const FirmwareDefinition &definition)
{
    // The current release goes in front of the previous ones, so its changes head the history.
    QList<VersionChangeEntry> entries{definition.changes};
    entries += definition.previousVersionChangeList;
    QString html;
    for (const VersionChangeEntry &entry : qAsConst(entries)) {
        html += QStringLiteral("<b>Revision %1</b>").arg(entry.revision);
        // The version is added only where it differs from the revision, which avoids printing the
        // same text twice.
        if (entry.version != entry.revision)
            html += QStringLiteral("<b> (version %1)</b>").arg(entry.version);
        html += QStringLiteral(":<br>");
        // Changes are separated by "|" and numbered from 1 within each entry: "Fix A|Fix B"
        // becomes "1. Fix A" and "2. Fix B".
        const QStringList items = entry.changeList.split(QLatin1Char('|'));
        for (int i = 0; i < items.size(); ++i)
            html += QStringLiteral("%1. %2<br>").arg(i + 1).arg(items.at(i));
    }
    removeTrailingBreak(html);
    return html;
}

// Splits the text at "|" and skips empty parts. A part starting with "^" is a remark that gets no
// number and does not advance the count: "Turn off|^Wait|Insert" gives Step 1 for "Turn off",
// plain "Wait", then Step 2 for "Insert". Empty input gives an empty result, which fillInformation
// replaces with a notice.
QString CreateUSBDriveDialog::instructionsHtml(const QString &instructions)
{
    QString html;
    int step = 0;
    for (const QString &part : instructions.split(QLatin1Char('|'))) {
        if (part.isEmpty())
            continue;
        if (part.startsWith(QLatin1Char('^')))
            html += tr("%1<br><br>", "separator for USB instruction steps").arg(part.mid(1));
        else
            html += tr("<i><b>Step %1</b></i><br>%2<br><br>", "1=step count 2=instructions").arg(++step).arg(part);
    }
    removeTrailingBreak(html);
    return html;
}

void CreateUSBDriveDialog::fillInformation()
{
    ui->version_value_label->setText(m_definition.changes.version);
    ui->revision_value_label->setText(m_definition.changes.revision);
    ui->models_value_label->setText(m_definition.models.join(tr(", ", "separator between models")));

    QStringList links;
    // Both values are escaped because they are placed inside markup, where a quote or "<" would
    // otherwise end the attribute or start a tag.
    for (const DocumentationLink &link : m_definition.documentationList)
        links << QStringLiteral("<a href=\"%1\">%2</a>").arg(link.url.toHtmlEscaped(), link.name.toHtmlEscaped());
    ui->documentation_value_label->setText(links.join(QStringLiteral("<br>")));
    ui->documentation_caption_label->setVisible(!links.isEmpty());
    ui->documentation_value_label->setVisible(!links.isEmpty());

    ui->space_value_label->setText(spaceRequiredText(m_definition));
    ui->release_date_value_label->setText(m_definition.releaseDate);
    ui->formats_value_label->setText(supportedFormatsText(m_definition.updateViaUSB));
    ui->restrictions_value_label->setText(usageRestrictionsText(m_definition));

    ui->revision_history_textBrowser->setHtml(revisionHistoryHtml(m_definition));
    const QString instructions = instructionsHtml(m_definition.updateviaUSBInstructions);
    if (instructions.isEmpty())
        ui->update_instructions_textBrowser->setPlainText(tr("No instructions available."));
    else
        ui->update_instructions_textBrowser->setHtml(instructions);
}

// Rebuilds the list from scratch and recomputes m_suitableDriveFound, but leaves the status line
// and buttons to the updateUi call that its callers make next.
void CreateUSBDriveDialog::refreshDriveList()
{
    ui->drive_comboBox->clear();
    m_suitableDriveFound = false;
    auto *model = qobject_cast<QStandardItemModel *>(ui->drive_comboBox->model());
    const QList<UsbDriveInfo> drives = m_drives.removableDrives();
    for (const UsbDriveInfo &drive : drives) {
        const bool suitable = isSuitableUsbFileSystem(m_definition.updateViaUSB, drive.fileSystemType);
        // The root path is the second argument but comes first in the text. Passing all four
        // values in one arg call keeps a "%1" inside a drive name from being replaced in turn.
        const QString text = QStringLiteral("%2 (%1) [%3 %4]")
                                 .arg(drive.displayName, QDir::toNativeSeparators(drive.rootPath),
                                      usbDriveSizeText(drive.bytesTotal), drive.fileSystemType);
        // The item data is the path to copy to, left empty for an unsuitable drive. updateUi and
        // the copy slot test this data, not the item's enabled state.
        ui->drive_comboBox->addItem(themedIcon(suitable ? QStringLiteral("checkmark") : QStringLiteral("not suitable")),
                                    text, suitable ? drive.rootPath : QString());
        if (!suitable) {
            // A neutral mark and a reason: the drive is left alone, not erased.
            ui->drive_comboBox->setItemData(ui->drive_comboBox->count() - 1,
                                            tr("Not suitable: this firmware needs a drive formatted as %1")
                                                .arg(supportedFormatsText(m_definition.updateViaUSB)),
                                            Qt::ToolTipRole);
            // Disabling an item needs the standard item model. With another model the entry stays
            // selectable, but its empty data still keeps the copy button off.
            if (model) {
                if (QStandardItem *item = model->item(ui->drive_comboBox->count() - 1))
                    item->setEnabled(false);
            }
        }
        m_suitableDriveFound = m_suitableDriveFound || suitable;
    }
}

void CreateUSBDriveDialog::updateUi()
{
    const QString drive = ui->drive_comboBox->currentData().toString();
    // During a copy the status line belongs to progressChanged, so only the buttons are updated
    // then.
    if (!m_copyRunning) {
        if (!m_suitableDriveFound)
            ui->status_label->setText(tr("No suitably formatted USB drives found."));
        else if (drive.isEmpty())
            ui->status_label->setText(tr("Select a suitably formatted USB drive."));
        else
            ui->status_label->setText(tr("Ready."));
    }
    ui->copy_files_pushButton->setEnabled(!drive.isEmpty() && !m_copyRunning);
    ui->drive_comboBox->setEnabled(!m_copyRunning);
    ui->refresh_pushButton->setEnabled(!m_copyRunning);
    ui->close_pushButton->setEnabled(!m_copyRunning);
}

void CreateUSBDriveDialog::on_drive_comboBox_currentIndexChanged(int)
{
    // The bar stays visible after a successful copy; choosing another drive clears away that old
    // result.
    ui->progressBar->hide();
    updateUi();
}

void CreateUSBDriveDialog::on_refresh_pushButton_clicked()
{
    refreshDriveList();
    updateUi();
}

void CreateUSBDriveDialog::on_close_pushButton_clicked()
{
    // QDialog handles a close request for a visible dialog through reject(), so the guard there
    // covers this button and the window's close button too.
    close();
}

void CreateUSBDriveDialog::reject()
{
    // The copy keeps the event loop running; closing mid-copy would leave a
    // half-written drive behind a destroyed dialog.
    if (m_copyRunning)
        return;
    QDialog::reject();
}

// The m_ names are parameters here, not fields. The bar and label are repainted at once because
// the copy occupies the GUI thread and a scheduled update could be delayed.
void CreateUSBDriveDialog::progressChanged(int, int m_progressValue, int m_progressTotal, QString m_progressMessage)
{
    ui->progressBar->setMaximum(m_progressTotal);
    ui->progressBar->setValue(m_progressValue);
    ui->status_label->setText(m_progressMessage.toHtmlEscaped());
    ui->progressBar->repaint();
    ui->status_label->repaint();
}

QStringList CreateUSBDriveDialog::firmwareFilesOnDrive(const QString &drivePath, bool firmwareOnly) const
{
    return m_copier->firmwareFilesOnDrive(drivePath, firmwareOnly);
}

UsbCopyResult CreateUSBDriveDialog::copyFilesToDrive(const QString &drivePath)
{
    return m_copier->copyFilesToDrive(drivePath);
}

void CreateUSBDriveDialog::on_copy_files_pushButton_clicked()
{
    if (m_copyRunning)
        return;
    ui->status_label->clear();
    const QString drive = ui->drive_comboBox->currentData().toString();
    if (drive.isEmpty())
        return;
    // The copier deletes by this same listing, so the question is asked when matching files lie in
    // the drive's root. Cancel is the default button, and the drive path was read beforehand, so
    // the drive named in the question is the one copied to.
    if (!firmwareFilesOnDrive(drive, true).isEmpty()) {
        const auto answer = QMessageBox::warning(
            this, windowTitle(),
            tr("Existing firmware files on drive %1 will be deleted. Proceed?", "1=drive name")
                .arg(QDir::toNativeSeparators(drive)),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return;
    }

    // The flag is set before updateUi so that the controls are locked before the copier starts
    // handling events. After the copy it is cleared first for the same reason: updateUi reads it
    // to unlock them.
    m_copyRunning = true;
    updateUi();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->progressBar->show();
    const UsbCopyResult result = copyFilesToDrive(drive);
    QApplication::restoreOverrideCursor();
    m_copyRunning = false;
    updateUi();
    qInfo().noquote() << "USB drive" << QDir::toNativeSeparators(drive) << "copy result:" << int(result);
    // updateUi has just written its own status text, so the outcome has to be set after it.
    if (result == USB_COPY_OK) {
        ui->status_label->setText(tr("Copied firmware file(s) to USB drive."));
        return;
    }
    ui->progressBar->hide();
    const QString text = usbCopyResultText(result);
    // Only the message text is escaped; the surrounding icon and colour tags are meant to act as
    // markup.
    ui->status_label->setText(
        tr("<img src=\":/resources/warning.svg\" width=\"16\" height=\"16\"><font color=\"red\"> ",
           "formatting for error message")
        + text.toHtmlEscaped() + QStringLiteral("</font>"));
}
