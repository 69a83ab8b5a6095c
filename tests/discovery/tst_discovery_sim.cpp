// Discovery and control against the display simulator over real sockets, in
// a private network namespace: a targeted search of a fleet, the control
// queries for each kind of display, and the simulator's fault knobs.
#include "DisplaySimulator.h"
#include "discovery/DisplaySearchUDP.h"
#include "discovery/DisplayQuery.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTest>

namespace {
// The simulator tests take their waits and time limits from replyMs, so a new value here also
// moves the pause in query() and the bounds in faults().
const DisplayQuery::Timing kFast{2000, 400, 1500};

// Builds one display record from common defaults, so that a test display names only what makes it
// differ. The fourth component is empty, which is why the version check further down compares only
// the first three.
QJsonObject display(const char *address, const QJsonObject &extra = {})
{
    QJsonObject d{{"address", address}, {"modelName", "CV5-650"}, {"serial", "53000013"},
                  {"seriesByUdp", 3}, {"catalogSeries", 3}, {"revision", "3.40"},
                  {"components", QJsonArray{"3.40", "1.12", "0.98", ""}}, {"assetTag", "Gate A12"}};
    // Inserting an existing key replaces its value, so extra wins over the defaults: modelName
    // "CV4-551" takes the place of "CV5-650", while a key such as address2 is added. Nested
    // objects are replaced whole, not merged.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}
} // namespace

// All test functions share one simulator, and the changes a query makes to a display stay for the
// functions after it. Qt Test runs the slots in the order of declaration, so moving one can alter
// the state another expects.
class TestDiscoverySim : public QObject
{
    Q_OBJECT

    DisplaySimulator sim;

    // Runs one query to its end and copies the reply to out. It returns false, leaving out
    // untouched, when no result came or more than one. An empty second string becomes a null
    // address.
    bool query(quint32 bits, const QString &main, const QString &second, DisplayQueryReply *out, int limitMs = 15000)
    {
        DisplayQuery client;
        client.setTiming(kFast);
        // The spy has to exist before start(), or an early result would go uncounted.
        QSignalSpy spy(&client, &DisplayQuery::resultReady);
        client.setRequestFlags(int(bits));
        client.start(QHostAddress(main), 7142, QHostAddress(second));
        QElapsedTimer t;
        t.start();
        // qWait runs the event loop, which the client's sockets and timers need in order to make
        // progress.
        while (spy.isEmpty() && t.elapsed() < limitMs)
            QTest::qWait(20);
        // Waits two more reply time-outs, 800 ms here, so that a wrongly repeated result is
        // counted too. A result that arrives just after limitMs also falls into this pause and is
        // accepted; faults() therefore measures the time itself.
        QTest::qWait(2 * kFast.replyMs);
        if (spy.size() != 1)
            return false;
        *out = spy.at(0).at(0).value<DisplayQueryReply>();
        return true;
    }

private slots:
    void initTestCase()
    {
        // Done before any spy is made, because the results are stored as variants and read back
        // with value().
        registerDisplayRecordTypes();
        // A namespace with nothing but loopback shows one interface. More than one means the
        // host's own network, and skipping here skips every test function.
        if (QNetworkInterface::allInterfaces().size() > 1)
            QSKIP("needs a private network namespace (run through ctest as root)");
        const QJsonObject fleet{
            {"timeScale", 1.0},
            {"displays",
             QJsonArray{
                 display("127.0.0.11", {{"modelName", "CV4-551"}, {"seriesByUdp", 1}, {"versionCommands", "older"},
                                        {"powerState", 4}, {"powerSave", 0}}),
                 display("127.0.0.12", {{"versionCommands", "newer"}, {"address2", "127.0.1.12"}, {"webLocked", true}}),
                 display("127.0.0.13", {{"address2", "127.0.1.13"}, {"address2Reachable", false},
                                        {"powerSave", -1}, {"powerSaveModeVcp", -1}}),
                 display("127.0.0.14", {{"address2", "127.0.1.14"}, {"address2PageEmpty", true},
                                        {"webServer", false}, {"httpServerMode", 1}}),
                 display("127.0.0.15", {{"faults", QJsonObject{{"udp", QJsonArray{"wrongSequence"}}}}}),
                 display("127.0.0.16", {{"faults", QJsonObject{{"tcp", QJsonArray{QJsonObject{{"fault", "noAnswer"}}}}}}}),
                 display("127.0.0.17", {{"faults", QJsonObject{{"tcp", QJsonArray{QJsonObject{{"fault", "badCheckCode"}, {"match", "C216"}}}}}}}),
                 display("127.0.0.18", {{"faults", QJsonObject{{"tcp", QJsonArray{QJsonObject{{"fault", "drop"}}}}}}}),
                 display("127.0.0.19", {{"faults", QJsonObject{{"tcpRefuse", true}}}}),
                 display("127.0.0.20", {{"faults", QJsonObject{{"tcp", QJsonArray{QJsonObject{{"fault", "drop"}, {"match", "C216"}, {"times", 1}}}}}}}),
                 display("127.0.0.21", {{"catalogSeries", 0}}),
             }},
            {"generate", QJsonArray{QJsonObject{{"firstAddress", "127.0.3.1"}, {"count", 20},
                                                {"template", display("0.0.0.0", {{"modelName", "QHD-860"}, {"seriesByUdp", 2}})}}}}};
        QVERIFY2(sim.start(fleet), qPrintable(sim.errorString()));
    }

