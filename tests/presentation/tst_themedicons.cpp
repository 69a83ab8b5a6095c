// Theme test and icon choice under light and dark palettes, and the icon set itself.
#include "foundation/ThemedIcons.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QtTest>

namespace {

// Checks how icons are picked for light and dark window colours and that the icon resources can be
// loaded and seen. The tests change the application-wide palette through setWindowColour, then ask
// isDarkTheme, iconPath and themedIcon what they make of it. That palette is shared state, so
// cleanup puts a light colour back after each test. The resource tests load files straight from
// their resource paths, and coverage draws an icon off screen to measure how much of it shows.
void setWindowColour(const QColor &colour)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, colour);
    QApplication::setPalette(palette);
}

const QStringList kIconNames{
    "app about", "app splash", "app update", "cancel", "checkmark", "checkmark and reset power", "clear",
    "cloud download", "comm-error", "copy clipboard", "copy to usb", "delete-red", "info", "log", "monitor download",
    "monitor error", "monitor pause", "monitor updating progress", "power-off", "power-on", "power-unknown", "refresh",
    "refresh all", "reset power", "right click", "search", "search broadcast", "search settings", "search target",
    "settings", "update_lan", "usb drive", "version history", "warning", "documentation", "not suitable"};

// Share of non-transparent pixels when drawn at the given size.
double coverage(const QString &path, int size)
{
    // A path that cannot be loaded draws nothing, so the image stays transparent and the result is
    // 0.
    QSvgRenderer renderer(path);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill they could count as ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    int inked = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            inked += qAlpha(image.pixel(x, y)) > 64;
    return double(inked) / (size * size);
}

} // namespace

class TestThemedIcons final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test also runs this after each data row and after a failed check, so a dark palette does
    // not leak into the next test.
    void cleanup() { setWindowColour(QColor("#efefef")); }

    void themeTest_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("dark");
        QTest::newRow("white") << QColor("#ffffff") << false;
        // 128 and 127 sit on either side of the limit: 128 still counts as light, 127 is the first
        // dark value.
        QTest::newRow("lightness 128") << QColor(128, 128, 128) << false;
        QTest::newRow("lightness 127") << QColor(127, 127, 127) << true;
        QTest::newRow("black") << QColor("#000000") << true;
    }
    void themeTest()
    {
        QFETCH(QColor, window);
        QFETCH(bool, dark);
        setWindowColour(window);
        QCOMPARE(isDarkTheme(), dark);
    }

    void iconPathFollowsTheme()
    {
        setWindowColour(Qt::white);
        QCOMPARE(iconPath("log"), QString(":/resources/log.svg"));
        setWindowColour(QColor("#202020"));
        QCOMPARE(iconPath("log"), QString(":/resources/dark/log.svg"));
        // No dark variant: the normal icon.
        QCOMPARE(iconPath("warning"), QString(":/resources/warning.svg"));
        QVERIFY(!themedIcon("warning").isNull());
        QVERIFY(!themedIcon("log").isNull());
        // The palette is still dark here. An unknown name gets the plain path back, with no check
        // that the file exists.
        QCOMPARE(iconPath("no such icon"), QString(":/resources/no such icon.svg"));
    }

    void everyIconIsAValidSvg()
    {
        for (const QString &name : kIconNames) {
            const QString path = ":/resources/" + name + ".svg";
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QSvgRenderer renderer(path);
            QVERIFY2(renderer.isValid(), qPrintable(path));
            const QString dark = ":/resources/dark/" + name + ".svg";
            // A dark variant is optional, but one that exists has to parse.
            if (QFile::exists(dark))
                QVERIFY2(QSvgRenderer(dark).isValid(), qPrintable(dark));
        }
        for (const char *png : {"table-uparw", "table-dwnarw", "table-uparwL", "table-dwnarwL"})
            QVERIFY2(!QImage(QString(":/resources/%1.png").arg(png)).isNull(), png);
    }

    void iconsStayVisibleAtSmallSizes()
    {
        // Legible at 16 px: something is drawn, and not just a filled square.
        for (const QString &name : kIconNames) {
            if (name.startsWith("app "))
                continue;
            const double c = coverage(":/resources/" + name + ".svg", 16);
            // At 16 px there are 256 pixels, so between 21 and 230 of them must be inked.
            QVERIFY2(c > 0.08 && c < 0.9, qPrintable(QString("%1: %2").arg(name).arg(c)));
        }
    }

    void applicationIconHasEverySize()
    {
        const QIcon icon(":/images/ArbenixWindow.ico");
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (int s : {16, 32, 48, 256})
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
    }

    void splashFitsItsBox()
    {
        const QIcon splash(":/resources/app splash.svg");
        const QSize size = splash.actualSize(QSize(300, 300));
        // The lower bound also catches a splash that failed to load, since a null icon has no
        // valid size.
        QVERIFY(size.width() > 100 && size.width() <= 300 && size.height() <= 300);
    }
};

// Creates the QApplication that palettes and icons need. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestThemedIcons)
#include "tst_themedicons.moc"
