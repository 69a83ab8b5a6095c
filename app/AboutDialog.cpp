#include "app/AboutDialog.h"

#include "foundation/AppIdentity.h"
#include "ui_AboutDialog.h"

#include <QIcon>
#include <QLayout>
#include <QPixmap>

AboutDialog::AboutDialog(QWidget *parent, const QString &versionPrefix, const QString &linksText)
    : QDialog(parent)
    , ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/ArbenixWindow.ico")));

    const QIcon logo(QStringLiteral(":/resources/app about.svg"));
    const QPixmap logoPixmap = logo.pixmap(logo.actualSize(QSize(400, 400)));
    ui->logo_label->setPixmap(logoPixmap);
    // Scaled contents must not stretch the artwork across the whole row.
    ui->logo_label->setFixedSize(logoPixmap.size() / logoPixmap.devicePixelRatio());

    ui->version_label->setText(versionPrefix + versionText());
    if (!linksText.isEmpty())
        ui->URL_label->setText(linksText);

    // The designed size, grown where the system font needs more room, and then fixed.
    const int width = 569;
    setFixedSize(width, qMax(265, layout()->totalHeightForWidth(width)));
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::on_pushButton_clicked()
{
    accept();
}