    void targetedSearchOfTwenty()
    {
        QList<QHostAddress> targets;
        // These addresses must match firstAddress and count of the generated group in
        // initTestCase().
        for (int i = 1; i <= 20; ++i)
            targets << QHostAddress(QStringLiteral("127.0.3.%1").arg(i));
        DisplaySearchUDP search;
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        QCOMPARE(search.setTargetAddresses(targets), 0);
        QCOMPARE(search.startSearch(1), 0);
        // wait() sees only a signal emitted after it is called. If the search finished before
        // that, wait() times out and returns false, and the size check still accepts the run.
        QVERIFY(finished.wait(2000) || finished.size() == 1); // all answer: ends before the first tick
        QCOMPARE(finished.size(), 1);
        QCOMPARE(results.size(), 20);
        // The expected values come from the simulator rather than from the template, since mac,
        // for one, is not set by display().
        QHash<QString, QJsonObject> fleet;
        for (const QJsonValue &v : sim.displays())
            fleet.insert(v.toObject().value("address").toString(), v.toObject());
        QSet<QString> seen;
        for (const auto &args : results) {
            const auto info = args.at(0).value<DiscoveryAnswer>();
            const QJsonObject d = fleet.value(info.ipAddress.toString());
            // An unknown sender gives an empty object. Checking that first makes the failure name
            // the address instead of showing a mismatch of empty fields.
            QVERIFY2(!d.isEmpty(), qPrintable(info.ipAddress.toString()));
            QCOMPARE(info.modelName, d.value("modelName").toString());
            QCOMPARE(info.macAddress, d.value("mac").toString());
            QCOMPARE(info.revision, d.value("revision").toString());
            // The template overrides the default series 3 with 2, so this shows that the value was
            // read from the answer.
            QCOMPARE(int(info.seriesByUdp), 2);
            QVERIFY(info.ip2Address.isNull());
            seen.insert(info.ipAddress.toString());
        }
        // Twenty results from twenty distinct addresses mean that no display was reported twice.
        QCOMPARE(seen.size(), 20);
    }

    void broadcastSearchFindsEveryDisplay()
    {
        // Every display of the fleet hears the loopback broadcast address.
        DisplaySearchUDP search;
        search.setTiming({200, 3000, 10});
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        QCOMPARE(search.setBroadcastAddresses({QHostAddress(QStringLiteral("127.255.255.255"))}), 0);
        // Requests logged from this number on belong to this search; without the mark, earlier
        // traffic to the same display would be counted as well.
        const int since = sim.nextRequestSeq();
        QCOMPARE(search.startSearch(0), 0);
        // QTRY_COMPARE keeps the event loop running and gives up after five seconds by default, so
        // the timing set above has to let the search end within that.
        QTRY_COMPARE(finished.size(), 1);
        QSet<QString> found;
        for (const auto &args : results)
            found.insert(args.at(0).value<DiscoveryAnswer>().ipAddress.toString());
        QSet<QString> expected;
        for (const QJsonValue &v : sim.displays())
            expected.insert(v.toObject().value("address").toString());
        expected.remove("127.0.0.15"); // answers with a wrong sequence number
        // The sets show who was found but hide duplicates, so the plain number of results is
        // compared as well.
        QCOMPARE(found, expected);
        QCOMPARE(results.size(), expected.size()); // the repeat at 3 ticks adds no duplicates
        int acknowledgements = 0;
        for (const QJsonValue &v : sim.requests("127.0.0.11", since))
            acknowledgements += v.toObject().value("kind").toString() == "acknowledgement" ? 1 : 0;
        QCOMPARE(acknowledgements, 2); // one for the search, one for its repeat
    }

