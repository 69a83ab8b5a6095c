// Pure parts of the update protocols: request conventions, body M, the key
// scan and the reply judges A, B and C, the pjctrl JSON judges, the upload
// key, the status texts and the product's fixed waits and time-outs.

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>

#include "catalog/CatalogLoader.h"
#include "discovery/DisplayQuery.h"
#include "discovery/DisplaySearchUDP.h"
#include "foundation/FileDownloader.h"
#include "lanupdate/ChunkedPjctrlVariant.h"
#include "lanupdate/CgiReplyJudges.h"
#include "lanupdate/UpdateQueue.h"
#include "LogCapture.h"
#include "lanupdate/UploadApiVariant.h"
#include "lanupdate/CgiUpdateVariant.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/MultipartFileDevice.h"
#include "lanupdate/UpdateJobState.h"
#include "lanupdate/UpdateRequestBuilder.h"

using namespace CgiReplyJudges;
using namespace UpdateRequestBuilder;

namespace {
// The job's side as the upload-API variant sees it, with a clock the test sets.
class ScriptedSender final : public UpdateRequestSender
{
public:
    // Milliseconds since the last activity, as the variant is told them. The test writes this
    // before each answer, so a 60 s limit is reached without waiting.
    qint64 elapsedMs = 0;
    int activityRestarts = 0;
    UpdateTimings timing;
    DisplayQuery client; // never started by the progress rules

    // Reports success and drops the request, so the variant carries on as if it had been sent.
    bool send(UpdateRequest &&) override { return true; }
    void restartActivityTimer() override
    {
        ++activityRestarts;
        elapsedMs = 0;
    }
    qint64 activityElapsedMs() const override { return elapsedMs; }
    // Neither wait ever fires here; the test supplies the next answer itself where the job would
    // be woken by a timer.
    void startWaitTimer() override {}
    void startDelayedStep(Wait) override {}
    DisplayQuery *controlClient() override { return &client; }
    const UpdateTimings &timings() const override { return timing; }
};

// Ticks components 0 to count - 1, so count must not exceed the size of componentSelected. The
// other fields keep their defaults; a test that depends on firstComponent or currentFile sets it
// afterwards.
UpdateJobState stateWithSelection(int count)
{
    UpdateJobState s;
    for (int k = 0; k < count; ++k)
        s.componentSelected[size_t(k)] = true;
    return s;
}

// Flattens the headers to "name: value" joined by '|', so that a single comparison covers names,
// values and order. Comparing the pairs as a set would miss a swapped order.
QByteArray names(const HeaderList &h)
{
    QByteArrayList n;
    for (const auto &p : h)
        n << p.first + ": " + p.second;
    return n.join('|');
}
} // namespace

class TestCgiProtocol : public QObject
{
    Q_OBJECT

private slots:
    void stampHasNineDigits()
    {
        // Each part is padded to a fixed width: 7 h, 5 min, 3 s and 42 ms give 07, 05, 03 and 042.
        // The call without an argument returns a changing value, so only its length can be
        // checked.
        QCOMPARE(timeStamp(QTime(7, 5, 3, 42)), QStringLiteral("070503042"));
        QCOMPARE(timeStamp().size(), 9);
    }

    void headerSetsInWireOrder()
    {
        QCOMPARE(names(headerSetF("10.0.0.5", 11)),
                 QByteArray("X-Requested-With: XMLHttpRequest|Accept: text/plain, */*|Accept-Language: ja|"
                            "Content-type: text/plain;charset=UTF-8|Accept-Encoding: gzip, deflate|"
                            "Host: 10.0.0.5|Content-Length: 11|Connection: Keep-Alive|Cache-Control: no-cache"));
        // A length of -1 leaves the Content-Length header out altogether instead of sending a
        // negative number.
        QVERIFY(!names(headerSetF("h", -1)).contains("Content-Length"));
        QCOMPARE(names(headerSetJ("h")),
                 QByteArray("X-Requested-With: XMLHttpRequest|Accept: application/json, text/javascript, */*|"
                            "Accept-Language: ja|Accept-Encoding: gzip, deflate|Host: h|Connection: Keep-Alive"));
        QCOMPARE(names(headerSetM(1234, MultipartForm::Comma)),
                 QByteArray("Host: ") + kMultipartHost
                     + "|Content-type: multipart/form-data, boundary=AaB03x|Cache-Control: no-cache|Accept: */*|"
                       "Content-Length: 1234");
        // The two multipart forms differ in the separator before the boundary: a comma above, a
        // semicolon here.
        QVERIFY(names(headerSetM(1, MultipartForm::Semicolon)).contains("multipart/form-data; boundary=AaB03x"));
    }

