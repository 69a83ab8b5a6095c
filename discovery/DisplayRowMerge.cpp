/*
 * Folds two kinds of news into the display list, both matched to a row by main IP address. A
 * discovery answer overwrites its fields outright and may add a row, while a control reply only
 * touches an existing row, guided by its request bits. Both change the caller's list in place and
 * return the row index, which the caller can use until rows are inserted or removed.
 */
#include "discovery/DisplayRowMerge.h"

#include "discovery/ControlProtocol.h"
#include "discovery/DisplayQuery.h"

#include <QDebug>

QPair<int, bool> mergeUdpResult(DisplayRows &rows, const DiscoveryAnswer &info)
{
    int match = -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).ipAddress == info.ipAddress)
            match = i; // with several, the last one wins
    }
    // Working on a copy of the old row carries over whatever discovery does not report, including
    // the activeQuery and updateJob pointers; a new address starts from the defaults.
    DisplayRow row = match >= 0 ? rows.at(match) : DisplayRow();
    row.ipAddress = info.ipAddress;
    row.ip2Address = info.ip2Address;
    row.modelName = info.modelName;
    row.seriesByUdp = info.seriesByUdp;
    // value() gives an empty string past the end of a short list, so an old version is cleared,
    // not kept. Slots 4 and 5 stay untouched.
    for (int i = 0; i < 4; ++i)
        row.componentVersions[i] = info.firmwareVersions.value(i);
    row.currentVersion = info.revision;
    row.macAddress = info.macAddress;

    const QStringList &fw = info.firmwareVersions;
    qInfo() << "UDP found model:" << info.modelName << "IP address:" << info.ipAddress.toString()
            << "IP address2:" << info.ip2Address.toString() << "MAC:" << info.macAddress
            << "SeriesByUDP:" << int(info.seriesByUdp) << "R:" << info.revision << "FW1:" << fw.value(0)
            << "FW2:" << fw.value(1) << "FW3:" << fw.value(2) << "FW4:" << fw.value(3);

    if (match >= 0) {
        rows[match] = row;
        return qMakePair(match, false);
    }
    rows.append(row);
    return qMakePair(int(rows.size() - 1), true);
}

int rowPowerStateFromDisplayCode(int code)
{
    switch (code) {
    case 1:
        return 1;
    case 2:
    case 4:
        return 2;
    case 3:
        return 3;
    default:
        return -1;
    }
}

int mergeTcpResult(DisplayRows &rows, const DisplayQueryReply &reply)
{
    int index = -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).ipAddress == reply.ipAddress) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return -1;

    DisplayRow &row = rows[index];
    const quint32 bits = reply.requestFlags;
    // A failed query still goes through the merges below, so answers received before the failure
    // are kept. Success does not reset commState here.
    if (reply.result != 0)
        row.commState = 1;
    // An empty text counts as no answer and leaves the known value standing.
    if ((bits & ControlRequest::ModelName) && !reply.modelName.isEmpty())
        row.modelName = reply.modelName.trimmed();
    if ((bits & ControlRequest::SerialNumber) && !reply.serialNumber.isEmpty())
        row.serialNumber = reply.serialNumber.trimmed();
    if ((bits & (ControlRequest::VersionOld | ControlRequest::VersionNew)) && !reply.revision.isEmpty())
        row.currentVersion = reply.revision.trimmed();
    if (bits & (ControlRequest::ComponentVersionsOld | ControlRequest::ComponentVersionsNew)) {
        for (int i = 0; i < 4; ++i) {
            const QString version = reply.firmwareVersions.value(i);
            if (!version.isEmpty())
                row.componentVersions[i] = version.trimmed();
        }
    }
    // Unlike the texts, the state is overwritten even without an answer: powerState 0 falls to the
    // default and becomes -1, while 4 becomes 2.
    if (bits & (ControlRequest::PowerStatus | ControlRequest::PowerOn | ControlRequest::PowerOff)) {
        switch (reply.powerState) {
        case 1: row.powerState = 1; break;
        case 2: case 4: row.powerState = 2; break;
        case 3: row.powerState = 3; break;
        default: row.powerState = -1; break;
        }
    }
    if (bits & ControlRequest::SecondAddressProbe)
        row.ip2Status = reply.ip2Status;
    if (bits & ControlRequest::LockProbe)
        row.lockStatus = reply.lockStatus;
    if (bits & ControlRequest::PowerSaveRead)
        row.powerSaveMode = reply.powerSaveMode;
    if (bits & ControlRequest::PowerSaveModeVcpRead)
        row.powerSaveModeVcp = reply.powerSaveModeVcp;
    if (bits & ControlRequest::HttpServerModeRead)
        row.httpServerModeVcp = reply.httpServerModeVcp;
    // Copied even when empty, so a tag erased on the display disappears from the row too.
    if (bits & ControlRequest::AssetTag)
        row.assetTag = reply.assetTag;

    // deleteLater() waits for the event loop, so this may run inside the query's own resultReady
    // signal without destroying the sender.
    if (row.activeQuery) {
        row.activeQuery->deleteLater();
        row.activeQuery = nullptr;
    }

    const QStringList &fw = reply.firmwareVersions;
    qInfo() << "TCP status=" << reply.result << "for Model:" << reply.modelName
            << "IP address:" << reply.ipAddress.toString() << "SerialNumber:" << reply.serialNumber
            << "R:" << reply.revision << "FW1:" << fw.value(0) << "FW2:" << fw.value(1)
            << "FW3:" << fw.value(2) << "FW4:" << fw.value(3) << "Power:" << reply.powerState
            << "PowerSaveModeVCP:" << reply.powerSaveModeVcp << "HTTPServerModeVCP:" << reply.httpServerModeVcp;
    return index;
}
