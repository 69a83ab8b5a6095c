// Broadcast search across the network lab (scripts/lab.sh): the application's
// namespace sends to the lab's directed broadcast address, every simulated
// display in the other namespace must answer and be queried over TCP.
#include "discovery/DisplaySearchUDP.h"
#include "discovery/LanInterfaceList.h"
#include "discovery/DisplayQuery.h"

#include <QSignalSpy>
#include <QTest>

class TestDiscoveryLab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerDisplayRecordTypes();
        if (qEnvironmentVariableIsEmpty("ARBENIX_LAB_BROADCAST"))
            QSKIP("runs only inside the network lab (scripts/lab.sh run -- <this test>)");
    }

    void broadcastSearchFindsEveryDisplay()
    {
        const QHostAddress broadcast(qEnvironmentVariable("ARBENIX_LAB_BROADCAST"));
        const int displays = qEnvironmentVariableIntValue("ARBENIX_LAB_DISPLAYS");
        QVERIFY(displays > 0);

        LanInterfaceList lan;
        lan.refresh(true);
        const QList<QHostAddress> targets = lan.broadcastTargets(-2);
        QCOMPARE(targets, QList<QHostAddress>{broadcast});

        DisplaySearchUDP search;
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        QCOMPARE(search.setBroadcastAddresses(targets), 0);
        QCOMPARE(search.startSearch(0), 0);
        QVERIFY(finished.wait(6000)); // product timing: repeat at 3 s, end at 4 s
        QCOMPARE(results.size(), displays);

        QSet<QString> addresses;
        for (const auto &args : results)
            addresses.insert(args.at(0).value<DiscoveryAnswer>().ipAddress.toString());
        QCOMPARE(addresses.size(), displays);

        // Every display found answers its control query too.
        QList<DisplayQuery *> clients;
        QList<DisplayQueryReply> replies;
        for (const QString &address : addresses) {
            auto *client = new DisplayQuery(this);
            connect(client, &DisplayQuery::resultReady, this, [&replies](const DisplayQueryReply &r) { replies << r; });
            client->setRequestFlags(0x7 | 0x1000);
            client->start(QHostAddress(address), 7142, QHostAddress());
            clients << client;
        }
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), displays, 20000);
        for (const DisplayQueryReply &r : replies) {
            QCOMPARE(r.result, 0);
            QVERIFY(!r.modelName.isEmpty());
            QVERIFY(!r.serialNumber.isEmpty());
            QCOMPARE(r.lockStatus, 0);
        }
        qDeleteAll(clients);
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryLab)
#include "tst_discovery_lab.moc"
