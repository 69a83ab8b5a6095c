/*
 * Exercises a downloader and a block-wise hashing file writer against a small local HTTP server
 * and compares the resulting files, digests, request bytes and status codes with fixed
 * expectations. A download test sets up a route, attaches signal spies before calling start(), and
 * then lets finalStatus() run the event loop until the one closing status arrives. An empty output
 * path makes the downloader keep the body in memory, while a path makes it write a file. The
 * writer is also driven directly, with waitForFreeBlock() pausing the producer while its blocks
 * are in use. Tests that write files share a temporary folder that is replaced before each run.
 */
#include "foundation/FileDownloader.h"
#include "foundation/FileHash.h"
#include "foundation/HashingFileWriter.h"
#include "TinyHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Fills the buffer word by word from a seeded generator, so a failing run can be repeated with the
// same seed. The size is divided by 4 because fillRange counts 32-bit words, not bytes.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// Waits for the one final status and checks that no second one follows.
int finalStatus(QSignalSpy &spy, int timeoutMs = 10000)
{
    // The status may already have been emitted inside start() or cancel(), and then wait() would
    // sit out the full time for a second signal, so the spy is looked at first. The negative
    // results cannot be mistaken for a real status: -100 means that none came, -200 that more than
    // one did.
    if (spy.isEmpty() && !spy.wait(timeoutMs))
        return -100;
    // Runs the event loop a little longer, so that a second status still queued at this point is
    // delivered and counted.
    QTest::qWait(50);
    if (spy.size() != 1)
        return -200;
    // Argument 0 of the signal is the instance number given to the constructor; argument 1 is the
    // status.
    return spy.first().at(1).toInt();
}

// True once the writer has room again (or failed); the wake-up is queued to
// this thread, so a block freed between the check and the wait still counts.
bool waitForFreeBlock(HashingFileWriter &writer, qint64 *space, int timeoutMs = 20000)
{
    // The local event loop lets the calling thread sleep until a block is freed or the time is up,
    // instead of polling the writer.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A quit() that comes before exec() has no effect, because exec() starts afresh. The queued
    // connection turns the signal into an event for this thread, which exec() still finds when it
    // begins.
    QObject::connect(&writer, &HashingFileWriter::blockFreed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    timeout.start(timeoutMs);
    // The condition is tested again after each wake-up, since the wake-up may stem from an earlier
    // block or from the timer. After a timeout the writer gets one last look before the inactive
    // timer ends the wait with false.
    while (!writer.writePointer(space) && !writer.failed()) {
        if (!timeout.isActive())
            return false;
        loop.exec();
    }
    // A failed writer also ends the loop, so callers must tell false after a failure from false
    // after a timeout by asking failed() themselves.
    return !writer.failed();
}

} // namespace

