// The panel's HTML blocks, compared byte for byte with their templates.
#include "presentation/PanelHtml.h"

#include <QtTest>

namespace {

// Pins the exact text returned by the functions that build the panel's HTML, its style sheet and
// the power LED descriptions. Table-driven tests come in pairs: Qt Test runs the slot ending in
// _data first, then calls the matching slot once per row, where QFETCH reads the columns by name
// and type. Expected strings are written out by hand or assembled from the small helpers here, so
// a changed space or newline in a template fails a test. Blocks that carry colours inline are
// built with the marker palette, while the real palettes are checked on their own and through the
// style sheet. Each test builds its own colour set, so the tests can run in any order.
PanelColorSet lightColors()
{
    PanelColorSet c;
    fillPanelColors(c, false);
    return c;
}

// Distinct values so that a swapped colour shows up.
PanelColorSet markerColors()
{
    // In both real palettes the second and third columns have equal colours, so only markers can
    // tell those two apart. No marker is contained in another, which keeps contains() and count()
    // from matching the wrong field; keep that true when adding one.
    PanelColorSet c;
    c.pageBackground = "PAGE";
    c.headerBackground = "HBG";
    c.headerText = "HTX";
    c.accent = "ACC";
    c.firstColumnBackground = "C1BG";
    c.firstColumnText = "C1TX";
    c.secondColumnBackground = "C2BG";
    c.secondColumnText = "C2TX";
    c.thirdColumnBackground = "C3BG";
    c.thirdColumnText = "C3TX";
    c.rowBorder = "ROWB";
    // No expected string contains this marker, so a block that is compared whole fails if it picks
    // up this field.
    c.spareText = "SPARE";
    c.cardBodyBackground = "BODYBG";
    c.cardBodyText = "BODYTX";
    // Differs from the 3 that fillPanelColors() sets, so a border width hard-coded in the style
    // sheet would be noticed.
    c.headerBorderWidth = 7;
    return c;
}

// Both openings are char arrays, so a concatenation must start from a QString, as in
// QString(kOuter) + ...; two plain literals cannot be added. The trailing newline belongs to the
// expected output.
const char kOuter[] = "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin-bottom: 20px;\">\n";
const char kInner[] = "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin: 0;\">\n";

// Builds one filled grid cell. The width is passed without its percent sign, and the text goes in
// unescaped, so a row can pass a complete link element.
QString linkCell(const QString &width, const QString &text)
{
    return "<td bgcolor=\"C2BG\" width=\"" + width
        + "%\" style=\"padding: 12px 15px; border-bottom: 1px solid ROWB; text-align: center;\"><font color=\"C2TX\">" + text
        + "</font></td>\n";
}

// Pads the last grid row when the cells run out. It keeps the background, width and border of a
// link cell but has no text-align and no font element, so the two helpers cannot be merged by
// passing an empty text.
QString fillerCell(const QString &width)
{
    return "<td bgcolor=\"C2BG\" width=\"" + width + "%\" style=\"padding: 12px 15px; border-bottom: 1px solid ROWB;\"></td>\n";
}

} // namespace

