/*
 * Builds the texts that ask the user to confirm a firmware update, as HTML fragments. One pass
 * over the rows fills the table and records which of three notes they refer to. The heading and
 * the end message are put together afterwards, because they depend on the count and on those
 * flags. Cell values are escaped on the way in, while the translated texts carry markup and are
 * inserted as they are.
 */
#include "lanupdate/ConfirmationText.h"

#include <QCoreApplication>

#include "lanupdate/UpdateEstimate.h"

namespace {
// Row cells come from displays and the catalog: keep them text, not markup.
QString cell(const QString &value)
{
    return value.toHtmlEscaped();
}
} // namespace

// With no row to update the result still holds a heading, an empty table and the closing question,
// so a caller can tell this case only from a displayCount of 0.
ConfirmationText ConfirmationText::build(const DisplayRows &rows, const Options &options)
{
    ConfirmationText out;
    bool note1 = false;
    bool note2 = false;
    bool note3 = false;
    QString tableRows;
    for (const DisplayRow &row : rows) {
        if (!row.updateSelected || row.downloadState != ROW_DOWNLOADED)
            continue;
        // The first table column, the heading and the rollout stages all rest on this count, so a
        // row is either listed and counted or left out of all of them.
        ++out.displayCount;
        QString notes;
        if (row.manualPowerCycle == 2) {
            notes += QCoreApplication::translate("ConfirmationText", "See note 1. ");
            note1 = true;
        }
        // The current setting differs per row and is named here; the explanation follows once in
        // the end message.
        if ((row.catalogSeries == 1 || row.catalogSeries == 2) && (row.powerSaveMode == 0 || row.powerSaveMode == 1)) {
            notes += QCoreApplication::translate("ConfirmationText", "See note 2. ");
            notes += QCoreApplication::translate("ConfirmationText", "Current setting is &quot;%1&quot;.", "1=text of power save mode")
                         .arg(row.powerSaveMode == 1 ? QCoreApplication::translate("ConfirmationText", "Auto Standby") : QCoreApplication::translate("ConfirmationText", "Auto Power Save"));
            note2 = true;
        }
        if (row.needPowerSaveModeToNormal == 1 && row.powerSaveModeVcp == 1) {
            notes += QCoreApplication::translate("ConfirmationText", "See note 3. ");
            note3 = true;
        }
        const QString address = cell(row.ipAddress.toString());
        if (options.showAssetTag) {
            // All values go into one arg call, which fills the places in a single pass. With
            // chained calls a model name containing "%2" would be taken for a place to fill. The
            // notes are markup already and must not be escaped.
            tableRows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>")
                             .arg(QString::number(out.displayCount), cell(row.modelName), cell(row.serialNumber),
                                  cell(row.assetTag), address, notes);
        } else {
            tableRows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                             .arg(QString::number(out.displayCount), cell(row.modelName), cell(row.serialNumber),
                                  address, notes);
        }
    }

    out.heading = QCoreApplication::translate("ConfirmationText", "The firmware on the following %1 display(s) is about to be updated.<br>",
                     "1=number of displays")
                      .arg(out.displayCount);

    QString head = options.showAssetTag
        ? QCoreApplication::translate("ConfirmationText", "<table table border=\"1\" cellpadding=\"5\" cellspacing=\"0\"><thead><tr><td bgcolor=\"%1\">#</td>"
             "<td bgcolor=\"%1\">Model</td><td bgcolor=\"%1\">Serial Number</td><td bgcolor=\"%1\">Asset Tag</td>"
             "<td bgcolor=\"%1\">IP Address</td><td bgcolor=\"%1\">Notes</td></tr></thead>")
        : QCoreApplication::translate("ConfirmationText", "<table table border=\"1\" cellpadding=\"5\" cellspacing=\"0\"><thead><tr><td bgcolor=\"%1\">#</td>"
             "<td bgcolor=\"%1\">Model</td><td bgcolor=\"%1\">Serial Number</td>"
             "<td bgcolor=\"%1\">IP Address</td><td bgcolor=\"%1\">Notes</td></tr></thead>");
    // Done before the rows are joined, so a "%1" inside a cell stays as it is.
    head.replace(QStringLiteral("%1"), options.headerColor);
    out.mainText = head + tableRows + QStringLiteral("</table>");

    QString end;
    if (note1) {
        end += QCoreApplication::translate("ConfirmationText", "<b>Note 1: <img src=\"%1\" width=\"16\" height=\"16\"> Display will require a manual AC power "
                  "cycle after the firmware update is completed.</b><br>")
                   .arg(options.resetPowerIconPath);
    }
    if (note2) {
        end += QCoreApplication::translate("ConfirmationText", "<b>Note 2: The display's &quot;Power Save Mode&quot; will be automatically changed to "
                  "&quot;Off&quot; while the firmware update is applied. Please manually change this setting back "
                  "once the firmware update is completed.</b><br>");
    }
    // The option decides only the wording: the user learns either that the mode will be switched
    // or that the video signal must stay connected.
    if (note3) {
        end += options.switchPowerSaveToNormal
            ? QCoreApplication::translate("ConfirmationText", "<b>Note 3: The display\u2019s &quot;Power Save Mode&quot; will automatically switch to "
                 "&quot;Normal&quot; prior to applying the firmware update. This change enables the display to "
                 "communicate fully while in standby. Consequently, the power consumption in standby mode will "
                 "increase slightly.</b><br>")
            : QCoreApplication::translate("ConfirmationText", "<b>Note 3: Do not remove the video signal from the display during the firmware update "
                 "process.</b><br>");
    }
    // The estimate gets all rows, not just those listed in the table.
    out.estimateSecs = UpdateEstimate::confirmationEstimate(rows, options.simultaneousUpdateLimit);
    if (out.estimateSecs > 0) {
        // Rounds to the nearest minute: 80 seconds give 1, 100 give 2. The count also selects the
        // plural form of the text.
        const int minutes = int(out.estimateSecs / 60.0 + 0.5);
        end += QCoreApplication::translate("ConfirmationText", "<br>The update process will take at least %n minute(s), during which time the screens will go "
                  "blank and the displays will be inoperable.<br>", nullptr, minutes);
    }
    if (options.showRollout && out.displayCount > 0) {
        const int first = UpdateRollout::firstStageSize(options.rollout, out.displayCount);
        out.rolloutText = UpdateRollout::describe(options.rollout, out.displayCount);
        QString stages;
        // A first stage of 3 is listed as "#1, #2, #3", matching the first column of the table; 0
        // adds no list.
        if (first > 0) {
            QStringList numbers;
            for (int n = 1; n <= first; ++n)
                numbers << QStringLiteral("#%1").arg(n);
            stages = QLatin1Char(' ')
                + QCoreApplication::translate("ConfirmationText", "First stage: %1.", "1=numbers of the displays in the list")
                      .arg(numbers.join(QLatin1String(", ")));
        }
        // The rollout text is plain, so it is escaped on entering the markup. The stage numbers
        // appear only here, not in rolloutText.
        end += QCoreApplication::translate("ConfirmationText", "<br><b>Staged rollout:</b> %1<br>", "1=stages and stop rule")
                   .arg((out.rolloutText + stages).toHtmlEscaped());
    }
    end += QCoreApplication::translate("ConfirmationText", "<br><b>Are you sure you want to proceed?</b>");
    out.endMessage = end;
    return out;
}
