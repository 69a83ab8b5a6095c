/*
 * Finds the marker line near the start of a firmware file, splits it into key=value items at the
 * spaces, and turns the parsed marker back into JSON. Items with no key or an unknown key are
 * skipped, and the marker counts as present only when it carried a non-empty version.
 */
#include "FirmwareMarker.h"

#include <QJsonArray>

namespace {
const QByteArray kTag = "ARBENIX-FW ";
constexpr int kScanned = 256;
}

FirmwareMarker FirmwareMarker::fromHead(const QByteArray &head)
{
    FirmwareMarker m;
    const QByteArray scanned = head.left(kScanned);
    const int at = scanned.indexOf(kTag);
    if (at < 0)
        return m;
    int end = at + kTag.size();
    // The edge of the scanned window ends the line just as a line break or a zero byte does.
    while (end < scanned.size() && scanned.at(end) != '\n' && scanned.at(end) != '\r' && scanned.at(end) != '\0')
        ++end;
    const QByteArray line = scanned.mid(at + kTag.size(), end - at - kTag.size());
    for (const QByteArray &item : line.split(' ')) {
        const int eq = item.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = item.left(eq);
        const QString value = QString::fromUtf8(item.mid(eq + 1));
        if (key == "version") {
            m.version = value;
        } else if (key == "component") {
            bool ok = false;
            const int c = value.toInt(&ok);
            // Values that are not numbers or lie outside 1 to 6 become 0, the whole package.
            m.component = ok && c >= 1 && c <= 6 ? c : 0;
        } else if (key == "components") {
            m.componentVersions = value.split(QLatin1Char(','));
        }
    }
    m.present = !m.version.isEmpty();
    return m;
}

QJsonObject FirmwareMarker::toJson() const
{
    if (!present)
        return QJsonObject();
    return QJsonObject { { "component", component }, { "version", version },
                         { "components", QJsonArray::fromStringList(componentVersions) } };
}
