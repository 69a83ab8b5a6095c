/*
 * Builds HTML fragments for an information page by filling numbered markers in literal templates.
 * fillPanelColors() has to run first, as the style sheet, cards and link grid take their colours
 * from the set it fills. Cards write those colours into their own tags, whereas info tables and
 * the layout table only name classes, so they need the text of styleSheetHtml() in the same page;
 * the link grid does both. Fragments are plain strings that can be nested: sideBySideHtml() takes
 * two finished ones.
 */
#include "presentation/PanelHtml.h"

#include <QCoreApplication>

namespace {

// Outer frame of a card, with a gap below it. Like the inner one it leaves the table open, so the
// function using it has to append the closing tag.
const char kTableOpen[] = "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin-bottom: 20px;\">\n";
const char kInnerTableOpen[] = "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin: 0;\">\n";

} // namespace

// Sets every field, so the same set can be refilled for the other theme without keeping old
// values.
void fillPanelColors(PanelColorSet &colors, bool dark)
{
    colors.pageBackground = dark ? QStringLiteral("#000000") : QStringLiteral("#ffffff");
    colors.headerBackground = dark ? QStringLiteral("#4a4a4a") : QStringLiteral("#2e5cb8");
    colors.headerText = dark ? QStringLiteral("#87ceeb") : QStringLiteral("#ffffff");
    colors.accent = dark ? QStringLiteral("#87ceeb") : QStringLiteral("#1e4a8c");
    colors.firstColumnBackground = dark ? QStringLiteral("#4a4a4a") : QStringLiteral("#f8f9fa");
    colors.firstColumnText = dark ? QStringLiteral("#d3d3d3") : QStringLiteral("#343a40");
    colors.secondColumnBackground = dark ? QStringLiteral("#2a2a2a") : QStringLiteral("#e9ecef");
    colors.secondColumnText = dark ? QStringLiteral("#ffffff") : QStringLiteral("#212529");
    // The third column, the spare text and the card body copy the second column, so these lines
    // must come after it is set; a change to the second column's colours reaches them all.
    colors.thirdColumnBackground = colors.secondColumnBackground;
    colors.thirdColumnText = colors.secondColumnText;
    colors.rowBorder = dark ? QStringLiteral("#d3d3d3") : QStringLiteral("#6c757d");
    colors.spareText = colors.secondColumnText;
    colors.cardBodyBackground = colors.secondColumnBackground;
    colors.cardBodyText = colors.secondColumnText;
    colors.headerBorderWidth = 3;
}

QString styleSheetHtml(const PanelColorSet &c)
{
    // Markers can have two digits, so %11 is the eleventh value and not %1 followed by a 1. Each
    // arg() call replaces the lowest number left, wherever it occurs, so the calls below must keep
    // the order of the numbers; the row border for %11 lands in all three column rules.
    return QStringLiteral(
               "\n<style>\ntable {\nborder-collapse: collapse;\nmargin-bottom: 15px;\n}\n\n"
               ".header-cell {\nbackground-color: %1;\ncolor: %2;\nborder-bottom: %3px solid %4;\n"
               "text-align: center;\nfont-weight: bold;\npadding: 6px;\nfont-size: 16px;\n}\n\n"
               ".first-column {\nbackground-color: %5;\ncolor: %6;\npadding: 10px 12px;\nfont-weight: bold;\n"
               "border-bottom: 1px solid %11;\n}\n\n"
               ".second-column {\nbackground-color: %7;\ncolor: %8;\npadding: 10px 12px;\n"
               "border-bottom: 1px solid %11;\n}\n\n"
               ".third-column {\nbackground-color: %9;\ncolor: %10;\npadding: 10px 12px;\n"
               "border-bottom: 1px solid %11;\n}\n\n"
               ".last-row .first-column, .last-row .second-column, .last-row .third-column {\n"
               "border-bottom: none;\n}\n\n"
               ".layout-table {\nborder-collapse: separate;\nborder-spacing: 0;\nmargin: 0;\n}\n\n"
               ".layout-cell {\npadding: 0 10px 0 0;\nvertical-align: top;\n}\n\n"
               "body {\n\nmargin: 10px;\nbackground-color: %12;\n}\n\n"
               "h3 {\ncolor: %12;\nmargin: 20px 0 10px 0;\n}\n</style>\n")
        .arg(c.headerBackground)
        .arg(c.headerText)
        .arg(c.headerBorderWidth)
        .arg(c.accent)
        .arg(c.firstColumnBackground)
        .arg(c.firstColumnText)
        .arg(c.secondColumnBackground)
        .arg(c.secondColumnText)
        .arg(c.thirdColumnBackground)
        .arg(c.thirdColumnText)
        .arg(c.rowBorder)
        .arg(c.pageBackground);
}

