#pragma once
// What a display learns about a received firmware file from its first bytes:
// the test catalog server writes a line
//     ARBENIX-FW [component=<n>] version=<v> [components=<v1>,<v2>,...]
// into every firmware file it generates. `component` names the one component
// a file holds (series 1-2 take one file per component); without it the file
// is a package for the whole display. Files without the line carry nothing,
// and the display falls back to its fleet keys.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct FirmwareMarker
{
    bool present = false;
    int component = 0;              // 1-based; 0: the whole package
    QString version;
    QStringList componentVersions;  // per component of a package; empty: all `version`

    // Scans the first bytes of a file (up to 256 are looked at).
    static FirmwareMarker fromHead(const QByteArray &head);
    QJsonObject toJson() const;
};