    void bodyMStreamsHeadFileTail()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pkg v2.bin");
        QByteArray content;
        // The step of 7 runs through all 256 byte values before it repeats, so zero bytes and line
        // ends occur in the content. At 300000 bytes the file needs many reads of 16384, which
        // also makes reads straddle the borders between head, file and tail.
        for (int i = 0; i < 300000; ++i)
            content.append(char(i * 7));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing flushes the content to disk; the device below opens the same path on its own and
        // must find all of it.
        f.close();

        // Only the file name goes into the head, not the directory. The flag decides whether the
        // email field comes before the file part.
        const QByteArray head = multipartHead(path, true);
        QCOMPARE(head, QByteArray("--AaB03x\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\n")
                           + kMultipartEmail
                           + "\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"updatefile\"; "
                             "filename=\"pkg v2.bin\"\r\nContent-Transfer-Encoding: binary\r\n\r\n");
        QVERIFY(!multipartHead(path, false).contains("email"));
        QCOMPARE(multipartTail(), QByteArray("\r\n--AaB03x--\r\n"));
        // A name that would break out of the quoted header value is defused.
        QVERIFY(multipartHead("/x/a\"b\r\n.bin", true).contains("filename=\"a_b__.bin\"\r\n"));

        MultipartFileDevice device(path, head, multipartTail());
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(device.size(), head.size() + content.size() + multipartTail().size());
        QByteArray all;
        // An empty chunk before atEnd() ends the test at once; without that check a device that
        // stalls would keep this loop running for ever.
        while (!device.atEnd()) {
            const QByteArray chunk = device.read(16384);
            QVERIFY(!chunk.isEmpty());
            all += chunk;
        }
        QCOMPARE(all, head + content + multipartTail());
        // The network stack rewinds the body to resend it on a fresh connection.
        QVERIFY(device.seek(head.size() + 10));
        // Offsets count from the start of the head, so head.size() + 10 is byte 10 of the file.
        // The five bytes are 70, 77, 84, 91 and 98, that is i * 7 for i from 10 to 14.
        QCOMPARE(device.read(5), content.mid(10, 5));
        // After a rewind the whole body must come out again, head included, not just the file
        // part.
        QVERIFY(device.reset());
        QCOMPARE(device.readAll(), all);

