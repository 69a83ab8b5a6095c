/*
 * Fills the confirmation dialog with the caller's texts, then sizes it to them, then makes Cancel
 * the button that Enter presses. The order matters: the layout can only report the space it needs
 * once the labels have their text and icon.
 */
#include "lanupdate/UpdateConfirmationDialog.h"

#include <QLayout>
#include <QPushButton>

#include "foundation/ThemedIcons.h"
#include "ui_UpdateConfirmationDialog.h"

UpdateConfirmationDialog::UpdateConfirmationDialog(QWidget *parent, const QString &title,
                                                               const QString &heading, const QString &mainText,
                                                               const QString &endMessage)
    : QDialog(parent), ui(std::make_unique<Ui::UpdateConfirmationDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(title);
    setWindowIcon(themedIcon(QStringLiteral("update_lan")));
    ui->icon_label->setPixmap(themedIcon(QStringLiteral("warning")).pixmap(30, 30));
    ui->heading_label->setText(heading);
    ui->main_text_label->setText(mainText);
    ui->end_message_label->setText(endMessage);
    // The designed minimum is a floor: long notes, large fonts and other
    // languages make the dialog grow instead of squeezing its rows.
    setMinimumSize(minimumSize().expandedTo(layout()->totalMinimumSize()));
    // Wrapped text needs more height the narrower it is, so the width is settled first and the
    // height asked for that width. With a width of 500, a minimum of 560 and 420 needed at 560, a
    // dialog 380 high becomes 560 by 420.
    const int fittedWidth = qMax(width(), minimumWidth());
    const int fittedHeight = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(fittedWidth)
                                                           : layout()->totalSizeHint().height();
    resize(fittedWidth, qMax(height(), fittedHeight));

    // An accidental Enter must never start an update.
    QPushButton *yes = ui->buttonBox->button(QDialogButtonBox::Yes);
    QPushButton *cancel = ui->buttonBox->button(QDialogButtonBox::Cancel);
    // An auto-default button becomes the default when it gets the focus, so clearing only the
    // default flag would not be enough.
    yes->setAutoDefault(false);
    yes->setDefault(false);
    cancel->setAutoDefault(true);
    cancel->setDefault(true);
    cancel->setFocus();
}

UpdateConfirmationDialog::~UpdateConfirmationDialog() = default;
