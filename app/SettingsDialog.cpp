/*
 * Turns settings into widget states and back, with the widgets as the only store. The constructor
 * fills in default rollout values, so setRollout() has to be called afterwards to show others.
 */
#include "app/SettingsDialog.h"

#include "foundation/ThemedIcons.h"
#include "ui_SettingsDialog.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLayout>

SettingsDialog::SettingsDialog(bool hasLegacyModels, bool legacyEnabled, int updateLimit, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettingsDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(themedIcon(QStringLiteral("settings")));

    // Limits between the choices are mapped to one of them: 4 becomes 1, 7 becomes 5 and 30
    // becomes 20, which selectedUpdateLimit() then returns.
    if (updateLimit <= 4)
        ui->radioButton_1->setChecked(true);
    else if (updateLimit >= 20)
        ui->radioButton_3->setChecked(true);
    else
        ui->radioButton_2->setChecked(true);

    ui->enable_legacy_support_checkBox->setChecked(legacyEnabled);
    // Legacy updates are for support cases: the switch is unlocked only deliberately.
    const bool shiftHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    // Read once, so pressing Shift later unlocks nothing. A locked box keeps its check mark and
    // still counts in legacySupportChecked().
    ui->enable_legacy_support_checkBox->setEnabled(shiftHeld);
    // Hidden before the height is worked out below, so that the group takes up no room.
    ui->legacy_model_support_groupBox->setVisible(hasLegacyModels);

    // The designed size, grown where the system font needs more room for the
    // wrapped texts, and then fixed.
    const int width = 452;
    ui->rollout_first_stage_spinBox->setValue(-1);
    ui->rollout_max_failures_spinBox->setValue(3);
    // If the layout needs 310 the dialog gets 310; if it needs 250 it stays at 287.
    setFixedSize(width, qMax(287, layout()->totalHeightForWidth(width)));
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

bool SettingsDialog::legacySupportChecked() const
{
    return ui->enable_legacy_support_checkBox->isChecked();
}

int SettingsDialog::selectedUpdateLimit() const
{
    if (ui->radioButton_3->isChecked())
        return 20;
    if (ui->radioButton_2->isChecked())
        return 5;
    return 1;
}

void SettingsDialog::setRollout(int firstStage, int maxFailures)
{
    // A spin box limits values to its range, so the getters may return something other than what
    // was passed.
    ui->rollout_first_stage_spinBox->setValue(firstStage);
    ui->rollout_max_failures_spinBox->setValue(maxFailures);
}

int SettingsDialog::rolloutFirstStage() const
{
    return ui->rollout_first_stage_spinBox->value();
}

int SettingsDialog::rolloutMaxFailures() const
{
    return ui->rollout_max_failures_spinBox->value();
}