        // The constructor has no way to report a missing file; the failure shows up in open(), so
        // callers have to check its result.
        MultipartFileDevice missing(dir.filePath("nope.bin"), head, multipartTail());
        QVERIFY(!missing.open(QIODevice::ReadOnly));
    }

    void keyScanContinuesAndCleansValues()
    {
        // The scanner keeps its place between calls, so asking for the same key again gives the
        // next occurrence: 100, then 7, then nothing. Quotes and blanks around a value are
        // dropped, which turns "2" followed by a space into a bare 2.
        ReplyKeyScanner scan(R"({"upload": "2" , "list":[{"result_code":100},{"result_code": 7}]})");
        QCOMPARE(scan.next("\"upload\""), QByteArray("2"));
        QCOMPARE(scan.next("\"result_code\""), QByteArray("100"));
        QCOMPARE(scan.next("\"result_code\""), QByteArray("7"));
        QCOMPARE(scan.next("\"result_code\""), QByteArray());
        QCOMPARE(ReplyKeyScanner("\"a\" 5").next("\"a\""), QByteArray()); // no colon
        // A value that runs into the end of the text counts as missing. Otherwise a reply cut off
        // in the middle of 100 could be read as 10.
        QCOMPARE(ReplyKeyScanner("\"a\": 5").next("\"a\""), QByteArray()); // no end
        int v = 0;
        // Text and an empty value are refused through the return value, so a caller can tell them
        // from a real 0. A minus sign is accepted.
        QVERIFY(!readInt("abc", v));
        QVERIFY(!readInt("", v));
        QVERIFY(readInt("-3", v) && v == -3);
    }

    void okCheck_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QByteArray("OK") << true;
        // CR and LF are ignored wherever they stand, even between the two letters. Nothing else is
        // forgiven: the rows below show that lower case and a trailing space are refused.
        QTest::newRow("crlf") << QByteArray("O\r\nK\r\n") << true;
        QTest::newRow("lower") << QByteArray("ok") << false;
        QTest::newRow("space") << QByteArray("OK ") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("NG") << QByteArray("NG") << false;
    }
    void okCheck()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        // The qualified name is needed because this slot has the same name as the judge and hides
        // it inside the class.
        QCOMPARE(CgiReplyJudges::okCheck(body), accepted);
    }

    void fileCheckA_data()
    {
        // A result of 1 means ready, 0 means ask again and -1 means error. k is the zero-based
        // component whose entry is judged, and -1 stands for the stage before any component is
        // judged.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("result");
        // One body serves several rows: component 0 has 100 and is ready, component 1 has 55 and
        // is still being checked, and component 2 has no entry, which also counts as not checked
        // yet.
        const QByteArray ready = R"({"upload":2,"paccheck_result":100,"fwcheck_result":[{"result_code":100},{"result_code":55}]})";
        QTest::newRow("upload 0") << QByteArray(R"({"upload":0})") << 0 << 0;
        // The same answer is read differently by stage: with k at -1, upload 1 is the go-ahead,
        // while with k at 0 it only means that polling goes on.
        QTest::newRow("upload 1 before upload") << QByteArray(R"({"upload":1})") << -1 << 1;
        QTest::newRow("upload 1 after upload") << QByteArray(R"({"upload":1})") << 0 << 0;
        QTest::newRow("upload 3") << QByteArray(R"({"upload":3})") << 0 << -1;
        QTest::newRow("no upload key") << QByteArray(R"({"x":1})") << 0 << -1;
        // The length is given because the second byte is zero; without it the array would end
        // after the first byte.
        QTest::newRow("garbage") << QByteArray("\xff\x00{{{:::", 9) << 0 << -1;
        QTest::newRow("upload text") << QByteArray(R"({"upload":"yes"})") << 0 << -1;
        // The package check comes before the entries: 0 to 99 is running, 100 has passed and
        // anything else is an error. 99.5 is an error too and is not cut down to 99.
        QTest::newRow("pac running") << QByteArray(R"({"upload":2,"paccheck_result":42})") << 0 << 0;
        QTest::newRow("pac bad") << QByteArray(R"({"upload":2,"paccheck_result":101})") << 0 << -1;
        QTest::newRow("pac negative") << QByteArray(R"({"upload":2,"paccheck_result":-1})") << 0 << -1;
        QTest::newRow("pac missing") << QByteArray(R"({"upload":2})") << 0 << -1;
        QTest::newRow("pac 0") << QByteArray(R"({"upload":2,"paccheck_result":0})") << 0 << 0;
        QTest::newRow("pac 99") << QByteArray(R"({"upload":2,"paccheck_result":99})") << 0 << 0;
        QTest::newRow("pac 99.5") << QByteArray(R"({"upload":2,"paccheck_result":99.5})") << 0 << -1;
        // The array is called "x" here on purpose or not, the judge does not care: it goes by the
        // result_code keys in their order, not by the name of the list around them.
        QTest::newRow("entry 0 checking")
            << QByteArray(R"({"upload":2,"paccheck_result":100,"x":[{"result_code":0}]})") << 0 << 0;
        QTest::newRow("entry 99 checking")
            << QByteArray(R"({"upload":2,"paccheck_result":100,"x":[{"result_code":99}]})") << 0 << 0;
        QTest::newRow("entry 100 ready")
            << QByteArray(R"({"upload":2,"paccheck_result":100,"x":[{"result_code":100}]})") << 0 << 1;
        QTest::newRow("entry 101 bad")
            << QByteArray(R"({"upload":2,"paccheck_result":100,"x":[{"result_code":101}]})") << 0 << -1;
        // The package has passed, but with k at -1 there is no component to judge, so the answer
        // stays 0 even though the first entry is ready.
        QTest::newRow("k -1 judged no entry") << ready << -1 << 0;
        QTest::newRow("entry 0 ready") << ready << 0 << 1;
        QTest::newRow("entry 1 checking") << ready << 1 << 0;
        QTest::newRow("entries run out") << ready << 2 << 0;
        QTest::newRow("entry bad")
            << QByteArray(R"({"upload":2,"paccheck_result":100,"x":[{"result_code":300}]})") << 0 << -1;
        QTest::newRow("entry unreadable")
            << QByteArray(R"({"upload":2,"paccheck_result":100,"x":[{"result_code":"zz"}]})") << 0 << -1;
    }
    void fileCheckA()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, k);
        QFETCH(int, result);
        QCOMPARE(CgiReplyJudges::fileCheckA(body, k), result);
    }

    void fileCheckBAdvancesOverSelection()
    {
        const QByteArray allReady = R"({"upload":2,"paccheck_result":100,"f":[{"result_code":100},{"result_code":100},{"result_code":100}]})";
        UpdateJobState s = stateWithSelection(3);
        s.firstComponent = 0;
        // One reply can carry the check over several ticked components. Each entry with 100 moves
        // firstComponent on, and it stops at the last ticked one, 2, not one past it.
        QCOMPARE(fileCheckB(allReady, s), 1);
        QCOMPARE(s.firstComponent, 2);

        const QByteArray secondPending = R"({"upload":2,"paccheck_result":100,"f":[{"result_code":100},{"result_code":50}]})";
        s = stateWithSelection(3);
        s.firstComponent = 0;
        // Component 0 passes and component 1 is at 50, so firstComponent stays at 1 and the next
        // poll resumes there. The third ticked component has no entry yet, but it is not reached.
        QCOMPARE(fileCheckB(secondPending, s), 0);
        QCOMPARE(s.firstComponent, 1);

        const QByteArray secondBad = R"({"upload":2,"paccheck_result":100,"f":[{"result_code":100},{"result_code":101}]})";
        s = stateWithSelection(2);
        s.firstComponent = 0;
        // On an error firstComponent is left on the component that failed, here index 1, so the
        // caller can still tell which one it was.
        QCOMPARE(fileCheckB(secondBad, s), -1);
        QCOMPARE(s.firstComponent, 1);
    }

    void updateCheckC()
    {
        // Builds a reply with one entry per code, in component order: {204, 37} becomes two
        // objects holding 204 and 37. The list must not be empty, because the chop below would
        // then remove the opening bracket instead of the last comma.
        auto reply = [](const QList<int> &codes) {
            QByteArray b = R"({"update_sts":[)";
            for (int c : codes)
                b += "{\"result_code\":" + QByteArray::number(c) + "},";
            b.chop(1);
            return b + "]}";
        };
        // Three components done in one poll.
        UpdateJobState s = stateWithSelection(3);
        s.currentFile = 0;
        // 204 marks a component as done: its status becomes 3 and its progress 100. The judge goes
        // on to the next entry in the same call, so one poll can finish all three.
        QCOMPARE(CgiReplyJudges::updateCheckC(reply({204, 204, 204}), s), 1);
        QCOMPARE(s.componentStatus[0], 3);
        QCOMPARE(s.componentStatus[2], 3);
        QCOMPARE(s.componentProgress[1], 100);

        // A failed component does not stop the others.
        s = stateWithSelection(3);
        s.currentFile = 0;
        // The result 1 says that no component is left to wait for, not that all succeeded. The
        // failed one is found by its status -4, and its tick is taken away.
        QCOMPARE(CgiReplyJudges::updateCheckC(reply({204, 300, 204}), s), 1);
        QCOMPARE(s.componentStatus[1], -4);
        QCOMPARE(s.componentStatus[2], 3);
        QVERIFY(!s.componentSelected[1]);

        // Running: progress stored, 202 reads as 0 %.
        s = stateWithSelection(2);
        s.currentFile = 0;
        // Component 0 is done, so currentFile moves to 1, where the code 37 is below 100 and is
        // stored as the percentage.
        QCOMPARE(CgiReplyJudges::updateCheckC(reply({204, 37}), s), 0);
        QCOMPARE(s.currentFile, 1);
        QCOMPARE(s.componentProgress[1], 37);
        // The state is used again with currentFile already at 1. The reply still lists component 0
        // first, so entries are matched by position and 202 belongs to component 1.
        QCOMPARE(CgiReplyJudges::updateCheckC(reply({204, 202}), s), 0);
        QCOMPARE(s.componentProgress[1], 0);

        // Entries that run out fail the component.
        s = stateWithSelection(2);
        s.currentFile = 0;
        // Two components are ticked but the reply has a single entry. The second gets -4, and the
        // result is 1 because nothing remains to be polled.
        QCOMPARE(CgiReplyJudges::updateCheckC(reply({204}), s), 1);
        QCOMPARE(s.componentStatus[1], -4);
    }

    void componentListHasNoSeparatorsBeyondCommas()
    {
        UpdateJobState s = stateWithSelection(2);
        // The zero-based indexes 0 and 1 go out as the one-based numbers 1 and 2.
        QCOMPARE(CgiUpdateVariant::componentList(s), QByteArray("1,2"));
        s = stateWithSelection(1);
        QCOMPARE(CgiUpdateVariant::componentList(s), QByteArray("1"));
    }

    void statusTexts()
    {
        QCOMPARE(updateStatusText(3), QStringLiteral("Complete."));
        QCOMPARE(updateStatusText(-5), QStringLiteral("Upload failed. Retrying..."));
        // A status without a text of its own falls back to its number, so an unexpected value
        // still shows up.
        QCOMPARE(updateStatusText(17), QStringLiteral("Status: 17"));
    }

    void chunkedPjctrlJudges()
    {
        UpdateJobState s;
        s.componentSelected[0] = true;
        s.firstComponent = 0;
        // A number where the display writes text is an error.
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD(R"({"paccheck_result": 100, "fwcheck_result": []})", s), -1);
        // Comments and trailing commas as the firmware writes them.
        const QByteArray passed = "// file check\n{\"paccheck_result\": \"100\", \"fwcheck_result\": "
                                  "[{\"Firmware\": 1, \"result_code\": 100},],}";
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD(passed, s), 1);
        // The package result is a number written as text, 42. While it is below 100 the list of
        // components is not needed, and its absence is no error.
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD(R"({"paccheck_result": "42"})", s), 0);
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD(
                     R"({"paccheck_result": "100", "fwcheck_result": [{"result_code": 300}]})", s), -1);
        // The rejected entry also marks the component with -2, so the failure can be seen in the
        // state and not just in the return value.
        QCOMPARE(s.componentStatus[0], -2);
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD("garbage{", s), -1);

        UpdateJobState e;
        // Nothing is ticked in this state: the component comes from the entry's one-based
        // "Firmware" number. 202 is stored as 100 % here, whereas updateCheckC stores 0 for it, so
        // the two judges cannot share one reading of the codes.
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": [{"Firmware": 1, "result_code": 202}]})", e), 0);
        QCOMPARE(e.componentProgress[0], 100);
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": [{"Firmware": 2, "result_code": 55}]})", e), 0);
        // "Firmware" 2 is index 1, although it is the first entry in the list; position does not
        // matter to this judge.
        QCOMPARE(e.currentFile, 1);
        QCOMPARE(e.componentProgress[1], 55);
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": [{"Firmware": 1, "result_code": 204}]})", e), 1);
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": [{"Firmware": 1, "result_code": 500}]})", e), -1);
        QCOMPARE(e.componentStatus[0], -1);
        // An empty list counts as finished, the same result as 204.
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": []})", e), 1);
    }

    // A result code that is not a whole number in range counts as no number
    // at all: an error, never "0 %, keep polling" or "not checked yet".
    void chunkedPjctrlCodesMustBeWholeNumbers_data()
    {
        // The code is raw JSON text that is pasted into the body as it stands. That is how one
        // column can hold numbers, null and, with its own quotes, a string.
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<int>("fileCheck");
        QTest::addColumn<int>("updateCheck");
        QTest::newRow("0") << QByteArray("0") << 0 << 0;
        QTest::newRow("99") << QByteArray("99") << 0 << 0;
        // The same 100 means different things: the file check has passed, but the update is still
        // running, since that ends with 204.
        QTest::newRow("100") << QByteArray("100") << 1 << 0;
        QTest::newRow("99.5") << QByteArray("99.5") << -1 << -1;
        QTest::newRow("-0.5") << QByteArray("-0.5") << -1 << -1;
        // This and the next row are whole numbers, but both are above 2147483647, the largest
        // value of a 32-bit int, so they have to be refused before any conversion.
        QTest::newRow("1e10") << QByteArray("1e10") << -1 << -1;
        QTest::newRow("3e9") << QByteArray("3e9") << -1 << -1;
        QTest::newRow("text") << QByteArray("\"50\"") << -1 << -1;
        QTest::newRow("null") << QByteArray("null") << -1 << -1;
    }
    void chunkedPjctrlCodesMustBeWholeNumbers()
    {
        QFETCH(QByteArray, code);
        QFETCH(int, fileCheck);
        QFETCH(int, updateCheck);
        UpdateJobState s;
        s.componentSelected[0] = true;
        QCOMPARE(ChunkedPjctrlVariant::fileCheckD(
                     R"({"paccheck_result": "100", "fwcheck_result": [{"Firmware": 1, "result_code": )" + code + "}]}", s),
                 fileCheck);
        UpdateJobState e;
        QCOMPARE(ChunkedPjctrlVariant::updateCheckE(R"({"update_sts": [{"Firmware": 1, "result_code": )" + code + "}]}", e),
                 updateCheck);
        if (updateCheck == -1)
            QCOMPARE(e.componentStatus[0], -1);
    }

    // The progress rules of the upload-API update (answers to the 0x1306
    // poll): each row is a series of answers, with the time since the last
    // activity before each, and where the job ends up.
    void uploadApiProgressRules_data()
    {
        // The first two lists belong together, one elapsed time per answer, so they must be
        // equally long. A progress of -1 is expected where no answer was a percentage.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QList<int>>("elapsedMs");
        QTest::addColumn<int>("jobStatus");
        QTest::addColumn<int>("apiState");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("logLine");
        // This row and the next fix the limit: 200 after 95 % is still taken as not started, while
        // 200 after 96 % means done. The stored progress stays at 96 and is not raised to 100.
        QTest::newRow("95 then 200 keeps waiting") << QList<int>{95, 200} << QList<int>{0, 1000} << 2 << 17 << 95
                                                  << "Waiting for firmware update to start.";
        QTest::newRow("96 then 200 is done") << QList<int>{96, 200} << QList<int>{0, 1000} << 3 << 18 << 96 << "COMPLETE";
        QTest::newRow("100 is done") << QList<int>{40, 100} << QList<int>{0, 0} << 3 << 18 << 100 << "COMPLETE";
        // Exactly 60000 ms already counts as too late. The first time that happens the job keeps
        // status 2 and the state goes back to 15 for another start.
        QTest::newRow("not started within 60 s: the start once more")
            << QList<int>{200, 200} << QList<int>{1000, 60000} << 2 << 15 << -1
            << "Error: Firmware update did not start within timeout. Retrying.";
        // The first answer uses up the single retry, the second falls within the new wait, and the
        // third runs out again and ends the job with status 4.
        QTest::newRow("not started after the retry either")
            << QList<int>{200, 200, 200} << QList<int>{60000, 0, 60000} << 4 << 17 << -1
            << "Error: Firmware update did not start within timeout.";
        QTest::newRow("208 is a failure") << QList<int>{30, 208} << QList<int>{0, 0} << 4 << 17 << 30
                                          << "Error: Display reported firmware update failed.";
    }
    void uploadApiProgressRules()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QList<int>, elapsedMs);
        QFETCH(int, jobStatus);
        QFETCH(int, apiState);
        QFETCH(int, progress);
        QFETCH(QString, logLine);
        // Created before the variant so that its messages are caught, and anew for each row so
        // that a line from an earlier row cannot satisfy the check below.
        LogCapture log;
        UpdateJobState state;
        state.jobStatus = 2;
        state.currentFile = 0;
        ScriptedSender sender;
        UploadApiVariant variant(state, sender);
        for (int i = 0; i < answers.size(); ++i) {
            state.apiState = 17; // polling (after a repeated start, too)
            // Set again for each answer because the variant may restart the activity timer while
            // handling the one before, which puts the clock back to 0.
            sender.elapsedMs = elapsedMs.at(i);
            DisplayQueryReply reply;
            reply.requestFlags = 0x80000;
            reply.vcp1306Value = answers.at(i);
            variant.controlResult(reply);
        }
        QCOMPARE(state.jobStatus, jobStatus);
        QCOMPARE(state.apiState, apiState);
        QCOMPARE(state.componentProgress[0], progress);
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
        // Once the job has ended, its component carries the same status, 3 or 4. While the job is
        // still running the component status is left unchecked.
        if (jobStatus != 2)
            QCOMPARE(state.componentStatus[0], jobStatus);
    }

    void uploadKey()
    {
        auto md5 = [](const QByteArray &t) { return QCryptographicHash::hash(t, QCryptographicHash::Md5).toHex(); };
        // The key is the MD5, in hex, of the word, the number as four lower-case hex digits and a
        // line feed. 10 becomes 000a, so the leading zeros matter, and so does the line feed.
        QCOMPARE(UploadApiVariant::uploadKey("ARBXUPLD", 10), md5("ARBXUPLD000a\n"));
        QCOMPARE(UploadApiVariant::uploadKey("ARBXUPLD", 255), md5("ARBXUPLD00ff\n"));
        QCOMPARE(UploadApiVariant::uploadKey("ARBXUPLD", 0xBEEF), md5("ARBXUPLDbeef\n"));
        QCOMPARE(UploadApiVariant::uploadKeyWord(), QStringLiteral("ARBXUPLD"));
    }

    // Every other test injects short waits; these are the ones the product
    // runs with.
    void productTimings_data()
    {
        QTest::addColumn<int>("actual");
        QTest::addColumn<int>("expected");
        // Freshly built objects show the defaults. The numbers are copied into the rows, so the
        // objects may go away when this function returns.
        const DisplayQuery query;
        const DisplaySearchUDP::Timing search; // the search binds its port when built
        const LanUpdateJob job;
        // Declared before the queue, which is given its address, so that it is destroyed after the
        // queue.
        DisplayRows rows;
        const UpdateQueue queue(&rows, nullptr);
        const CatalogLoader catalog;
        QTest::newRow("control reply") << query.timing().replyMs << 2000;
        QTest::newRow("control connection") << query.timing().connectMs << 5000;
        QTest::newRow("web probe") << query.timing().probeMs << 5000;
        QTest::newRow("search tick") << search.tickMs << 1000;
        QTest::newRow("datagram write") << search.writeWaitMs << 3000;
        QTest::newRow("targeted pause") << search.pauseMs << 10;
        QTest::newRow("download reply") << FileDownloader::kDefaultReplyTimeoutMs << 5000;
        QTest::newRow("first search") << catalog.timing().firstSearchDelayMs << 3000;
        QTest::newRow("update check") << catalog.timing().updateCheckDelayMs << 5000;
        QTest::newRow("queue tick") << queue.tickIntervalMs() << 1000;
        // A job on its own and one started by the queue get their timings by separate routes, so
        // both are checked against the same numbers. The prefix keeps the row names apart.
        for (const auto &[name, timings] : {std::pair<const char *, UpdateTimings>{"job", job.jobTimings()},
                                            {"queued job", queue.jobTimings()}}) {
            const QByteArray prefix = QByteArray(name) + " ";
            QTest::newRow(prefix + "step") << timings.stepIntervalMs << 1000;
            QTest::newRow(prefix + "error retry") << timings.errorRetryMs << 10000;
            QTest::newRow(prefix + "upload wait") << timings.uploadWaitMs << 20000;
            QTest::newRow(prefix + "mode change wait") << timings.modeChangeWaitMs << 10000;
            QTest::newRow(prefix + "second") << timings.secondMs << 1000;
        }
    }
    void productTimings()
    {
        QFETCH(int, actual);
        QFETCH(int, expected);
        QCOMPARE(actual, expected);
    }

    // The reply and connection waits of the control link and the job's upload
    // wait and retry pause are minimum times a display is given: precise
    // timers, as a coarse one may fire up to 5 % early.
    void waitsAreNeverCutShort()
    {
        // Looks at direct children only, so that timers belonging to objects further down do not
        // add to the owner's count.
        auto preciseTimers = [](const QObject &owner) {
            int n = 0;
            for (const QTimer *timer : owner.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
                n += timer->timerType() == Qt::PreciseTimer ? 1 : 0;
            return n;
        };
        const DisplayQuery query;
        // The count is exact: another precise timer placed directly under the object makes this
        // fail, and the number then has to be changed with it.
        QCOMPARE(preciseTimers(query), 2);
        const LanUpdateJob job;
        QCOMPARE(preciseTimers(job), 2);
    }

    void timeoutCountsWholeSecondsAboveLimit()
    {
        // The time is cut to whole seconds and must be greater than the limit: 60999 ms gives 60,
        // which is not above 60, while 61000 ms gives 61. With a limit of 0 the first full second
        // is already too long.
        QVERIFY(!activityTimedOut(60999, 60));
        QVERIFY(activityTimedOut(61000, 60));
        QVERIFY(!activityTimedOut(0, 0));
        QVERIFY(activityTimedOut(1000, 0));
    }
};

// Creates a core application without a GUI before the tests run; the Qt timers and network objects
// built above rely on one.
QTEST_GUILESS_MAIN(TestCgiProtocol)
#include "tst_cgiprotocol.moc"
