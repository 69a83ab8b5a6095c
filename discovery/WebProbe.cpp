/*
 * Builds the URLs of the two web probes and turns each download's status and body into the small
 * status code its caller stores.
 */
#include "discovery/WebProbe.h"

namespace WebProbe {

QUrl lockProbeUrl(const QHostAddress &mainAddress)
{
    return QUrl(QStringLiteral("http://") + mainAddress.toString() + QStringLiteral("/index.html"));
}

QUrl secondAddressProbeUrl(const QHostAddress &secondAddress)
{
    return QUrl(QStringLiteral("http://") + secondAddress.toString());
}

int lockStatusFromProbe(int downloadStatus, const QByteArray &body)
{
    // A failed or empty download says nothing about the log-on page.
    if (downloadStatus != 0 || body.isEmpty())
        return 2;
    return body.contains("/Logon/") ? 1 : 0;
}

int ip2StatusFromProbe(int downloadStatus, const QByteArray &body)
{
    if (downloadStatus != 0)
        return 1;
    return body.isEmpty() ? 1 : 0;
}

} // namespace WebProbe
