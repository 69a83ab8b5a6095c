// The LAN interface list on real interfaces made inside a private network
// namespace: two links on one subnet, a link with two subnets, a down link.
#include "discovery/LanInterfaceList.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QTest>

namespace {
// QProcess::execute blocks until the command ends and returns a negative value if it cannot start
// or crashes, so those cases count as failure too.
bool ip(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}
} // namespace

class TestLanInterfaces : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A fresh namespace holds only the loopback device; more than one interface means a shared
        // one, so the skip comes before any link is created.
        if (QNetworkInterface::allInterfaces().size() > 1)
            QSKIP("needs a private network namespace (run through ctest as root)");
        const bool made = ip({"link", "add", "arbl0", "type", "veth", "peer", "name", "arbl1"})
            && ip({"link", "add", "arbl2", "type", "veth", "peer", "name", "arbl3"})
            && ip({"addr", "add", "10.20.0.1/24", "brd", "+", "dev", "arbl0"})
            && ip({"addr", "add", "10.21.0.1/16", "brd", "+", "dev", "arbl0"})
            && ip({"addr", "add", "10.20.0.2/24", "brd", "+", "dev", "arbl1"})
            && ip({"addr", "add", "10.30.0.1/24", "brd", "+", "dev", "arbl2"})
            && ip({"link", "set", "arbl0", "up"}) && ip({"link", "set", "arbl1", "up"});
        if (!made)
            QSKIP("cannot create links here");
    }

    void usableInterfacesOnly()
    {
        LanInterfaceList lan;
        lan.refresh(true);
        QStringList seen;
        // Entries are per address, not per link, so arbl0 appears twice.
        for (int i = 0; i < lan.count(); ++i)
            seen << lan.entry(i).name + "=" + lan.entry(i).ipAddress.toString();
        seen.sort();
        QCOMPARE(seen, QStringList({"arbl0=10.20.0.1", "arbl0=10.21.0.1", "arbl1=10.20.0.2"}));
        QList<QHostAddress> all = lan.allBroadcastAddresses();
        std::sort(all.begin(), all.end(), [](const QHostAddress &a, const QHostAddress &b) {
            return a.toIPv4Address() < b.toIPv4Address();
        });
        QCOMPARE(all, QList<QHostAddress>({QHostAddress(QStringLiteral("10.20.0.255")),
                                           QHostAddress(QStringLiteral("10.21.255.255"))}));

        lan.refresh(false); // the down link counts when up is not required
        bool downSeen = false;
        for (int i = 0; i < lan.count(); ++i)
            downSeen |= lan.entry(i).name == "arbl2" && !lan.entry(i).isUp;
        QVERIFY(downSeen);
    }

    void cleanupTestCase()
    {
        // Deleting one end of a veth pair removes its peer, so arbl1 and arbl3 go as well.
        ip({"link", "del", "arbl0"});
        ip({"link", "del", "arbl2"});
    }
};

QTEST_GUILESS_MAIN(TestLanInterfaces)
#include "tst_lan_interfaces.moc"
