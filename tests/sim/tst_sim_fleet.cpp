// One simulator process holds a whole site: 300 displays, each on its own
// loopback address, all answering one broadcast search and their own
// control and web ports.

#include "DisplaySimulator.h"
#include "WireEncoders.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSet>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

class TestSimFleet final : public QObject
{
    Q_OBJECT
private slots:
    void threeHundredDisplaysAnswer();
    void refusedFleetIsReported();
};

void TestSimFleet::threeHundredDisplaysAnswer()
{
    DisplaySimulator sim;
    // Answers spread over 800 ms as at a real site: 300 answers in the same
    // instant would overflow the default socket receive buffer.
    const QJsonObject fleet { { "answerJitterMs", 800 }, { "generate", QJsonObject { { "firstAddress", "127.0.1.1" }, { "count", 300 },
                                                          { "template", QJsonObject { { "modelName", "CV5-650" },
                                                                                      { "seriesByUdp", 3 },
                                                                                      { "catalogSeries", 3 } } } } } };
    QVERIFY2(sim.start(fleet), qPrintable(sim.errorString()));
    QCOMPARE(sim.displays().size(), 300);

    QUdpSocket app;
    QVERIFY(app.bind(QHostAddress::AnyIPv4, 5320, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    QCOMPARE(app.writeDatagram(Wire::searchDatagram(99, 1, 2), QHostAddress(QStringLiteral("127.255.255.255")), 5320), 128);
    QSet<quint32> answered;
    const QDeadlineTimer deadline(10000);
    while (answered.size() < 300 && !deadline.hasExpired()) {
        if (!app.waitForReadyRead(100))
            continue;
        while (app.hasPendingDatagrams()) {
            QHostAddress from;
            QByteArray d(int(app.pendingDatagramSize()), '\0');
            app.readDatagram(d.data(), d.size(), &from);
            if (d.size() == 256 && Wire::le16(d, 8) == 99)
                answered.insert(from.toIPv4Address());
        }
    }
    QCOMPARE(answered.size(), 300);

    // The last display's control and web ports answer as well.
    const QString last = QHostAddress(*std::max_element(answered.begin(), answered.end())).toString();
    QTcpSocket control;
    control.connectToHost(last, 7142);
    QVERIFY(control.waitForConnected(2000));
    control.write(Wire::frame('A', "C217"));
    QByteArray got;
    while (!got.endsWith('\r') && control.waitForReadyRead(2000))
        got += control.readAll();
    QCOMPARE(Wire::parseAnswer(got).body, "C317" + QByteArray("CV5-650").toHex().toUpper());
    QTcpSocket web;
    web.connectToHost(last, 80);
    QVERIFY(web.waitForConnected(2000));
}

void TestSimFleet::refusedFleetIsReported()
{
    DisplaySimulator sim;
    const QJsonArray outside { QJsonObject { { "address", "192.0.2.10" } } };
    QVERIFY(!sim.start(QJsonObject { { "displays", outside } }));
    QVERIFY2(sim.errorString().contains("exit code 2"), qPrintable(sim.errorString()));
    QVERIFY(!sim.isRunning());
    QCOMPARE(sim.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestSimFleet)
#include "tst_sim_fleet.moc"
