#pragma once
// The log window: information-level messages of the whole process, in memory only.

#include <QDialog>

namespace Ui {
class SV_Information_DialogClass;
}

class SV_Information_Dialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SV_Information_Dialog)

public:
    explicit SV_Information_Dialog(QWidget *parent = nullptr);
    ~SV_Information_Dialog() override;

    QString text() const;
    // Re-applies the themed icons of the two buttons (after a theme change).
    void refreshIcons();

public slots:
    void append(QString string, int show_level);
    void on_clear_pushbutton_clicked();
    void on_copy_pushButton_clicked();

private:
    Ui::SV_Information_DialogClass *ui;
};
