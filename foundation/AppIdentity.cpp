/*
 * Fills the translated version line with the version and build constants from AppIdentity.h.
 */
#include "foundation/AppIdentity.h"

#include <QCoreApplication>

QString versionText()
{
    return QCoreApplication::translate("QObject", "Application version: %1 (Build %2)", "software version and build number")
        .arg(QLatin1String(kAppVersion))
        .arg(QLatin1String(kAppBuild));
}
