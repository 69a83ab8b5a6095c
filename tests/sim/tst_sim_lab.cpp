// Runs inside the application namespace of the network lab (scripts/lab.sh):
// a search sent to the lab subnet's directed broadcast address is answered by
// every simulated display, and nothing can leave the lab.

#include "WireEncoders.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QUdpSocket>

// Broadcasts one search into the lab subnet and counts the displays that answer, then checks that
// a packet for an outside address cannot be sent. The broadcast address, the expected number of
// displays and the subnet come from environment variables, and without the first of them
// initTestCase skips the whole run. The two tests share no objects, so neither depends on the
// other.
class TestSimLab final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void directedBroadcastReachesEveryDisplay();
    void nothingLeavesTheLab();
};

void TestSimLab::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ARBENIX_LAB_BROADCAST"))
        QSKIP("not inside the network lab (run through scripts/lab.sh run)");
}

void TestSimLab::directedBroadcastReachesEveryDisplay()
{
    const QHostAddress broadcast(qEnvironmentVariable("ARBENIX_LAB_BROADCAST"));
    // An unset or non-numeric variable reads as 0, which the next check rejects; otherwise the
    // loop would end at once with 0 answers equal to 0 expected.
    const int expected = qEnvironmentVariableIntValue("ARBENIX_LAB_DISPLAYS");
    QVERIFY(expected > 0);
    QUdpSocket app;
    QVERIFY2(app.bind(QHostAddress::AnyIPv4, 5320), qPrintable(app.errorString()));
    const QByteArray search = Wire::searchDatagram(0x4242, 7, 2);
    QCOMPARE(app.writeDatagram(search, broadcast, 5320), 128);
    QSet<QString> answered;
    const QDeadlineTimer deadline(4000);
    while (!deadline.hasExpired() && answered.size() < expected) {
        if (!app.waitForReadyRead(100))
            continue;
        while (app.hasPendingDatagrams()) {
            QHostAddress from;
            QByteArray d(int(app.pendingDatagramSize()), '\0');
            app.readDatagram(d.data(), d.size(), &from);
            // Size 256 drops the test's own 128-byte search, and the echoed sequence number 0x4242
            // and type 2 drop unrelated traffic. The set counts a display that answers twice once.
            if (d.size() == 256 && Wire::le16(d, 8) == 0x4242 && Wire::le32(d, 16) == 2)
                answered.insert(QHostAddress(from.toIPv4Address()).toString());
        }
    }
    QCOMPARE(answered.size(), expected);
    const QString subnet = qEnvironmentVariable("ARBENIX_LAB_SUBNET"); // e.g. 10.213.0.0/24
    const auto net = QHostAddress::parseSubnet(subnet);
    for (const QString &a : answered)
        QVERIFY2(QHostAddress(a).isInSubnet(net), qPrintable(a));
}

void TestSimLab::nothingLeavesTheLab()
{
    // No default route: anything outside the lab subnet is unreachable.
    QProcess ip;
    ip.start(QStringLiteral("ip"), { QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show") });
    QVERIFY(ip.waitForFinished(60000));
    const QString routes = QString::fromLocal8Bit(ip.readAllStandardOutput());
    QVERIFY2(!routes.contains(QLatin1String("default")), qPrintable(routes));
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::AnyIPv4, 0));
    // With no matching route the send itself fails, so -1 is the passing result.
    QCOMPARE(probe.writeDatagram(QByteArray(128, 'x'), QHostAddress(QStringLiteral("192.0.2.1")), 5320), -1);
}

QTEST_GUILESS_MAIN(TestSimLab)
#include "tst_sim_lab.moc"
