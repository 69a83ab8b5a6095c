/*
 * Shows log lines in a text edit that is also their only store here: reading, copying and clearing
 * work directly on its content.
 */
#include "app/SV_Information_Dialog.h"

#include "presentation/ThemedIcons.h"
#include "ui_SV_Information_Dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>

SV_Information_Dialog::SV_Information_Dialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SV_Information_DialogClass)
{
    // Must run first, since it creates the widgets that refreshIcons() uses.
    ui->setupUi(this);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(themedIcon(QStringLiteral("log")));
    refreshIcons();
}

SV_Information_Dialog::~SV_Information_Dialog()
{
    // The form object is no QObject, so the dialog's parent does not free it.
    delete ui;
}

QString SV_Information_Dialog::text() const
{
    return ui->data_textEdit->toPlainText();
}

void SV_Information_Dialog::refreshIcons()
{
    ui->clear_pushbutton->setIcon(themedIcon(QStringLiteral("clear")));
    ui->copy_pushButton->setIcon(themedIcon(QStringLiteral("copy clipboard")));
}

void SV_Information_Dialog::append(QString string, int show_level)
{
    Q_UNUSED(show_level)
    ui->data_textEdit->append(string);
    // Lines written during long synchronous work must show up at once.
    if (isVisible())
        ui->data_textEdit->repaint();
}

// Connected by its name in setupUi(): renaming this slot or the button breaks the link without a
// compile error.
void SV_Information_Dialog::on_clear_pushbutton_clicked()
{
    ui->data_textEdit->clear();
}

void SV_Information_Dialog::on_copy_pushButton_clicked()
{
    // Only shows the user what was copied; the clipboard text is not taken from the selection.
    ui->data_textEdit->selectAll();
    // Set explicitly: copying an empty selection would leave the old clipboard text.
    QGuiApplication::clipboard()->setText(ui->data_textEdit->toPlainText());
}
