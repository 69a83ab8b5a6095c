// The application's themes: the stored choice, the palettes, and that the
// dark one keeps unticked boxes and disabled buttons visible.
#include "app/ApplicationTheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye sees it. Black gives 0 and white gives 1.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG contrast ratio, the same whichever colour comes first. White on black gives 1.05 / 0.05 =
// 21, and two equal colours give 1.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// The strongest contrast of any pixel inside the indicator against the colour around it.
double indicatorContrast(QWidget &button, QStyle::SubElement indicator)
{
    // The widget is never shown, so it gets its size here; grab() then renders it into an image.
    button.resize(button.sizeHint());
    const QImage image = button.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&button);
    const QRect box = button.style()->subElementRect(indicator, &option, &button);
    const QColor around = button.palette().color(QPalette::Window);
    // 1.0 is the lowest possible ratio, so an indicator painted entirely in the window colour
    // returns 1.0.
    double best = 1.0;
    // The style's rectangle is in logical pixels and the image in device pixels. At a ratio of 2,
    // logical x = 3 is read from image column 6.
    const qreal ratio = image.devicePixelRatio();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            best = qMax(best, contrast(image.pixelColor(int(x * ratio), int(y * ratio)), around));
    return best;
}

} // namespace

// The theme belongs to the whole application, so these tests share it. The palette is saved before
// the first change, and cleanup() goes back to System after each test or data row, also after a
// failure.
class tst_Theme final : public QObject
{
    Q_OBJECT

    QPalette m_startPalette;

private slots:
    void initTestCase() { m_startPalette = QApplication::palette(); }
    void cleanup() { applyThemeChoice(ThemeChoice::System); }

    // The enum travels as int, the type declared for the column. Empty and unknown keys are
    // expected to fall back to System.
    void storedChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("choice");
        QTest::newRow("Dark") << "Dark" << int(ThemeChoice::Dark);
        QTest::newRow("Light") << "Light" << int(ThemeChoice::Light);
        QTest::newRow("System") << "System" << int(ThemeChoice::System);
        QTest::newRow("letter case ignored") << "dark" << int(ThemeChoice::Dark);
        QTest::newRow("never stored") << "" << int(ThemeChoice::System);
        QTest::newRow("unknown") << "Solarized" << int(ThemeChoice::System);
    }
    void storedChoice()
    {
        QFETCH(QString, stored);
        QFETCH(int, choice);
        QCOMPARE(int(themeChoiceFromKey(stored)), choice);
        // Checks the way back from choice to key, ignoring case: "dark" gives Dark, whose key must
        // again read "dark" in lower case. Rows that end up as System are left out, because
        // "Solarized" or an empty key cannot come back from it.
        if (!stored.isEmpty() && themeChoiceFromKey(stored) != ThemeChoice::System)
            QCOMPARE(themeChoiceKey(ThemeChoice(choice)).toLower(), stored.toLower());
    }

    void choicesSetAndRestorePalettes()
    {
        applyThemeChoice(ThemeChoice::Dark);
        QCOMPARE(currentThemeChoice(), ThemeChoice::Dark);
        // lightness() runs from 0 to 255, so 128 splits dark from light.
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 128);
        QCOMPARE(QApplication::palette().color(QPalette::Base), darkThemePalette().color(QPalette::Base));
        applyThemeChoice(ThemeChoice::Light);
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() >= 128);
        QCOMPARE(QApplication::palette().color(QPalette::Base), lightThemePalette().color(QPalette::Base));
        // System gives the desktop's palette back.
        applyThemeChoice(ThemeChoice::System);
        QCOMPARE(currentThemeChoice(), ThemeChoice::System);
        for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Text, QPalette::Highlight})
            QCOMPARE(QApplication::palette().color(role), m_startPalette.color(role));
    }

    // Reads both palettes directly, without applying them, and checks three pairs of text and
    // ground in the enabled and the disabled group.
    void darkTextsStayReadable()
    {
        for (const QPalette &palette : {darkThemePalette(), lightThemePalette()}) {
            for (const auto group : {QPalette::Active, QPalette::Disabled}) {
                // Disabled button texts at least 3:1 against the button, enabled ones 7:1.
                const double minimum = group == QPalette::Disabled ? 3.0 : 7.0;
                // On a pure black ground, 3:1 needs a text luminance of at least 0.10 (0.15 /
                // 0.05), and 7:1 needs 0.30 (0.35 / 0.05).
                QVERIFY(contrast(palette.color(group, QPalette::ButtonText), palette.color(group, QPalette::Button)) >= minimum);
                QVERIFY(contrast(palette.color(group, QPalette::WindowText), palette.color(group, QPalette::Window)) >= minimum);
                QVERIFY(contrast(palette.color(group, QPalette::Text), palette.color(group, QPalette::Base)) >= minimum);
            }
            // Disabled texts look different from enabled ones.
            QVERIFY(palette.color(QPalette::Disabled, QPalette::ButtonText) != palette.color(QPalette::Active, QPalette::ButtonText));
        }
    }

    // System has no row, since its colours depend on the desktop.
    void uncheckedIndicatorsAreVisible_data()
    {
        QTest::addColumn<int>("choice");
        QTest::newRow("dark") << int(ThemeChoice::Dark);
        QTest::newRow("light") << int(ThemeChoice::Light);
    }
    void uncheckedIndicatorsAreVisible()
    {
        QFETCH(int, choice);
        // The theme is set before the widgets are built, so they are created with its palette.
        applyThemeChoice(ThemeChoice(choice));
        for (const bool enabled : {true, false}) {
            QCheckBox box(QStringLiteral("Enable legacy display support"));
            box.setEnabled(enabled);
            QRadioButton radio(QStringLiteral("One at a time"));
            radio.setEnabled(enabled);
            // An outline that stands out from the window around it.
            const double minimum = enabled ? 2.0 : 1.5;
            const double boxContrast = indicatorContrast(box, QStyle::SE_CheckBoxIndicator);
            // The measured ratio is passed as the message, because a bare QVERIFY would not show
            // how far off it was.
            QVERIFY2(boxContrast >= minimum, qPrintable(QString::number(boxContrast)));
            const double radioContrast = indicatorContrast(radio, QStyle::SE_RadioButtonIndicator);
            QVERIFY2(radioContrast >= minimum, qPrintable(QString::number(radioContrast)));
        }
    }
};

QTEST_MAIN(tst_Theme)
#include "tst_theme.moc"