// The card is an outer one-cell table whose left border shows the accent colour, holding one inner
// table for the title and one for the body. Both texts go in as HTML, as they stand.
QString cardHtml(const PanelColorSet &c, const QString &title, const QString &body)
{
    QString html = QLatin1String(kTableOpen);
    html += QStringLiteral("<tr><td bgcolor=\"%1\" style=\"border-left: 4px solid %2; margin: 0;\">")
                .arg(c.firstColumnBackground)
                .arg(c.accent);
    html += QLatin1String(kInnerTableOpen);
    // The title is filled last, so a percent sign with a digit in it is not taken for a marker by
    // a later arg().
    html += QStringLiteral("<tr><td bgcolor=\"%1\" style=\"padding: 5px 20px 5px; font-weight: bold; font-size: 16px; "
                           "margin: 0;\"><font color=\"%2\">%3</font></td></tr>\n")
                .arg(c.headerBackground)
                .arg(c.headerText)
                .arg(title);
    html += QStringLiteral("</table>");
    html += QLatin1String(kInnerTableOpen);
    html += QStringLiteral("<tr><td bgcolor=\"%1\" style=\"padding: 5px 20px; margin: 0;\"><font color=\"%2\">%3</font></td></tr>\n")
                .arg(c.cardBodyBackground)
                .arg(c.cardBodyText)
                .arg(body);
    html += QStringLiteral("</table></td></tr></table>\n");
    return html;
}

// Same frame as cardHtml(), but the part under the title consists of an optional subtitle and an
// optional numbered list; with both empty only the title bar is left.
QString listCardHtml(const PanelColorSet &c, const QString &title, const QString &subtitle, const QStringList &items)
{
    QString html = QLatin1String(kTableOpen);
    html += QStringLiteral("<tr><td bgcolor=\"%1\" style=\"border-left: 4px solid %2; margin: 0;\">\n")
                .arg(c.firstColumnBackground)
                .arg(c.accent);
    html += QLatin1String(kInnerTableOpen);
    html += QStringLiteral("<tr><td bgcolor=\"%1\" style=\"padding: 5px 20px 5px 20px; font-weight: bold; font-size: 16px; "
                           "margin: 0;\"><font color=\"%2\">%3</font></td></tr>\n")
                .arg(c.headerBackground)
                .arg(c.headerText)
                .arg(title);
    html += QStringLiteral("</table>\n");
    if (!subtitle.isEmpty()) {
        html += QLatin1String(kInnerTableOpen);
        html += QStringLiteral("<tr><td bgcolor=\"%1\" style=\"padding: 5px 0px 0px 20px; margin: 0;\"><font color=\"%2\">%3</font></td></tr>\n")
                    .arg(c.cardBodyBackground)
                    .arg(c.cardBodyText)
                    .arg(subtitle);
        html += QStringLiteral("</table>\n");
    }
    if (!items.isEmpty()) {
        html += QLatin1String(kInnerTableOpen);
        html += QStringLiteral("<tr><td bgcolor=\"%1\" style=\"padding: 5px 10px 5px 40px; margin: 0;\">\n")
                    .arg(c.cardBodyBackground);
        // The break goes between items, not after the last: "A" and "B" give "1. A", a break and
        // "2. B", numbered from 1 while the index starts at 0.
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                html += QStringLiteral("<br>");
            html += QStringLiteral("<font color=\"%1\">%2. %3</font>").arg(c.cardBodyText).arg(i + 1).arg(items.at(i));
        }
        html += QStringLiteral("</td></tr>\n</table>\n");
    }
    html += QStringLiteral("</td></tr>\n</table>\n");
    return html;
}

