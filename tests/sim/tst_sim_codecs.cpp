// The simulator's own building blocks where a fault would hide behind the
// sockets: frame resynchronisation, streamed multipart parsing, the CGI
// update's reports over time, the fleet file's checks and the address policy.

#include "AddressPolicy.h"
#include "CgiUpdateUnit.h"
#include "ControlFrameCodec.h"
#include "DiscoveryCodec.h"
#include "DisplayProfile.h"
#include "FirmwareMarker.h"
#include "FleetFile.h"
#include "HttpMessage.h"
#include "MultipartStreamParser.h"
#include "SimClock.h"
#include "UpdateProtocolUnit.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

// Exercises the simulator's codecs, parsers and update unit directly in memory, with no sockets in
// between. Byte arrays go into the frame, multipart, request and version line parsers, and the
// tests check both the result and how many bytes were consumed. The update tests drive a
// CgiUpdateUnit through uploads and commands, poll its JSON answers, and use a SimClock that
// shortens simulated seconds to hundredths. RecordedEvents stands in for the display and keeps
// what the unit reports. The last tests check which fleet files and bind addresses are refused,
// and why.
class TestSimCodecs final : public QObject
{
    Q_OBJECT
private slots:
    void controlFramesResynchronise();
    // Qt Test runs a _data slot first and then repeats the slot of the same name for each row, so
    // the two names must match.
    void multipartStreamsInAnyPieces_data();
    void multipartStreamsInAnyPieces();
    void randomBytesNeverCrash();
    void cgiUpdateReportsEachComponent();
    void versionLines_data();
    void versionLines();
    void cgiRepeatedDeletionDoesNotKeepWaiting();
    void fleetFileRefusals_data();
    void fleetFileRefusals();
    void addressPolicy();
};

void TestSimCodecs::controlFramesResynchronise()
{
    using namespace ControlFrameCodec;
    const QByteArray good = build('A', "C217", '*', '0');
    // Two stray bytes followed by the first five bytes of a real frame, as a receiver might see
    // after joining mid-stream.
    QByteArray stream = "xx" + good.left(5);
    Extracted e = extract(stream);
    QCOMPARE(e.status, Status::Malformed);
    // Just the stray bytes are given up. Consuming more would lose the start of the good frame,
    // which is completed below.
    QCOMPARE(e.consumed, 2);
    stream.remove(0, e.consumed);
    QCOMPARE(extract(stream).status, Status::NeedMore);
    stream += good.mid(5);
    e = extract(stream);
    QCOMPARE(e.status, Status::Complete);
    QCOMPARE(e.frame.body, QByteArray("C217"));
    QCOMPARE(e.consumed, good.size());
    QByteArray bad = good;
    // The check code is the last byte but one, before the closing CR. Flipping one bit makes it
    // wrong and leaves the framing intact.
    bad[bad.size() - 2] = char(bad.at(bad.size() - 2) ^ 1);
    e = extract(bad);
    QCOMPARE(e.status, Status::BadCheckCode);
    // The whole bad frame is consumed, so a reader can go on with whatever follows it.
    QCOMPARE(e.consumed, bad.size());
    // Lower-case length digits are accepted.
    QByteArray lower = build('A', QByteArray(12, 'A'));
    // Twelve body bytes plus STX and ETX give length 14, written "0E". Byte 6 is the E, the one
    // length digit here that has a lower case.
    lower[6] = char(QChar::fromLatin1(lower.at(6)).toLower().toLatin1());
    // The check code covers the length digits, so it must be worked out again. The frame has 23
    // bytes: bytes 1 to 20 are covered, the code is byte 21 and CR byte 22.
    lower[lower.size() - 2] = checkCode(lower, 1, lower.size() - 3);
    QCOMPARE(extract(lower).status, Status::Complete);
}

