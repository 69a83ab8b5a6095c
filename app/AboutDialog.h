#pragma once
// "About Arbenix": version and build, the catalog version, and support links
// (from the catalog when it has them).

#include <QDialog>

namespace Ui {
class AboutDialog;
}

class AboutDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    // versionPrefix goes before the application version ("Firmware database version: 12<br>");
    // an empty linksText keeps the built-in support links.
    AboutDialog(QWidget *parent, const QString &versionPrefix, const QString &linksText);
    ~AboutDialog() override;

private slots:
    void on_pushButton_clicked();

private:
    Ui::AboutDialog *ui;
};
