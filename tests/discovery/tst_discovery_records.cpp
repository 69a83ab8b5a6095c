// Discovery datagrams, record merges and the LAN interface filter: pure data.
#include "discovery/DiscoveryDatagram.h"
#include "discovery/DisplayRecords.h"
#include "discovery/DisplayRowMerge.h"
#include "discovery/LanInterfaceList.h"
#include "discovery/DisplayQuery.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using namespace DiscoveryDatagram;

namespace {
// Holds the field values that makeAnswer turns into an answer datagram. The defaults describe an
// answer that parses and passes the checks for sequence 0x1234, so a test changes only the field
// it is about and can blame a different outcome on that field.
struct AnswerSpec
{
    // Needs at least four bytes, since makeAnswer copies exactly four whatever the length.
    QByteArray signature = "ZQMD";
    // The tests pass the literal 0x1234 to passesChecks, so a new default here must be changed
    // there as well.
    quint16 sequence = 0x1234;
    quint32 type = 2;
    QByteArray name = "DISPLAY-1";
    QByteArray model = "P556";
    // 0x100 is the one bit the checks look for here: 0x100 passes, while 0xFEFF, with every other
    // low bit set, is refused.
    quint32 filterB = 0x100;
    quint8 idChar = 1;
    // Decides whether toRecord takes over ip2: series 3 yields a second address, series 2 leaves
    // it null.
    quint8 series = 3;
    quint32 ip2 = 0xC0A80A05; // 192.168.10.5
    QByteArray fw[4] = {"1.00", "2.00", "3.00", "4.00"};
    QByteArray revision = "R3.104";
};

// Writes each field at its fixed offset in a 256-byte datagram. Integers are little-endian except
// ip2. The name has the 24 bytes from 32 up to the MAC at 56, and the model the 48 bytes from 96
// to 144; neither is clamped, so test values have to stay shorter than that to keep a terminating
// zero.
QByteArray makeAnswer(const AnswerSpec &a)
{
    // The zero fill terminates every shorter text and leaves unset fields at 0. The size matters
    // too: 255 or 257 bytes do not parse.
    QByteArray d(256, '\0');
    char *p = d.data();
    memcpy(p, a.signature.constData(), 4);
    qToLittleEndian<quint16>(a.sequence, p + 8);
    qToLittleEndian<quint32>(a.type, p + 16);
    qToLittleEndian<quint32>(0xCAFEBABE, p + 20);
    memcpy(p + 32, a.name.constData(), size_t(a.name.size()));
    const unsigned char mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    memcpy(p + 56, mac, 6);
    memcpy(p + 96, a.model.constData(), size_t(a.model.size()));
    qToLittleEndian<quint32>(7, p + 144);
    qToLittleEndian<quint32>(a.filterB, p + 148);
    p[152] = char(a.idChar);
    p[156] = char(a.series);
    qToBigEndian<quint32>(a.ip2, p + 168);
    // The slots are 9 bytes apart, 180 + 9 = 189 and so on, which leaves room for 8 characters and
    // a zero. That is why the copy below stops at 8.
    const int fwOffsets[4] = {180, 189, 198, 207};
    for (int i = 0; i < 4; ++i)
        memcpy(p + fwOffsets[i], a.fw[i].constData(), size_t(qMin(8, int(a.fw[i].size()))));
    // 226 + 30 = 256, so a text of 30 characters fills the datagram to its last byte and has no
    // terminating zero.
    memcpy(p + 226, a.revision.constData(), size_t(qMin(30, int(a.revision.size()))));
    return d;
}

// Builds an interface address from text. A null broadcast leaves that field unset, which the
// filter test uses for interfaces that are listed but offer no directed broadcast target.
QNetworkAddressEntry addressEntry(const char *ip, const char *mask, const char *broadcast)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QString::fromLatin1(ip)));
    e.setNetmask(QHostAddress(QString::fromLatin1(mask)));
    if (broadcast)
        e.setBroadcast(QHostAddress(QString::fromLatin1(broadcast)));
    return e;
}
} // namespace