void TestSimCodecs::multipartStreamsInAnyPieces_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QByteArray>("contentType");
    // Piece size 0 means the whole body in one call. The boundary parameter may follow a comma or
    // a semicolon, and may be quoted.
    QTest::newRow("whole, comma form") << 0 << QByteArray("multipart/form-data, boundary=AaB03x");
    QTest::newRow("1 byte, semicolon form") << 1 << QByteArray("multipart/form-data; boundary=AaB03x");
    QTest::newRow("7 bytes") << 7 << QByteArray("multipart/form-data, boundary=AaB03x");
    QTest::newRow("4096 bytes, quoted") << 4096 << QByteArray("multipart/form-data; boundary=\"AaB03x\"");
}

void TestSimCodecs::multipartStreamsInAnyPieces()
{
    QFETCH(int, pieceSize);
    QFETCH(QByteArray, contentType);
    QByteArray file(200000, '\0');
    // The fixed seed gives the same file content on every run, so a failure can be repeated.
    QRandomGenerator gen(7);
    for (int i = 0; i < file.size(); ++i)
        file[i] = char(gen.generate());
    // Lacks just the final x of the delimiter. A parser that holds these bytes back while waiting
    // for more must still return them to the file content.
    file.insert(1000, "\r\n--AaB03"); // almost a delimiter inside the file
    const QByteArray body = "--AaB03x\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\na@b.invalid\r\n"
                            "--AaB03x\r\nContent-Disposition: form-data; name=\"updatefile\"; filename=\"f.pac\"\r\n"
                            "Content-Transfer-Encoding: binary\r\n\r\n"
        + file + "\r\n--AaB03x--\r\n";
    MultipartStreamParser p(MultipartStreamParser::boundaryFromContentType(contentType));
    // With pieces of 1 or 7 bytes the delimiters and part headers are split across calls, so the
    // parser has to carry its state from one feed to the next.
    const int step = pieceSize > 0 ? pieceSize : int(body.size());
    for (int off = 0; off < body.size(); off += step)
        p.feed(body.constData() + off, qMin<qsizetype>(step, body.size() - off));
    QVERIFY2(p.finish(), qPrintable(p.error()));
    QCOMPARE(p.parts().size(), 2);
    QCOMPARE(p.parts().at(0).name, QStringLiteral("email"));
    // head holds the leading bytes of the part's content, not its header lines.
    QCOMPARE(p.parts().at(0).head, QByteArray("a@b.invalid"));
    QCOMPARE(p.parts().at(1).fileName, QStringLiteral("f.pac"));
    QCOMPARE(p.parts().at(1).size, qint64(file.size()));
    // The size alone would miss bytes that were changed or swapped at a piece border; the digest
    // does not.
    QCOMPARE(p.parts().at(1).md5Hex, QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex());
    QCOMPARE(p.parts().at(1).transferEncoding, QByteArray("binary"));

    MultipartStreamParser truncated("AaB03x");
    // The closing delimiter with its line breaks is 14 bytes long. Cutting 10 leaves a line break
    // and two dashes, so the body has no end and finish must fail.
    truncated.feed(body.constData(), body.size() - 10);
    QVERIFY(!truncated.finish());
}

void TestSimCodecs::randomBytesNeverCrash()
{
    QRandomGenerator gen(1234);
    for (int round = 0; round < 3000; ++round) {
        QByteArray junk(int(gen.bounded(0, 300)), '\0');
        // About one byte in six comes from the seven framing characters, so the parsers get past
        // their first checks more often than with pure noise.
        for (char &c : junk)
            c = char(gen.bounded(0, 6) == 0 ? "\x01\x02\x03\x0d-\r\n"[gen.bounded(0, 7)] : gen.generate());
        // Every third round starts like a real request frame. The literal is split because the hex
        // escape would otherwise swallow the following 0.
        if (round % 3 == 0)
            junk.prepend("\x01" "0*0A");
        QByteArray buffer = junk;
        int guard = 0;
        while (!buffer.isEmpty() && guard++ < 1000) {
            const auto e = ControlFrameCodec::extract(buffer);
            if (e.status == ControlFrameCodec::Status::NeedMore)
                break;
            // Without progress the caller's loop would never end. The buffer has at most 304 bytes
            // and loses at least one each time, so the guard of 1000 is not reached while this
            // holds.
            QVERIFY(e.consumed > 0);
            buffer.remove(0, e.consumed);
        }
        // The results from here on are ignored; the parsers merely have to return whatever the
        // input.
        DiscoveryCodec::parseSearch(junk);
        MultipartStreamParser p("AaB03x");
        p.feed(junk.constData(), junk.size());
        p.finish();
        HttpRequest r;
        parseRequestHead(junk, r);
    }
}

