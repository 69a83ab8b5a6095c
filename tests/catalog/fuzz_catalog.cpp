// libFuzzer entry for the catalog parser: any bytes, any language choice,
// followed by the lookups a display list would run on the result.

#include "catalog/FirmwareDatabase.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool japanese = data[0] & 1;
    const QByteArray document(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    FirmwareDatabase db;
    const int result = db.parseDatabase(document, japanese);
    if (result != 0 && result != -1 && result != -2 && result != -3)
        __builtin_trap();
    FirmwareDefinition found;
    for (const FirmwareDefinition &definition : db.firmware) {
        for (const QString &model : definition.models)
            db.findFirmwareForDisplay(model, definition.needSNMatchDigitsList, found);
        int error = 0;
        compareVersions(definition.version, definition.changes.version, error);
        newerChangeLists(definition, definition.updateViaHTTPMinimumFirmwareVersion, false, error);
        catalogSeriesFromName(definition.seriesName);
    }
    return 0;
}
