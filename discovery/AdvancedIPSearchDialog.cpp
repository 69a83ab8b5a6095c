/*
 * Keeps status, buttons and preview in step with the address text. Everything runs through the
 * text-changed slot: setting, clearing or typing text triggers it, and it parses the whole text
 * again into m_addresses. The on_... slots are connected by name in setupUi, so renaming a widget
 * or slot breaks the link.
 */
#include "discovery/AdvancedIPSearchDialog.h"
#include "ui_AdvancedIPSearchDialog.h"

#include "discovery/AddressListParser.h"
#include "foundation/ThemedIcons.h"

AdvancedIPSearchDialog::AdvancedIPSearchDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::AdvancedIPSearchDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(themedIcon(QStringLiteral("search settings")));
    ui->clear_list_pushButton->setIcon(themedIcon(QStringLiteral("clear")));
    resize(652, 374);
    // An untouched editor sends no change signal, so the first state is set by hand.
    on_ip_list_plainTextEdit_textChanged();
}

AdvancedIPSearchDialog::~AdvancedIPSearchDialog()
{
    delete ui;
}

void AdvancedIPSearchDialog::setListText(const QString &text)
{
    ui->ip_list_plainTextEdit->setPlainText(text);
}

QString AdvancedIPSearchDialog::listText() const
{
    return ui->ip_list_plainTextEdit->toPlainText();
}

void AdvancedIPSearchDialog::on_ip_list_plainTextEdit_textChanged()
{
    const QString text = listText();
    int errorItem = 0;
    const AddressListResult result = parseAddressList(text, m_addresses, errorItem, kMaxTargetAddresses);

    if (result == AddressListFormatError || result == AddressListTooMany) {
        ui->status_label->setText(result == AddressListFormatError
                                      ? tr("Error: Address format error on item %1").arg(errorItem)
                                      : tr("Error: Maximum number of addresses exceeded on line %1").arg(errorItem));
        // The icon is sized from the label's height, so the text has to be set first.
        const int side = ui->status_label->sizeHint().height();
        ui->status_icon_label->setPixmap(themedIcon(QStringLiteral("info")).pixmap(side, side));
        ui->scan_pushButton->setEnabled(false);
    } else {
        // An empty list lands here too, so the dialog can be accepted with no addresses.
        ui->status_label->clear();
        ui->status_icon_label->clear();
        ui->scan_pushButton->setEnabled(true);
    }
    ui->clear_list_pushButton->setEnabled(!text.isEmpty());

    QString preview;
    // Sixteen characters hold the longest IPv4 text, 15, and its line break.
    preview.reserve(m_addresses.size() * 16);
    // After an error the preview shows the addresses gathered before the faulty item.
    for (const QHostAddress &a : qAsConst(m_addresses)) {
        preview += a.toString();
        preview += QLatin1Char('\n');
    }
    ui->expanded_ip_list_label->setText(preview);
}

void AdvancedIPSearchDialog::on_clear_list_pushButton_clicked()
{
    ui->ip_list_plainTextEdit->setPlainText(QString());
}

void AdvancedIPSearchDialog::on_scan_pushButton_clicked()
{
    accept();
}

void AdvancedIPSearchDialog::on_cancel_pushButton_clicked()
{
    // Nothing is rolled back: text and addresses stay as edited, so the caller has to check the
    // dialog's result.
    reject();
}
