#pragma once
// "Application settings": the simultaneous LAN update limit and legacy display
// support. Edits values only; the main window applies them.

#include <QDialog>

namespace Ui {
class OptionSetting;
}

class OptionSetting final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionSetting)

public:
    // The legacy check box can be changed only when Shift is held while the dialog is built.
    OptionSetting(bool hasLegacyModels, bool legacyEnabled, int updateLimit, QWidget *parent = nullptr);
    ~OptionSetting() override;

    bool legacySupportChecked() const;
    // 1, 5 or 20; 1 when no choice is checked.
    int selectedUpdateLimit() const;

private:
    Ui::OptionSetting *ui;
};
