/*
 * A warning dialog whose OK button follows a check box. The slots are connected by name in
 * setupUi(), so renaming a slot or its widget breaks the link. OK and Cancel only set the dialog's
 * result.
 */
#include "lanupdate/UpdateWarningMessageDialog.h"

#include "ui_UpdateWarningMessageDialog.h"

UpdateWarningMessageDialog::UpdateWarningMessageDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::UpdateWarningMessageDialog>())
{
    ui->setupUi(this);
    resize(553, 501);
}

UpdateWarningMessageDialog::~UpdateWarningMessageDialog() = default;

void UpdateWarningMessageDialog::on_checkBox_stateChanged(int arg1)
{
    ui->ok_pushButton->setEnabled(arg1 != 0);
}

void UpdateWarningMessageDialog::on_cancel_pushButton_clicked()
{
    reject();
}

void UpdateWarningMessageDialog::on_ok_pushButton_clicked()
{
    accept();
}
