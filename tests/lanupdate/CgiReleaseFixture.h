#pragma once
// A catalog with one release of the CGI update protocol (model CV5-650) and a
// table row ready for its LAN update: ticked, file downloaded, series 3.

#include "catalog/FirmwareDatabase.h"
#include "discovery/DisplayRecords.h"

#include <QHostAddress>

inline FirmwareDatabase cgiReleaseCatalog()
{
    FirmwareDatabase db;
    FirmwareDefinition release;
    release.models = QStringList{QStringLiteral("CV5-650")};
    release.downloadLoc = QStringLiteral("https://example.invalid/fw/CV5-650_v3.52.pac");
    db.firmware << release;
    return db;
}

inline DisplayRow readyCgiRow(const QString &address, int components)
{
    DisplayRow r;
    r.updateSelected = true;
    r.downloadState = 3;
    r.catalogSeries = 3;
    r.modelName = QStringLiteral("CV5-650");
    r.ipAddress = QHostAddress(address);
    r.numPACComponents = components;
    return r;
}
