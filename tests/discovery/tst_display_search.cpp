// The UDP search against scripted display responders on 127.0.0.x (own
// network namespace: the protocol's port 5320 is fixed).
#include "ScriptedDisplay.h"
#include "discovery/DisplaySearchUDP.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {
const DisplaySearchUDP::Timing kFast{100, 3000, 10};
constexpr qint64 kMs = 1000000; // nanoseconds

QHostAddress loopback(int last)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

qint64 realtimeNs()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Silent targets on 127.2.x.y that note when the kernel received each
// datagram, so pacing is measured on the wire and not by when this thread
// got round to reading.
class SilentTargets
{
public:
    struct Arrival
    {
        int target;
        qint64 ns; // CLOCK_REALTIME
        quint16 sequence;
        quint32 type;
    };
    QList<QHostAddress> addresses;

    ~SilentTargets()
    {
        for (int fd : m_fds)
            ::close(fd);
    }

    bool open(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return false;
            m_fds.push_back(fd);
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
                return false;
            const quint32 host = (127u << 24) | (2u << 16) | quint32(1 + i);
            sockaddr_in at {};
            at.sin_family = AF_INET;
            at.sin_port = htons(5320);
            at.sin_addr.s_addr = htonl(host);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
                return false;
            addresses.append(QHostAddress(host));
        }
        return true;
    }

    // Everything received so far, in order of arrival.
    QList<Arrival> drain()
    {
        for (int i = 0; i < int(m_fds.size()); ++i) {
            for (;;) {
                char data[512];
                char control[256];
                iovec iov { data, sizeof data };
                msghdr msg {};
                msg.msg_iov = &iov;
                msg.msg_iovlen = 1;
                msg.msg_control = control;
                msg.msg_controllen = sizeof control;
                const ssize_t n = ::recvmsg(m_fds[size_t(i)], &msg, 0);
                if (n < 0)
                    break;
                Arrival a { i, 0, 0, 0 };
                for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                        timespec ts {};
                        memcpy(&ts, CMSG_DATA(c), sizeof ts);
                        a.ns = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
                    }
                }
                if (n >= 20) {
                    a.sequence = qFromLittleEndian<quint16>(data + 8);
                    a.type = qFromLittleEndian<quint32>(data + 16);
                }
                m_arrivals.append(a);
            }
        }
        std::sort(m_arrivals.begin(), m_arrivals.end(),
                  [](const Arrival &x, const Arrival &y) { return x.ns < y.ns; });
        return m_arrivals;
    }

private:
    std::vector<int> m_fds;
    QList<Arrival> m_arrivals;
};

