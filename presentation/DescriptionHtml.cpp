/*
 * Turns the state of one display row, or the lack of a selected row, into the HTML of a
 * description panel. descriptionHtml picks one of two builders, and both hand titles and texts to
 * a PageBuilder, which collects the HTML in the order of the calls. The row builder is a list of
 * checks on the row's status fields, so several cards can follow each other for one display, and
 * the order of the checks is the order on the page. Nothing is kept between calls: the page is
 * built anew from the rows and the panel state passed in. Icons, the catalog lookup and the
 * last-update text come through callables in that state, which are tested before they are used.
 */
#include "presentation/DescriptionHtml.h"

#include "foundation/AppIdentity.h"
#include "catalog/FirmwareDatabase.h"
#include "lanupdate/UpdateRunTracker.h"
#include "lanupdate/UpdateStatus.h"

#include <QCoreApplication>

// The panel's texts are translated in the context of the window that shows them.

namespace {

// Re-read after a LAN update (the row's verifyState).
constexpr int kVerifyWaiting = 1;
constexpr int kVerifyVerified = 2;
// Values 3 and 4 lead to the same card; what distinguishes them for the user is the verdict text
// quoted in it.
constexpr int kVerifyMismatch = 3;
constexpr int kVerifyNotVerified = 4;
// Although numbered last, this state belongs with kVerifyWaiting: in both, the outcome of the
// update is still open.
constexpr int kVerifyReading = 5;

// True from the moment the display has accepted the firmware until the re-read has given a result.
// The card offering new firmware is held back for that long, so the user is not invited to install
// what the display is just starting.
bool awaitingReRead(const DisplayRow &row)
{
    return row.verifyState == kVerifyWaiting || row.verifyState == kVerifyReading;
}

class PageBuilder
{
public:
    // Only a reference to the state is kept, so the state must outlive the builder. That holds in
    // descriptionHtml, where the builder is a local variable and the state is the caller's
    // argument.
    PageBuilder(const DescriptionPanelState &state) : m_state(state) {}

