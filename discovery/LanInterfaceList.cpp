/*
 * Reduces the platform's network interfaces to a list of IPv4 LAN addresses and picks from it the
 * addresses a broadcast search goes to. The list is empty until a refresh, and each refresh
 * rebuilds it, so an index taken earlier may then mean another entry or none. Real and supplied
 * interfaces pass through the same filter.
 */
#include "discovery/LanInterfaceList.h"

#include <QDebug>

namespace {
bool nonZeroIPv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok && v4 != 0;
}
} // namespace

QList<LanInterfaceList::InterfaceData> LanInterfaceList::platformInterfaces()
{
    QList<InterfaceData> result;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        InterfaceData data;
        data.humanReadableName = iface.humanReadableName();
        data.isValid = iface.isValid();
        data.isUp = iface.flags().testFlag(QNetworkInterface::IsUp);
        data.isLoopback = iface.flags().testFlag(QNetworkInterface::IsLoopBack);
        data.type = iface.type();
        data.addressEntries = iface.addressEntries();
        result.append(data);
    }
    return result;
}

void LanInterfaceList::refresh(bool requireUp)
{
    refreshFrom(platformInterfaces(), requireUp);
}

void LanInterfaceList::refreshFrom(const QList<InterfaceData> &interfaces, bool requireUp)
{
    m_entries.clear();
    QList<QHostAddress> taken;
    for (const InterfaceData &iface : interfaces) {
        if (!iface.isValid || (requireUp && !iface.isUp))
            continue;
        if (iface.type != QNetworkInterface::Ethernet && iface.type != QNetworkInterface::Wifi)
            continue;
        if (iface.isLoopback)
            continue;
        // An interface with several IPv4 addresses gives one entry for each, all under the same
        // name.
        for (const QNetworkAddressEntry &address : iface.addressEntries) {
            if (!nonZeroIPv4(address.ip()) || !nonZeroIPv4(address.netmask()))
                continue;
            // An address reported twice keeps its first entry, so interface order decides which
            // name it shows.
            if (taken.contains(address.ip()))
                continue;
            LanInterfaceEntry entry;
            entry.name = iface.humanReadableName;
            entry.ipAddress = address.ip();
            entry.broadcastAddress = address.broadcast();
            entry.isUp = iface.isUp;
            m_entries.append(entry);
            taken.append(address.ip());
        }
    }
}

int LanInterfaceList::count() const
{
    return int(m_entries.size());
}

LanInterfaceEntry LanInterfaceList::entry(int index) const
{
    // A bad index yields an entry with null addresses, which broadcastTargets relies on.
    if (index < 0 || index >= m_entries.size())
        return {};
    return m_entries.at(index);
}

QList<QHostAddress> LanInterfaceList::allBroadcastAddresses() const
{
    QList<QHostAddress> result;
    for (const LanInterfaceEntry &e : m_entries) {
        if (!e.broadcastAddress.isNull() && !result.contains(e.broadcastAddress))
            result.append(e.broadcastAddress);
    }
    return result;
}

QList<QHostAddress> LanInterfaceList::broadcastTargets(int selectorData) const
{
    if (selectorData == -2) {
        const QList<QHostAddress> all = allBroadcastAddresses();
        for (const QHostAddress &address : all)
            qInfo() << "All UDP broadcast address:" << address.toString();
        return all;
    }
    const QHostAddress address = entry(selectorData).broadcastAddress;
    qInfo() << "UDP broadcast address:" << address.toString();
    // With an index out of range this is a list holding one null address, not an empty list; only
    // the -2 branch can return an empty one.
    return {address};
}
