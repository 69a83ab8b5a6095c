#pragma once
// The information panel's page for one display row (or for none): cards,
// tables and link grids assembled from the PanelHtml blocks. A pure function
// of the rows and the window state handed in, so it is built and tested
// without widgets.

#include "discovery/DisplayRecords.h"
#include "presentation/PanelHtml.h"

#include <QString>
#include <functional>

struct FirmwareDefinition;

// Window state the panel reads.
struct DescriptionPanelState
{
    bool startupFinished = false;
    bool searchInProgress = false;
    bool catalogAvailable = false;
    bool enableHttpServerAutomatically = false;
    bool darkTheme = false;
    PanelColorSet colors;
    // Image source of a themed icon, e.g. ":/resources/info.svg".
    std::function<QString(const QString &iconName)> iconPath;
    // The catalog's first definition for a display; false when there is none.
    std::function<bool(const QString &modelName, const QString &serialNumber,
                       FirmwareDefinition &definition)> findFirmware;
    // The display's last update from the fleet history, one short line; empty when unknown.
    std::function<QString(const DisplayRow &row)> lastUpdate;
};

// Link in the page that asks the window to create a USB drive for the
// selected display (the window registers a handler for its scheme).
inline constexpr char kPanelActionScheme[] = "arbenix-action";
inline constexpr char kCreateUsbDriveLink[] = "arbenix-action:create-usb-drive";

// The whole page for row sourceRow of rows (-1 for no selection).
QString descriptionHtml(const DisplayRows &rows, int sourceRow, const DescriptionPanelState &state);