    QString icon(const char *name) const
    {
        // An unset iconPath callable gives an empty path instead of a call, so a page can be built
        // without icons; the img tag then has an empty source while the text around it stays.
        return m_state.iconPath ? m_state.iconPath(QLatin1String(name)) : QString();
    }
    // "<img …%1…> Title" filled with the icon.
    QString iconTitle(const QString &translated, const char *iconName) const
    {
        // One arg() call fills one placeholder number, so the title may contain only %1. A title
        // that also needs a version, such as the one for new firmware, has to fill its
        // placeholders itself and go to card() directly.
        return translated.arg(icon(iconName));
    }
    void card(const QString &title, const QString &body)
    {
        // The title and body are handed on as HTML, since callers pass tags and links in them.
        // Whatever a display reported must therefore have gone through shown() before it gets
        // here.
        m_body += cardHtml(m_state.colors, title, body);
    }
    // Takes finished HTML, such as tables and lists, that brings its own frame. It shares m_body
    // with card(), so both kinds of block appear in the order in which they were added.
    void append(const QString &html) { m_body += html; }
    const QString &body() const { return m_body; }

private:
    const DescriptionPanelState &m_state;
    QString m_body;
};

// Texts the display itself reported go into rich text: keep them text.
QString shown(const QString &reported)
{
    // A reported name like A<b> becomes A&lt;b&gt; and is displayed literally. Percent signs are
    // left as they are, which is why texts with several placeholders are filled by one arg() call
    // with all values: a %2 inside a reported value is then not taken for a placeholder.
    return reported.toHtmlEscaped();
}

QString addressLink(const QHostAddress &address)
{
    const QString text = shown(address.toString());
    // Both occurrences of %1 are replaced by the single arg() call, so the link target and the
    // visible text are the same address.
    return QStringLiteral("<a href=\"http://%1/\">%1</a>").arg(text);
}

// Reached when no valid row is selected. The cases are ordered by urgency: a running search leaves
// the panel empty, a missing catalog shows only its own warning, and the general hints come after
// both.
void buildNoRowBody(PageBuilder &page, const DisplayRows &rows, const DescriptionPanelState &state)
{
    // Leaving without a card avoids telling the user that a display was not found while the search
    // can still find it.
    if (state.searchInProgress)
        return;
    if (!state.catalogAvailable) {
        page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Unable to download firmware definitions"), "warning"),
                  QCoreApplication::translate("ArbenixWindow", "Check the Internet connection and restart this application."));
        // The early return keeps the search and USB hints off the page, so the connection problem
        // is the only thing shown.
        return;
    }
    // The hint to select a row makes sense only if the table has rows. The two cards after it are
    // added either way, so an empty table gives two cards and a filled one three.
    if (!rows.isEmpty()) {
        page.card(QCoreApplication::translate("ArbenixWindow", "Select a row in the table above to see details of a detected display"),
                  QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Right-click a row for additional operations and settings.")
                      .arg(page.icon("right click")));
    }
    page.card(QCoreApplication::translate("ArbenixWindow", "Didn't find a display?"),
              QCoreApplication::translate("ArbenixWindow", "If the display is located on another subnet, or across a VPN, managed switch, or router, use the <img src=\"%1\" width=\"16\" height=\"16\"> <b>'Configure Targeted network search'</b> function on the <b>'Tools'</b> menu and enter the IP addresses to search, then use <img src=\"%2\" width=\"16\" height=\"16\"> <b>'Targeted search'</b>.")
                  .arg(page.icon("search settings"), page.icon("search target")));
    page.card(QCoreApplication::translate("ArbenixWindow", "Create a firmware USB drive"),
              QCoreApplication::translate("ArbenixWindow", "Create a USB drive with the latest firmware for a supported display model and update it via the display's USB port. Use <img src=\"%1\" width=\"16\" height=\"16\"><b>'Create firmware USB drive by model'</b> on the <b>'Tools'</b> menu.")
                  .arg(page.icon("usb drive")));
}