    void oldSequenceNumberIgnored()
    {
        DisplaySearchUDP search;
        search.setTiming({100, 3000, 10});
        QSignalSpy results(&search, &DisplaySearchUDP::resultReady);
        QSignalSpy finished(&search, &DisplaySearchUDP::finished);
        search.setTargetAddresses({QHostAddress(QStringLiteral("127.0.0.15")), QHostAddress(QStringLiteral("127.0.0.13"))});
        QCOMPARE(search.startSearch(1), 0);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(results.size(), 1);
        const auto info = results.at(0).at(0).value<DiscoveryAnswer>();
        QCOMPARE(info.ipAddress, QHostAddress(QStringLiteral("127.0.0.13")));
        // The second address is reported as the display states it, although the simulator has it
        // set as unreachable; testing it is left to the control query.
        QCOMPARE(info.ip2Address, QHostAddress(QStringLiteral("127.0.1.13")));
        // The rejected answer gives no result, yet its sender is still remembered as having
        // answered.
        QVERIFY(search.answeredSenders().contains(QHostAddress(QStringLiteral("127.0.0.15"))));
    }

    void searchQueryOfAnOlderDisplay()
    {
        DisplayQueryReply r;
        // The bits the search asks of a display of an older series without versions in its answer.
        const quint32 bits = 0x7 | 0x8 | 0x40 | 0x20 | 0x100 | 0x1000 | 0x2000 | 0x800000 | 0x100000;
        QVERIFY(query(bits, "127.0.0.11", QString(), &r));
        QCOMPARE(r.result, 0);
        QCOMPARE(r.modelName, QString("CV4-551"));
        QCOMPARE(r.serialNumber, QString("53000013"));
        // The power state and the power-save mode below are the fleet's starting values.
        // powerAndPowerSaveCommands() changes the same display, so this function has to run before
        // it.
        QCOMPARE(r.powerState, 4);
        QCOMPARE(r.revision, QString("3.40"));
        QCOMPARE(r.assetTag, QString("Gate A12"));
        QCOMPARE(r.lockStatus, 0);
        QCOMPARE(r.powerSaveMode, 0);
        // The fleet entry sets neither this mode nor the web server mode below, so both values are
        // the simulator's own defaults.
        QCOMPARE(r.powerSaveModeVcp, 2);
        QCOMPARE(r.httpServerModeVcp, 2);
    }

    void newerCommandsAndProbes()
    {
        DisplayQueryReply r;
        QVERIFY(query(0x1 | 0x8 | 0x200 | 0x1000, "127.0.0.12", "127.0.1.12", &r));
        QCOMPARE(r.result, 0);
        // C03F is not supported: CA0200 follows it.
        QCOMPARE(r.revision, QString("3.40"));
        // This display has webLocked set, which the lock probe reports as 1; the display without
        // it gave 0.
        QCOMPARE(r.lockStatus, 1);
        QCOMPARE(r.ip2Status, 0);
        const int since = sim.nextRequestSeq();
        // C03E is not supported either: neither CA0200 nor CA02nn follow it.
        QVERIFY(query(0x10 | 0x20 | 0x40, "127.0.0.12", QString(), &r));
        QCOMPARE(r.result, 0);
        QVERIFY(r.revision.isEmpty());
        QVERIFY(r.firmwareVersions.at(0).isEmpty());
        QStringList bodies;
        for (const QJsonValue &v : sim.requests("127.0.0.12", since)) {
            const QJsonObject o = v.toObject();
            // The log also holds entries of other kinds, such as acknowledgements, so only TCP
            // entries with a body count as control requests.
            if (o.value("proto").toString() == "tcp" && o.contains("body"))
                bodies << o.value("body").toString();
        }
        QVERIFY2(bodies == QStringList({"C03E"}), qPrintable(bodies.join(",")));

        // Without 0x10 no C03E is sent whose refusal could cancel the CA02 requests, so the same
        // display now gives its versions.
        QVERIFY(query(0x20 | 0x40, "127.0.0.12", QString(), &r));
        QCOMPARE(r.firmwareVersions.mid(0, 3), QStringList({"3.40", "1.12", "0.98"}));
    }