QString infoTableHtml(const QString &title, const QStringList &column1, const QStringList &column2,
                      const QStringList &column3, bool firstRowIsHeader)
{
    const int n = column1.size();
    // An empty column3 selects the two-column layout, otherwise it must be as long as the others.
    // With 4, 4 and 0 entries the table has two columns; with 4, 4 and 3 the result is empty.
    const bool threeColumns = !column3.isEmpty();
    if (column2.size() != n || (threeColumns && column3.size() != n))
        return QString();

    QString html = QStringLiteral("<table width=\"%1\">\n").arg(QStringLiteral("100%"));
    html += QStringLiteral("<tr>\n<td colspan=\"%1\" class=\"header-cell\">%2</td>\n</tr>\n").arg(threeColumns ? 3 : 2).arg(title);
    for (int i = 0; i < n; ++i) {
        // Only row 0 can be a header; its cells all take the first-column class, which makes them
        // bold.
        const bool header = i == 0 && firstRowIsHeader;
        // The style sheet removes the bottom border from column cells inside last-row, so the mark
        // goes on index n - 1; with a single row that is row 0.
        html += QStringLiteral("<tr class=\"%1\">\n").arg(i == n - 1 ? QStringLiteral("last-row") : QString());
        if (threeColumns) {
            html += QStringLiteral("<td class=\"first-column\" width=\"30%\">%1</td>\n").arg(column1.at(i));
            if (header) {
                html += QStringLiteral("<td class=\"first-column\" width=\"35%\">%1</td>\n").arg(column2.at(i));
                html += QStringLiteral("<td class=\"first-column\" width=\"35%\">%1</td>\n").arg(column3.at(i));
            } else {
                html += QStringLiteral("<td class=\"second-column\" width=\"35%\">%1</td>\n").arg(column2.at(i));
                html += QStringLiteral("<td class=\"third-column\" width=\"35%\">%1</td>\n").arg(column3.at(i));
            }
        } else {
            html += QStringLiteral("<td class=\"first-column\" width=\"60%\">%1</td>\n").arg(column1.at(i));
            html += header ? QStringLiteral("<td class=\"first-column\" width=\"40%\">%1</td>\n").arg(column2.at(i))
                           : QStringLiteral("<td class=\"second-column\" width=\"40%\">%1</td>\n").arg(column2.at(i));
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
    return html;
}

QString sideBySideHtml(const QString &left, const QString &right)
{
    // Each side is filled on its own so that a placeholder inside the left
    // HTML is never taken for the right one.
    QString html = QStringLiteral("<table class=\"layout-table\" width=\"100%\">\n<tr>\n");
    html += QStringLiteral("<td class=\"layout-cell\" width=\"48%\">%1</td>\n").arg(left);
    html += QStringLiteral("<td class=\"layout-cell\" width=\"4%\"></td>\n");
    // The lowest-numbered marker in this piece is %2, so a single arg() fills it with the right
    // side.
    html += QStringLiteral("<td class=\"layout-cell\" width=\"48%\">%2</td>\n").arg(right);
    html += QStringLiteral("</tr>\n</table>\n");
    return html;
}

QString linkGridHtml(const PanelColorSet &c, const QString &title, const QStringList &cells, int columns)
{
    // The range check has to come before the division and the loop: 0 columns would divide by
    // zero, and the loop steps by columns.
    if (cells.isEmpty() || columns < 1 || columns > 3)
        return QString();
    const int count = cells.size();
    // Whole percent: 3 columns give 33 each, 2 give 50.
    const int width = 100 / columns;
    QString html = QStringLiteral("<table width=\"%1\" cellpadding=\"0\" cellspacing=\"0\">\n").arg(QStringLiteral("100%"));
    html += QStringLiteral("<tr>\n<td colspan=\"%1\" class=\"header-cell\">%2</td>\n</tr>\n").arg(columns).arg(title);
    // Five cells in three columns: s = 0 writes cells 0 to 2, and 0 + 3 is below 5, so it is not
    // the last row; s = 3 writes cells 3 and 4 plus one filler and is marked last-row.
    for (int s = 0; s < count; s += columns) {
        html += QStringLiteral("<tr class=\"%1\">\n").arg(s + columns < count ? QString() : QStringLiteral("last-row"));
        for (int p = s; p < s + columns; ++p) {
            if (p < count) {
                html += QStringLiteral("<td bgcolor=\"%1\" width=\"%2%\" style=\"padding: 12px 15px; border-bottom: 1px solid %3; "
                                       "text-align: center;\"><font color=\"%4\">%5</font></td>\n")
                            .arg(c.secondColumnBackground)
                            .arg(width)
                            .arg(c.rowBorder)
                            .arg(c.secondColumnText)
                            .arg(cells.at(p));
            } else {
                html += QStringLiteral("<td bgcolor=\"%1\" width=\"%2%\" style=\"padding: 12px 15px; border-bottom: 1px solid %3;\"></td>\n")
                            .arg(c.secondColumnBackground)
                            .arg(width)
                            .arg(c.rowBorder);
            }
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
    return html;
}

// The whole phrase with its markup is the lookup key for the translation, so a change to a colour
// or tag here also needs the translations updated.
QString powerLEDBlinkCodeToString(int code, bool dark)
{
    switch (code) {
    case 1:
        // Dark pages use a brighter green, and since the colour is inside the text, each theme has
        // its own translation entry; codes 3 to 6 use one text for both.
        return dark ? QCoreApplication::translate("QObject", "Flashing <font color=\"#00ff00\"><b>GREEN</b></font>", "powerLEDBlinkCodeToString")
                    : QCoreApplication::translate("QObject", "Flashing <font color=\"green\"><b>GREEN</b></font>", "powerLEDBlinkCodeToString");
    case 2:
        return dark ? QCoreApplication::translate("QObject", "Alternating <font color=\"red\"><b>RED</b></font> / <font color=\"#00ff00\"><b>GREEN</b></font>", "powerLEDBlinkCodeToString")
                    : QCoreApplication::translate("QObject", "Alternating <font color=\"red\"><b>RED</b></font> / <font color=\"green\"><b>GREEN</b></font>", "powerLEDBlinkCodeToString");
    case 3:
        // One bold element, closed, so that the text after it in the panel is not bold too.
        return QCoreApplication::translate("QObject", "Flashing <font color=\"red\"><b>RED</b></font>", "powerLEDBlinkCodeToString");
    case 4:
        return QCoreApplication::translate("QObject", "Flashing <font color=\"blue\"><b>BLUE</b></font>", "powerLEDBlinkCodeToString");
    case 5:
        return QCoreApplication::translate("QObject", "Flashing <font color=\"orange\"><b>ORANGE</b></font>", "powerLEDBlinkCodeToString");
    case 6:
        return QCoreApplication::translate("QObject", "Continuous <font color=\"blue\"><b>BLUE</b></font>", "powerLEDBlinkCodeToString");
    default:
        return QCoreApplication::translate("QObject", "Unknown", "powerLEDBlinkCodeToString");
    }
}
