#pragma once
// A confirmation with a heading, a scrollable rich-text body and an end
// message; Yes accepts, Cancel (the default, so Enter) rejects.

#include <QDialog>
#include <memory>

namespace Ui {
class UpdateConfirmationDialog;
}

class UpdateConfirmationDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateConfirmationDialog)

public:
    UpdateConfirmationDialog(QWidget *parent, const QString &title, const QString &heading,
                                   const QString &mainText, const QString &endMessage);
    ~UpdateConfirmationDialog() override;

private:
    std::unique_ptr<Ui::UpdateConfirmationDialog> ui;
};