namespace {
// Records what a unit tells its display.
struct RecordedEvents final : DisplayEvents
{
    void fileReceived(const QString &, const QJsonObject &upload) override { files.append(upload); }
    void updateReported(bool success, const QVector<int> &components, const FirmwareMarker &marker) override
    {
        // One entry per call, so the size of the list shows how often a result was reported.
        results.append({ success, components, marker });
    }
    void componentFileWritten(const FirmwareMarker &) override {}
    struct Result
    {
        bool success;
        QVector<int> components;
        FirmwareMarker marker;
    };
    QJsonArray files;
    QVector<Result> results;
};
} // namespace

void TestSimCodecs::cgiUpdateReportsEachComponent()
{
    DisplayProfile d;
    // Three components, of which the second is set to end with 300 while the others end with 204.
    QJsonObject j { { "address", "127.0.0.9" },
                    { "update", QJsonObject { { "numComponents", 3 }, { "durationSecs", 3 }, { "fileCheckSecs", 0.2 },
                                              { "deleteSecs", 0 }, { "resultCodes", QJsonArray { 204, 300, 204 } },
                                              { "newRevision", "9.9" } } } };
    QVERIFY(DisplayProfile::fromJson(j, d, nullptr));
    d.revision = QStringLiteral("1.0");
    // At this factor the 3 s update takes about 30 ms and the 0.2 s file check about 2 ms.
    SimClock clock(0.01);
    RecordedEvents events;
    // The unit is given pointers to the profile, events and clock, so these are declared first and
    // outlive it.
    CgiUpdateUnit unit(&d, &events, &clock, QString());
    QJsonObject details;
    unit.uploadStarted();
    QCOMPARE(QJsonDocument::fromJson(unit.fileCheckResultJson()).object().value("upload").toInt(), 0);
    unit.uploadFinished(true, QJsonObject(), "abc", FirmwareMarker::fromHead("ARBENIX-FW version=9.9\n"));
    // The check result appears some time after the upload ends, so it is polled until there is one
    // entry per component.
    QTRY_COMPARE(QJsonDocument::fromJson(unit.fileCheckResultJson()).object().value("fwcheck_result").toArray().size(), 3);
    QCOMPARE(unit.command("TUM=00t=123456789", &details), QByteArray("OK\r\n"));
    QCOMPARE(unit.command("UM=00T=1,4t=123456789", &details), QByteArray("NG\r\n")); // no component 4
    QCOMPARE(unit.command("UM=00T=1,2,3t=123456789", &details), QByteArray("OK\r\n"));
    QJsonArray sts;
    // The comma expression fetches a fresh answer on each try and then tests the third component.
    // The last answer stays in sts for the checks below. Until the entry exists, the lookup yields
    // 0 and the wait goes on.
    QTRY_VERIFY_WITH_TIMEOUT((sts = QJsonDocument::fromJson(unit.updateResultJson()).object().value("update_sts").toArray(),
                              sts.at(2).toObject().value("result_code").toInt() == 204), 5000);
    QCOMPARE(sts.at(0).toObject().value("result_code").toInt(), 204);
    QCOMPARE(sts.at(1).toObject().value("result_code").toInt(), 300);
    QCOMPARE(unit.state().value("phase").toString(), QStringLiteral("done"));
    QCOMPARE(d.revision, QStringLiteral("1.0")); // a failed component keeps the old revision
    // The display hears of the failed result once, with the package's version line.
    QCOMPARE(events.results.size(), 1);
    QVERIFY(!events.results.first().success);
    QCOMPARE(events.results.first().components, (QVector<int> { 1, 2, 3 }));
    QCOMPARE(events.results.first().marker.version, QStringLiteral("9.9"));
    // Asking again after the end must not produce a second report.
    unit.updateResultJson();
    QCOMPARE(events.results.size(), 1);
}

