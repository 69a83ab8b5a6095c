/*
 * Supplies the wording of the firmware update cautions as two separate translated strings, a
 * one-sentence introduction and a rich-text list of fifteen numbered items. Nothing is cached:
 * each call looks its text up again, so the result follows the translators installed at that
 * moment. The two functions share no state and can be called in either order.
 */
#include "lanupdate/UpdateCautions.h"

#include <QCoreApplication>

QString updateCautionsIntro()
{
    // The context name and the source sentence together form the lookup key. When no installed
    // translator knows that pair, translate returns the English sentence, so changing even one
    // character here loses the existing translations.
    return QCoreApplication::translate("UpdateCautionsDialog", "Please carefully read the following caution items before performing a firmware update:");
}

// The adjacent literals are joined into one string, so the whole list is a single translation
// entry: editing one item makes the lookup fail for all fifteen and the English text appears. The
// numbers are typed text, not an HTML ordered list, so inserting an item means renumbering those
// after it. A caller that shows plain text has to convert the HTML first.
QString updateCautionsText()
{
    // Some item numbers are followed by a no-break space (U+00A0).
    return QCoreApplication::translate(
        "UpdateCautionsDialog",
        "<html><head/><body><p>1. Firmware updates are recommended if the new version offers necessary new functionality, fixes an issue being experienced, or includes security updates. </p>"
        "<p>2. Ensure you have physical access to the displays in case LAN updates fail and manual recovery is needed. </p>"
        "<p>3. Do not update displays used for critical applications or schedules without first preparing contingency plans in case the LAN update process fails. </p>"
        "<p>4. Do not turn off or disconnect the power during the firmware update process. </p>"
        "<p>5. Do not close this application while a firmware update is in progress. </p>"
        "<p>6. Do not disconnect the network while a firmware update is in progress. </p>"
        "<p>7. When updating multiple displays, it is recommended to first test the update process on a single display or a small number of displays. </p>"
        "<p>8. Do not turn off displays that have finished updating when they are connected in a daisy chain through the built-in LAN hub if other displays further along the chain are still updating. Wait until all displays have finished updating. </p>"
        "<p>9. Try to reduce or eliminate other heavy network traffic that could interfere with the firmware update. </p>"
        "<p>10. Updating through a VPN or other remote network requires extra caution because the connection might drop or become slow, leading to a failed update. </p>"
        "<p>11. On some display models, the firmware update progress indicator may stay at 0% or not advance for several minutes. This is normal. </p>"
        "<p>12. Some displays might briefly flash the &quot;Finished&quot; power LED sequence during firmware updates. Check the Status indicator in the application to verify the update is complete. </p>"
        "<p>13. A negative time estimate doesn't indicate failure. Sometimes, a firmware update might take longer than usual. An update failure will eventually timeout. </p>"
        "<p>14. If a lock password is required because the display’s SECURITY PASSWORD function is enabled, it’s best to temporarily disable the SECURITY feature before updating the firmware—especially when updating multiple displays. </p>"
        "<p>15. Prevent this PC from restarting, entering sleep mode, or applying Windows updates while a firmware update is in progress.</p>"
        "</body></html>");
}
