// The update queue's scheduling over real jobs: simultaneous limit, order,
// status texts, jobs that end without component status, cancel of queued rows.
// The displays here are of a series without LAN protocol, so each job ends on
// its first step without touching the network.

#include <QSignalSpy>
#include <QTest>

#include "LogCapture.h"
#include "catalog/FirmwareDatabase.h"
#include "lanupdate/UpdateQueue.h"

namespace {
// The rows of a test differ in address and series. All are selected, already downloaded (state 3)
// and rated at 300 seconds, so what happens to a row depends on its series, its model name and the
// queue's limit.
DisplayRow row(const QString &address, int series)
{
    DisplayRow r;
    r.updateSelected = true;
    r.downloadState = 3;
    r.catalogSeries = series;
    r.modelName = QStringLiteral("STB-32");
    r.serialNumber = QStringLiteral("1");
    r.ipAddress = QHostAddress(address);
    r.numPACComponents = 1;
    // Three such rows run one after another take 3 x 300 = 900 seconds, which is the 15:00 in the
    // status text checked further down.
    r.updateViaHTTPDurationSecs = 300;
    return r;
}

FirmwareDatabase catalog()
{
    FirmwareDatabase db;
    FirmwareDefinition d;
    d.models = QStringList{QStringLiteral("STB-32")};
    // The dot segments check that only the last part of the address names the cached file: the job
    // must get /cache/STB-32_v2.bin, with nothing of the remote path in it.
    d.downloadLoc = QStringLiteral("https://example.invalid/fw/../../STB-32_v2.bin");
    db.firmware << d;
    return db;
}
} // namespace

// The tests call onQueueTick() by hand, so the rows can be checked between two scheduling steps.
// Row states seen here are 1 for queued, 2 for running and 0 for idle.
class TestUpdateQueue : public QObject
{
    Q_OBJECT

private slots:
    void limitOneRunsOneAtATime()
    {
        LogCapture log;
        DisplayRows rows{row("127.0.0.11", 7), row("127.0.0.12", 7), row("127.0.0.13", 7)};
        const FirmwareDatabase db = catalog();
        // The queue gets pointers to the rows and the catalog. Both are declared before it and so
        // are destroyed after it; keep that order.
        UpdateQueue queue(&rows, &db);
        queue.setCacheFolder(QStringLiteral("/cache"));
        queue.setSimultaneousUpdateLimit(1);
        QSignalSpy status(&queue, &UpdateQueue::statusMessage);

        // Queueing creates a job for each row and sets state 1, but starts none; the first start
        // needs a tick.
        queue.queueUpdates();
        QVERIFY(queue.isActive());
        for (const auto &r : rows) {
            QCOMPARE(r.updateState, 1);
            QVERIFY(r.hasUpdateJob);
        }
        QVERIFY(log.contains("Firmware file  STB-32_v2.bin is ready for ModelName: STB-32"));
        QCOMPARE(queue.jobFor(0)->jobState().filePaths[0], QStringLiteral("/cache/STB-32_v2.bin"));

        queue.onQueueTick();
        QCOMPARE(rows[0].updateState, 2);
        QCOMPARE(rows[1].updateState, 1);
        QCOMPARE(rows[2].updateState, 1);
        // The estimate counts the running display as well as the two queued ones.
        QCOMPARE(status.last().at(0).toString(),
                 QStringLiteral("Updating firmware on 1 display(s) via LAN. 2 display(s) are queued. "
                                "Total estimated time remaining: 15:00"));

        // The first job ends (no protocol for its series); the next one starts.
        QTRY_COMPARE(queue.jobFor(0)->status(), -1);
        // One tick does two things: it collects the result of row 0 and gives the free place to
        // row 1.
        queue.onQueueTick();
        QCOMPARE(rows[0].updateState, 0);
        QCOMPARE(rows[0].updateResult, -1);
        // The real reason, not a communication failure that never happened.
        QCOMPARE(rows[0].updateResultDetail,
                 QStringLiteral("Error: This display series has no firmware update over the LAN."));
        QVERIFY(log.contains("Display # 1 Error: This display series has no firmware update over the LAN."));
        QVERIFY(!rows[0].hasUpdateJob);
        // The job is gone once its result is collected, so a test must read its status before the
        // tick that follows.
        QVERIFY(!queue.jobFor(0));
        QVERIFY(rows[0].updateSelected); // failed rows stay selected
        QCOMPARE(rows[1].updateState, 2);
        QCOMPARE(rows[2].updateState, 1);
        QCOMPARE(queue.runningUpdates(), 1);

        // For i = 1 the tick collects row 1 and starts row 2; for i = 2 it collects the last row
        // and the queue becomes inactive.
        for (int i = 1; i < 3; ++i) {
            QTRY_COMPARE(queue.jobFor(i)->status(), -1);
            queue.onQueueTick();
        }
        QVERIFY(!queue.isActive());
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Update finished"));
        QVERIFY(log.contains("All updates finished"));
        // Three of each line means one per display: no job was run or reported twice.
        QCOMPARE(log.count("Update result: Error: Unable to communicate via HTTP."), 3);
        QCOMPARE(log.count("No LAN update protocol for this display series: 7"), 3);
    }

    void cancelLeavesTheRunningOne()
    {
        LogCapture log;
        DisplayRows rows{row("127.0.0.11", 7), row("127.0.0.12", 7), row("127.0.0.13", 7)};
        const FirmwareDatabase db = catalog();
        UpdateQueue queue(&rows, &db);
        queue.setSimultaneousUpdateLimit(1);
        queue.queueUpdates();
        queue.onQueueTick();
        QCOMPARE(rows[0].updateState, 2);

        // The spy is created after the start, so it counts only the signals that cancelling sends.
        QSignalSpy changed(&queue, &UpdateQueue::rowChanged);
        queue.cancelQueuedUpdates();
        QCOMPARE(rows[0].updateState, 2);
        QVERIFY(rows[0].hasUpdateJob);
        QVERIFY(queue.jobFor(0));
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(rows[i].updateState, 0);
            QVERIFY(!rows[i].hasUpdateJob);
        QVERIFY(!queue.jobFor(i));
            QVERIFY(rows[i].updateSelected);
        }
        // One signal for each of the two cancelled rows and none for the running one.
        QCOMPARE(changed.count(), 2);
        QVERIFY(log.contains("Display# 2 Canceling queued update of  STB-32  at  127.0.0.12"));

        // Nothing queued: cancelling again changes nothing.
        changed.clear();
        queue.cancelQueuedUpdates();
        QCOMPARE(changed.count(), 0);
    }

    void rowsWithoutSeriesOrReleaseAreNotQueued()
    {
        LogCapture log;
        // Each row lacks one thing: the first has a known model but series 0, the second has a
        // series but gets a model name the catalog doesn't contain.
        DisplayRows rows{row("127.0.0.11", 0), row("127.0.0.12", 3)};
        rows[1].modelName = QStringLiteral("UNKNOWN");
        const FirmwareDatabase db = catalog();
        UpdateQueue queue(&rows, &db);
        queue.queueUpdates();
        QVERIFY(!queue.isActive());
        QCOMPARE(rows[0].updateState, 0);
        QVERIFY(!rows[0].hasUpdateJob);
        QVERIFY(!queue.jobFor(0));
        QVERIFY(!rows[1].hasUpdateJob);
        QVERIFY(!queue.jobFor(1));
        QVERIFY(log.lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpdateQueue)
#include "tst_updatequeue.moc"
