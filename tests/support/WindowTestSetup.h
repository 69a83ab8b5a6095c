#pragma once
// Set-up shared by the tests that run the real main window against the
// simulator and the catalog server: the application's names (so settings and
// caches land in the test's own home), the catalog server started and its
// test CA trusted as the application trusts it, the settings reset, and
// re-read timings of seconds instead of minutes.

#include "app/ArbenixWindow.h"
#include "catalogserver/CatalogServer.h"
#include "discovery/SearchController.h"
#include "discovery/DisplayRecords.h"
#include "foundation/AppIdentity.h"
#include "foundation/TlsTrust.h"
#include "lanupdate/PostUpdateVerifier.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QVariant>

// Names the application as the product does and registers its record types.
inline void nameApplicationForTests()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    registerDisplayRecordTypes();
}

// Starts the catalog server, points the application at it and trusts its CA.
// Returns an empty string, or why it could not start.
inline QString startTrustedCatalog(CatalogServer &server, const QJsonObject &spec)
{
    if (!server.start(spec))
        return server.errorText().isEmpty() ? QStringLiteral("catalog server did not start") : server.errorText();
    server.exportEnvironment();
    addTrustedCaCertificatesFromEnvironment();
    return QString();
}

// Clears the application's settings (in the test's home) and writes these.
inline void resetApplicationSettings(const QList<QPair<QString, QVariant>> &values = {})
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganizationName),
                    QString::fromLatin1(kApplicationName));
    store.clear();
    for (const auto &value : values)
        store.setValue(value.first, value.second);
    store.sync();
}

// The re-read after an update half a second after the job ends, then once a
// second, as often as the simulated restarts need.
inline PostUpdateVerifier::Timing quickVerifierTiming(int attempts)
{
    PostUpdateVerifier::Timing timing;
    timing.restartWaitMs = 500;
    timing.retryIntervalMs = 1000;
    timing.attempts = attempts;
    return timing;
}

// No search runs and no row has a control query outstanding.
inline bool searchesAndQueriesDone(const ArbenixWindow &window)
{
    const SearchController *search = window.searchController();
    if (search->searchInProgress() || search->pendingTcpQueries() > 0)
        return false;
    for (const DisplayRow &row : window.displayRows()) {
        if (row.activeQuery)
            return false;
    }
    return true;
}
