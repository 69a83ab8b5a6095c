#pragma once
// "Application settings": the simultaneous LAN update limit, the staged
// rollout's defaults and legacy display support. Edits values only; the main
// window applies them.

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
    // Rollout: displays in the first stage (-1 automatic, 0 none) and the
    // failures after which no further display starts (0 never).
    void setRollout(int firstStage, int maxFailures);
    int rolloutFirstStage() const;
    int rolloutMaxFailures() const;

private:
    Ui::SettingsDialog *ui;
};
