#include "catalog/CatalogLocation.h"

#include <QByteArray>
#include <QDebug>
#include <QtGlobal>

QString catalogHost()
{
    const QString fromEnvironment = qEnvironmentVariable("ARBENIX_CATALOG_HOST").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral(ARBENIX_CATALOG_HOST);
}

QUrl catalogUrl()
{
    // Parsed as an authority so that "host:port" and "[v6]:port" both work;
    // anything that does not give a clean host falls back to the built-in one.
    QUrl url(QStringLiteral("https://%1%2").arg(catalogHost(), QLatin1String(kCatalogPath)),
             QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.path() != QLatin1String(kCatalogPath)
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        qWarning() << "ARBENIX_CATALOG_HOST is not a host name (with optional port); using"
                   << ARBENIX_CATALOG_HOST;
        url = QUrl(QStringLiteral("https://%1%2").arg(QStringLiteral(ARBENIX_CATALOG_HOST),
                                                      QLatin1String(kCatalogPath)));
    }
    return url;
}