void TestSimCodecs::versionLines_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("component");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("components");
    QTest::newRow("package") << QByteArray("ARBENIX-FW version=3.52\nbinary") << true << 0 << "3.52" << QStringList();
    QTest::newRow("component") << QByteArray("ARBENIX-FW component=2 version=R1.30\r\n") << true << 2 << "R1.30"
                               << QStringList();
    // The size is given because the text contains a zero byte, at which the plain constructor
    // would stop. 44 characters plus that zero make 45, so here the line ends at a zero byte
    // instead of a line break.
    QTest::newRow("per component") << QByteArray("ARBENIX-FW version=3.52 components=3.52,1.14\0xx", 45) << true << 0
                                   << "3.52" << QStringList { "3.52", "1.14" };
    QTest::newRow("after a header") << QByteArray(100, '\x7f') + "ARBENIX-FW version=2.0\n" << true << 0 << "2.0"
                                    << QStringList();
    // Together with the row above this brackets the scan: a line starting at byte 100 is found,
    // one starting at byte 300 is not.
    QTest::newRow("beyond the scanned bytes") << QByteArray(300, 'x') + "ARBENIX-FW version=2.0\n" << false << 0 << ""
                                              << QStringList();
    // A component number out of range falls back to 0, while the version is still taken.
    QTest::newRow("component out of range") << QByteArray("ARBENIX-FW component=9 version=1\n") << true << 0 << "1"
                                            << QStringList();
    // A line without a version does not count as present, yet its component number is still filled
    // in.
    QTest::newRow("no version") << QByteArray("ARBENIX-FW component=1\n") << false << 1 << "" << QStringList();
    QTest::newRow("none") << QByteArray("PK\x03\x04") << false << 0 << "" << QStringList();
}

void TestSimCodecs::versionLines()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, present);
    QFETCH(int, component);
    QFETCH(QString, version);
    QFETCH(QStringList, components);
    const FirmwareMarker m = FirmwareMarker::fromHead(head);
    QCOMPARE(m.present, present);
    QCOMPARE(m.component, component);
    QCOMPARE(m.version, version);
    QCOMPARE(m.componentVersions, components);
}

void TestSimCodecs::cgiRepeatedDeletionDoesNotKeepWaiting()
{
    DisplayProfile d;
    QVERIFY(DisplayProfile::fromJson(QJsonObject { { "address", "127.0.0.9" },
                                                   { "update", QJsonObject { { "deleteSecs", 100 } } } }, d, nullptr));
    SimClock clock(0.01); // 100 s of deletion take 1 s
    RecordedEvents events;
    CgiUpdateUnit unit(&d, &events, &clock, QString());
    QJsonObject details;
    // Reads the upload field, which stays 0 while a deletion is running and becomes 1 once it is
    // over.
    auto upload = [&] { return QJsonDocument::fromJson(unit.fileCheckResultJson()).object().value("upload").toInt(); };
    QCOMPARE(unit.command("MM=00t=123456789", &details), QByteArray("OK\r\n"));
    QCOMPARE(unit.command("TCM=00t=123456789", &details), QByteArray("OK\r\n"));
    QCOMPARE(upload(), 0);
    // Lets 700 of the 1000 ms pass, so about 300 ms remain when the command is repeated. The 650
    // ms limit below leaves room for a slow machine but is too short for a full restart.
    QTest::qWait(700);
    QCOMPARE(unit.command("TCM=00t=123456789", &details), QByteArray("OK\r\n")); // does not restart it
    QTRY_COMPARE_WITH_TIMEOUT(upload(), 1, 650); // a restart would take 1000 ms more
    QCOMPARE(unit.command("TCM=00t=123456789", &details), QByteArray("OK\r\n")); // nothing left to delete
    QCOMPARE(upload(), 1);
}

