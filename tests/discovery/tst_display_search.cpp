// The UDP search against scripted display responders on 127.0.0.x (own
// network namespace: the protocol's port 5320 is fixed).
#include "ScriptedDisplay.h"
#include "discovery/DisplaySearchUDP.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

namespace {
const DisplaySearchUDP::Timing kFast{100, 3000, 10};

QHostAddress loopback(int last)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}
} // namespace

class TestDisplaySearch : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<ScriptedDiscovery>> displays;

    QList<QHostAddress> addDisplays(int first, int count)
    {
        QList<QHostAddress> addresses;
        for (int i = 0; i < count; ++i) {
            auto d = std::make_unique<ScriptedDiscovery>();
            if (!d->listen(loopback(first + i)))
                return {};
            addresses.append(loopback(first + i));
            displays.push_back(std::move(d));
        }
        return addresses;
    }

private slots:
    void initTestCase()
    {
        registerDisplayRecordTypes();
        if (QNetworkInterface::allInterfaces().size() > 1)
            QSKIP("needs a private network namespace (run through ctest as root)");
    }
    void cleanup() { displays.clear(); }

    void addressLists()
    {
        DisplaySearchUDP search;
        const QHostAddress a(QStringLiteral("10.0.0.255")), b(QStringLiteral("10.1.255.255"));
        QCOMPARE(search.setBroadcastAddresses({a, a, b}), 0);
        QCOMPARE(search.setBroadcastAddresses({a, QHostAddress(), b}), -1);
        QCOMPARE(search.setTargetAddresses({loopback(2), QHostAddress(QStringLiteral("0.0.0.0"))}), -1);
        QCOMPARE(search.setTargetAddresses({QHostAddress(QStringLiteral("::1"))}), -1);
        QCOMPARE(search.startSearch(1), -2); // the refused list left the targets empty
        QCOMPARE(search.setBroadcastAddresses({}), 0);
        QCOMPARE(search.startSearch(0), -2);
        // Only loopback here: a directed broadcast has no route, nothing is sent.
        QCOMPARE(search.setBroadcastAddresses({a}), 0);
        QCOMPARE(search.startSearch(0), -4);
        QVERIFY(!search.isSearching());
    }

    void portHeldByAnotherProgram()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 5320, QAbstractSocket::DontShareAddress));
        DisplaySearchUDP search;
        QCOMPARE(search.setTargetAddresses({loopback(2)}), 0);
        QCOMPARE(search.startSearch(1), -1);
        holder.close();
        QCOMPARE(search.startSearch(1), 0); // binds again at the next start
    }

    void targetedSearchOfTwenty()
    {
        const QList<QHostAddress> targets = addDisplays(10, 20);
        QCOMPARE(targets.size(), 20);
        DisplaySearchUDP search; // product timing: the end must come long before the first tick
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        QCOMPARE(search.setTargetAddresses(targets), 0);
        QElapsedTimer t;
        t.start();
        QCOMPARE(search.startSearch(1), 0);
        QTRY_COMPARE(finished.size(), 1);
        // Every target answered: the search ends at once, before the first tick.
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed()) + " results " + QString::number(results.size())));
        QCOMPARE(results.size(), 20);
        QSet<QString> found;
        for (const auto &args : results) {
            const auto info = args.at(0).value<DiscoveryAnswer>();
            found.insert(info.ipAddress.toString());
            QCOMPARE(info.modelName, QString("P556"));
            QCOMPARE(info.ip2Address.toIPv4Address(), info.ipAddress.toIPv4Address() + 0x100);
        }
        QCOMPARE(found.size(), 20);
        QTest::qWait(300);
        QCOMPARE(finished.size(), 1);
        for (const auto &d : displays)
            QCOMPARE(d->requestsOfType(3), 1); // no repeat after an early end
    }

    void repeatGoesOnlyToSilentTargets()
    {
        const QList<QHostAddress> targets = addDisplays(2, 3);
        displays[2]->answerType = 0; // 127.0.0.4 never answers
        DisplaySearchUDP search;
        search.setTiming(kFast);
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        search.setTargetAddresses(targets);
        QElapsedTimer t;
        t.start();
        QCOMPARE(search.startSearch(1), 0);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(t.elapsed() >= 4 * kFast.tickMs - 20);
        QCOMPARE(results.size(), 2);
        QCOMPARE(displays[0]->requestsOfType(3), 1);
        QCOMPARE(displays[1]->requestsOfType(3), 1);
        QCOMPARE(displays[2]->requestsOfType(3), 2);
        QVERIFY(search.answeredSenders().contains(loopback(2)));

        // Senders are remembered across searches: the next repeat also skips them.
        displays[0]->answerType = 0;
        QCOMPARE(search.startSearch(1), 0);
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(displays[0]->requestsOfType(3), 2);
        QCOMPARE(displays[2]->requestsOfType(3), 4);
    }

    // Hundreds of answers arrive faster than they are handled: every one is
    // still reported once, the repeat reaches every silent target before the
    // search ends.
    void largeTargetListWithRepeat()
    {
        const QList<QHostAddress> targets = addDisplays(10, 240);
        QCOMPARE(targets.size(), 240);
        for (size_t i = 100; i < displays.size(); ++i)
            displays[i]->answerType = 0; // 140 silent targets
        DisplaySearchUDP search;
        search.setTiming(kFast); // the repeat (13 pauses of 10 ms) outlasts a 100 ms tick
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        QCOMPARE(search.setTargetAddresses(targets), 0);
        QCOMPARE(search.startSearch(1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(results.size(), 100);
        QSet<quint32> found;
        for (const auto &args : results)
            found.insert(args.at(0).value<DiscoveryAnswer>().ipAddress.toIPv4Address());
        QCOMPARE(found.size(), 100);
        for (size_t i = 0; i < displays.size(); ++i)
            QCOMPARE(displays[i]->requestsOfType(3), i < 100 ? 1 : 2);
    }

    void acceptanceRules()
    {
        const QList<QHostAddress> targets = addDisplays(2, 6);
        displays[0]->answerType = 2;     // broadcast answer: acknowledged
        displays[1]->sequenceOffset = -1; // late answer to an older search
        displays[2]->sequenceOffset = 5;
        displays[2]->answerType = 8;     // type 8: no checks
        displays[3]->answerType = 2;
        displays[3]->idChar = 165;       // acknowledged, then ignored
        displays[4]->answersPerRequest = 3;
        displays[5]->idChar = 164;
        DisplaySearchUDP search;
        search.setTiming(kFast);
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        search.setTargetAddresses(targets);
        QCOMPARE(search.startSearch(1), 0);
        QTRY_COMPARE(finished.size(), 1);
        QStringList found;
        for (const auto &args : results)
            found << args.at(0).value<DiscoveryAnswer>().ipAddress.toString();
        found.sort();
        QCOMPARE(found, QStringList({"127.0.0.2", "127.0.0.4", "127.0.0.6", "127.0.0.7"}));
        QCOMPARE(displays[0]->requestsOfType(5), 1);
        QCOMPARE(displays[3]->requestsOfType(5), 1); // answered, so not asked again at the repeat
        QCOMPARE(displays[2]->requestsOfType(5), 0);
        const QByteArray ack = displays[0]->received.at(1);
        QCOMPARE(ack.size(), 256);
        QCOMPARE(ack.left(16), displays[0]->received.at(0).left(16));
    }

    void foreignAnswersInABroadcastSearch()
    {
        // Answers of type 3 count only from addresses of the targeted list.
        const QList<QHostAddress> targets = addDisplays(2, 2);
        DisplaySearchUDP search;
        search.setTiming(kFast);
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        search.setTargetAddresses({targets.at(0)});
        // Broadcast targets here are plain addresses: loopback has no broadcast.
        QCOMPARE(search.setBroadcastAddresses(targets), 0);
        QCOMPARE(search.startSearch(0), 0);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<DiscoveryAnswer>().ipAddress, targets.at(0));
        QCOMPARE(displays[1]->requestsOfType(2), 2); // a broadcast search repeats to every address
    }

    void restartIgnoresTheOldSearch()
    {
        const QList<QHostAddress> targets = addDisplays(2, 1);
        DisplaySearchUDP search;
        search.setTiming(kFast);
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        search.setTargetAddresses(targets);
        const quint16 before = search.currentSequenceNumber();
        QCOMPARE(search.startSearch(1), 0);
        QCOMPARE(search.currentSequenceNumber(), quint16(before + 1));
        QCOMPARE(search.startSearch(1), 0); // the first one's answer now carries an old number
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(results.size(), 1);
        QTest::qWait(5 * kFast.tickMs);
        QCOMPARE(finished.size(), 1);
    }

    void oddDatagramsAreDiscarded()
    {
        const QList<QHostAddress> targets = addDisplays(2, 1);
        DisplaySearchUDP search;
        search.setTiming(kFast);
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        displays[0]->answerType = 0;
        search.setTargetAddresses(targets);
        QCOMPARE(search.startSearch(1), 0);
        QUdpSocket junk;
        QVERIFY(junk.bind(loopback(9), 0));
        for (int size : {0, 1, 255, 257, 4000})
            junk.writeDatagram(QByteArray(size, 'Z'), QHostAddress::LocalHost, 5320);
        QByteArray zeros(256, '\0');
        junk.writeDatagram(zeros, QHostAddress::LocalHost, 5320);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(results.size(), 0);
        QCOMPARE(search.answeredSenders().count(loopback(9)), 6);
    }
};

QTEST_GUILESS_MAIN(TestDisplaySearch)
#include "tst_display_search.moc"