    void unreachableAndSilentWeb()
    {
        DisplayQueryReply r;
        // The fleet gives this display -1 for both power-save values, yet the reply tells the two
        // cases apart: -2 for the command and -1 for the parameter.
        QVERIFY(query(0x200 | 0x1000 | 0x2000 | 0x800000, "127.0.0.13", "127.0.1.13", &r));
        QCOMPARE(r.ip2Status, 1);
        QCOMPARE(r.powerSaveMode, -2);    // command not supported: not read
        QCOMPARE(r.powerSaveModeVcp, -1); // parameter answered with an error: not available
        QVERIFY(query(0x200 | 0x1000 | 0x100000, "127.0.0.14", "127.0.1.14", &r));
        QCOMPARE(r.ip2Status, 1);   // empty page
        QCOMPARE(r.lockStatus, 2);  // web server off
        QCOMPARE(r.httpServerModeVcp, 1);
        QVERIFY(query(0x200, "127.0.0.14", "0.0.0.0", &r));
        QCOMPARE(r.ip2Status, 1);
    }

    // Each change is checked in the reply and, for the first two, in the simulator's own state, so
    // a reply that merely repeated the request would not be enough. The display is left with power
    // state 4, as at the start, but with power-save 1 instead of 0.
    void powerAndPowerSaveCommands()
    {
        DisplayQueryReply r;
        QVERIFY(query(0x400, "127.0.0.11", QString(), &r));
        QCOMPARE(r.result, 0);
        QCOMPARE(r.powerState, 1);
        QCOMPARE(sim.display("127.0.0.11").value("powerState").toInt(), 1);
        QVERIFY(query(0x10000, "127.0.0.11", QString(), &r));
        QCOMPARE(r.powerSaveMode, 1);
        QCOMPARE(sim.display("127.0.0.11").value("powerSave").toInt(), 1);
        QVERIFY(query(0x800, "127.0.0.11", QString(), &r));
        QCOMPARE(r.powerState, 4);
    }

    void updatePreparationRequests()
    {
        DisplayQueryReply r;
        // Several settings travel in one query. The web server mode starts at 1 in the fleet
        // entry, so the 2 found below proves that the request took effect.
        QVERIFY(query(0x80 | 0x4000 | 0x200000 | 0x2000000 | 0x20000 | 0x40000 | 0x80000, "127.0.0.14", QString(), &r));
        QCOMPARE(r.result, 0);
        QCOMPARE(r.vcp023EChar, QString("A"));
        QCOMPARE(r.powerSaveMode, 2);
        QCOMPARE(r.httpServerModeVcp, 2);
        QCOMPARE(r.powerSaveModeVcp, 2);
        const QJsonObject state = sim.display("127.0.0.14");
        QCOMPARE(state.value("powerSave").toInt(), 2);
        QCOMPARE(state.value("httpServerMode").toInt(), 2);
        // Sets both modes back to 1 and reads them in the same query. The power-save setting is
        // not touched and stays at 2.
        QVERIFY(query(0x400000 | 0x1000000 | 0x100000 | 0x800000, "127.0.0.14", QString(), &r));
        QCOMPARE(r.httpServerModeVcp, 1);
        QCOMPARE(r.powerSaveModeVcp, 1);
        QCOMPARE(sim.display("127.0.0.14").value("httpServerMode").toInt(), 1);
    }

