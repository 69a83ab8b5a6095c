// The confirmation and cautions dialogs with real widgets (offscreen).

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "lanupdate/UpdateConfirmationDialog.h"
#include "lanupdate/UpdateConfirmation.h"
#include "lanupdate/UpdateCautionsDialog.h"

// Checks which answers the two dialogs give and when UpdateConfirmation lets an update go ahead.
// The first two tests run a real dialog with exec() and end it from a zero timer; the last two use
// a hook that receives each dialog and returns its result code, so no user input is needed. The
// hook tests share one sequence: the cautions come first, then the confirmation, and only an
// accepted confirmation emits confirmed. Their rows are selected and have downloadState 3, which
// makes them count as displays to update.
class TestUpdateDialogs : public QObject
{
    Q_OBJECT

private slots:
    void enterChoosesCancel()
    {
        UpdateConfirmationDialog dialog(nullptr, QStringLiteral("Arbenix"), QStringLiteral("Heading"),
                                              QStringLiteral("<table></table>"), QStringLiteral("End"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Arbenix"));
        QCOMPARE(dialog.size(), QSize(630, 359));
        QCOMPARE(dialog.minimumSize(), QSize(630, 350));
        QCOMPARE(dialog.findChild<QLabel *>("heading_label")->text(), QStringLiteral("Heading"));
        QCOMPARE(dialog.findChild<QLabel *>("end_message_label")->text(), QStringLiteral("End"));
        auto *box = dialog.findChild<QDialogButtonBox *>("buttonBox");
        QVERIFY(!box->button(QDialogButtonBox::Yes)->isDefault());
        // A button with autoDefault becomes the default once it has focus, so both flags must be
        // off or Return could still answer Yes.
        QVERIFY(!box->button(QDialogButtonBox::Yes)->autoDefault());
        QVERIFY(box->button(QDialogButtonBox::Cancel)->isDefault());

        // exec() blocks, so the key press is queued beforehand and runs inside the dialog's own
        // event loop. Return activates the default button, Cancel, which gives Rejected.
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Return); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }

    void okNeedsTheCheckBox()
    {
        UpdateCautionsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Firmware Update Cautions"));
        auto *ok = dialog.findChild<QPushButton *>("ok_pushButton");
        auto *box = dialog.findChild<QCheckBox *>("checkBox");
        QVERIFY(!ok->isEnabled());
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        QVERIFY(ok->isEnabled());
        // Unticking must disable OK again: the button follows the current state of the box, not
        // the first tick.
        box->setChecked(false);
        QVERIFY(!ok->isEnabled());
        box->setChecked(true);
        // The box must be ticked by now, because click() does nothing on a disabled button and
        // exec() would never return.
        QTimer::singleShot(0, ok, [ok] { ok->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

    void cautionsOncePerRun()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Arbenix"));
        DisplayRows rows(1);
        rows[0].updateSelected = true;
        rows[0].downloadState = 3;
        UpdateConfirmation confirmation(&rows, &window);
        // The spy lives through all three calls below, so its count is a running total: 0 after
        // the cancelled confirmation, 1 after Yes.
        QSignalSpy confirmed(&confirmation, &UpdateConfirmation::confirmed);

        QStringList shown;
        int cautionsAnswer = QDialog::Rejected;
        int confirmAnswer = QDialog::Rejected;
        // The answers are captured by reference, so each step changes the variables and keeps the
        // same hook.
        confirmation.setDialogHook([&](QDialog *d) {
            shown << d->metaObject()->className();
            if (qobject_cast<UpdateConfirmationDialog *>(d)) {
                const QString heading = d->findChild<QLabel *>("heading_label")->text();
                // One row is ready, so the heading must say 1. Otherwise -2 is returned, which is
                // neither Accepted nor Rejected.
                if (!heading.contains(QStringLiteral(" 1 display(s)")))
                    return -2;
                return confirmAnswer;
            }
            return cautionsAnswer;
        });

        // Rejected cautions: nothing else happens, and they come again.
        confirmation.confirmFirmwareUpdate();
        QCOMPARE(shown, QStringList{"UpdateCautionsDialog"});
        QVERIFY(!confirmation.cautionsAccepted());
        // Accepted cautions, confirmation cancelled: nothing queued.
        shown.clear();
        cautionsAnswer = QDialog::Accepted;
        confirmation.confirmFirmwareUpdate();
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(shown, (QStringList{"UpdateCautionsDialog", "UpdateConfirmationDialog"}));
        QCOMPARE(confirmed.count(), 0);
        // Next time the cautions are skipped; Yes confirms.
        shown.clear();
        confirmAnswer = QDialog::Accepted;
        confirmation.confirmFirmwareUpdate();
        QCOMPARE(shown, QStringList{"UpdateConfirmationDialog"});
        QCOMPARE(confirmed.count(), 1);
    }

    void confirmationShowsTheStagesAndTheRule()
    {
        QWidget window;
        DisplayRows rows(5);
        for (DisplayRow &row : rows) {
            row.updateSelected = true;
            row.downloadState = 3;
        }
        UpdateConfirmation confirmation(&rows, &window);
        // With 5 ready rows and a first stage of 2, the text must name 3 others, and list #1 and
        // #2 as the first stage.
        UpdateRollout::Policy policy;
        policy.firstStage = 2;
        policy.maxFailures = 4;
        confirmation.setRolloutPolicy(policy);
        QString endMessage;
        // Accepted is returned for the cautions too, otherwise the confirmation and its end
        // message would not be reached.
        confirmation.setDialogHook([&](QDialog *d) {
            if (qobject_cast<UpdateConfirmationDialog *>(d))
                endMessage = d->findChild<QLabel *>("end_message_label")->text();
            return int(QDialog::Accepted);
        });
        confirmation.confirmFirmwareUpdate();
        QVERIFY2(endMessage.contains(QStringLiteral(
                     "<b>Staged rollout:</b> First stage: 2 display(s), which must end verified before the other 3 "
                     "start. No further display starts after 4 failed, mismatched or unverified display(s). "
                     "First stage: #1, #2.")),
                 qPrintable(endMessage));
        QVERIFY(endMessage.endsWith(QStringLiteral("<br><b>Are you sure you want to proceed?</b>")));
    }
};

// Real widgets need a QApplication, which the guiless main does not create.
QTEST_MAIN(TestUpdateDialogs)
#include "tst_updatedialogs.moc"
