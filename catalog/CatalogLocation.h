#pragma once
// Where the firmware catalog is published. The host is a deployment value:
// the build-time default ARBENIX_CATALOG_HOST, overridden at run time by the
// environment variable of the same name (may carry a port, "127.0.0.1:8443").
// Scheme and path are fixed.

#include <QString>
#include <QUrl>

inline constexpr char kCatalogFileName[] = "pd_firmware_releases.json";
inline constexpr char kCatalogPath[] = "/firmwareupdates/pd_firmware_releases.json";

// The host (and optional port) the catalog is fetched from.
QString catalogHost();

// https://<host>/firmwareupdates/pd_firmware_releases.json
QUrl catalogUrl();