void TestSimCodecs::fleetFileRefusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    // Each row pairs a file with a fragment of the message expected for it.
    QTest::newRow("not json") << QByteArray("{") << "not a JSON object";
    QTest::newRow("no displays") << QByteArray("{\"displays\":[]}") << "no displays";
    QTest::newRow("application address") << QByteArray("{\"displays\":[{\"address\":\"127.0.0.1\"}]}") << "left to the application";
    QTest::newRow("twice") << QByteArray("{\"displays\":[{\"address\":\"127.0.0.2\"},{\"address\":\"127.0.0.2\"}]}") << "used twice";
    QTest::newRow("unknown fault") << QByteArray("{\"displays\":[{\"address\":\"127.0.0.2\",\"faults\":{\"tcp\":[\"explode\"]}}]}") << "unknown fault";
    QTest::newRow("unknown answer fault") << QByteArray("{\"displays\":[{\"address\":\"127.0.0.2\",\"faults\":{\"wrongAnswerCode\":\"x\"}}]}") << "wrongAnswerCode";
    QTest::newRow("unknown upload refusal") << QByteArray("{\"displays\":[{\"address\":\"127.0.0.2\",\"faults\":{\"uploadReject\":404}}]}") << "uploadReject";
    // 65 characters, one more than the limit.
    QTest::newRow("long asset tag") << QByteArray("{\"displays\":[{\"address\":\"127.0.0.2\",\"assetTag\":\"" + QByteArray(65, 'x') + "\"}]}") << "longer than 64";
}

void TestSimCodecs::fleetFileRefusals()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    FleetFile f;
    QString why;
    QVERIFY(!FleetFile::parse(json, f, &why));
    // Looking for the fragment makes sure the file was refused for the intended reason and not for
    // some other mistake in it.
    QVERIFY2(why.contains(error), qPrintable(why));
}

void TestSimCodecs::addressPolicy()
{
    QString why;
    QVERIFY(AddressPolicy::mayBind(QHostAddress("127.0.3.4"), false, &why));
    // The second argument asks for addresses outside loopback. Without it they are refused.
    QVERIFY(!AddressPolicy::mayBind(QHostAddress("10.213.0.10"), false, &why));
    QVERIFY(why.contains("only loopback"));
    // The wildcard address is refused even when other addresses are asked for.
    QVERIFY(!AddressPolicy::mayBind(QHostAddress("0.0.0.0"), true, &why));
    // This refusal can be seen just outside the lab namespace, so the check is skipped when the
    // test runs inside it.
    if (!AddressPolicy::inLabNetworkNamespace()) {
        QVERIFY(!AddressPolicy::mayBind(QHostAddress("10.213.0.10"), true, &why));
        QVERIFY(why.contains("network namespace"));
    }
    // Many generated displays skip .0, .255 and 127.0.0.1.
    FleetFile f;
    // One block of 256 addresses cannot hold 300 displays, so the generated addresses have to
    // spread beyond it and meet the .255 and .0 cases.
    QVERIFY2(FleetFile::parse("{\"generate\":{\"firstAddress\":\"127.0.0.1\",\"count\":300}}", f, &why), qPrintable(why));
    QCOMPARE(f.displays.size(), 300);
    QCOMPARE(f.displays.first().address.toString(), QStringLiteral("127.0.0.2"));
    for (const DisplayProfile &p : f.displays)
        QVERIFY((p.address.toIPv4Address() & 0xFF) != 0 && (p.address.toIPv4Address() & 0xFF) != 255);
}

// Runs with a QCoreApplication and no GUI, which is enough for the timed waits above.
QTEST_GUILESS_MAIN(TestSimCodecs)
#include "tst_sim_codecs.moc"