class tst_FileDownloader final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each of its data rows. Assigning the
    // new folder deletes the previous one with its contents, so checks for leftover files start
    // from an empty folder.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void fileModeDigest_data()
    {
        QTest::addColumn<int>("digestKind"); // 0 none, 1 right, 2 one byte off
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        // Neither size is a multiple of a round block size, so the last block is a partial one: 3
        // * 1048576 + 17 gives 3145745 bytes, and the large size below gives 22020101.
        const int small = 3 * 1024 * 1024 + 17;
        // More than every write block in flight: the reader has to wait for the writer.
        const int large = 21 * 1024 * 1024 + 5;
        QTest::newRow("no digest") << 0 << small << 0;
        QTest::newRow("right digest") << 1 << small << 0;
        QTest::newRow("one byte differs") << 2 << small << 10000;
        QTest::newRow("large, right digest") << 1 << large << 0;
        QTest::newRow("large, one byte differs") << 2 << large << 10000;
    }
    void fileModeDigest()
    {
        QFETCH(int, digestKind);
        QFETCH(int, size);
        QFETCH(int, expected);
        const QByteArray body = randomBytes(size, 7);
        QByteArray other = body;
        // Flips the lowest bit of the middle byte. The length stays the same, so only a digest
        // over the content can notice the difference.
        other[other.size() / 2] = char(other.at(other.size() / 2) ^ 0x01);
        // An empty digest turns the comparison off, and the row without a digest therefore expects
        // status 0.
        const QByteArray digest = digestKind == 0 ? QByteArray() : md5(digestKind == 1 ? body : other);

        TinyHttpServer server;
        server.setRoute("/fw.bin", TinyRoute{200, body});
        const QString path = m_dir->filePath("fw.bin");
        // Puts an old file at the target path, so the test also shows that a download replaces
        // existing content and does not append to it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale");
        old.close();

        FileDownloader dl(42, false, server.url("/fw.bin"), QString(), path, digest);
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        QSignalSpy progress(&dl, &FileDownloader::progressChanged);
        dl.start();
        QCOMPARE(finalStatus(status), expected);
        QCOMPARE(status.first().at(0).toInt(), 42);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toInt(), 42);
        // The last progress report must carry the full size even though reports are throttled, or
        // a progress display would stop short of the end.
        QCOMPARE(progress.last().at(1).toInt(), body.size());
        // The complete file stays even after a digest mismatch; no temporary file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"fw.bin"});
    }

    // Web probes of a whole site run side by side on the transport's few threads.
    void manyProbesAtOnce()
    {
        TinyHttpServer server;
        constexpr int kProbes = 300;
        for (int i = 0; i < kProbes; ++i)
            server.setRoute("/p" + QByteArray::number(i), TinyRoute{200, "answer " + QByteArray::number(i)});
        std::vector<std::unique_ptr<FileDownloader>> probes;
        int done = 0;
        int failed = 0;
        for (int i = 0; i < kProbes; ++i) {
            // The empty path selects memory mode, so the probes do not compete for files. Each
            // probe is owned by the vector and must stay alive until its status has arrived.
            probes.push_back(std::make_unique<FileDownloader>(i, true, server.url("/p" + QByteArray::number(i)),
                                                              QString(), QString(), QByteArray()));
            FileDownloader *probe = probes.back().get();
            connect(probe, &FileDownloader::statusChanged, this, [&, probe](int instance, int status) {
                ++done;
                // Each route answers with its own number, so a reply delivered to the wrong probe
                // counts as failed even when its status is 0.
                if (status != 0 || probe->downloadedData() != "answer " + QByteArray::number(instance))
                    ++failed;
            });
            probe->start();
        }
        // Waits for exact equality: a probe that reported twice could push the counter past 300
        // and fail the test. The request count further down likewise rules out repeated requests.
        QTRY_COMPARE_WITH_TIMEOUT(done, kProbes, 20000);
        QCOMPARE(failed, 0);
        QCOMPARE(server.requestCount(), kProbes);
        // A probe started after all of those still works.
        probes.clear();
        FileDownloader again(1, true, server.url("/p7"), QString(), QString(), QByteArray());
        QSignalSpy status(&again, &FileDownloader::statusChanged);
        again.start();
        QCOMPARE(finalStatus(status), 0);
        QCOMPARE(again.downloadedData(), QByteArray("answer 7"));
    }

    // The writer's file and digest equal what was handed over, whatever the
    // piece sizes and however often the producer has to wait for a block.
    void hashingWriterKeepsEveryByte()
    {
        const QByteArray data = randomBytes(5 * 1000 * 1000 + 3, 11);
        const QString path = m_dir->filePath("out.bin");
        // Uses an odd first argument, 64 * 1024 + 7 = 65543, and a second argument of just 2, so
        // that piece borders and block borders rarely meet and the producer soon has to wait.
        HashingFileWriter writer(64 * 1024 + 7, 2);
        QVERIFY(writer.open(path));
        QRandomGenerator pieces(5);
        qint64 offset = 0;
        while (offset < data.size()) {
            qint64 space = 0;
            char *to = writer.writePointer(&space);
            if (!to) {
                QVERIFY(!writer.failed());
                // blockFreed comes from the worker thread: wait for it the way
                // the downloader does, queued to this thread, so a signal sent
                // just before the wait starts is not missed.
                QVERIFY(waitForFreeBlock(writer, &space));
                // Goes back to the top so that the pointer and its space are fetched anew; the
                // helper returns only whether there is room, not the pointer.
                continue;
            }
            // A piece is 1 to 199999 bytes long, cut to the room offered and to the data left.
            // With 65543 bytes of room, a piece of 150000 becomes 65543 and the rest goes into
            // later rounds.
            const qint64 n = std::min({space, qint64(data.size() - offset), qint64(pieces.bounded(1, 200000))});
            memcpy(to, data.constData() + offset, size_t(n));
            writer.commit(n);
            offset += n;
        }
        // finish() has to come before the digest and the file are read, since the worker thread
        // may still be writing committed blocks until then. The digest is checked against the
        // source data, and the file is hashed again separately.
        QVERIFY(writer.finish());
        QCOMPARE(writer.digest(), md5(data));
        QCOMPARE(computeFileHash(path, QCryptographicHash::Md5), md5(data));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), data);
    }

    // On Linux /dev/full can be opened, but writes to it fail for lack of space. The failure
    // arises on the worker thread, so it may show up only some blocks after the commit that caused
    // it.
    void hashingWriterReportsAFullDisk()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("needs /dev/full");
        HashingFileWriter writer(4096, 2);
        QVERIFY(writer.open(QStringLiteral("/dev/full")));
        const QByteArray block(4096, 'x');
        // Stops as soon as the failure is visible, or after 50 rounds. If it has not been seen by
        // then, finish() must still report it.
        for (int i = 0; i < 50 && !writer.failed(); ++i) {
            qint64 space = 0;
            char *to = writer.writePointer(&space);
            if (!to) {
                if (!writer.failed())
                    QVERIFY(waitForFreeBlock(writer, &space) || writer.failed());
                continue;
            }
            // Copies as many bytes as the writer offers, which relies on that being no more than
            // the 4096 bytes in block.
            memcpy(to, block.constData(), size_t(space));
            writer.commit(space);
        }
        QVERIFY(!writer.finish());
        QVERIFY(!writer.errorString().isEmpty());
    }

    void memoryModeStopsCollectingAtLimit()
    {
        const QByteArray body = randomBytes(3000000, 3);
        TinyHttpServer server;
        TinyRoute paced{200, body};
        paced.paceBytes = 100000; // many chunks, so the limit falls between two of them
        server.setRoute("/big", paced);
        // The digest belongs to the whole body, yet the collected part is shorter, so the expected
        // result is a mismatch, 10000, and not success.
        FileDownloader dl(1, false, server.url("/big"), QString(), QString(), md5(body));
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        dl.start();
        // The chunks past the limit are left out of the digest too.
        QCOMPARE(finalStatus(status), 10000);
        const QByteArray data = dl.downloadedData();
        // The chunk that reaches the limit is kept whole, so the size may lie somewhat above
        // kMemoryLimitBytes. What was kept must be an unbroken start of the body.
        QVERIFY(data.size() >= FileDownloader::kMemoryLimitBytes);
        QVERIFY(data.size() < body.size());
        QCOMPARE(data, body.left(data.size()));
    }

    void memoryModeSmallDocument()
    {
        TinyHttpServer server;
        server.setRoute("/doc", TinyRoute{200, "hello"});
        FileDownloader dl(1, true, server.url("/doc"), QString(), QString(), md5("hello"));
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        dl.start();
        QCOMPARE(finalStatus(status), 0);
        QCOMPARE(dl.downloadedData(), QByteArray("hello"));
    }

    // The request's bytes: the request line, Host and the agent text, nothing else.
    void requestBytes_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QByteArray>("agentLine");
        // Outer blanks and the quotes are dropped before the text goes between the parentheses.
        // Without details there must be no User-Agent line at all, not an empty one.
        QTest::newRow("quotes and blanks") << QStringLiteral("  Debian \"12\" | 3 | 260807 ")
                                           << QByteArray("User-Agent: Mozilla/5.0 (Debian 12 | 3 | 260807)\r\n");
        QTest::newRow("none") << QString() << QByteArray();
    }
    void requestBytes()
    {
        QFETCH(QString, details);
        QFETCH(QByteArray, agentLine);
        TinyHttpServer server;
        server.setRoute("/doc", TinyRoute{200, "x"});
        FileDownloader dl(1, false, server.url("/doc"), details, QString(), QByteArray());
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        dl.start();
        QCOMPARE(finalStatus(status), 0);
        QCOMPARE(server.requestCount(), 1);
        const QByteArray expected = "GET /doc HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.url("/").port())
                                    + "\r\n" + agentLine;
        // The recorded request is compared with one line end added, because each expected header
        // line brings its own. Full equality also catches additional headers and a changed order.
        QCOMPARE(server.requests().first() + "\r\n", expected);
    }

    void silentServerTimesOut_data()
    {
        QTest::addColumn<bool>("fileMode");
        QTest::addColumn<int>("timeoutMs"); // 0: the product's own 5 s
        QTest::newRow("memory") << false << 400;
        QTest::newRow("file") << true << 400;
        QTest::newRow("product timing") << false << 0;
    }
    void silentServerTimesOut()
    {
        QFETCH(bool, fileMode);
        QFETCH(int, timeoutMs);
        TinyHttpServer server;
        TinyRoute silent;
        silent.silent = true;
        server.setRoute("/probe", silent);
        const QString path = fileMode ? m_dir->filePath("probe.html") : QString();
        // The second argument switches the reply timer on; setReplyTimeoutMs() changes only its
        // length.
        FileDownloader dl(5, true, server.url("/probe"), QString(), path, QByteArray());
        if (timeoutMs > 0)
            dl.setReplyTimeoutMs(timeoutMs);
        const int expectedMs = timeoutMs > 0 ? timeoutMs : FileDownloader::kDefaultReplyTimeoutMs;
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        QElapsedTimer clock;
        clock.start();
        dl.start();
        QCOMPARE(finalStatus(status, expectedMs + 5000), 10003);
        // Allows 50 ms below the limit for timer inaccuracy. The measured time also contains the
        // 50 ms that finalStatus() waits for a second status, which the wide upper bound absorbs.
        QVERIFY2(clock.elapsed() >= expectedMs - 50, qPrintable(QStringLiteral("%1 ms, error %2").arg(clock.elapsed()).arg(dl.networkError())));
        QVERIFY(clock.elapsed() < expectedMs + 3000);
        // Status 10003 is also the result of a 404, a cut connection and a cancel, so the network
        // error is checked in addition.
        QCOMPARE(dl.networkError(), 4);
        QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    }

    void withoutTimerASilentServerIsWaitedFor()
    {
        TinyHttpServer server;
        TinyRoute silent;
        silent.silent = true;
        server.setRoute("/slow", silent);
        FileDownloader dl(5, false, server.url("/slow"), QString(), QString(), QByteArray());
        dl.setReplyTimeoutMs(100); // no effect: the timer is off
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        dl.start();
        // 700 ms is well past the 100 ms set above, so a timer that ran in spite of the flag would
        // have produced a status by now.
        QVERIFY(!status.wait(700));
    }

    void cancelAndDestructionLeaveNoFile_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("cancel") << false;
        QTest::newRow("destroy") << true;
    }
    void cancelAndDestructionLeaveNoFile()
    {
        QFETCH(bool, destroy);
        TinyHttpServer server;
        TinyRoute stall;
        stall.body = randomBytes(2 * 1024 * 1024, 9);
        // The server stops after 300000 of 2097152 bytes and keeps the connection open, so the
        // transfer is still unfinished when it is cancelled or destroyed.
        stall.stallAfter = 300000;
        server.setRoute("/fw.zip", stall);
        const QString path = m_dir->filePath("fw.zip");
        auto dl = std::make_unique<FileDownloader>(3, false, server.url("/fw.zip"), QString(), path, QByteArray());
        QSignalSpy status(dl.get(), &FileDownloader::statusChanged);
        dl->start();
        // Part of the body has arrived (progress reports are throttled, so
        // wait for the request and a little longer instead).
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 5000);
        QTest::qWait(300);
        QVERIFY(status.isEmpty());
        if (destroy) {
            // Destruction must not emit a status, because a receiver would be called by an object
            // that is going away. The spy keeps its recorded signals after the sender is gone.
            dl.reset();
            QVERIFY(status.isEmpty());
        } else {
            dl->cancel();
            QCOMPARE(finalStatus(status), 10003);
        }
        QTest::qWait(50);
        QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    }

    void failuresLeaveNoFile_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<int>("expected");
        // The codes separate the stages: 10003 for a failed transfer, 10001 for a target that
        // cannot be created, 10002 for an old file that cannot be removed.
        QTest::newRow("http 404") << QByteArray("/missing") << QStringLiteral("a.bin") << 10003;
        QTest::newRow("cut connection") << QByteArray("/cut") << QStringLiteral("a.bin") << 10003;
        QTest::newRow("folder missing") << QByteArray("/ok") << QStringLiteral("nofolder/a.bin") << 10001;
        QTest::newRow("old file not deletable") << QByteArray("/ok") << QStringLiteral("busy") << 10002;
    }
    void failuresLeaveNoFile()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, outputName);
        QFETCH(int, expected);
        TinyHttpServer server;
        server.setRoute("/ok", TinyRoute{200, "body"});
        TinyRoute cut; // announces more than it sends, then closes
        cut.body = QByteArray(100000, 'x');
        cut.stallAfter = 50000;
        cut.closeAfterStall = true;
        server.setRoute("/cut", cut);
        // A non-empty folder stands for a file that cannot be deleted.
        QVERIFY(QDir(m_dir->path()).mkpath("busy/inner"));
        FileDownloader dl(9, false, server.url(path), QString(), m_dir->filePath(outputName), QByteArray());
        QSignalSpy status(&dl, &FileDownloader::statusChanged);
        dl.start();
        QCOMPARE(finalStatus(status), expected);
        // Lists plain files in the top folder only, so the prepared folder "busy" does not count
        // as a leftover.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    }

    void speedText_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        // A unit begins exactly at its power of 1024: 1023 still reads as bytes, 1024 becomes 1.0
        // kB/s. One decimal is kept with rounding, so 123.45 MB/s is shown as 123.5.
        QTest::newRow("just below 1024") << 1023.0 << QStringLiteral("1023.0 bytes/sec");
        QTest::newRow("slow") << 5.0 << QStringLiteral("5.0 bytes/sec");
        QTest::newRow("1024") << 1024.0 << QStringLiteral("1.0 kB/s");
        QTest::newRow("1048576") << 1048576.0 << QStringLiteral("1.0 MB/s");
        QTest::newRow("fast") << 123.45 * 1048576 << QStringLiteral("123.5 MB/s");
    }
    void speedText()
    {
        QFETCH(double, speed);
        QFETCH(QString, text);
        QCOMPARE(FileDownloader::speedText(speed), text);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs the tests with a core application, which supplies the event loop without needing a display.
// The moc output is included after the class because Q_OBJECT is used in a source file here.
QTEST_GUILESS_MAIN(tst_FileDownloader)
#include "tst_FileDownloader.moc"