// Checks the datagram layout, the conversion to records, the two merges and the interface filter
// on values built in memory. Qt Test calls initTestCase first and then the other slots; a slot
// ending in _data only fills the table for the slot of the same name. Each test builds its own
// rows and answers, so none depends on what another one left behind.
class TestDiscoveryRecords : public QObject
{
    Q_OBJECT
private slots:
    // Has to run before the lookup by name below, which finds a type only once it is registered.
    void initTestCase() { registerDisplayRecordTypes(); }

    void registeredUnderTheirNames()
    {
        QVERIFY(QMetaType::fromName("DiscoveryAnswer").isValid());
        QVERIFY(QMetaType::fromName("DisplayQueryReply").isValid());
    }

    // Pins the search request byte by byte. The three arguments appear little-endian: 0xBEEF as EF
    // BE at offset 8, 0x01020304 as 04 03 02 01 at 12, and 3 at 16.
    void searchRequestLayout()
    {
        const QByteArray r = buildRequest(0xBEEF, 0x01020304, 3);
        QCOMPARE(r.size(), 128);
        // The explicit length is needed here and below: without it QByteArray would end the
        // literal at its first zero byte.
        QCOMPARE(r.left(8), QByteArray("ZQMJ\x14\0\0\0", 8));
        QCOMPARE(r.mid(8, 2), QByteArray("\xEF\xBE", 2));
        QCOMPARE(r.mid(10, 2), QByteArray("\x70\x00", 2));
        QCOMPARE(r.mid(12, 4), QByteArray("\x04\x03\x02\x01", 4));
        QCOMPARE(r.mid(16, 4), QByteArray("\x03\0\0\0", 4));
        QCOMPARE(r.mid(20, 8), QByteArray(8, '\0'));
        QCOMPARE(r.mid(28, 4), QByteArray("\x00\x01\x00\x00", 4));
        QCOMPARE(r.mid(32), QByteArray(96, '\0'));

        // The acknowledgement grows the request from 128 to 256 bytes and sets the word at 16 to
        // 5, whatever was there. This request differs from r only in that word, so the first 16
        // bytes can still be compared with r.
        const QByteArray ack = buildAcknowledgement(buildRequest(0xBEEF, 0x01020304, 2));
        QCOMPARE(ack.size(), 256);
        QCOMPARE(ack.mid(16, 4), QByteArray("\x05\0\0\0", 4));
        QCOMPARE(ack.left(16), r.left(16));
    }

    void answerToRecord()
    {
        AnswerSpec spec;
        // Padded on both sides to show that toRecord trims the text.
        spec.model = "  P556  ";
        Answer a;
        QVERIFY(parseAnswer(makeAnswer(spec), &a));
        QVERIFY(passesChecks(a, 0x1234));
        // An IPv4 sender written as an IPv6-mapped address must come out as plain IPv4. The merges
        // find rows by address, so two spellings of one display would otherwise risk two rows.
        const auto info = toRecord(a, QHostAddress(QStringLiteral("::ffff:10.0.0.7")));
        QCOMPARE(info.ipAddress, QHostAddress(QStringLiteral("10.0.0.7")));
        QCOMPARE(info.ipAddress.protocol(), QAbstractSocket::IPv4Protocol);
        QCOMPARE(info.macAddress, QString("00-1A-2B-3C-4D-5E"));
        QCOMPARE(info.modelName, QString("P556"));
        QCOMPARE(info.ip2Address, QHostAddress(QStringLiteral("192.168.10.5")));
        // The record has six entries but makeAnswer fills four slots, so the last two are empty
        // strings rather than absent.
        QCOMPARE(info.firmwareVersions, QStringList({"1.00", "2.00", "3.00", "4.00", "", ""}));
        QCOMPARE(info.revision, QString("R3.104"));
        QCOMPARE(info.rawWord20, 0xCAFEBABEu);
        QCOMPARE(info.filterWordA, 7u);
        QCOMPARE(info.filterWordB, 0x100u);
        QCOMPARE(int(info.seriesByUdp), 3);

        spec.idChar = 42;
        spec.series = 2; // no second address for this series
        QVERIFY(parseAnswer(makeAnswer(spec), &a));
        const auto other = toRecord(a, QHostAddress(QStringLiteral("10.0.0.8")));
        // The datagram carried 42, yet the record is expected to hold 1: this byte is not copied
        // through unchanged.
        QCOMPARE(other.idChar, 1u);
        QVERIFY(other.ip2Address.isNull());
        // The neighbours in the second list mark the edges: 3 to 6 count while 2 and 7 do not, and
        // 68 and 141 are refused next to 69 and 140.
        for (int s : {3, 4, 5, 6, 69, 140})
            QVERIFY(seriesHasSecondAddress(s));
        for (int s : {0, 1, 2, 7, 11, 68, 141})
            QVERIFY(!seriesHasSecondAddress(s));
    }

