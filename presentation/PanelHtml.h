#pragma once
// Building blocks of the information panel's HTML page and the panel's two
// colour sets. Free functions without state; every template is a literal.

#include <QString>
#include <QStringList>

struct PanelColorSet
{
    QString pageBackground;
    QString headerBackground;
    QString headerText;
    QString accent;
    QString firstColumnBackground;
    QString firstColumnText;
    QString secondColumnBackground;
    QString secondColumnText;
    QString thirdColumnBackground;
    QString thirdColumnText;
    QString rowBorder;
    QString spareText;
    QString cardBodyBackground;
    QString cardBodyText;
    int headerBorderWidth = 3;
};

void fillPanelColors(PanelColorSet &colors, bool dark);

QString styleSheetHtml(const PanelColorSet &colors);
QString cardHtml(const PanelColorSet &colors, const QString &title, const QString &body);
QString listCardHtml(const PanelColorSet &colors, const QString &title, const QString &subtitle,
                     const QStringList &items);
// Empty when the column lists differ in length (column3 may be empty for two columns).
QString infoTableHtml(const QString &title, const QStringList &column1, const QStringList &column2,
                      const QStringList &column3, bool firstRowIsHeader);
QString sideBySideHtml(const QString &left, const QString &right);
// Empty when cells is empty or columns is not 1, 2 or 3.
QString linkGridHtml(const PanelColorSet &colors, const QString &title, const QStringList &cells, int columns);

// Text of a power-LED blink code from the catalog (1..6), "Unknown" otherwise.
QString powerLEDBlinkCodeToString(int code, bool dark);
