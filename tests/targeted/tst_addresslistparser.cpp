/*
 * Checks how a typed list of IPv4 addresses, ranges and wildcards turns into QHostAddress values,
 * and how a single dotted address is normalised. Qt Test runs each _data slot first and feeds its
 * rows one by one to the slot of the same name without the suffix. Results are compared as plain
 * ints: in these rows 0 is a list accepted whole, 1 a malformed item, 2 too many addresses and 3
 * text with nothing but blanks and comments. The slots share no state, so their order does not
 * matter.
 */
#include <QtTest>

#include "discovery/AddressListParser.h"

namespace {
QStringList repeatLines(int n, const QString &pattern)
{
    // arg() fills the %1 of the pattern with the index, which starts at 0: 17 lines of "10.0.%1.*"
    // run from 10.0.0.* to 10.0.16.*.
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << pattern.arg(i);
    return lines;
}
} // namespace

class TestAddressListParser : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "192.168.1.10" << "192.168.1.10" << true;
        QTest::newRow("leading zeros") << "192.168.001.010" << "192.168.1.10" << true;
        // Only the shape is checked at this stage, one to three digits in each of four groups. The
        // range check belongs to parseAddressList, where an octet of 300 gives result 1.
        QTest::newRow("above 255 passes here") << "1.2.3.300" << "1.2.3.300" << true;
        // A refused input comes back exactly as typed, so its leading zeros stay.
        QTest::newRow("letters") << "192.168.001.1x" << "192.168.001.1x" << false;
        QTest::newRow("blank inside") << " 1.2.3.4" << " 1.2.3.4" << false;
        QTest::newRow("three groups") << "1.2.3" << "1.2.3" << false;
        QTest::newRow("four digits") << "1.2.3.1000" << "1.2.3.1000" << false;
    }
    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(bool, ok);
        // Starts as the opposite of the expected value, so the row fails if normalizeIPv4 leaves
        // the flag unwritten.
        bool gotOk = !ok;
        QCOMPARE(normalizeIPv4(input, gotOk), expected);
        QCOMPARE(gotOk, ok);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("errorItem");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        QTest::newRow("short range") << "192.168.0.10 - 20" << 0 << 0 << 11 << "192.168.0.10" << "192.168.0.20";
        // Both ends count: 250 to 255 gives 6 addresses and 0 to 3 gives 4, so 10 across the octet
        // boundary.
        QTest::newRow("full range") << "10.0.0.250-10.0.1.3" << 0 << 0 << 10 << "10.0.0.250" << "10.0.1.3";
        QTest::newRow("descending range") << "192.168.0.20 - 192.168.0.10" << 1 << 1 << 0 << "" << "";
        // The end must lie above the start; an equal end is a format error just like a descending
        // one.
        QTest::newRow("one-address range") << "192.168.0.5 - 5" << 1 << 1 << 0 << "" << "";
        // A wildcard stands for 1 to 254, leaving out .0 and .255, whereas a written range may
        // include both.
        QTest::newRow("wildcard") << "10.0.0.*" << 0 << 0 << 254 << "10.0.0.1" << "10.0.0.254";
        // 5 is added once, 1-10 adds the nine others, and 8-12 adds only 11 and 12, which makes 12
        // addresses with 5 still in front.
        QTest::newRow("duplicates and overlap")
            << "10.0.0.5\n10.0.0.5\n10.0.0.1-10\n10.0.0.8-12" << 0 << 0 << 12 << "10.0.0.5" << "10.0.0.12";
        QTest::newRow("octet above 255") << "192.168.1.300" << 1 << 1 << 0 << "" << "";
        QTest::newRow("letters") << "1.2.3.4\n192.168.001.1x" << 1 << 2 << 1 << "1.2.3.4" << "1.2.3.4";
        QTest::newRow("leading zeros accepted") << "192.168.001.010" << 0 << 0 << 1 << "192.168.1.10" << "192.168.1.10";
        QTest::newRow("only comments") << "; office\n\n# lab\n  \n" << 3 << 0 << 0 << "" << "";
        QTest::newRow("empty") << "" << 3 << 0 << 0 << "" << "";
        // Commas and line ends both advance the item number, and a comment uses one up too: two
        // addresses, the note, then the bad entry as item 4. The addresses before the error are
        // kept.
        QTest::newRow("comma items counted")
            << "10.0.0.1, 10.0.0.2\n# note\n10.0.0.x" << 1 << 4 << 2 << "10.0.0.1" << "10.0.0.2";
        QTest::newRow("comment runs to the separator")
            << "# a, 10.0.0.7" << 0 << 0 << 1 << "10.0.0.7" << "10.0.0.7";
        QTest::newRow("three parts") << "10.0.0.1-2-3" << 1 << 1 << 0 << "" << "";
        QTest::newRow("empty range end") << "10.0.0.1-" << 1 << 1 << 0 << "" << "";
        QTest::newRow("bad wildcard") << "10.0.*" << 1 << 1 << 0 << "" << "";
        // Sixteen wildcards give 4064 addresses; the seventeenth would make 4318, over 4096, so it
        // is refused as a whole and none of its addresses is added.
        QTest::newRow("seventeen wildcards")
            << repeatLines(17, QStringLiteral("10.0.%1.*")).join(QLatin1Char('\n')) << 2 << 17 << 16 * 254
            << "10.0.0.1" << "10.0.15.254";
        QTest::newRow("range of 4097") << "10.0.0.0 - 10.0.16.0" << 2 << 1 << 0 << "" << "";
        QTest::newRow("range of 4096") << "10.0.0.0 - 10.0.15.255" << 0 << 0 << 4096 << "10.0.0.0" << "10.0.15.255";
        QTest::newRow("single after full")
            << "10.0.0.0 - 10.0.15.255\n10.0.0.3\n10.9.9.9" << 2 << 3 << 4096 << "10.0.0.0" << "10.0.15.255";
        // The limit at its exact boundary with a wildcard: 3842 + 254 addresses.
        QTest::newRow("range and wildcard of 4096")
            << "10.0.0.0 - 10.0.15.1, 10.1.0.*" << 0 << 0 << 4096 << "10.0.0.0" << "10.1.0.254";
        QTest::newRow("range and wildcard of 4097")
            << "10.0.0.0 - 10.0.15.2, 10.1.0.*" << 2 << 2 << 3843 << "10.0.0.0" << "10.0.15.2";
        // The range spans 2^32 addresses, a count that wraps to 0 in 32 bits, so the limit must
        // still catch it.
        QTest::newRow("whole space range") << "0.0.0.0 - 255.255.255.255" << 2 << 1 << 0 << "" << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(int, errorItem);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);

        QList<QHostAddress> addresses{QHostAddress(QStringLiteral("9.9.9.9"))}; // cleared by the parser
        // A value no row expects, which shows that the parser writes the item number on success as
        // well.
        int item = -1;
        QCOMPARE(int(parseAddressList(text, addresses, item, kMaxTargetAddresses)), result);
        QCOMPARE(item, errorItem);
        QCOMPARE(addresses.size(), count);
        if (count > 0) {
            QCOMPARE(addresses.first().toString(), first);
            QCOMPARE(addresses.last().toString(), last);
        }
    }

    void orderOfFirstAppearance()
    {
        QList<QHostAddress> addresses;
        int item = 0;
        QCOMPARE(int(parseAddressList(QStringLiteral("10.0.0.9\n10.0.0.1-3\n10.0.0.2"), addresses, item)), 0);
        QStringList texts;
        for (const QHostAddress &a : addresses)
            texts << a.toString();
        QCOMPARE(texts, QStringList({"10.0.0.9", "10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    }

    void garbageNeverCrashes()
    {
        // Arbitrary bytes, separators and digits in every combination the
        // grammar can stumble over.
        const QStringList pieces{"-", ".", "*", "1", "255", "999", ",", "\n", "\t", ";", "#", " ", "x", "00", "..."};
        // The fixed seed gives the same texts on each run, so a failing round can be repeated. The
        // unsigned arithmetic wraps by definition, and the upper bits are used because the low
        // bits of such a generator repeat after short periods.
        quint32 seed = 12345;
        for (int round = 0; round < 2000; ++round) {
            QString text;
            for (int i = 0; i < 24; ++i) {
                seed = seed * 1103515245u + 12345u;
                text += pieces.at(int((seed >> 16) % quint32(pieces.size())));
            }
            QList<QHostAddress> addresses;
            int item = 0;
            const int r = parseAddressList(text, addresses, item);
            QVERIFY(r >= 0 && r <= 3);
            QVERIFY(addresses.size() <= kMaxTargetAddresses);
        }
    }
};

QTEST_GUILESS_MAIN(TestAddressListParser)
#include "tst_addresslistparser.moc"
