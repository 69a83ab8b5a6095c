#pragma once
// The log window: information-level messages of the whole process, in memory only.

#include <QDialog>

namespace Ui {
class LogWindow;
}

class LogWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogWindow)

public:
    explicit LogWindow(QWidget *parent = nullptr);
    ~LogWindow() override;

    QString text() const;
    // Re-applies the themed icons of the two buttons (after a theme change).
    void refreshIcons();

public slots:
    void append(QString string, int showLevel);
    void on_clear_pushbutton_clicked();
    void on_copy_pushButton_clicked();

private:
    Ui::LogWindow *ui;
};
