#pragma once
// Answers the modal dialogs of a LAN update run the way an operator who goes
// ahead would: ticks "I have read the cautions" and presses OK, says Yes to the
// confirmation, reads the run summary and closes it (or presses "Show failed"),
// and rejects any other dialog after noting it. seen() lists what came, in
// order: "cautions", "confirmation", "summary: <text>", "message: <text>" for
// any other message box, or the class name of any other dialog.

#include "lanupdate/UpdateCautionsDialog.h"
#include "lanupdate/UpdateConfirmationDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <algorithm>

class UpdateDialogAnswers final : public QObject
{
public:
    enum SummaryAnswer { CloseSummary, ShowFailed };

    explicit UpdateDialogAnswers(SummaryAnswer summaryAnswer = CloseSummary, QObject *parent = nullptr)
        : QObject(parent), m_summaryAnswer(summaryAnswer)
    {
        connect(&m_timer, &QTimer::timeout, this, &UpdateDialogAnswers::answer);
        m_timer.start(100);
    }

    const QStringList &seen() const { return m_seen; }
    QString seenText() const { return m_seen.join(QLatin1Char('\n')); }
    // A message box other than the run summary came (an error, a question).
    bool sawOtherMessage() const
    {
        return std::any_of(m_seen.cbegin(), m_seen.cend(),
                           [](const QString &s) { return s.startsWith(QLatin1String("message: ")); });
    }
    bool sawSummary(const QString &text) const { return m_seen.contains(QStringLiteral("summary: ") + text); }
    void stop() { m_timer.stop(); }

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *cautions = qobject_cast<UpdateCautionsDialog *>(modal)) {
            m_seen << QStringLiteral("cautions");
            cautions->findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
            cautions->findChild<QPushButton *>(QStringLiteral("ok_pushButton"))->click();
        } else if (auto *confirm = qobject_cast<UpdateConfirmationDialog *>(modal)) {
            m_seen << QStringLiteral("confirmation");
            confirm->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Yes)->click();
        } else if (modal->objectName() == QLatin1String("run_summary_messageBox")) {
            auto *box = static_cast<QMessageBox *>(modal);
            m_seen << QStringLiteral("summary: ") + box->text();
            if (m_summaryAnswer == ShowFailed)
                box->findChild<QPushButton *>(QStringLiteral("show_failed_pushButton"))->click();
            else
                box->close();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // Anything else (a failed download, for instance) is a failure to report, not to sit on.
            m_seen << QStringLiteral("message: ") + box->text();
            box->reject();
        } else if (auto *other = qobject_cast<QDialog *>(modal)) {
            m_seen << QString::fromLatin1(other->metaObject()->className());
            other->reject();
        }
    }

    const SummaryAnswer m_summaryAnswer;
    QTimer m_timer;
    QStringList m_seen;
};