// The most datagrams seen within any span of `spanNs`.
int busiestSpan(const QList<SilentTargets::Arrival> &arrivals, qint64 spanNs)
{
    int most = 0;
    for (int i = 0, j = 0; i < arrivals.size(); ++i) {
        while (arrivals.at(i).ns - arrivals.at(j).ns >= spanNs)
            ++j;
        most = qMax(most, i - j + 1);
    }
    return most;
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
        // Every target answered: the search ends at once, long before the
        // repeat it would otherwise send after three ticks (3 s); a busy
        // machine may delay it past the first tick, never to the repeat.
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed()) + " results " + QString::number(results.size())));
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
        search.setTiming(kFast); // list and repeat (35 slots of 10 ms) outlast a 100 ms tick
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

    // The list and the repeats to its silent addresses go out as one stream
    // of at most 11 datagrams per pause; each address is asked again 3 ticks
    // after its own request, and the search ends a tick after the last repeat.
    void targetedTimeline_data()
    {
        QTest::addColumn<int>("silent");
        QTest::addColumn<int>("answering");
        // The list is out before the first repeat falls due: every repeat
        // goes on its own address's time.
        QTest::newRow("list shorter than the repeat delay") << 200 << 4;
        // The list outlasts 3 ticks: the repeats that fell due meanwhile follow it at once.
        QTest::newRow("list longer than the repeat delay") << 480 << 0;
    }
    void targetedTimeline()
    {
        QFETCH(int, silent);
        QFETCH(int, answering);
        SilentTargets probe;
        QVERIFY(probe.open(silent));
        const QList<QHostAddress> live = answering > 0 ? addDisplays(2, answering) : QList<QHostAddress>();
        QCOMPARE(live.size(), answering);
        DisplaySearchUDP search;
        search.setTiming(kFast);
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        qint64 finishedNs = 0;
        connect(&search, &DisplaySearchUDP::finished, &search, [&finishedNs] { finishedNs = realtimeNs(); });
        QCOMPARE(search.setTargetAddresses(live + probe.addresses), 0);
        // The search runs on this thread's event loop: it cannot be more
        // punctual than the loop itself. A probe timer measures how late the
        // loop ran during the search, and the allowances below add that.
        QElapsedTimer loopClock;
        qint64 lastBeat = 0, worstLateNs = 0;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        connect(&beat, &QTimer::timeout, &beat, [&] {
            const qint64 now = loopClock.nsecsElapsed();
            if (lastBeat)
                worstLateNs = qMax(worstLateNs, now - lastBeat - 5 * kMs);
            lastBeat = now;
        });
        loopClock.start();
        beat.start(5);
        QCOMPARE(search.startSearch(1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(finishedNs != 0, 10000);
        beat.stop();
        QCOMPARE(results.size(), answering);
        for (const auto &d : displays)
            QCOMPARE(d->requestsOfType(3), 1); // answered: no repeat

        const QList<SilentTargets::Arrival> arrivals = probe.drain();
        QList<int> seen(silent, 0);
        QList<qint64> first(silent, 0);
        qint64 lastRequest = 0, lastRepeat = 0;
        const qint64 tick = kFast.tickMs * kMs, pause = kFast.pauseMs * kMs, slack = 50 * kMs + worstLateNs;
        for (int i = 0; i < arrivals.size(); ++i) {
            const SilentTargets::Arrival &a = arrivals.at(i);
            QCOMPARE(a.sequence, search.currentSequenceNumber());
            QCOMPARE(a.type, 3u);
            if (seen[a.target]++ == 0) {
                first[a.target] = a.ns;
                lastRequest = a.ns;
                continue;
            }
            lastRepeat = a.ns;
            const qint64 due = first.at(a.target) + 3 * tick;
            QVERIFY2(a.ns >= due - kMs, qPrintable(QStringLiteral("repeat %1 ms after its request")
                                                        .arg((a.ns - first.at(a.target)) / kMs)));
            // Late only behind other datagrams of the stream, never after an idle gap.
            QVERIFY2(a.ns - due <= slack || a.ns - arrivals.at(i - 1).ns <= pause + slack,
                     qPrintable(QStringLiteral("repeat %1 ms after it fell due, %2 ms after the datagram before it")
                                    .arg((a.ns - due) / kMs)
                                    .arg((a.ns - arrivals.at(i - 1).ns) / kMs)));
        }
        QCOMPARE(seen, QList<int>(silent, 2));
        QVERIFY2(busiestSpan(arrivals, pause - kMs) <= 11,
                 qPrintable(QString::number(busiestSpan(arrivals, pause - kMs)) + " datagrams within one pause"));
        const qint64 end = qMax(lastRequest + 4 * tick, lastRepeat + tick);
        QVERIFY2(finishedNs >= end - kMs && finishedNs <= end + 2 * slack,
                 qPrintable(QStringLiteral("ended %1 ms after the last repeat").arg((finishedNs - lastRepeat) / kMs)));
    }

    void restartMidStream()
    {
        SilentTargets probe;
        QVERIFY(probe.open(300));
        const QList<QHostAddress> live = addDisplays(2, 2);
        DisplaySearchUDP search;
        search.setTiming(kFast);
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        QCOMPARE(search.setTargetAddresses(probe.addresses), 0);
        QCOMPARE(search.startSearch(1), 0);
        const quint16 replaced = search.currentSequenceNumber();
        QTest::qWait(50);
        const qint64 restartNs = realtimeNs();
        QCOMPARE(search.setTargetAddresses(live), 0);
        QCOMPARE(search.startSearch(1), 0);
        QTRY_COMPARE(finished.size(), 1); // every target of the new search answered
        QCOMPARE(results.size(), 2);
        // Long past where the replaced search's list and repeats would have run.
        QTest::qWait(8 * kFast.tickMs);
        QCOMPARE(finished.size(), 1);
        const QList<SilentTargets::Arrival> arrivals = probe.drain();
        QVERIFY(!arrivals.isEmpty());
        QVERIFY2(arrivals.size() < probe.addresses.size(), qPrintable(QString::number(arrivals.size())));
        for (const SilentTargets::Arrival &a : arrivals) {
            QCOMPARE(a.sequence, replaced);
            QVERIFY(a.ns <= restartNs);
        }
    }

    void unreachableTargets()
    {
        // Only loopback has a route here: writes to 10.9.0.x fail at once.
        QList<QHostAddress> unreachable;
        for (int i = 1; i <= 15; ++i)
            unreachable << QHostAddress(QStringLiteral("10.9.0.%1").arg(i));
        const QList<QHostAddress> live = addDisplays(2, 1);
        DisplaySearchUDP search;
        search.setTiming(kFast);
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        QCOMPARE(search.setTargetAddresses(unreachable), 0);
        QCOMPARE(search.startSearch(1), -4);
        QVERIFY(!search.isSearching());
        // One reachable address behind more than a batch of unreachable ones still starts it.
        QCOMPARE(search.setTargetAddresses(unreachable + live), 0);
        QCOMPARE(search.startSearch(1), 0);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(results.size(), 1);
        QCOMPARE(displays[0]->requestsOfType(3), 1);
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
