// The application settings dialog and the About dialog.
#include "app/AboutDialog.h"
#include "app/SettingsDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// Buttons take clicks on their indicator and text only, not on the empty rest of their row.
void clickIndicator(QAbstractButton *button)
{
    // Six pixels in from the left edge and halfway down falls on the indicator in a left-to-right
    // layout. Without an explicit point, mouseClick uses the widget's centre, which in a wide row
    // can be empty space that toggles nothing.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// Gives the number in the object name of the first checked button, or 0 when none is checked. The
// buttons must be named radioButton_1 to radioButton_3, because the found pointers are used
// directly.
int checkedRadio(const SettingsDialog &dialog)
{
    for (int i = 1; i <= 3; ++i)
        if (dialog.findChild<QRadioButton *>(QString("radioButton_%1").arg(i))->isChecked())
            return i;
    return 0;
}

} // namespace

// Every test builds its own dialog from constructor arguments and reaches the controls by object
// name, so no state passes between tests and a renamed control in a form breaks them.
class TestAppDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void updateLimitChoice_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("radio");
        QTest::addColumn<int>("saved");
        // The rows sit on both sides of each threshold: below 5 the first button opens and 1 is
        // saved, 5 to 19 gives the second and 5, and 20 or more gives the third and 20. A stored
        // 10 therefore comes back as 5 even if the user changes nothing.
        QTest::newRow("0") << 0 << 1 << 1;
        QTest::newRow("1") << 1 << 1 << 1;
        QTest::newRow("3 opens as single") << 3 << 1 << 1;
        QTest::newRow("4") << 4 << 1 << 1;
        QTest::newRow("5") << 5 << 2 << 5;
        QTest::newRow("10 opens as up to 5") << 10 << 2 << 5;
        QTest::newRow("19") << 19 << 2 << 5;
        QTest::newRow("20") << 20 << 3 << 20;
        QTest::newRow("25") << 25 << 3 << 20;
    }
    void updateLimitChoice()
    {
        QFETCH(int, stored);
        QFETCH(int, radio);
        QFETCH(int, saved);
        // The arguments are whether the legacy group is shown, the current legacy flag and the
        // stored update limit.
        SettingsDialog dialog(true, false, stored);
        QCOMPARE(checkedRadio(dialog), radio);
        QCOMPARE(dialog.selectedUpdateLimit(), saved);
    }

    void noChoiceMeansOne()
    {
        SettingsDialog dialog(true, false, 20);
        for (auto *radio : dialog.findChildren<QRadioButton *>()) {
            // An auto-exclusive group refuses to uncheck its checked button, so exclusivity has to
            // go first; otherwise the button for 20 would stay checked and 20 would be returned.
            radio->setAutoExclusive(false);
            radio->setChecked(false);
        }
        QCOMPARE(dialog.selectedUpdateLimit(), 1);
    }

    void pickingAChoice()
    {
        SettingsDialog dialog(true, false, 5);
        // Showing the dialog runs its layout, so clickIndicator computes its point from the real
        // button height.
        dialog.show();
        clickIndicator(dialog.findChild<QRadioButton *>("radioButton_3"));
        QCOMPARE(dialog.selectedUpdateLimit(), 20);
        clickIndicator(dialog.findChild<QRadioButton *>("radioButton_1"));
        QCOMPARE(dialog.selectedUpdateLimit(), 1);
    }

    void legacySwitchIsLockedWithoutShift_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    // The locked box still shows the flag it was given, and a click must leave that flag alone.
    // Both values are tried, so a box stuck at one state would fail one row.
    void legacySwitchIsLockedWithoutShift()
    {
        QFETCH(bool, enabled);
        SettingsDialog dialog(true, enabled, 5);
        auto *box = dialog.findChild<QCheckBox *>("enable_legacy_support_checkBox");
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->isChecked(), enabled);
        dialog.show();
        clickIndicator(box);
        QCOMPARE(dialog.legacySupportChecked(), enabled);
    }

    void legacySwitchUnlocksWithShift()
    {
        QWidget focus;
        focus.show();
        QVERIFY(QTest::qWaitForWindowExposed(&focus));
        // The key event is sent to a native window, which exists only once the helper widget has
        // been shown; hence the wait for exposure above.
        QTest::keyPress(focus.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        if (!QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier))
            QSKIP("this platform does not report a held Shift key to the application");
        SettingsDialog dialog(true, false, 5);
        // Shift is released before the first check, so a failing check cannot leave it held for
        // later tests. The box must stay unlocked afterwards, as the dialog saw the key while it
        // was being built.
        QTest::keyRelease(focus.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
        auto *box = dialog.findChild<QCheckBox *>("enable_legacy_support_checkBox");
        QVERIFY(box->isEnabled());
        box->setChecked(true);
        QCOMPARE(dialog.legacySupportChecked(), true);
    }

    void legacyGroupOnlyWithLegacyModels()
    {
        SettingsDialog without(false, true, 5);
        // This dialog is never shown, so isVisible() would be false either way; isHidden() tells
        // whether the group itself was hidden.
        QVERIFY(without.findChild<QGroupBox *>("legacy_model_support_groupBox")->isHidden());
        QCOMPARE(without.legacySupportChecked(), true); // OK keeps the current flag
        SettingsDialog with(true, false, 5);
        QVERIFY(!with.findChild<QGroupBox *>("legacy_model_support_groupBox")->isHidden());
    }

    void optionDialogForm()
    {
        SettingsDialog dialog(true, false, 5);
        QCOMPARE(dialog.windowTitle(), QString("Application settings"));
        QCOMPARE(dialog.width(), 452);
        QVERIFY(dialog.height() >= 287);
        // Equal minimum and maximum sizes make the dialog fixed in size. Only the width is an
        // exact number; the height may grow beyond 287 when the font needs more room.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        dialog.show();
        // Wrapped texts get the room they need with this system's font.
        for (auto *label : dialog.findChildren<QLabel *>())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        QVERIFY(!dialog.windowIcon().isNull());
        QVERIFY(dialog.findChild<QGroupBox *>("groupBox"));
    }

    void aboutWithCatalogLinks()
    {
        // The second argument is put directly in front of the application version text, so it has
        // to bring its own line break. The expected version is written out here and has to change
        // with each release.
        AboutDialog dialog(nullptr, "Firmware database version: 42<br>", "<a href=\"https://x.example/\">Help desk</a>");
        QCOMPARE(dialog.findChild<QLabel *>("version_label")->text(),
                 QString("Firmware database version: 42<br>Application version: 1.3.0 (Build 260807)"));
        QCOMPARE(dialog.findChild<QLabel *>("URL_label")->text(), QString("<a href=\"https://x.example/\">Help desk</a>"));
        QVERIFY(dialog.findChild<QLabel *>("URL_label")->openExternalLinks());
    }

    void aboutWithoutCatalogLinks()
    {
        // With no links passed in, the label must still hold at least one link of the dialog's
        // own.
        AboutDialog dialog(nullptr, "Firmware database version: 0<br>", QString());
        const QString links = dialog.findChild<QLabel *>("URL_label")->text();
        QVERIFY2(links.contains("<a href="), qPrintable(links));
        QVERIFY(!dialog.findChild<QLabel *>("copyright_label")->text().isEmpty());
        QVERIFY(dialog.findChild<QLabel *>("version_label")->text().startsWith("Firmware database version: 0<br>"));
    }

    void aboutForm()
    {
        AboutDialog dialog(nullptr, QString(), QString());
        QCOMPARE(dialog.windowTitle(), QString("About Arbenix"));
        QCOMPARE(dialog.width(), 569);
        QVERIFY(dialog.height() >= 265);
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.styleSheet(), QString("background-color: white; color: black;"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        auto *logo = dialog.findChild<QLabel *>("logo_label");
        QVERIFY(!logo->pixmap().isNull());
        QCOMPARE(logo->size(), logo->pixmap().size()); // not stretched
        dialog.show();
        // The dialog was opened with show() rather than exec(), so the test keeps control and can
        // read the result after the button has closed it.
        QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestAppDialogs)
#include "tst_appdialogs.moc"
