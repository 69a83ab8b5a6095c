// libFuzzer entry for the information panel: whatever a display reports
// (model, serial, asset tag, MAC, versions) must come out as text, never as
// markup of its own. (The change list comes from the catalog, not the display.)
#include "presentation/DescriptionHtml.h"
#include "presentation/PanelHtml.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString marked = QStringLiteral("<fz") + text + QStringLiteral(">");

    DisplayRow row;
    row.ipAddress = QHostAddress(QStringLiteral("10.0.0.7"));
    row.modelName = marked;
    row.serialNumber = marked;
    row.assetTag = marked;
    row.macAddress = marked;
    row.currentVersion = marked;
    row.latestVersion = marked;
    row.componentVersions = QStringList(kFirmwareComponentSlots, marked);
    row.powerState = size > 0 ? data[0] % 5 : 1;
    row.firmwareStatus = size > 1 ? data[1] % 7 : 0;
    row.catalogSeries = size > 2 ? data[2] % 12 : 3;
    row.commState = size > 3 ? data[3] % 3 : 0;
    row.lockStatus = size > 4 ? data[4] % 4 - 1 : -1;
    row.updateState = size > 5 ? data[5] % 4 : 0;

    DescriptionPanelState state;
    state.startupFinished = true;
    state.catalogAvailable = true;
    fillPanelColors(state.colors, size > 6 && (data[6] & 1));
    state.iconPath = [](const QString &name) { return QStringLiteral(":/resources/%1.svg").arg(name); };
    state.findFirmware = [](const QString &, const QString &, FirmwareDefinition &) { return false; };

    const QString html = descriptionHtml(DisplayRows{row}, 0, state);
    if (html.contains(QStringLiteral("<fz")))
        __builtin_trap();
    return 0;
}