// Most sections are independent checks, not alternatives, so one row can produce many cards. Where
// two cards would contradict or repeat each other, the conditions exclude one another; a changed
// condition should be compared with the related sections further down.
void buildRowBody(PageBuilder &page, const DisplayRow &row, const DescriptionPanelState &state)
{
    // Needed only for the list and link grid blocks, which are built here and added with append();
    // card() takes the colors from the state itself.
    const PanelColorSet &colors = state.colors;

    // 1. Newer application needed.
    if (row.requiresAppBuild > appBuildNumber) {
        // The comparison is strict, so a row that requires exactly the running build gets no card.
        // With a required build of 12, build 11 shows the card and build 12 does not. The section
        // on USB-only models uses the opposite test, so the two cards never appear together.
        page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Newer application needed"), "info"),
                  QCoreApplication::translate("ArbenixWindow", "Application build %1 is required to update this display via LAN. Please update this application to the latest version.")
                      .arg(row.requiresAppBuild));
    }
    // 2, 3. Update running or queued.
    if (row.updateState == 2) {
        // An updateState of 2 means running, 1 queued and 0 neither. The result cards below
        // require 0, so an old result is not shown while a new update is running or waiting.
        page.card(QCoreApplication::translate("ArbenixWindow", "Updating..."),
                  QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> The firmware update is in progress.")
                      .arg(page.icon("monitor updating progress")));
    }
    if (row.updateState == 1) {
        page.card(QCoreApplication::translate("ArbenixWindow", "Queued..."),
                  QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> The firmware update is queued and is waiting for other displays to finish.")
                      .arg(page.icon("monitor pause")));
    }
    // 4. Result of the last update: after a successful job the display
    // restarts and is read again, and only that re-read says "success".
    if (row.updateState == 0 && row.verifyState != 0) {
        // Worked out for every verify state but used only in the card for an unconfirmed update.
        // It is escaped here because it is placed in rich text as it stands.
        const QString verdict = shown(RowOutcome::verificationText(row));
        // This branch has priority over updateResult: while verifyState is not 0, the plain
        // success or error card below is skipped, even if updateResult is 3. A value outside 1 to
        // 5 falls to the default and adds no card.
        switch (row.verifyState) {
        case kVerifyWaiting:
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Waiting for the display to restart"), "monitor pause"),
                      QCoreApplication::translate("ArbenixWindow", "The display has accepted firmware %1 and is restarting into it. When it answers again, its firmware version is read to confirm the update. Do not switch it off.")
                          .arg(shown(row.latestVersion)));
            break;
        // The waiting and reading cards quote latestVersion, the version the display should come
        // back with, while the success card quotes currentVersion, the one it reports.
        case kVerifyReading:
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Reading the firmware version again"), "refresh"),
                      QCoreApplication::translate("ArbenixWindow", "The display has had time to restart. Its firmware version is being read to confirm that it runs %1.")
                          .arg(shown(row.latestVersion)));
            break;
        case kVerifyVerified:
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Success"), "checkmark"),
                      QCoreApplication::translate("ArbenixWindow", "The firmware has been updated: after its restart the display reports version %1.")
                          .arg(shown(row.currentVersion)));
            break;
        case kVerifyMismatch:
        case kVerifyNotVerified:
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> The update could not be confirmed"), "monitor error"),
                      QCoreApplication::translate("ArbenixWindow", "'%1' The display accepted the firmware, but after its restart it did not report the version it was sent. Refresh the display information; if the version stays, update the display again. See the <img src=\"%2\" width=\"16\" height=\"16\"> Log output for details.")
                          .arg(verdict, page.icon("log")));
            break;
        default:
            break;
        }
    } else if (row.updateState == 0) {
        // Reached only without a verify state. A result of 3 is success; 4 and the range from -5
        // to -1 are errors. Other values, such as 0, add no card.
        if (row.updateResult == 3) {
            page.card(QCoreApplication::translate("ArbenixWindow", "Success"),
                      QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> The firmware has been successfully updated.")
                          .arg(page.icon("checkmark")));
        } else if (row.updateResult == 4 || (row.updateResult >= -5 && row.updateResult <= -1)) {
            // The detail recorded for the row is preferred, and the general text for the result
            // code fills in when there is none. Only the detail is escaped, as it may contain text
            // from outside, while the other text comes from the program's own status function.
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> An error occurred during the firmware update"), "monitor error"),
                      QCoreApplication::translate("ArbenixWindow", "'%1' See the <img src=\"%2\" width=\"16\" height=\"16\"> Log output for details. Check network connection and display power status, then attempt the firmware update again.")
                          .arg(row.updateResultDetail.isEmpty() ? updateStatusText(row.updateResult)
                                                                : shown(row.updateResultDetail),
                               page.icon("log")));
        }
    }
    // 5. What blocks the update of a selected display.
    if (row.updateSelected) {
        // The lock is checked first, so a display that is both locked and unreachable shows only
        // the card about logging in. Rows not selected for an update get neither card.
        if (row.lockStatus == 1) {
            // All three placeholders at once, so a reported model name cannot
            // take the place of the icon.
            const QString body = QCoreApplication::translate("ArbenixWindow", "Please login to the display here <a href=\"http://%1/\">%1</a> to unlock it and allow firmware updates, then search the network again or refresh the display information (<img src=\"%3\" width=\"16\" height=\"16\"> right-click the table row, or select from the <b>'Tools'</b> menu). The USER NAME is the MONITOR NAME (default is <b>'%2'</b> unless changed).")
                                     .arg(shown(row.ipAddress.toString()), shown(row.modelName), page.icon("right click"));
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Error: The display is currently locked"), "warning"),
                      body);
        } else if (row.commState == 2) {
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Error: The IP address for the Firmware update is unreachable"), "warning"),
                      QCoreApplication::translate("ArbenixWindow", "This can be because:<br>1. The display is currently powered off or is in the process of initializing. Power on the display (click the power icon in the table above and select <b>'Power On'</b>) and allow a few seconds to initialize, then search the network again.<br>2. The display was powered off when the network was searched. Search the network again.<br>3. The IP address of the 'Media Player' (used by the firmware update) is not correctly configured on the display. Please configure the IP address here <a href=\"http://%1/\">%1</a>.")
                          .arg(shown(row.ipAddress.toString())));
        }
    }
    // 6. Information the display gives only when powered on.
    const bool infoMissing = row.needPowerOnToReadInfo != 0
        && (row.commState == 1 || row.firmwareStatus == 1);
    // Power state 1 is on and -1 is the state handled by the command format card below, so both
    // are left out here. The flag is used again in section 12, where it suppresses the general
    // communication error: a display that is merely off should not also be reported as faulty.
    const bool needsPowerOnInfo = row.powerState != 1 && row.powerState != -1 && infoMissing;
    // needPowerOnToReadInfo is a bit mask: bit 1 stands for information that needs power, bit 2
    // for information that needs the K-Format setting. With a value of 3 and information missing,
    // power state 0 leads to this card and power state -1 to the next one, never to both.
    if (needsPowerOnInfo && (row.needPowerOnToReadInfo & 1)) {
        page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Info: Display information not available while Power is Off"), "info"),
                  QCoreApplication::translate("ArbenixWindow", "This display model requires to be powered on to report all display information. Change the Power State to <b>'On'</b> and refresh the display information (<img src=\"%1\" width=\"16\" height=\"16\"> right-click the table row, or select from the <b>'Tools'</b> menu).")
                      .arg(page.icon("right click")));
    }
    // 7. Information the display gives only with the K-Format command setting.
    if (row.powerState == -1 && infoMissing && (row.needPowerOnToReadInfo & 2)) {
        page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Info: Display information not available when using the R-Format command setting"), "info"),
                  QCoreApplication::translate("ArbenixWindow", "This display model requires the <b>'Command Format'</b> setting on the display to be set to <b>'K-Format'</b> to use this software. Please make sure the correct <b>'Command Format'</b> setting is selected on the display."));
    }
    // 8. Preconditions of a selected display's update.
    if (row.updateSelected) {
        // Every power state other than 1 counts as not on, including -1, because the update over
        // HTTP needs a display that is known to be on.
        if (row.powerState != 1 && row.needPowerOnToUpdateViaHTTP != 0) {
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Error: Power State is Off"), "warning"),
                      QCoreApplication::translate("ArbenixWindow", "To update the firmware, this display must be powered on. Click the 'Power State entry in the table to change it to <b>'On'</b>."));
        }
        // No card when the application is set to enable the server itself, since the user then has
        // nothing to do. An httpServerModeVcp of 1 is the disabled state.
        if (!state.enableHttpServerAutomatically && row.httpServerModeVcp == 1) {
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> HTTP Server disabled"), "warning"),
                      QCoreApplication::translate("ArbenixWindow", "The 'HTTP Server' on the display is currently disabled. This must be enabled to update firmware via LAN. Change the setting on the display via the OSD then search the network again or refresh the display information (<img src=\"%2\" width=\"16\" height=\"16\"> right-click the table row and select <img src=\"%1\" width=\"16\" height=\"16\"> <b>'Refresh display information'</b>, or select from the <b>'Tools'</b> menu)")
                          .arg(page.icon("refresh"), page.icon("right click")));
        }
        // Limited to two catalog series and to the modes 0 and 1, the only ones with a name below.
        // Any other mode value gives no reminder, as there is no named setting to go back to.
        if ((row.catalogSeries == SERIES_1 || row.catalogSeries == SERIES_2)
            && (row.powerSaveMode == 0 || row.powerSaveMode == 1)) {
            const QString mode = row.powerSaveMode == 0
                ? QCoreApplication::translate("ArbenixWindow", "Auto Power Save")
                : QCoreApplication::translate("ArbenixWindow", "Auto Standby");
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Info: Manual setting of <b>'Power Save Mode'</b> required after update"), "info"),
                      QCoreApplication::translate("ArbenixWindow", "The display's Power Save Mode is <b>'%1'</b> and will be automatically changed to <b>'Off'</b> as the firmware update is applied. Please manually change this setting back once the firmware update is complete (<img src=\"%2\" width=\"16\" height=\"16\"> right-click the table row and select the Power Save Mode).")
                          .arg(mode, page.icon("right click")));
        }
        // A manualPowerCycle of 2 means that the user has to cycle the power. A selected row is
        // told in advance; the else branch below tells a row that is no longer selected and whose
        // update ended with result 3 that the step is now due.
        if (row.manualPowerCycle == 2) {
            page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Info: Manual AC power cycle required after update"), "reset power"),
                      QCoreApplication::translate("ArbenixWindow", "The display will require a manual AC power cycle after the firmware update is complete."));
        }
    } else if (row.updateState == 0 && row.updateResult == 3 && row.manualPowerCycle == 2) {
        page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Info: Manual AC power cycle required to complete the firmware update"), "reset power"),
                  QCoreApplication::translate("ArbenixWindow", "Please manually cycle the display's AC power to complete the update process."));
    }
    // 9 to 11. Firmware status.
    if (row.firmwareStatus == 4) {
        // The firmwareStatus values tested in this function are 1 for no version reported, 2 for
        // no firmware available, 3 for not comparable, 4 for up to date, and 5 and 6 for newer
        // firmware. A row has one value, so the status cards exclude each other.
        page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Firmware is up to date"), "checkmark"),
                  QCoreApplication::translate("ArbenixWindow", "Currently installed firmware version %1 is the latest available. It is not necessary to update the firmware.")
                      .arg(shown(row.currentVersion)));
    }
    if (row.firmwareStatus == 2) {
        page.card(QCoreApplication::translate("ArbenixWindow", "No firmware available"),
                  QCoreApplication::translate("ArbenixWindow", "There is currently no firmware available for this display model."));
    }
    if (row.firmwareStatus == 3) {
        page.card(QCoreApplication::translate("ArbenixWindow", "Unable to compare firmware versions"),
                  QCoreApplication::translate("ArbenixWindow", "The current firmware version cannot be determined."));
    }
    // 12. No answer over the control link.
    if (row.commState == 1 && !needsPowerOnInfo) {
        // Not shown when needsPowerOnInfo holds, because the missing answer then has a known
        // cause. With power state -1 that flag is false, so this card can appear together with the
        // one on the command format.
        page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Error: Unable to communicate with display"), "warning"),
                  QCoreApplication::translate("ArbenixWindow", "The display may be powered off or is in the process of initializing. Power on the display (click the power icon in the table above and select <b>'Power On'</b>) and allow a few seconds to initialize, then search the network again or refresh the display information (<img src=\"%2\" width=\"16\" height=\"16\"> right-click the table row and select <img src=\"%1\" width=\"16\" height=\"16\"> <b>'Refresh display information'</b>, or select from the <b>'Tools'</b> menu)")
                      .arg(page.icon("refresh"), page.icon("right click")));
    }
    // A display that is on and answers but did not report its version.
    if (row.powerState == 1 && row.firmwareStatus == 1 && row.commState != 1) {
        // Requiring a commState other than 1 keeps this apart from the card above: here the
        // display does answer, and only the version is missing.
        page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> The firmware version could not be read"), "power-unknown"),
                  QCoreApplication::translate("ArbenixWindow", "The display is on and answers, but did not report its firmware version, so it cannot be compared with the available firmware. Try the following:<br>1. Wait a minute for the display to finish starting, then refresh the display information (<img src=\"%2\" width=\"16\" height=\"16\"> right-click the table row and select <img src=\"%1\" width=\"16\" height=\"16\"> <b>'Refresh display information'</b>, or select from the <b>'Tools'</b> menu).<br>2. Make sure no other control application is connected to the display at the same time, then refresh again.<br>3. Switch the display off and on with its main power switch, wait until it has started, and search the network again.")
                      .arg(page.icon("refresh"), page.icon("right click")));
    }
    // A model that can only be updated from a USB drive.
    if (row.updateViaHTTP <= 0 && row.updateViaUSB > 0 && row.firmwareStatus != 4
        && row.requiresAppBuild <= appBuildNumber) {
        // The body is put together in two parts, each with its placeholders filled before joining,
        // so the link in the second part cannot disturb the versions in the first.
        QString body;
        // Status 5 puts the version comparison into this card. Status 6 has its own card in
        // section 13, so the sentence is not added for it here and does not appear twice.
        if (row.firmwareStatus == 5) {
            body = QCoreApplication::translate("ArbenixWindow", "New firmware version %1 is available for this display. Currently installed firmware is version %2.")
                       .arg(shown(row.latestVersion), shown(row.currentVersion))
                + QStringLiteral("<br>");
        }
        body += QCoreApplication::translate("ArbenixWindow", "This display model cannot be updated via LAN. To update it with a USB drive:<br>1. Insert a USB drive into this computer and click <a href=\"%1\"><b>'Create firmware USB drive for selected display...'</b></a> (the button below the table). The firmware is downloaded, checked and copied onto the drive.<br>2. Remove the drive safely, plug it into the display's USB port and follow the instructions on the display's screen. Do not switch the display off while it updates.<br>3. When the display has restarted, search the network again to check the installed version.")
                    .arg(QLatin1String(kCreateUsbDriveLink));
        page.card(page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Update via USB drive only"), "usb drive"),
                  body);
    }
    // 13. Newer firmware and its changes (not while the display restarts into it).
    if (row.firmwareStatus == 6 && !awaitingReRead(row)) {
        // Both placeholders are filled in one call, so the icon path and the version cannot be
        // mistaken for each other's placeholder. iconTitle() would fill only the first.
        page.card(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> New firmware %2 available")
                      .arg(page.icon("monitor download"), shown(row.latestVersion)),
                  QCoreApplication::translate("ArbenixWindow", "New firmware version %1 is available for this display. Currently installed firmware is version %2.")
                      .arg(shown(row.latestVersion), shown(row.currentVersion)));
        // One entry of changeList can hold several changes separated by a vertical bar. Empty
        // parts are kept: the entry "A||B" gives three list items, the middle one empty.
        QStringList changes;
        for (const QString &entry : row.changeList)
            changes += entry.split(QLatin1Char('|'), Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (!changes.isEmpty()) {
            page.append(listCardHtml(colors, page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Firmware Change List"), "version history"),
                                     QCoreApplication::translate("ArbenixWindow", "All changes from the installed version %1 to the latest version %2:")
                                         .arg(shown(row.currentVersion), shown(row.latestVersion)),
                                     changes));
        }
    }
    // 14. How the update behaves, from the catalog definition.
    FirmwareDefinition definition;
    // The lookup is skipped when no callable is set, and its result decides whether definition may
    // be used. Both the update table here and the documentation section at the end depend on this
    // flag.
    const bool haveDefinition = state.findFirmware
        && state.findFirmware(row.modelName, row.serialNumber, definition);
    if (haveDefinition) {
        QStringList labels;
        QStringList values;
        // The duration is that of a LAN update; a model that cannot be
        // updated over the LAN has none to show.
        if (row.updateViaHTTP > 0) {
            labels << QCoreApplication::translate("ArbenixWindow", "Approximate time to update firmware");
            // Adding 0.5 before the cut to int rounds to the nearest minute: 90 seconds give 2.0
            // and so 2 minutes, 80 seconds give 1.83 and so 1. The number goes to translate() as
            // its count, which fills %n and selects the plural form.
            const int minutes = int(row.updateViaHTTPDurationSecs / 60.0 + 0.5);
            values << QCoreApplication::translate("ArbenixWindow", "%n minute(s)", "update time in minutes", minutes);
        }
        // Labels and values are two separate lists matched by position. Every branch that adds a
        // label must also add exactly one value, or all the rows after it would show the wrong
        // value.
        labels << QCoreApplication::translate("ArbenixWindow", "Update via LAN");
        values << (row.updateViaHTTP > 0 ? QCoreApplication::translate("ArbenixWindow", "Supported")
                                         : QCoreApplication::translate("ArbenixWindow", "Not supported"));
        if (row.updateViaHTTP > 0) {
            labels << QCoreApplication::translate("ArbenixWindow", "Requires manual AC power cycle after LAN update");
            // Three outcomes: 2 is yes, 1 is no, and anything else is shown as N/A because it is
            // not known. The third argument of translate() tells translators apart which use of
            // the short word is meant.
            if (row.manualPowerCycle == 2)
                values << QCoreApplication::translate("ArbenixWindow", "Yes", "ManualPowerCycleRequired");
            else if (row.manualPowerCycle == 1)
                values << QCoreApplication::translate("ArbenixWindow", "No", "ManualPowerCycleRequired");
            else
                values << QCoreApplication::translate("ArbenixWindow", "N/A", "ManualPowerCycleRequired unknown");
        }
        labels << QCoreApplication::translate("ArbenixWindow", "Update via USB");
        values << (row.updateViaUSB > 0 ? QCoreApplication::translate("ArbenixWindow", "Supported")
                                        : QCoreApplication::translate("ArbenixWindow", "Not supported"));
        const QString left = infoTableHtml(QCoreApplication::translate("ArbenixWindow", "Firmware Update Information"),
                                           labels, values, QStringList(), false);

        const QStringList ledLabels{
            QCoreApplication::translate("ArbenixWindow", "In progress"),
            QCoreApplication::translate("ArbenixWindow", "Finished (waiting for restart)"),
            QCoreApplication::translate("ArbenixWindow", "Error"),
            QCoreApplication::translate("ArbenixWindow", "Normal operation"),
        };
        // Must keep the order of ledLabels: progress, done, error, normal. The first three come
        // from the catalog definition and depend on the theme; normal operation has no code of its
        // own and gets a fixed text.
        const QStringList ledValues{
            powerLEDBlinkCodeToString(definition.powerLEDBinkCodeProgress, state.darkTheme),
            powerLEDBlinkCodeToString(definition.powerLEDBinkCodeDone, state.darkTheme),
            powerLEDBlinkCodeToString(definition.powerLEDBinkCodeError, state.darkTheme),
            QCoreApplication::translate("ArbenixWindow", "Other"),
        };
        const QString right = infoTableHtml(QCoreApplication::translate("ArbenixWindow", "Firmware Update Power LED sequence"),
                                            ledLabels, ledValues, QStringList(), false);
        page.append(sideBySideHtml(left, right) + QStringLiteral("<br>"));
    }
    // 15. Identity and versions.
    {
        // Some displays take firmware at a second address; useIP2 tells which one the link has to
        // open. The main address is listed separately above it, so the user can see when the two
        // differ.
        const QString updateAddress = row.updateViaHTTP == 0
            ? QCoreApplication::translate("ArbenixWindow", "N/A")
            : addressLink(row.useIP2 != 0 ? row.ip2Address : row.ipAddress);
        QStringList labels{
            QCoreApplication::translate("ArbenixWindow", "Model"),
            QCoreApplication::translate("ArbenixWindow", "Serial number"),
            QCoreApplication::translate("ArbenixWindow", "MAC Address"),
            QCoreApplication::translate("ArbenixWindow", "Main IP address"),
            QCoreApplication::translate("ArbenixWindow", "Firmware update IP address"),
        };
        QStringList values{
            shown(row.modelName), shown(row.serialNumber), shown(row.macAddress),
            addressLink(row.ipAddress), updateAddress,
        };
        // Optional twice over: the callable may be unset, and it may return an empty text. The row
        // is added only when there is something to show, again as a label together with its value.
        const QString lastUpdate = state.lastUpdate ? state.lastUpdate(row) : QString();
        if (!lastUpdate.isEmpty()) {
            labels << QCoreApplication::translate("ArbenixWindow", "Last update");
            values << shown(lastUpdate);
        }
        const QString left = infoTableHtml(QCoreApplication::translate("ArbenixWindow", "Display Information"),
                                           labels, values, QStringList(), false);

        // This table is built by column, not by row: the first entry of c1, c2 and c3 is the
        // heading, and entries with the same index form a row. All three lists must therefore stay
        // equally long.
        QStringList c1{QCoreApplication::translate("ArbenixWindow", "Component"),
                       QCoreApplication::translate("ArbenixWindow", "Main")};
        QStringList c2{QCoreApplication::translate("ArbenixWindow", "Current"), shown(row.currentVersion)};
        QStringList c3{QCoreApplication::translate("ArbenixWindow", "Available"), shown(row.latestVersion)};
        // As soon as there is more than one component, four rows are added, whatever the exact
        // number. With two versions in the list, Firmware 3 and 4 stay blank, since value(i)
        // returns an empty text for an index that does not exist.
        if (row.numPACComponents > 1) {
            for (int i = 0; i < 4; ++i) {
                c1 << QCoreApplication::translate("ArbenixWindow", "Firmware %1").arg(i + 1);
                c2 << shown(row.componentVersions.value(i));
                // The available version is known only for the firmware as a whole, so the
                // component rows get an empty cell that keeps the third column aligned.
                c3 << QString();
            }
        }
        const QString right = infoTableHtml(QCoreApplication::translate("ArbenixWindow", "Firmware Version Information"),
                                            c1, c2, c3, true);
        page.append(sideBySideHtml(left, right) + QStringLiteral("<br>"));
    }
    // 16. Product documentation.
    if (haveDefinition && !definition.documentationList.isEmpty()) {
        // URL and name are filled in by one arg() call, so an escape such as %20 in a URL is
        // copied unchanged and not searched for a placeholder.
        QStringList cells;
        for (const DocumentationLink &link : definition.documentationList)
            cells << QStringLiteral("<a href=\"%1\">%2</a>").arg(link.url, link.name);
        page.append(linkGridHtml(colors, page.iconTitle(QCoreApplication::translate("ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Product Documentation"), "documentation"), cells, 3));
    }
}

} // namespace

// A sourceRow outside the table, such as -1 for no selection, selects the page without a row.
// Until startup has finished neither builder runs, and the result is a valid page with the style
// sheet and an empty body.
QString descriptionHtml(const DisplayRows &rows, int sourceRow, const DescriptionPanelState &state)
{
    PageBuilder page(state);
    if (state.startupFinished) {
        if (sourceRow >= 0 && sourceRow < rows.size())
            buildRowBody(page, rows.at(sourceRow), state);
        else
            buildNoRowBody(page, rows, state);
    }
    // The parts are joined with + and not through arg(), so percent signs in the style sheet or in
    // the finished body, for example in widths, are left alone.
    return QStringLiteral("<html><head>\n") + styleSheetHtml(state.colors)
        + QStringLiteral("</head><body>\n") + page.body() + QStringLiteral("</body></html>");
}
