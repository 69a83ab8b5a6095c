/*
 * Holds the typed text in the editor and its parsed form in m_addresses, which is refreshed on
 * each text change, so addresses() can be read without another parse.
 */
#pragma once
// Edits the targeted-search address list with live validation and a preview
// of the expanded addresses.

#include <QDialog>
#include <QHostAddress>
#include <QList>

namespace Ui { class AdvancedIPSearchDialog; }

class AdvancedIPSearchDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdvancedIPSearchDialog)

public:
    explicit AdvancedIPSearchDialog(QWidget *parent = nullptr);
    ~AdvancedIPSearchDialog() override;

    void setListText(const QString &text);
    QString listText() const;
    QList<QHostAddress> addresses() const { return m_addresses; }

private slots:
    void on_ip_list_plainTextEdit_textChanged();
    void on_clear_list_pushButton_clicked();
    void on_scan_pushButton_clicked();
    void on_cancel_pushButton_clicked();

private:
    // Owned; deleted in the destructor.
    Ui::AdvancedIPSearchDialog *ui;
    // Incomplete while the text has an error.
    QList<QHostAddress> m_addresses;
};
