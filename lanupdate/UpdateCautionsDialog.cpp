/*
 * Shows the caution list and turns the operator's choice into the dialog result: OK accepts,
 * Cancel rejects. The slots are connected by their on_object_signal names in setupUi, so renaming
 * a widget or slot breaks the link.
 */
#include "lanupdate/UpdateCautionsDialog.h"

#include "lanupdate/UpdateCautions.h"

#include "ui_UpdateCautionsDialog.h"

UpdateCautionsDialog::UpdateCautionsDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::UpdateCautionsDialog>())
{
    ui->setupUi(this);
    ui->cautions_label->setText(updateCautionsText());
    resize(553, 501);
}

UpdateCautionsDialog::~UpdateCautionsDialog() = default;

void UpdateCautionsDialog::on_checkBox_stateChanged(int arg1)
{
    // Qt::Unchecked is 0, so clearing the tick disables OK again.
    ui->ok_pushButton->setEnabled(arg1 != 0);
}

void UpdateCautionsDialog::on_cancel_pushButton_clicked()
{
    reject();
}

void UpdateCautionsDialog::on_ok_pushButton_clicked()
{
    accept();
}
