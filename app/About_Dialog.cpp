/*
 * Fills the designed About form with logo, version and links; the form's own link text stays when
 * none is passed.
 */
#include "app/About_Dialog.h"

#include "app/AppIdentity.h"
#include "ui_About_Dialog.h"

#include <QIcon>
#include <QPixmap>

About_Dialog::About_Dialog(QWidget *parent, const QString &versionPrefix, const QString &linksText)
    : QDialog(parent)
    , ui(new Ui::About_Dialog)
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/ArbenixWindow.ico")));
    // Has to follow setupUi, which gives the dialog its designed size.
    setFixedSize(size());

    const QIcon logo(QStringLiteral(":/resources/app about.svg"));
    ui->logo_label->setPixmap(logo.pixmap(logo.actualSize(QSize(400, 400))));

    ui->version_label->setText(versionPrefix + versionText());
    if (!linksText.isEmpty())
        ui->URL_label->setText(linksText);
}

About_Dialog::~About_Dialog()
{
    delete ui;
}

// Connected by setupUi through its name, so renaming the button breaks it.
void About_Dialog::on_pushButton_clicked()
{
    accept();
}
