#include "lanupdate/UpdateStatus.h"

#include <QCoreApplication>

QString updateStatusText(int code)
{
    switch (code) {
    case 0:
        return QCoreApplication::translate("UpdateStatus", "Idle");
    case 1:
        return QCoreApplication::translate("UpdateStatus", "Queued");
    case 2:
        return QCoreApplication::translate("UpdateStatus", "Running");
    case 3:
        return QCoreApplication::translate("UpdateStatus", "Complete.");
    case 4:
        return QCoreApplication::translate("UpdateStatus", "Error: Update failed.");
    case -1:
        return QCoreApplication::translate("UpdateStatus", "Error: Unable to communicate via HTTP.");
    case -2:
        return QCoreApplication::translate("UpdateStatus", "Error: Unable to upload file.");
    case -3:
        return QCoreApplication::translate("UpdateStatus", "Error: Timeout.");
    case -4:
        return QCoreApplication::translate("UpdateStatus", "Error: Upload retry failed.");
    case -5:
        return QCoreApplication::translate("UpdateStatus", "Upload failed. Retrying...");
    case -6:
        return QCoreApplication::translate("UpdateStatus", "Cancelled.");
    default:
        return QCoreApplication::translate("UpdateStatus", "Status: %1", "1=number (for unknown status type)")
            .arg(code);
    }
}
