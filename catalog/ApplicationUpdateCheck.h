#pragma once
// The check for a newer application build announced in the catalog header.
// The text is computed here (no widgets); ApplicationUpdateMessageBox shows it.

#include "catalog/FirmwareDatabase.h"

#include <QList>
#include <QString>

// The announcement for the platform we run on: the macOS fields on macOS,
// the Windows fields everywhere else (the catalog knows no other family).
struct ApplicationRelease
{
    qint32 latestBuild = 0;
    QString downloadLoc;
    QString versionString;
    QList<AppChangeEntry> changes;
};

ApplicationRelease applicationReleaseForPlatform(const FirmwareDatabase &header);

// The rich-text message to show, or an empty text when nothing is to be shown.
// Logs the running and the latest build when a catalog is available.
QString applicationUpdateMessage(const ApplicationRelease &release, bool catalogAvailable,
                                 int runningBuild, bool showMessageIfNoNewer);
