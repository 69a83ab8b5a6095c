#pragma once
// "Application settings": the simultaneous LAN update limit and legacy display
// support. Edits values only; the main window applies them.

#include <QDialog>

namespace Ui {
class SettingsDialog;
}

class SettingsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsDialog)

public:
    // The legacy check box can be changed only when Shift is held while the dialog is built.
    SettingsDialog(bool hasLegacyModels, bool legacyEnabled, int updateLimit, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    bool legacySupportChecked() const;
    // 1, 5 or 20; 1 when no choice is checked.
    int selectedUpdateLimit() const;

private:
    Ui::SettingsDialog *ui;
};