    // Each kind of setting request, refused by the display (result 01) and
    // then accepted: a refusal fails the query and changes nothing, and the
    // request sent is the same either way.
    void refusedSetRequests_data()
    {
        // The body is both the text the simulator is told to refuse and the request expected on
        // the wire. The key names the state to compare, and an empty key means there is none.
        QTest::addColumn<quint32>("bit");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // In the rows with a numeric state, the last digit of the body is the value that follows:
        // C203D60001 leads to 1. The starting value always differs from it, so a change cannot go
        // unnoticed.
        QTest::newRow("power on") << 0x400u << "C203D60001" << "powerState" << 2 << 1;
        QTest::newRow("power off") << 0x800u << "C203D60004" << "powerState" << 1 << 4;
        QTest::newRow("power-save setting Off") << 0x4000u << "CA0B0102" << "powerSave" << 0 << 2;
        QTest::newRow("power-save setting Auto Power Save") << 0x8000u << "CA0B0100" << "powerSave" << 2 << 0;
        QTest::newRow("power-save setting Auto Standby") << 0x10000u << "CA0B0101" << "powerSave" << 0 << 1;
        // The new challenge is not known beforehand, so the -1 is never compared; the test uses
        // the value from the reply instead.
        QTest::newRow("upload permission") << 0x20000u << "13070001" << "challenge" << 0 << -1;
        QTest::newRow("update start") << 0x40000u << "13030001" << "" << 0 << 0;
        QTest::newRow("web server on") << 0x200000u << "11F00002" << "httpServerMode" << 1 << 2;
        QTest::newRow("web server off") << 0x400000u << "11F00001" << "httpServerMode" << 2 << 1;
        QTest::newRow("power-save mode 1") << 0x1000000u << "11EE0001" << "powerSaveModeVcp" << 2 << 1;
        QTest::newRow("power-save mode Normal") << 0x2000000u << "11EE0002" << "powerSaveModeVcp" << 1 << 2;
    }
    void refusedSetRequests()
    {
        QFETCH(quint32, bit);
        QFETCH(QString, body);
        QFETCH(QString, key);
        QFETCH(int, before);
        QFETCH(int, after);
        const QString address = QStringLiteral("127.0.0.21");
        // The refused round comes first. The second passes an empty list, which lifts the refusal,
        // and the starting value is set anew in both rounds.
        for (const bool refused : {true, false}) {
            QJsonObject settings{{"faults", QJsonObject{{"refuseSetRequests", refused ? QJsonArray{body} : QJsonArray{}}}}};
            if (!key.isEmpty() && key != QLatin1String("challenge"))
                settings.insert(key, before);
            QVERIFY(sim.setDisplay(address, settings));
            const int since = sim.nextRequestSeq();
            // Taken before the query, because a refused request must leave the challenge as it
            // was.
            const int challengeBefore = sim.display(address).value("challenge").toInt();
            DisplayQueryReply r;
            QVERIFY(query(bit, address, QString(), &r));
            QCOMPARE(r.result, refused ? -3003 : 0);
            QStringList sent;
            for (const QJsonValue &request : sim.requests(address, since)) {
                const QJsonObject o = request.toObject();
                if (o.value("proto").toString() == QLatin1String("tcp") && o.contains("body"))
                    sent << o.value("body").toString();
            }
            // Exactly one request is expected, so a refusal must not lead to another try.
            QCOMPARE(sent, QStringList{body});
            const QJsonObject state = sim.display(address);
            if (key == QLatin1String("challenge"))
                QCOMPARE(state.value(key).toInt(), refused ? challengeBefore : r.vcp1307Value);
            else if (!key.isEmpty())
                QCOMPARE(state.value(key).toInt(), refused ? before : after);
        }
    }

    void faults_data()
    {
        // The limits come from the number of time-outs a fault may cost plus a margin. For the
        // silent display that is 4 * 400 + 2 * 400 + 3000 = 5400 ms.
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("limitMs");
        // Never answers: four tries of the first request, then one of each other.
        QTest::newRow("no answer") << "127.0.0.16" << -1 << 4 * kFast.replyMs + 2 * kFast.replyMs + 3000;
        QTest::newRow("bad check code") << "127.0.0.17" << -3001 << 3000;
        QTest::newRow("dropped connection") << "127.0.0.18" << -1 << 3000;
        QTest::newRow("refused") << "127.0.0.19" << -1 << 1000;
        // The fault applies to one C216 only, so the query has to recover and end with result 0.
        QTest::newRow("dropped once") << "127.0.0.20" << 0 << 3000;
    }
    void faults()
    {
        QFETCH(QString, address);
        QFETCH(int, result);
        QFETCH(int, limitMs);
        QElapsedTimer t;
        t.start();
        DisplayQueryReply r;
        QVERIFY(query(0x7, address, QString(), &r, limitMs));
        QCOMPARE(r.result, result);
        // The measured time includes the pause at the end of query(), hence the extra two reply
        // time-outs: 5400 + 800 = 6200 ms for the silent display.
        QVERIFY2(t.elapsed() < limitMs + 2 * kFast.replyMs, qPrintable(QString::number(t.elapsed())));
        // The serial number is the answer to C216, the very request that was dropped, so it must
        // have been sent again.
        if (result == 0)
            QCOMPARE(r.serialNumber, QString("53000013"));
    }
};

// Sockets and timers need an event loop but no screen. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDiscoverySim)
#include "tst_discovery_sim.moc"
