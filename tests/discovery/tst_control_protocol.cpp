// The control protocol's pure functions: frames, request order and every answer.
#include "discovery/ControlProtocol.h"

#include <QTest>

using namespace ControlProtocol;

namespace {
// An answer frame as a display sends it.
QByteArray answer(char type, const QByteArray &body)
{
    // The length field counts STX and ETX as well as the body: a 12-byte body gives 0E. Two hex
    // digits hold at most 255, so a body may have up to 253 bytes. Longer ones would widen the
    // field and shift everything behind it.
    QByteArray f;
    f.append('\x01');
    f.append("00*");
    f.append(type);
    f.append(QByteArray::number(body.size() + 2, 16).toUpper().rightJustified(2, '0'));
    f.append('\x02');
    f.append(body);
    f.append('\x03');
    // The check code is the XOR of the bytes from index 1 through ETX. SOH stays out, and the
    // check byte and CR are not yet appended when the loop runs, so this must come before both.
    char x = 0;
    for (int i = 1; i < f.size(); ++i)
        x ^= f.at(i);
    f.append(x);
    f.append('\x0d');
    return f;
}

// Model, serial number, revision and the old component-version answers carry their text as hex
// digits, so "P556" travels as "50353536". Asset tags and the CB02 versions are sent as raw bytes
// and don't go through here.
QByteArray hexText(const QByteArray &text)
{
    return text.toHex().toUpper();
}

// Sets up a query in mid-flight: pending holds the requests still to be served, current the one
// whose answer is awaited. kind is 1 for the power commands 0x400 and 0x800 and 0 for the other
// requests in these tests. The asset offset and version index keep their defaults.
ControlQueryState stateFor(quint32 pending, quint32 current, int kind = 0)
{
    ControlQueryState s;
    s.pendingFlags = pending;
    s.currentRequest = current;
    s.requestKind = kind;
    return s;
}
} // namespace

// QtTest runs each private slot as a test and feeds it the rows from the slot of the same name
// ending in _data. The tests build their own state and reply, so none depends on the order in
// which they run.
class TestControlProtocol : public QObject
{
    Q_OBJECT
private slots:
    void buildsFrames_data()
    {
        QTest::addColumn<quint32>("bit");
        QTest::addColumn<int>("assetOffset");
        QTest::addColumn<int>("versionIndex");
        // The first character is the frame type and the rest is the body, so "AC217" means type A
        // with body C217.
        QTest::addColumn<QByteArray>("typeAndBody");
        QTest::newRow("model") << 0x1u << 0 << 0 << QByteArray("AC217");
        QTest::newRow("power status") << 0x4u << 0 << 0 << QByteArray("A01D6");
        QTest::newRow("power on") << 0x400u << 0 << 0 << QByteArray("AC203D60001");
        QTest::newRow("power off") << 0x800u << 0 << 0 << QByteArray("AC203D60004");
        QTest::newRow("023E") << 0x80u << 0 << 0 << QByteArray("C023E");
        QTest::newRow("asset 1st") << 0x100u << 0 << 0 << QByteArray("AC00B0020");
        // The body ends in a two-digit hex offset and a two-digit hex length. Offset 32 is written
        // as 20, so the second request reads C00B, 20, 20, where the first reads C00B, 00, 20.
        QTest::newRow("asset 2nd") << 0x100u << 32 << 0 << QByteArray("AC00B2020");
        QTest::newRow("ps off") << 0x4000u << 0 << 0 << QByteArray("ACA0B0102");
        // The component number in the request is the version index plus one: index 2 asks for
        // component 3.
        QTest::newRow("CA0203") << 0x20u << 0 << 2 << QByteArray("ACA0203");
        QTest::newRow("set 1307") << 0x20000u << 0 << 0 << QByteArray("E13070001");
        QTest::newRow("http on") << 0x200000u << 0 << 0 << QByteArray("E11F00002");
        QTest::newRow("11EE normal") << 0x2000000u << 0 << 0 << QByteArray("E11EE0002");
    }
    void buildsFrames()
    {
        QFETCH(quint32, bit);
        QFETCH(int, assetOffset);
        QFETCH(int, versionIndex);
        QFETCH(QByteArray, typeAndBody);
        ControlQueryState s;
        s.assetOffset = assetOffset;
        s.versionIndex = versionIndex;
        const QByteArray frame = requestFrame(bit, s);
        const QByteArray body = typeAndBody.mid(1);
        // The offsets checked from here on follow from the layout, with n body bytes: SOH at 0,
        // "0*0" at 1, type at 4, length at 5, STX at 7, body at 8, ETX at 8+n, check code at 9+n,
        // CR at 10+n. That makes n+11 bytes in all. The literal is split because "\x010" would be
        // read as one longer escape.
        QCOMPARE(frame.left(4), QByteArray("\x01" "0*0"));
        QCOMPARE(frame.at(4), typeAndBody.at(0));
        QCOMPARE(frame.mid(5, 2).toInt(nullptr, 16), body.size() + 2);
        QCOMPARE(frame.at(7), '\x02');
        QCOMPARE(frame.mid(8, body.size()), body);
        QCOMPARE(frame.at(8 + body.size()), '\x03');
        char x = 0;
        // The upper bound includes ETX at 8+n, the last byte the check code covers.
        for (int i = 1; i <= 8 + body.size(); ++i)
            x ^= frame.at(i);
        QCOMPARE(frame.at(9 + body.size()), x);
        QCOMPARE(frame.right(1), QByteArray("\r"));
        QCOMPARE(frame.size(), body.size() + 11);
    }

