#pragma once
// The cautions shown before the first LAN update of a run; OK only once the
// operator has ticked that they read them.

#include <QDialog>
#include <memory>

namespace Ui {
class UpdateCautionsDialog;
}

class UpdateCautionsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateCautionsDialog)

public:
    explicit UpdateCautionsDialog(QWidget *parent = nullptr);
    ~UpdateCautionsDialog() override;

private slots:
    void on_checkBox_stateChanged(int arg1);
    void on_cancel_pushButton_clicked();
    void on_ok_pushButton_clicked();

private:
    std::unique_ptr<Ui::UpdateCautionsDialog> ui;
};
