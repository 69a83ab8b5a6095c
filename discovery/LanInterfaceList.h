#pragma once
// The PC's usable IPv4 LAN interfaces and the directed broadcast addresses
// the broadcast search is sent to.

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QString>

struct LanInterfaceEntry
{
    QString name;
    QHostAddress ipAddress;
    QHostAddress broadcastAddress;
    bool isUp = false;
};

class LanInterfaceList final
{
public:
    // What the enumeration needs to know of one platform interface; lets the
    // filtering rules run on made-up interfaces as well as on the real ones.
    struct InterfaceData
    {
        QString humanReadableName;
        bool isValid = true;
        bool isUp = true;
        bool isLoopback = false;
        QNetworkInterface::InterfaceType type = QNetworkInterface::Ethernet;
        QList<QNetworkAddressEntry> addressEntries;
    };

    static QList<InterfaceData> platformInterfaces();

    void refresh(bool requireUp);
    void refreshFrom(const QList<InterfaceData> &interfaces, bool requireUp);

    int count() const;
    LanInterfaceEntry entry(int index) const;
    QList<QHostAddress> allBroadcastAddresses() const;
    // -2: every broadcast address; otherwise the one of entry(selectorData).
    QList<QHostAddress> broadcastTargets(int selectorData) const;

private:
    QList<LanInterfaceEntry> m_entries;
};