    void knownFrameBytes()
    {
        // 01 '0' '*' '0' 'A' '0' '6' 02 'C' '2' '1' '7' 03 check 0D
        const QByteArray f = buildFrame('A', "C217");
        // The length is 06 for four body characters plus STX and ETX. The literals are split after
        // \x02 because the C of C217 is itself a hex digit and would be swallowed by the escape.
        QCOMPARE(f.left(13), QByteArray("\x01" "0*0A06\x02" "C217\x03"));
        char x = 0;
        for (char c : QByteArray("0*0A06\x02" "C217\x03"))
            x ^= c;
        // XORing the twelve bytes from '0' through ETX gives 0x1B, which sits right behind ETX at
        // index 13.
        QCOMPARE(f.at(13), x);
    }

    void priorityOrder()
    {
        // The serving order is not the numeric order: 0x400 comes third, 0x40 goes before 0x20,
        // and 0x800 is last. The list holds each of the bits 0 to 25 once, so a new request bit
        // needs a place here as well.
        const quint32 order[] = {0x1, 0x4, 0x400, 0x2, 0x8, 0x200, 0x1000, 0x80, 0x100, 0x2000, 0x4000,
                                 0x8000, 0x10000, 0x10, 0x40, 0x20, 0x20000, 0x40000, 0x80000, 0x100000,
                                 0x200000, 0x400000, 0x800000, 0x1000000, 0x2000000, 0x800};
        quint32 pending = 0;
        for (quint32 b : order)
            pending |= b;
        for (quint32 b : order) {
            // Clearing the served bit after each step makes the next call return the following
            // entry, so the loop walks the whole table and ends with nothing pending.
            QCOMPARE(nextRequestBit(pending), b);
            pending &= ~b;
        }
        QCOMPARE(nextRequestBit(pending), 0u);
        QCOMPARE(nextRequestBit(0x40000000u), 0u); // bits outside the table are never served
        // 0x200 and 0x1000 have a place in the order but no frame to send. Whoever drives the
        // query must clear such a bit when the frame comes back empty, or nextRequestBit would
        // return it again and again.
        QVERIFY(requestFrame(0x200, {}).isEmpty());
        QVERIFY(requestFrame(0x1000, {}).isEmpty());
        ControlQueryState done;
        // The version request has a frame only while its index points at a component. An index
        // past the last one or below zero gives an empty frame, not a request for a component that
        // does not exist.
        done.versionIndex = 5;
        QVERIFY(requestFrame(0x20, done).isEmpty());
        done.versionIndex = -1;
        QVERIFY(requestFrame(0x20, done).isEmpty());
    }