    // Separates the two stages: parseAnswer judges the size, passesChecks the content. A row with
    // a wrong signature, sequence, filter bit or name therefore still parses, and each such row
    // changes a single field of a good answer.
    void answerChecks_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<bool>("passes");
        AnswerSpec good;
        QTest::newRow("good ZQMD") << makeAnswer(good) << true << true;
        AnswerSpec j = good;
        j.signature = "ZQMJ";
        QTest::newRow("good ZQMJ") << makeAnswer(j) << true << true;
        AnswerSpec sig = good;
        sig.signature = "ZQMX";
        QTest::newRow("foreign signature") << makeAnswer(sig) << true << false;
        AnswerSpec seq = good;
        // One below the expected 0x1234, as a late answer to the previous request would be.
        seq.sequence = 0x1233;
        QTest::newRow("old sequence") << makeAnswer(seq) << true << false;
        AnswerSpec filter = good;
        filter.filterB = 0xFEFF;
        QTest::newRow("filter bit clear") << makeAnswer(filter) << true << false;
        AnswerSpec name = good;
        // Spaces rather than an empty text, so the check has to ignore white space when it decides
        // that a name is missing.
        name.name = "   ";
        QTest::newRow("blank name") << makeAnswer(name) << true << false;
        QTest::newRow("255 bytes") << makeAnswer(good).left(255) << false << false;
        QTest::newRow("257 bytes") << makeAnswer(good) + 'x' << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
    }
    void answerChecks()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, parses);
        QFETCH(bool, passes);
        Answer a;
        QCOMPARE(parseAnswer(datagram, &a), parses);
        // After a failed parse there is no answer to check, so the third column is not read for
        // those rows.
        if (parses)
            QCOMPARE(passesChecks(a, 0x1234), passes);
    }

    // Fills bytes 226 to 255 so that the revision runs up to the end of the datagram. The reader
    // must stop at the field's 30 bytes instead of searching for a zero beyond the buffer.
    void textsEndAtTheDatagramEnd()
    {
        AnswerSpec spec;
        QByteArray d = makeAnswer(spec);
        d.replace(226, 30, QByteArray(30, 'V')); // no terminating zero
        Answer a;
        QVERIFY(parseAnswer(d, &a));
        QCOMPARE(a.revision, QString(30, QLatin1Char('V')));
    }

    // mergeUdpResult returns the row index and whether the row is new. A first answer appends a
    // row, and a later one from the same address updates it.
    void udpMerge()
    {
        DisplayRows rows;
        Answer a;
        QVERIFY(parseAnswer(makeAnswer(AnswerSpec()), &a));
        const auto info = toRecord(a, QHostAddress(QStringLiteral("10.0.0.7")));
        QCOMPARE(mergeUdpResult(rows, info), qMakePair(0, true));
        QCOMPARE(rows.size(), 1);
        // A UDP answer says nothing about power, so a new row starts at -1 until a control reply
        // is merged.
        QCOMPARE(rows[0].powerState, -1);
        QCOMPARE(rows[0].httpUploadPort, 80);
        QCOMPARE(rows[0].currentVersion, QString("R3.104"));

        // A second answer from the same address replaces the UDP fields in
        // place and keeps what the control link read.
        rows[0].serialNumber = "SN1";
        rows[0].assetTag = "TAG";
        rows[0].powerState = 1;
        rows[0].lockStatus = 0;
        AnswerSpec newer;
        newer.revision = "R3.200";
        newer.model = "P556-2";
        QVERIFY(parseAnswer(makeAnswer(newer), &a));
        QCOMPARE(mergeUdpResult(rows, toRecord(a, QHostAddress(QStringLiteral("10.0.0.7")))), qMakePair(0, false));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].currentVersion, QString("R3.200"));
        QCOMPARE(rows[0].modelName, QString("P556-2"));
        QCOMPARE(rows[0].serialNumber, QString("SN1"));
        QCOMPARE(rows[0].assetTag, QString("TAG"));
        QCOMPARE(rows[0].powerState, 1);
        QCOMPARE(rows[0].lockStatus, 0);

        // The same answer content, MAC included, from another address makes a second row: the
        // sender's address alone identifies a row.
        QCOMPARE(mergeUdpResult(rows, toRecord(a, QHostAddress(QStringLiteral("10.0.0.8")))), qMakePair(1, true));
    }

    // Each row of the test starts with power 7 and model UDP-MODEL, so these values in the
    // expected columns mean that the merge left the field alone.
    void tcpMerge_data()
    {
        QTest::addColumn<quint32>("bits");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("displayPower");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("expectedPower");
        QTest::addColumn<QString>("expectedModel");
        QTest::addColumn<int>("expectedCommState");
        QTest::newRow("on") << 0x7u << 0 << 1 << "TCP-MODEL" << 1 << "TCP-MODEL" << 0;
        QTest::newRow("standby") << 0x7u << 0 << 2 << "TCP-MODEL" << 2 << "TCP-MODEL" << 0;
        QTest::newRow("off shows standby") << 0x7u << 0 << 4 << "" << 2 << "UDP-MODEL" << 0;
        QTest::newRow("suspend") << 0x7u << 0 << 3 << "" << 3 << "UDP-MODEL" << 0;
        // A code outside 1 to 4 gives -1 instead of keeping the old 7, because power was asked for
        // and the answer cannot be mapped.
        QTest::newRow("odd code") << 0x7u << 0 << 9 << "" << -1 << "UDP-MODEL" << 0;
        // 0x3 lacks the 0x4 bit, so the reply's power is ignored and 7 stays, while the model is
        // still taken and trimmed from " M " to "M".
        QTest::newRow("power not asked") << 0x3u << 0 << 1 << " M " << 7 << "M" << 0;
        QTest::newRow("power on command") << 0x400u << 0 << 1 << "" << 1 << "UDP-MODEL" << 0;
        // A non-zero result sets commState to 1 but does not discard values that had arrived
        // before the failure.
        QTest::newRow("failed keeps what was read") << 0x7u << -3001 << 1 << "TCP-MODEL" << 1 << "TCP-MODEL" << 1;
        // With nothing read, power 0 becomes -1, whereas the empty model does not erase the one
        // known from UDP.
        QTest::newRow("failed before anything") << 0x7u << -1 << 0 << "" << -1 << "UDP-MODEL" << 1;
    }
    void tcpMerge()
    {
        QFETCH(quint32, bits);
        QFETCH(int, result);
        QFETCH(int, displayPower);
        QFETCH(QString, model);
        QFETCH(int, expectedPower);
        QFETCH(QString, expectedModel);
        QFETCH(int, expectedCommState);
        // Row 0 stays at its defaults so that the expected index 1 proves a search by address.
        DisplayRows rows(2);
        rows[1].ipAddress = QHostAddress(QStringLiteral("10.0.0.9"));
        rows[1].modelName = "UDP-MODEL";
        rows[1].powerState = 7;
        // Created without a parent, because the merge disposes of it. The QPointer turns null by
        // itself on destruction, which makes the deletion visible.
        QPointer<DisplayQuery> client = new DisplayQuery;
        rows[1].activeQuery = client;
        DisplayQueryReply reply;
        reply.ipAddress = rows[1].ipAddress;
        reply.requestFlags = bits;
        reply.result = result;
        reply.powerState = displayPower;
        reply.modelName = model;
        QCOMPARE(mergeTcpResult(rows, reply), 1);
        QCOMPARE(rows[1].powerState, expectedPower);
        QCOMPARE(rows[1].modelName, expectedModel);
        QCOMPARE(rows[1].commState, expectedCommState);
        // The row drops its pointer during the merge, before the object is destroyed; the deletion
        // itself needs the event loop, which the next check keeps running.
        QCOMPARE(rows[1].activeQuery, nullptr);
        QTRY_VERIFY(client.isNull()); // released with deferred deletion
    }

    // Fills the reply once and merges it twice with different request flags. Fields whose flag is
    // not set must keep the row's value even though the reply carries something else.
    void tcpMergeCopiesOnlyWhatWasAsked()
    {
        DisplayRows rows(1);
        rows[0].ipAddress = QHostAddress(QStringLiteral("10.0.0.9"));
        rows[0].componentVersions = QStringList({"a", "b", "c", "d", "", ""});
        rows[0].assetTag = "OLD";
        DisplayQueryReply reply;
        reply.ipAddress = rows[0].ipAddress;
        // Entries are merged one by one: " 1.1 " is trimmed and replaces "a", while the empty
        // second entry keeps "b". The asset tag below behaves differently and is cleared by an
        // empty value.
        reply.firmwareVersions = QStringList({" 1.1 ", "", "3.3", "", "", ""});
        reply.assetTag = "";
        reply.revision = " R2 ";
        reply.serialNumber = "S";
        reply.ip2Status = 1;
        reply.lockStatus = 1;
        reply.powerSaveMode = 2;
        reply.powerSaveModeVcp = 2;
        reply.httpServerModeVcp = 1;
        reply.requestFlags = 0x20 | 0x40 | 0x100;
        mergeTcpResult(rows, reply);
        QCOMPARE(rows[0].componentVersions.mid(0, 4), QStringList({"1.1", "b", "3.3", "d"}));
        QCOMPARE(rows[0].currentVersion, QString("R2"));
        QCOMPARE(rows[0].assetTag, QString()); // copied as read, also when empty
        QCOMPARE(rows[0].serialNumber, QString());
        QCOMPARE(rows[0].ip2Status, -1);
        QCOMPARE(rows[0].lockStatus, -1);
        // Still the row's default, which is -2 here and not the -1 of the two fields above.
        QCOMPARE(rows[0].powerSaveMode, -2);
        reply.requestFlags = 0x200 | 0x1000 | 0x2000 | 0x800000 | 0x100000 | 0x2;
        mergeTcpResult(rows, reply);
        QCOMPARE(rows[0].serialNumber, QString("S"));
        QCOMPARE(rows[0].ip2Status, 1);
        QCOMPARE(rows[0].lockStatus, 1);
        QCOMPARE(rows[0].powerSaveMode, 2);
        QCOMPARE(rows[0].powerSaveModeVcp, 2);
        QCOMPARE(rows[0].httpServerModeVcp, 1);

        // A control reply from an unknown address returns -1 and adds no row, unlike a UDP answer.
        reply.ipAddress = QHostAddress(QStringLiteral("10.0.0.10"));
        reply.serialNumber = "OTHER";
        QCOMPARE(mergeTcpResult(rows, reply), -1);
        QCOMPARE(rows[0].serialNumber, QString("S"));
    }

    // Feeds refreshFrom a made-up interface list, so the result does not depend on the machine.
    // Four entries remain: two IPv4 addresses of eth0, one of eth1 and one of wlan0.
    void lanInterfaceFilter()
    {
        using IF = LanInterfaceList::InterfaceData;
        QList<IF> list;
        IF eth;
        eth.humanReadableName = "eth0";
        eth.addressEntries = {addressEntry("192.168.1.10", "255.255.255.0", "192.168.1.255"),
                              addressEntry("10.1.0.10", "255.255.0.0", "10.1.255.255"),
                              addressEntry("fe80::1", "ffff:ffff:ffff:ffff::", nullptr)};
        list << eth;
        IF sameSubnet;
        sameSubnet.humanReadableName = "eth1";
        sameSubnet.addressEntries = {addressEntry("192.168.1.11", "255.255.255.0", "192.168.1.255"),
                                     addressEntry("192.168.1.10", "255.255.255.0", "192.168.1.255")};
        list << sameSubnet;
        IF wifi;
        wifi.humanReadableName = "wlan0";
        wifi.type = QNetworkInterface::Wifi;
        wifi.addressEntries = {addressEntry("172.16.0.2", "255.255.255.0", nullptr)};
        list << wifi;
        IF lo;
        lo.humanReadableName = "lo";
        lo.isLoopback = true;
        lo.addressEntries = {addressEntry("127.0.0.1", "255.0.0.0", nullptr)};
        list << lo;
        IF tun;
        tun.humanReadableName = "tun0";
        tun.type = QNetworkInterface::Virtual;
        tun.addressEntries = {addressEntry("10.8.0.2", "255.255.255.0", "10.8.0.255")};
        list << tun;
        IF down;
        down.humanReadableName = "eth2";
        down.isUp = false;
        down.addressEntries = {addressEntry("192.168.7.2", "255.255.255.0", "192.168.7.255")};
        list << down;
        IF invalid = eth;
        invalid.humanReadableName = "bad";
        invalid.isValid = false;
        list << invalid;
        IF zeroMask;
        zeroMask.humanReadableName = "eth3";
        zeroMask.addressEntries = {addressEntry("192.168.9.2", "0.0.0.0", "192.168.9.255")};
        list << zeroMask;

        LanInterfaceList lan;
        lan.refreshFrom(list, true);
        QCOMPARE(lan.count(), 4);
        QCOMPARE(lan.entry(0).name, QString("eth0"));
        QCOMPARE(lan.entry(1).name, QString("eth0"));
        QCOMPARE(lan.entry(1).ipAddress, QHostAddress(QStringLiteral("10.1.0.10")));
        QCOMPARE(lan.entry(2).name, QString("eth1"));
        QCOMPARE(lan.entry(2).ipAddress, QHostAddress(QStringLiteral("192.168.1.11")));
        QCOMPARE(lan.entry(3).name, QString("wlan0"));
        QVERIFY(lan.entry(3).isUp);
        // An index outside the list, here the first one past the end and -1 below, yields an empty
        // entry that is not up.
        QVERIFY(lan.entry(4).name.isEmpty());
        QVERIFY(lan.entry(-1).ipAddress.isNull());
        QVERIFY(!lan.entry(-1).isUp);

        const QList<QHostAddress> all{QHostAddress(QStringLiteral("192.168.1.255")),
                                      QHostAddress(QStringLiteral("10.1.255.255"))};
        QCOMPARE(lan.allBroadcastAddresses(), all);
        // -2 selects all broadcast addresses; an index from 0 selects that entry's own.
        QCOMPARE(lan.broadcastTargets(-2), all);
        QCOMPARE(lan.broadcastTargets(1), QList<QHostAddress>{QHostAddress(QStringLiteral("10.1.255.255"))});
        // wlan0 has no broadcast address, so the result is one null address, not an empty list.
        // The indexes -1 and 9 below end the same way.
        QCOMPARE(lan.broadcastTargets(3), QList<QHostAddress>{QHostAddress()});
        QCOMPARE(lan.broadcastTargets(-1), QList<QHostAddress>{QHostAddress()});
        QCOMPARE(lan.broadcastTargets(9), QList<QHostAddress>{QHostAddress()});

        lan.refreshFrom(list, false);
        QCOMPARE(lan.count(), 5); // the down interface counts when up is not required
        QVERIFY(!lan.entry(4).isUp);
        // Each refresh replaces the list, so an empty input clears the five entries.
        lan.refreshFrom({}, true);
        QCOMPARE(lan.count(), 0);
        QVERIFY(lan.allBroadcastAddresses().isEmpty());
    }
};

// Supplies a main with a QCoreApplication and no GUI, whose event loop the deferred deletion in
// tcpMerge needs. The include after it is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestDiscoveryRecords)
#include "tst_discovery_records.moc"