class TestPanelHtml final : public QObject
{
    Q_OBJECT

private slots:
    void colourSets_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QStringList>("expected");
        // The values follow the order of the got list in colourSets(): the fourth, #1e4a8c, is the
        // accent and the eleventh, #6c757d, is the row border. Reordering one list means
        // reordering the other.
        QTest::newRow("light") << false
                               << QStringList{"#ffffff", "#2e5cb8", "#ffffff", "#1e4a8c", "#f8f9fa", "#343a40", "#e9ecef",
                                              "#212529", "#e9ecef", "#212529", "#6c757d", "#212529", "#e9ecef", "#212529"};
        QTest::newRow("dark") << true
                              << QStringList{"#000000", "#4a4a4a", "#87ceeb", "#87ceeb", "#4a4a4a", "#d3d3d3", "#2a2a2a",
                                             "#ffffff", "#2a2a2a", "#ffffff", "#d3d3d3", "#ffffff", "#2a2a2a", "#ffffff"};
    }
    void colourSets()
    {
        QFETCH(bool, dark);
        QFETCH(QStringList, expected);
        PanelColorSet c;
        // Starts from a wrong value, so the 3 checked below can only have been written by
        // fillPanelColors().
        c.headerBorderWidth = 0;
        fillPanelColors(c, dark);
        const QStringList got{c.pageBackground, c.headerBackground, c.headerText, c.accent, c.firstColumnBackground,
                              c.firstColumnText, c.secondColumnBackground, c.secondColumnText, c.thirdColumnBackground,
                              c.thirdColumnText, c.rowBorder, c.spareText, c.cardBodyBackground, c.cardBodyText};
        QCOMPARE(got, expected);
        QCOMPARE(c.headerBorderWidth, 3);
    }

    void styleSheet()
    {
        const QString expected =
            "\n<style>\ntable {\nborder-collapse: collapse;\nmargin-bottom: 15px;\n}\n\n.header-cell {\nbackground-color: "
            "#2e5cb8;\ncolor: #ffffff;\nborder-bottom: 3px solid #1e4a8c;\ntext-align: center;\nfont-weight: bold;\npadding: "
            "6px;\nfont-size: 16px;\n}\n\n.first-column {\nbackground-color: #f8f9fa;\ncolor: #343a40;\npadding: 10px 12px;\n"
            "font-weight: bold;\nborder-bottom: 1px solid #6c757d;\n}\n\n.second-column {\nbackground-color: #e9ecef;\ncolor: "
            "#212529;\npadding: 10px 12px;\nborder-bottom: 1px solid #6c757d;\n}\n\n.third-column {\nbackground-color: "
            "#e9ecef;\ncolor: #212529;\npadding: 10px 12px;\nborder-bottom: 1px solid #6c757d;\n}\n\n.last-row .first-column, "
            ".last-row .second-column, .last-row .third-column {\nborder-bottom: none;\n}\n\n.layout-table {\nborder-collapse: "
            "separate;\nborder-spacing: 0;\nmargin: 0;\n}\n\n.layout-cell {\npadding: 0 10px 0 0;\nvertical-align: top;\n}\n\n"
            "body {\n\nmargin: 10px;\nbackground-color: #ffffff;\n}\n\nh3 {\ncolor: #ffffff;\nmargin: 20px 0 10px 0;\n}\n"
            "</style>\n";
        // In this text #ffffff stands in three places: header cell text, body background and h3
        // colour. The light palette cannot show which field each came from, hence the second pass
        // with markers.
        QCOMPARE(styleSheetHtml(lightColors()), expected);
        // %10..%12 must not be taken for %1 followed by a digit.
        const QString marked = styleSheetHtml(markerColors());
        // The semicolon and newline are part of the match, so a digit left behind the colour by a
        // misread placeholder would fail here.
        QVERIFY(marked.contains("color: C3TX;\n"));
        QVERIFY(marked.contains("border-bottom: 7px solid ACC;"));
        // One border for each of the three column classes; the header cell uses its own 7px accent
        // border and the last-row rule has none.
        QCOMPARE(marked.count("1px solid ROWB"), 3);
        QCOMPARE(marked.count("PAGE"), 2);
    }

    void card()
    {
        // The outer table has a single cell whose left border is the accent bar, and that cell
        // holds two inner tables, one for the title and one for the body.
        const QString expected = QString(kOuter)
            + "<tr><td bgcolor=\"C1BG\" style=\"border-left: 4px solid ACC; margin: 0;\">" + kInner
            + "<tr><td bgcolor=\"HBG\" style=\"padding: 5px 20px 5px; font-weight: bold; font-size: 16px; margin: 0;\"><font "
              "color=\"HTX\"><b>Title</b></font></td></tr>\n"
            + "</table>" + kInner
            + "<tr><td bgcolor=\"BODYBG\" style=\"padding: 5px 20px; margin: 0;\"><font color=\"BODYTX\">Body <img "
              "src=\"%3\"></font></td></tr>\n"
            + "</table></td></tr></table>\n";
        // The title and body are HTML and must come through unescaped. QString::arg() fills the
        // lowest-numbered placeholder, so the later fill reaches %3 only if the card leaves no %1
        // or %2 of its own.
        const QString got = cardHtml(markerColors(), "<b>Title</b>", "Body <img src=\"%3\">");
        QCOMPARE(got, expected);
        // The body's own placeholder survives for the caller's extra fill.
        QCOMPARE(got.arg(":/resources/right click.svg").count(":/resources/right click.svg"), 1);
    }

    void listCard_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("hasSubtitleTable");
        QTest::addColumn<bool>("hasListTable");
        QTest::newRow("subtitle and items") << "Sub" << QStringList{"one", "two", "three"} << true << true;
        QTest::newRow("no subtitle") << "" << QStringList{"one"} << false << true;
        QTest::newRow("no items") << "Sub" << QStringList{} << true << false;
        // With both parts absent the card still has its outer table and title table.
        QTest::newRow("neither") << "" << QStringList{} << false << false;
    }
    void listCard()
    {
        QFETCH(QString, subtitle);
        QFETCH(QStringList, items);
        QFETCH(bool, hasSubtitleTable);
        QFETCH(bool, hasListTable);
        // Close to the cardHtml() text but not equal: here a newline follows the opening cell and
        // the title padding spells out all four sides, so the two expectations must stay separate.
        QString expected = QString(kOuter) + "<tr><td bgcolor=\"C1BG\" style=\"border-left: 4px solid ACC; margin: 0;\">\n"
            + kInner
            + "<tr><td bgcolor=\"HBG\" style=\"padding: 5px 20px 5px 20px; font-weight: bold; font-size: 16px; margin: 0;\">"
              "<font color=\"HTX\">Steps</font></td></tr>\n</table>\n";
        if (hasSubtitleTable)
            expected += QString(kInner)
                + "<tr><td bgcolor=\"BODYBG\" style=\"padding: 5px 0px 0px 20px; margin: 0;\"><font color=\"BODYTX\">Sub</font>"
                  "</td></tr>\n</table>\n";
        // An empty list drops the whole table rather than leaving an empty one.
        if (hasListTable) {
            expected += QString(kInner) + "<tr><td bgcolor=\"BODYBG\" style=\"padding: 5px 10px 5px 40px; margin: 0;\">\n";
            // The break goes before each item except the first, and numbering starts at 1: "one",
            // "two" gives "1. one", then a break, then "2. two".
            for (int i = 0; i < items.size(); ++i)
                expected += QString(i ? "<br>" : "") + "<font color=\"BODYTX\">" + QString::number(i + 1) + ". " + items.at(i)
                    + "</font>";
            expected += "</td></tr>\n</table>\n";
        }
        expected += "</td></tr>\n</table>\n";
        QCOMPARE(listCardHtml(markerColors(), "Steps", subtitle, items), expected);
    }

    void listCardNumbersItemsLiterally()
    {
        // If the items were filled in by chained arg() calls, the %1 inside the first item would
        // swallow a later value.
        const QString html = listCardHtml(markerColors(), "T", "", {"a %1 b", "c"});
        QVERIFY(html.contains("<font color=\"BODYTX\">1. a %1 b</font><br><font color=\"BODYTX\">2. c</font></td>"));
    }

    void infoTable_data()
    {
        QTest::addColumn<QStringList>("c1");
        QTest::addColumn<QStringList>("c2");
        QTest::addColumn<QStringList>("c3");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("expected");
        // An empty third list selects the two-column layout with widths 60 and 40 instead of 30,
        // 35 and 35. In the header row every cell takes the first-column class; from the next row
        // on, each column has its own.
        QTest::newRow("two columns, header row")
            << QStringList{"Item", "Model"} << QStringList{"Value", "X55"} << QStringList{} << true
            << "<table width=\"100%\">\n<tr>\n<td colspan=\"2\" class=\"header-cell\">Info</td>\n</tr>\n"
               "<tr class=\"\">\n<td class=\"first-column\" width=\"60%\">Item</td>\n<td class=\"first-column\" "
               "width=\"40%\">Value</td>\n</tr>\n"
               "<tr class=\"last-row\">\n<td class=\"first-column\" width=\"60%\">Model</td>\n<td class=\"second-column\" "
               "width=\"40%\">X55</td>\n</tr>\n</table>\n";
        // A single row is also the last one, so it carries last-row, the class for which the style
        // sheet removes the bottom border.
        QTest::newRow("three columns, no header row")
            << QStringList{"a"} << QStringList{"b"} << QStringList{"c"} << false
            << "<table width=\"100%\">\n<tr>\n<td colspan=\"3\" class=\"header-cell\">Info</td>\n</tr>\n"
               "<tr class=\"last-row\">\n<td class=\"first-column\" width=\"30%\">a</td>\n<td class=\"second-column\" "
               "width=\"35%\">b</td>\n<td class=\"third-column\" width=\"35%\">c</td>\n</tr>\n</table>\n";
        QTest::newRow("three columns, header row")
            << QStringList{"h1", "a"} << QStringList{"h2", "b"} << QStringList{"h3", "c"} << true
            << "<table width=\"100%\">\n<tr>\n<td colspan=\"3\" class=\"header-cell\">Info</td>\n</tr>\n"
               "<tr class=\"\">\n<td class=\"first-column\" width=\"30%\">h1</td>\n<td class=\"first-column\" "
               "width=\"35%\">h2</td>\n<td class=\"first-column\" width=\"35%\">h3</td>\n</tr>\n"
               "<tr class=\"last-row\">\n<td class=\"first-column\" width=\"30%\">a</td>\n<td class=\"second-column\" "
               "width=\"35%\">b</td>\n<td class=\"third-column\" width=\"35%\">c</td>\n</tr>\n</table>\n";
        // Lists of unequal length give no table at all. QCOMPARE treats a null and an empty
        // QString as equal, so either result passes.
        QTest::newRow("column 2 shorter") << QStringList{"a", "b"} << QStringList{"x"} << QStringList{} << false << QString();
        // Only an empty third list means two columns; one that has entries must match the others
        // in length, and here it has 1 against 2.
        QTest::newRow("column 3 shorter")
            << QStringList{"a", "b"} << QStringList{"x", "y"} << QStringList{"z"} << false << QString();
    }
    void infoTable()
    {
        QFETCH(QStringList, c1);
        QFETCH(QStringList, c2);
        QFETCH(QStringList, c3);
        QFETCH(bool, header);
        QFETCH(QString, expected);
        // No colour set is passed: the table refers to class names such as header-cell, and the
        // colours come from the rules in styleSheetHtml(). Renaming a class means changing both
        // expectations.
        QCOMPARE(infoTableHtml("Info", c1, c2, c3, header), expected);
    }

    void sideBySide()
    {
        // The empty middle cell is the gap between the sides, and 48 + 4 + 48 fills the full
        // width.
        QCOMPARE(sideBySideHtml("L", "R"),
                 QString("<table class=\"layout-table\" width=\"100%\">\n<tr>\n<td class=\"layout-cell\" width=\"48%\">L</td>\n"
                         "<td class=\"layout-cell\" width=\"4%\"></td>\n<td class=\"layout-cell\" width=\"48%\">R</td>\n"
                         "</tr>\n</table>\n"));
        // A placeholder left inside the left side is not filled with the right side.
        QVERIFY(sideBySideHtml("left %2", "R").contains(">left %2</td>"));
    }

    void linkGrid_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("expected");
        const QString head3 = "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">\n<tr>\n<td colspan=\"3\" "
                              "class=\"header-cell\">Links</td>\n</tr>\n";
        // Four cells need two rows of three, so the second row holds "d" and two fillers. The
        // width is the whole-number share, 100 / 3 = 33.
        QTest::newRow("4 cells in 3 columns") << QStringList{"a", "b", "c", "d"} << 3
                                              << head3 + "<tr class=\"\">\n" + linkCell("33", "a") + linkCell("33", "b")
                + linkCell("33", "c") + "</tr>\n<tr class=\"last-row\">\n" + linkCell("33", "d") + fillerCell("33")
                + fillerCell("33") + "</tr>\n</table>\n";
        // An exact multiple ends with its full row: no fillers and no extra empty row, and the
        // only row is marked last-row.
        QTest::newRow("3 cells in 3 columns")
            << QStringList{"a", "b", "c"} << 3
            << head3 + "<tr class=\"last-row\">\n" + linkCell("33", "a") + linkCell("33", "b") + linkCell("33", "c")
                + "</tr>\n</table>\n";
        QTest::newRow("2 cells in 1 column")
            << QStringList{"<a href=\"x\">x</a>", "y"} << 1
            << "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">\n<tr>\n<td colspan=\"1\" "
               "class=\"header-cell\">Links</td>\n</tr>\n<tr class=\"\">\n"
                + linkCell("100", "<a href=\"x\">x</a>") + "</tr>\n<tr class=\"last-row\">\n" + linkCell("100", "y")
                + "</tr>\n</table>\n";
        QTest::newRow("3 cells in 2 columns")
            << QStringList{"a", "b", "c"} << 2
            << "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">\n<tr>\n<td colspan=\"2\" "
               "class=\"header-cell\">Links</td>\n</tr>\n<tr class=\"\">\n"
                + linkCell("50", "a") + linkCell("50", "b") + "</tr>\n<tr class=\"last-row\">\n" + linkCell("50", "c")
                + fillerCell("50") + "</tr>\n</table>\n";
        // Grids are built for 1, 2 or 3 columns, as the rows above show; no cells, or a count just
        // outside that range or negative, yields an empty string.
        QTest::newRow("no cells") << QStringList{} << 2 << QString();
        QTest::newRow("0 columns") << QStringList{"a"} << 0 << QString();
        QTest::newRow("4 columns") << QStringList{"a"} << 4 << QString();
        QTest::newRow("negative columns") << QStringList{"a"} << -1 << QString();
    }
    void linkGrid()
    {
        QFETCH(QStringList, cells);
        QFETCH(int, columns);
        QFETCH(QString, expected);
        QCOMPARE(linkGridHtml(markerColors(), "Links", cells, columns), expected);
    }

    void blinkCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("expected");
        // Green is the colour that changes with the mode: the named green on light, #00ff00 on
        // dark. Code 2 shows that red keeps its name in both.
        QTest::newRow("1 light") << 1 << false << "Flashing <font color=\"green\"><b>GREEN</b></font>";
        QTest::newRow("1 dark") << 1 << true << "Flashing <font color=\"#00ff00\"><b>GREEN</b></font>";
        QTest::newRow("2 light") << 2 << false
                                 << "Alternating <font color=\"red\"><b>RED</b></font> / <font color=\"green\"><b>GREEN</b></font>";
        QTest::newRow("2 dark") << 2 << true
                                << "Alternating <font color=\"red\"><b>RED</b></font> / <font color=\"#00ff00\"><b>GREEN</b></font>";
        QTest::newRow("3") << 3 << true << "Flashing <font color=\"red\"><b>RED</b></font>";
        QTest::newRow("4") << 4 << false << "Flashing <font color=\"blue\"><b>BLUE</b></font>";
        QTest::newRow("5") << 5 << true << "Flashing <font color=\"orange\"><b>ORANGE</b></font>";
        QTest::newRow("6") << 6 << false << "Continuous <font color=\"blue\"><b>BLUE</b></font>";
        // The known codes run from 1 to 6, so 0 and 7 test both edges, and -1 checks that a
        // negative code also falls back to the plain word.
        QTest::newRow("0") << 0 << false << "Unknown";
        QTest::newRow("7") << 7 << true << "Unknown";
        QTest::newRow("-1") << -1 << false << "Unknown";
    }
    void blinkCodes()
    {
        QFETCH(int, code);
        QFETCH(bool, dark);
        QFETCH(QString, expected);
        const QString text = powerLEDBlinkCodeToString(code, dark);
        QCOMPARE(text, expected);
        // Every bold element is closed, so the panel text after it stays normal.
        QCOMPARE(text.count("<b>"), text.count("</b>"));
    }
};

// Creates no application object, which is enough while the tests only build and compare strings; a
// test that needs an event loop or widgets needs another main macro. The moc include must stay
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestPanelHtml)
#include "tst_panelhtml.moc"