    void rejectsBadFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The good frame has 17 bytes: body C31758, length 08, ETX at 14, check code at 15 and CR
        // at 16. The variants below count from the end to reach the last three.
        const QByteArray good = answer('B', "C317" + hexText("X"));
        QByteArray badCheck = good;
        // Flipping one bit guarantees a wrong check code whatever the right value is; a fixed
        // replacement byte might happen to match.
        badCheck[badCheck.size() - 2] = char(badCheck.at(badCheck.size() - 2) ^ 0x01);
        QByteArray noEtx = good;
        noEtx[noEtx.size() - 3] = 'x';
        QByteArray noCr = good;
        // CR lies outside the check code, so the code still matches here and the terminator alone
        // makes the frame bad.
        noCr[noCr.size() - 1] = '\n';
        QByteArray badType = good;
        badType[4] = 'C';
        QByteArray badLength = good;
        badLength[5] = 'G';
        QByteArray longLength = good;
        // The length turns from 08 into F8, which is 248 and points far beyond the 17 bytes
        // present. The parser has to compare it with the input size before it looks for ETX.
        longLength[5] = 'F';
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("10 bytes") << good.left(10);
        QTest::newRow("truncated") << good.left(good.size() - 1);
        QTest::newRow("wrong check code") << badCheck;
        QTest::newRow("no ETX") << noEtx;
        QTest::newRow("no CR") << noCr;
        QTest::newRow("type C") << badType;
        QTest::newRow("length not hex") << badLength;
        QTest::newRow("length past end") << longLength;
        QTest::newRow("no SOH") << good.mid(1);
        // A length of 1 cannot cover both STX and ETX; subtracting those two would leave a body of
        // minus one byte.
        QTest::newRow("length 1") << QByteArray("\x01" "00*B01\x02\x03\x03\x0d\x0d");
    }
    void rejectsBadFrames()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!parseFrame(bytes).valid);
        // The model request is pending and current, so the malformed result comes from the frame
        // and not from a missing request.
        ControlQueryState s = stateFor(0x1, 0x1);
        DisplayQueryReply r;
        QCOMPARE(interpretAnswer(bytes, s, r), kParseMalformed);
    }

    void acceptsLowerCaseLengthAndTrailingBytes()
    {
        // Eleven characters are chosen so that the length contains a letter: 4 + 22 hex digits + 2
        // is 28, written 1C. With digits alone, lowering the case would change nothing.
        QByteArray f = answer('B', "C317" + hexText("ModelABCDEF"));
        f[5] = char(QChar::fromLatin1(f.at(5)).toLower().toLatin1());
        f[6] = char(QChar::fromLatin1(f.at(6)).toLower().toLatin1());
        // Fix the check code for the lower-case digits.
        char x = 0;
        for (int i = 1; i < f.size() - 2; ++i)
            x ^= f.at(i);
        f[f.size() - 2] = x;
        // The extra bytes behind CR must not spoil the frame or leak into the body, since the
        // length field alone decides where the frame ends.
        const Frame parsed = parseFrame(f + "garbage");
        QVERIFY(parsed.valid);
        QCOMPARE(parsed.body, QByteArray("C317" + hexText("ModelABCDEF")));
    }

    void hexFields()
    {
        QCOMPARE(hexField("00D6", 0, 4), 0xD6u);
        QCOMPARE(hexField("0aFf", 0, 4), 0x0AFFu);
        QCOMPARE(hexField("zz12", 0, 4), 0x0012u); // other characters count as 0
        // Reading starts at index 1 and wants four digits: it finds '2' and then three missing
        // ones, which gives 0x2000. Missing digits still take up their place, so the value is not
        // shifted down to 2.
        QCOMPARE(hexField("12", 1, 4), 0x2000u);   // past the end counts as 0
        QCOMPARE(hexField("12", -3, 2), 0u);
    }

    // Each answer code: the field it fills and the bits it leaves.
    void interpretsAnswers_data()
    {
        // An expected result of 0 means the answer was handled, 1 that it belongs to another
        // request and is skipped, and a negative value that the query step failed. The last two
        // columns name a reply field and its content as text. For the mode fields -2 is the
        // untouched default, while -1 means an answer came without a usable value.
        QTest::addColumn<quint32>("pending");
        QTest::addColumn<quint32>("current");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("expected");
        QTest::addColumn<quint32>("pendingAfter");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");

        QTest::newRow("model") << 0x3u << 0x1u << 0 << answer('B', "C317" + hexText("P556")) << 0 << 0x2u << "model" << "P556";
        // The hex text is decoded first and then cut at the line feed, so "P5\nXX" leaves "P5".
        QTest::newRow("model LF ends") << 0x1u << 0x1u << 0 << answer('B', "C317" + hexText("P5\nXX")) << 0 << 0u << "model" << "P5";
        QTest::newRow("serial") << 0x2u << 0x2u << 0 << answer('B', "C316" + hexText("SN123")) << 0 << 0u << "serial" << "SN123";
        QTest::newRow("revision C03F") << 0x8u << 0x8u << 0 << answer('B', "C13F" + hexText("R1.234")) << 0 << 0u << "revision" << "R1.234";
        QTest::newRow("power status") << 0x4u << 0x4u << 0 << answer('B', "0200D60000040001") << 0 << 0u << "power" << "1";
        // The body is 12 characters long where the full shape has 16, so no state is read. The
        // result is still 0 and the bit stays, which means the request is asked again;
        // repeatedOddAnswersEnd checks that this comes to an end.
        QTest::newRow("power status odd shape") << 0x4u << 0x4u << 0 << answer('B', "0200D6000004") << 0 << 0x4u << "power" << "0";
        // The answer starts with the result 00, repeats the command C203D6 and ends with the new
        // state, 0001. The rows below change one of these parts at a time: result 01 is a refusal,
        // and another command or a missing state is an error.
        QTest::newRow("power on") << 0x400u << 0x400u << 1 << answer('B', "00C203D60001") << 0 << 0u << "power" << "1";
        QTest::newRow("power off") << 0x800u << 0x800u << 1 << answer('B', "00C203D60004") << 0 << 0u << "power" << "4";
        QTest::newRow("power on refused") << 0x400u << 0x400u << 1 << answer('B', "01C203D60001") << -3003 << 0x400u << "power" << "0";
        QTest::newRow("power on wrong code") << 0x400u << 0x400u << 1 << answer('B', "00C217D60001") << -3001 << 0x400u << "power" << "0";
        QTest::newRow("power on short") << 0x400u << 0x400u << 1 << answer('B', "00C203D6") << -3001 << 0x400u << "power" << "0";
        QTest::newRow("asset 1st chunk") << 0x100u << 0x100u << 0 << answer('B', "C10BABC") << 0 << 0x100u << "asset" << "ABC";
        // A 0xFF byte ends the text, but the first chunk still leaves the bit pending: the second
        // chunk is asked for whatever the first one held.
        QTest::newRow("asset FF ends") << 0x100u << 0x100u << 0 << answer('B', QByteArray("C10BAB\xff" "CD")) << 0 << 0x100u << "asset" << "AB";
        QTest::newRow("CA0200") << 0x60u << 0x40u << 0 << answer('B', "CB020000R2.000") << 0 << 0x20u << "revision" << "R2.000";
        // The bit 0x20 stays set because one request bit stands for several components, asked one
        // after the other. CA0200 above has its own bit, 0x40, and clears just that.
        QTest::newRow("CA0201") << 0x20u << 0x20u << 0 << answer('B', "CB020001F1.1") << 0 << 0x20u << "fw1" << "F1.1";
        QTest::newRow("CA0204 to CA0201") << 0x20u << 0x20u << 0 << answer('B', "CB020004F4.4") << 1 << 0x20u << "fw4" << "";
        // After CB02 comes the result, here 01. An error ends the version request as handled, with
        // nothing stored, while an unexpected component number in the next row is skipped and
        // leaves the request pending.
        QTest::newRow("CA02 error") << 0x20u << 0x20u << 0 << answer('B', "CB020101") << 0 << 0u << "fw1" << "";
        QTest::newRow("CA02 other index") << 0x20u << 0x20u << 0 << answer('B', "CB020009X") << 1 << 0x20u << "fw1" << "";
        QTest::newRow("CA0B auto power save") << 0x2000u << 0x2000u << 0 << answer('B', "CB0B0000") << 0 << 0u << "powerSave" << "0";
        QTest::newRow("CA0B off") << 0x2000u << 0x2000u << 0 << answer('B', "CB0B0002") << 0 << 0u << "powerSave" << "2";
        // The two digits after CB0B are the result and the next two the mode. Result 01 to this
        // read gives mode 2 and ends the request; the same bytes in answer to the set request
        // 0x4000 are a refusal, as a row further down shows.
        QTest::newRow("CA0B 1 then 0") << 0x2000u << 0x2000u << 0 << answer('B', "CB0B0100") << 0 << 0u << "powerSave" << "2";
        QTest::newRow("CA0B bad value") << 0x2000u << 0x2000u << 0 << answer('B', "CB0B0007") << 0 << 0u << "powerSave" << "-1";
        QTest::newRow("CA0B short") << 0x4000u << 0x4000u << 0 << answer('B', "CB0B00") << 0 << 0u << "powerSave" << "-1";
        QTest::newRow("unknown code") << 0x1u << 0x1u << 0 << answer('B', "ABCD00") << -3002 << 0x1u << "model" << "";
        // BE is accepted at two characters and reported like an unknown code, whereas another
        // two-character body, C3 below, is too short to hold a code and counts as malformed.
        QTest::newRow("null answer BE") << 0x8u << 0x8u << 0 << answer('B', "BE") << -3002 << 0x8u << "revision" << "";
        QTest::newRow("type 0") << 0x8u << 0x8u << 0 << answer('0', "00") << -3002 << 0x8u << "revision" << "";
        QTest::newRow("B body too short") << 0x1u << 0x1u << 0 << answer('B', "C3") << -3001 << 0x1u << "model" << "";
        // The 16 characters split into result 00, parameter 023E, two more digits, 00FF and the
        // current value 0041. The value is taken as a character code, so 0x41 becomes "A".
        QTest::newRow("D 023E") << 0x80u << 0x80u << 0 << answer('D', "00023E0000FF0041") << 0 << 0u << "023E" << "A";
        QTest::newRow("D 11EE normal") << 0x800000u << 0x800000u << 0 << answer('D', "0011EE0000020002") << 0 << 0u << "11EE" << "2";
        // A read answered with result 01 is finished: the bit goes and the field becomes -1. A set
        // request with result 01 fails instead and keeps its bit.
        QTest::newRow("D 11EE unsupported") << 0x800000u << 0x800000u << 0 << answer('D', "0111EE0000000000") << 0 << 0u << "11EE" << "-1";
        QTest::newRow("D 11F0 value 3") << 0x100000u << 0x100000u << 0 << answer('D', "0011F00000020003") << 0 << 0u << "11F0" << "-1";
        QTest::newRow("D 11F0 enabled") << 0x100000u << 0x100000u << 0 << answer('D', "0011F00000020002") << 0 << 0u << "11F0" << "2";
        // The last four digits are the value, 0x32 or 50; the four before them, 0064, are not
        // stored in this field.
        QTest::newRow("D 1306") << 0x80000u << 0x80000u << 0 << answer('D', "0013060000640032") << 0 << 0u << "1306" << "50";
        // Answers that belong to another request: nothing taken, the request still pending.
        QTest::newRow("asset chunk to model") << 0x3u << 0x1u << 0 << answer('B', "C10BABC") << 1 << 0x3u << "asset" << "";
        QTest::newRow("model to serial") << 0x3u << 0x2u << 0 << answer('B', "C317" + hexText("P556")) << 1 << 0x3u << "model" << "";
        QTest::newRow("component 1 to CA0200") << 0x60u << 0x40u << 0 << answer('B', "CB020001X") << 1 << 0x60u << "fw1" << "";
        QTest::newRow("CA0B to power status") << 0x4u << 0x4u << 0 << answer('B', "CB0B0001") << 1 << 0x4u << "powerSave" << "-2";
        QTest::newRow("D to a command") << 0x4u << 0x4u << 0 << answer('D', "0000D60000040002") << 1 << 0x4u << "power" << "0";
        QTest::newRow("D of another parameter") << 0x800000u << 0x800000u << 0 << answer('D', "0011F00000020002") << 1 << 0x800000u << "11F0" << "-2";
        QTest::newRow("F to a get") << 0x100000u << 0x100000u << 0 << answer('F', "0011F00000020002") << 1 << 0x100000u << "11F0" << "-2";
        QTest::newRow("F of another parameter") << 0x20000u << 0x20000u << 0 << answer('F', "0013030000010001") << 1 << 0x20000u << "1307" << "0";
        QTest::newRow("D to power on") << 0x400u << 0x400u << 1 << answer('D', "00C203D600010001") << 1 << 0x400u << "power" << "0";
        // This is the one failing row whose bit is cleared. An F answer of the wrong size gives
        // the same result but leaves its request pending.
        QTest::newRow("D wrong size") << 0x80u << 0x80u << 0 << answer('D', "00023E0000FF00") << -3001 << 0u << "023E" << "";
        QTest::newRow("F 1307") << 0x20000u << 0x20000u << 0 << answer('F', "0013070000010001") << 0 << 0u << "1307" << "1";
        // The answer to 1303 fills the same reply field as the one to 1307, so both rows look at
        // "1307".
        QTest::newRow("F 1303") << 0x40000u << 0x40000u << 0 << answer('F', "0013030000010001") << 0 << 0u << "1307" << "1";
        QTest::newRow("F 11F0 set") << 0x200000u << 0x200000u << 0 << answer('F', "0011F00000020002") << 0 << 0u << "11F0" << "2";
        // A set request answered with a result other than 0 was refused: the
        // query fails and nothing in the answer is taken.
        QTest::newRow("F 11F0 set refused") << 0x200000u << 0x200000u << 0 << answer('F', "0111F00000000001") << -3003 << 0x200000u << "11F0" << "-2";
        QTest::newRow("F 11EE set refused") << 0x2000000u << 0x2000000u << 0 << answer('F', "0111EE0000000001") << -3003 << 0x2000000u << "11EE" << "-2";
        QTest::newRow("F 1303 refused") << 0x40000u << 0x40000u << 0 << answer('F', "0113030000000000") << -3003 << 0x40000u << "1307" << "0";
        QTest::newRow("F 1307 refused") << 0x20000u << 0x20000u << 0 << answer('F', "0113070000000000") << -3003 << 0x20000u << "1307" << "0";
        QTest::newRow("CA0B set Off refused") << 0x4000u << 0x4000u << 0 << answer('B', "CB0B0100") << -3003 << 0x4000u << "powerSave" << "-2";
        QTest::newRow("CA0B set Auto Standby refused") << 0x10000u << 0x10000u << 0 << answer('B', "CB0B0102") << -3003 << 0x10000u << "powerSave" << "-2";
        QTest::newRow("F wrong size") << 0x200000u << 0x200000u << 0 << answer('F', "0011F0") << -3001 << 0x200000u << "11F0" << "-2";
    }
    void interpretsAnswers()
    {
        QFETCH(quint32, pending);
        QFETCH(quint32, current);
        QFETCH(int, kind);
        QFETCH(QByteArray, frame);
        QFETCH(int, expected);
        QFETCH(quint32, pendingAfter);
        QFETCH(QString, field);
        QFETCH(QString, value);
        ControlQueryState s = stateFor(pending, current, kind);
        DisplayQueryReply r;
        QCOMPARE(interpretAnswer(frame, s, r), expected);
        QCOMPARE(s.pendingFlags, pendingAfter);
        const QMap<QString, QString> fields{
            {"model", r.modelName}, {"serial", r.serialNumber}, {"revision", r.revision},
            {"power", QString::number(r.powerState)}, {"asset", r.assetTag}, {"fw1", r.firmwareVersions[0]},
            {"fw4", r.firmwareVersions[3]}, {"powerSave", QString::number(r.powerSaveMode)},
            {"023E", r.vcp023EChar}, {"11EE", QString::number(r.powerSaveModeVcp)},
            {"11F0", QString::number(r.httpServerModeVcp)}, {"1306", QString::number(r.vcp1306Value)},
            {"1307", QString::number(r.vcp1307Value)}};
        // Without this check a misspelt field name would pass in every row that expects an empty
        // text, because value() returns an empty string for a missing key.
        QVERIFY(fields.contains(field));
        QCOMPARE(fields.value(field), value);
    }

    void componentVersionsOldCommand()
    {
        // Each version fills eight bytes, sent as 16 hex digits, so the four make 64.
        // leftJustified pads with zero bytes and also cuts, which turns "44444444X" into
        // "44444444". The zero padding and the line feed in the third must both end the text.
        QByteArray rest;
        for (const char *v : {"1.01", "2.02", "3.03\n", "44444444X"})
            rest += hexText(QByteArray(v).leftJustified(8, '\0', true));
        ControlQueryState s = stateFor(0x10, 0x10);
        DisplayQueryReply r;
        QCOMPARE(interpretAnswer(answer('B', "C13E" + rest), s, r), 0);
        QCOMPARE(r.firmwareVersions.mid(0, 4), QStringList({"1.01", "2.02", "3.03", "44444444"}));
        QCOMPARE(s.pendingFlags, 0u);
        // Too short: nothing read, the request is done anyway.
        ControlQueryState s2 = stateFor(0x10, 0x10);
        DisplayQueryReply r2;
        QCOMPARE(interpretAnswer(answer('B', "C13E" + rest.left(63)), s2, r2), 0);
        QVERIFY(r2.firmwareVersions.at(0).isEmpty());
        QCOMPARE(s2.pendingFlags, 0u);
    }

    void assetTagInTwoChunks()
    {
        ControlQueryState s = stateFor(0x100, 0x100);
        DisplayQueryReply r;
        QCOMPARE(interpretAnswer(answer('B', "C10BABC"), s, r), 0);
        // The offset moves on by the full 32 although the chunk held just three bytes. State and
        // reply carry over between the two answers, so the second text is appended to the first.
        QCOMPARE(s.assetOffset, 32);
        QCOMPARE(requestFrame(0x100, s).mid(8, 8), QByteArray("C00B2020"));
        QCOMPARE(interpretAnswer(answer('B', "C10BDEF\nGHI"), s, r), 0);
        QCOMPARE(r.assetTag, QString("ABCDEF"));
        QCOMPARE(s.pendingFlags, 0u);
    }

    void newerVersionCommandRunsToTheFourthComponent()
    {
        ControlQueryState s = stateFor(0x20, 0x20);
        DisplayQueryReply r;
        // Each accepted answer advances the version index, which in turn changes the next request
        // from CA0201 up to CA0204. The bit is cleared with the fourth answer and not before.
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(requestFrame(0x20, s).mid(8, 6), QByteArray("CA020") + QByteArray::number(i));
            QCOMPARE(interpretAnswer(answer('B', "CB0200" + QByteArray("0") + QByteArray::number(i) + "V" + QByteArray::number(i)), s, r), 0);
        }
        QCOMPARE(s.pendingFlags, 0u);
        QCOMPARE(r.firmwareVersions.mid(0, 4), QStringList({"V1", "V2", "V3", "V4"}));
    }

    void textsAreBoundedTo127Bytes()
    {
        // 130 raw bytes with a two-byte character across the 127-byte limit:
        // the text keeps whole characters only.
        const QByteArray text = QByteArray(126, 'a') + "\xc3\xa9" + "zz";
        ControlQueryState a = stateFor(0x100, 0x100);
        DisplayQueryReply r;
        QCOMPARE(interpretAnswer(answer('B', "C10B" + text), a, r), 0);
        QCOMPARE(r.assetTag, QString(kMaxAssetTagBytes, QLatin1Char('a'))); // the tag's own, smaller limit
        ControlQueryState v = stateFor(0x40, 0x40);
        QCOMPARE(interpretAnswer(answer('B', "CB020000" + QByteArray(200, 'r')), v, r), 0);
        QCOMPARE(r.revision, QString(127, QLatin1Char('r')));
    }

    void fallbacksOfUnsupportedRequests()
    {
        ControlQueryState s = stateFor(0x8 | 0x10 | 0x1, 0x8);
        dropUnsupported(s);
        // The revision request 0x8 is replaced by 0x40, which asks for the revision through
        // CA0200. The other pending bits are left alone.
        QCOMPARE(s.pendingFlags, quint32(0x40 | 0x10 | 0x1));
        s.currentRequest = 0x10;
        s.pendingFlags |= 0x20;
        dropUnsupported(s);
        QCOMPARE(s.pendingFlags, 0x1u); // 0x10, 0x20 and 0x40 go together
        ControlQueryState p = stateFor(0x2000 | 0x4, 0x2000);
        dropUnsupported(p);
        QCOMPARE(p.pendingFlags, 0x4u);
    }

    void repeatedOddAnswersEnd()
    {
        // A display answering the power status in an odd shape, or with an
        // answer code that belongs to another request, cannot hold the query.
        ControlQueryState s = stateFor(0x4 | 0x2, 0x4);
        DisplayQueryReply r;
        int rounds = 0;
        // The limit of 10 rounds keeps a broken stall count from looping forever; the comparison
        // below then fails. It has to stay at or above kMaxStalledAnswers.
        while ((s.pendingFlags & 0x4) && rounds < 10) {
            QCOMPARE(interpretAnswer(answer('B', "0200D6"), s, r), 0);
            ++rounds;
        }
        QCOMPARE(rounds, kMaxStalledAnswers);
        QCOMPARE(s.pendingFlags, 0x2u);
        QCOMPARE(r.powerState, 0);

    }

    void assetTagStopsAt64Bytes()
    {
        ControlQueryState s = stateFor(0x100, 0x100);
        DisplayQueryReply r;
        // The chunk brings 40 bytes, more than the 32 requested, and all are kept. With 23 more
        // the tag has 63, so the two-byte character would reach 65 and is dropped whole. The "zz"
        // behind it is not pulled forward into the free byte.
        QCOMPARE(interpretAnswer(answer('B', "C10B" + QByteArray(40, 'a')), s, r), 0);
        // The second chunk crosses the limit inside a two-byte character.
        QCOMPARE(interpretAnswer(answer('B', "C10B" + QByteArray(23, 'b') + "\xc3\xa9zz"), s, r), 0);
        QCOMPARE(r.assetTag, QString(40, 'a') + QString(23, 'b'));
        QCOMPARE(s.pendingFlags, 0u);
    }

    void wrongAnswersToEveryRequestStayInBounds()
    {
        // A display answering each request with component version 1, or with
        // an asset-tag chunk, as long as the client keeps asking.
        for (const QByteArray &wrong : {answer('B', "CB020001V1"), answer('B', "C10B" + QByteArray(32, 'T'))}) {
            // 0x200 and 0x1000 are left out because they have no frame. The current request starts
            // at 0 since each round sets it from the pending bits.
            ControlQueryState s = stateFor(0x3FFFFFF & ~quint32(0x200 | 0x1000), 0);
            DisplayQueryReply r;
            for (int round = 0; round < 200 && s.pendingFlags; ++round) {
                s.currentRequest = nextRequestBit(s.pendingFlags);
                s.requestKind = (s.currentRequest == 0x400 || s.currentRequest == 0x800) ? 1 : 0;
                // An empty frame means there is nothing to send, so the bit is cleared here;
                // otherwise the same request would be picked until the rounds run out.
                if (requestFrame(s.currentRequest, s).isEmpty()) {
                    s.pendingFlags &= ~s.currentRequest;
                    continue;
                }
                const int result = interpretAnswer(wrong, s, r);
                QVERIFY(s.versionIndex >= -1 && s.versionIndex <= 4);
                QVERIFY(r.assetTag.toUtf8().size() <= kMaxAssetTagBytes);
                if (result != 0)
                    s.pendingFlags &= ~s.currentRequest; // what the client does after its time-outs
            }
            QVERIFY(r.modelName.isEmpty());
            // Component 1 is a right answer to the first version request but a wrong one to the
            // second, so the second entry must stay empty.
            QVERIFY(r.firmwareVersions.at(1).isEmpty());
        }
    }

    void frameExtents_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("extent");
        // A positive extent is the size of the first complete frame, 23 bytes here; 0 means more
        // bytes are needed, and -1 that the bytes can't become a frame. The -1 rows show that this
        // is decided at the first wrong byte, without waiting for the rest.
        const QByteArray f = answer('B', "C317" + hexText("P556"));
        QTest::newRow("whole") << f << int(f.size());
        QTest::newRow("whole and more") << f + "\x01" "00" << int(f.size());
        QTest::newRow("one byte") << f.left(1) << 0;
        QTest::newRow("header only") << f.left(8) << 0;
        QTest::newRow("all but CR") << f.left(f.size() - 1) << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("not SOH") << QByteArray("HTTP/1.0") << -1;
        QTest::newRow("bad type") << QByteArray("\x01" "00*X") << -1;
        QTest::newRow("bad length") << QByteArray("\x01" "00*BZ") << -1;
        QTest::newRow("no STX") << QByteArray("\x01" "00*B0A\x03") << -1;
        QTest::newRow("length below 2") << QByteArray("\x01" "00*B01\x02") << -1;
        // Length FF is 255 and includes STX and ETX. With the seven bytes before STX and the check
        // code and CR behind, that gives 264, exactly the 8 + 256 bytes supplied. The filler has
        // no ETX or CR, so the extent comes from the header alone and the ending is left to
        // parseFrame.
        QTest::newRow("longest") << QByteArray("\x01" "00*BFF\x02") + QByteArray(256, 'x') << kMaxFrameBytes;
    }
    void frameExtents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, extent);
        QCOMPARE(frameExtent(bytes), extent);
    }
};

// The functions under test need no event loop, so the tests run without an application object. The
// moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestControlProtocol)
#include "tst_control_protocol.moc"
