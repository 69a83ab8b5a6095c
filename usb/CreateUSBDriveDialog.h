#pragma once
// "Create Firmware USB Drive": shows a release, its revision history and USB
// update instructions, lists the removable drives with the file systems the
// release accepts, and copies and verifies the release's files on one.

#include "catalog/FirmwareDatabase.h"
#include "usb/UsbDriveCopier.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class UsbDriveSource;

namespace Ui {
class CreateUSBDriveDialog;
}

class CreateUSBDriveDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateUSBDriveDialog)

public:
    // drives: where removable drives come from; nullptr for the default source.
    CreateUSBDriveDialog(const QString &sourceFolder, const FirmwareDefinition &definition,
                         QWidget *parent = nullptr, UsbDriveSource *drives = nullptr);
    ~CreateUSBDriveDialog() override;

    bool suitableDriveFound() const { return m_suitableDriveFound; }
    bool copyRunning() const { return m_copyRunning; }

    // Texts of the information tabs, built from the release alone.
    static QString spaceRequiredText(const FirmwareDefinition &definition);
    static QString supportedFormatsText(int updateViaUSB);
    static QString usageRestrictionsText(const FirmwareDefinition &definition);
    static QString revisionHistoryHtml(const FirmwareDefinition &definition);
    static QString instructionsHtml(const QString &instructions);

public slots:
    void on_copy_files_pushButton_clicked();
    void on_drive_comboBox_currentIndexChanged(int index);
    void on_refresh_pushButton_clicked();
    void on_close_pushButton_clicked();
    void progressChanged(int instance, int m_progressValue, int m_progressTotal, QString m_progressMessage);
    void updateUi();
    void reject() override;

private:
    void fillInformation();
    void refreshDriveList();
    QStringList firmwareFilesOnDrive(const QString &drivePath, bool firmwareOnly) const;
    UsbCopyResult copyFilesToDrive(const QString &drivePath);

    std::unique_ptr<Ui::CreateUSBDriveDialog> ui;
    const QString m_sourceFolder;
    const FirmwareDefinition m_definition;
    UsbDriveSource &m_drives;
    UsbDriveCopier *m_copier = nullptr;
    bool m_suitableDriveFound = false;
    bool m_copyRunning = false;
};
