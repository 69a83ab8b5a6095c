/*
 * Takes the operator through the modal dialogs that come before a LAN update and emits confirmed()
 * only if each one is accepted. The confirmation text is built from the rows first, then the
 * cautions are shown if still needed, then the confirmation itself. Both dialogs go through run(),
 * where a hook can answer in place of exec().
 */
#include "lanupdate/UpdateConfirmation.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "lanupdate/UpdateConfirmationDialog.h"
#include "lanupdate/ConfirmationText.h"
#include "lanupdate/UpdateCautionsDialog.h"
#include "foundation/ThemedIcons.h"

UpdateConfirmation::UpdateConfirmation(const DisplayRows *rows, QWidget *window)
    : QObject(window), m_rows(rows), m_window(window)
{
}

int UpdateConfirmation::run(QDialog *dialog)
{
    if (m_dialogHook) {
        const int r = m_dialogHook(dialog);
        if (r >= 0)
            return r;
    }
    return dialog->exec();
}

void UpdateConfirmation::confirmFirmwareUpdate()
{
    ConfirmationText::Options options;
    options.headerColor = QApplication::palette().color(QPalette::Base).name(QColor::HexRgb);
    options.showAssetTag = m_showAssetTag;
    options.simultaneousUpdateLimit = m_limit;
    options.switchPowerSaveToNormal = m_switchPowerSaveToNormal;
    options.resetPowerIconPath = iconPath(QStringLiteral("reset power"));
    options.showRollout = true;
    options.rollout = m_rollout;
    ConfirmationText text = ConfirmationText::build(*m_rows, options);
    const int hidden = m_hiddenTicked ? m_hiddenTicked() : 0;
    // The translated sentence is escaped before it goes between the bold tags, so characters such
    // as & in a translation cannot disturb the rich text.
    if (hidden > 0)
        text.heading += QStringLiteral("<b>%1</b><br>")
                            .arg(tr("%1 of the ticked displays are hidden by the filter and will be updated too.")
                                     .arg(hidden)
                                     .toHtmlEscaped());

    if (!m_cautionsAccepted) {
        UpdateCautionsDialog cautions(m_window);
        if (run(&cautions) != QDialog::Accepted)
            return;
        // Set only on acceptance, so declined cautions appear again next time, while declining the
        // later confirmation does not bring them back.
        m_cautionsAccepted = true;
    }
    const QString title = m_window ? m_window->windowTitle() : QString();
    UpdateConfirmationDialog confirm(m_window, title, text.heading, text.mainText, text.endMessage);
    if (run(&confirm) == QDialog::Accepted)
        emit confirmed();
}
