/*
 * Maps a status code to the text shown for it, with a plain switch and no stored state, so one
 * function serves jobs, components and rows alike. The texts are looked up at each call under the
 * context "UpdateStatus", so they follow the translators installed at that moment.
 */
#include "lanupdate/UpdateStatus.h"

#include <QCoreApplication>

QString updateStatusText(int code)
{
    switch (code) {
    case UPDATE_IDLE:
        return QCoreApplication::translate("UpdateStatus", "Idle");
    case UPDATE_QUEUED:
        return QCoreApplication::translate("UpdateStatus", "Queued");
    case UPDATE_RUNNING:
        return QCoreApplication::translate("UpdateStatus", "Running");
    case UPDATE_COMPLETE:
        return QCoreApplication::translate("UpdateStatus", "Complete.");
    case UPDATE_FAILED:
        return QCoreApplication::translate("UpdateStatus", "Error: Update failed.");
    case UPDATE_ERR_HTTP:
        return QCoreApplication::translate("UpdateStatus", "Error: Unable to communicate via HTTP.");
    case UPDATE_ERR_UPLOAD:
        return QCoreApplication::translate("UpdateStatus", "Error: Unable to upload file.");
    case UPDATE_ERR_TIMEOUT:
        return QCoreApplication::translate("UpdateStatus", "Error: Timeout.");
    case UPDATE_ERR_RETRY_FAILED:
        return QCoreApplication::translate("UpdateStatus", "Error: Upload retry failed.");
    case UPDATE_RETRYING:
        return QCoreApplication::translate("UpdateStatus", "Upload failed. Retrying...");
    case UPDATE_CANCELLED:
        return QCoreApplication::translate("UpdateStatus", "Cancelled.");
    default:
        // An unknown code stays visible by its number: 7 gives "Status: 7". The number is filled
        // in after the lookup, so a translation has to keep the %1.
        return QCoreApplication::translate("UpdateStatus", "Status: %1", "1=number (for unknown status type)")
            .arg(code);
    }
}
