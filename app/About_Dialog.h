#pragma once
// "About Arbenix": version and build, the catalog version, and support links
// (from the catalog when it has them).

#include <QDialog>

namespace Ui {
class About_Dialog;
}

class About_Dialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(About_Dialog)

public:
    // versionPrefix goes before the application version ("Firmware database version: 12<br>");
    // an empty linksText keeps the built-in support links.
    About_Dialog(QWidget *parent, const QString &versionPrefix, const QString &linksText);
    ~About_Dialog() override;

private slots:
    void on_pushButton_clicked();

private:
    Ui::About_Dialog *ui;
};
