// The power-save change before the queue, against the display simulator's
// control protocol on TCP 7142: the queue starts only after every answer, and
// a display whose request fails is deselected. Own network namespace.

#include <QSignalSpy>
#include <QTest>

#include "DisplaySimulator.h"
#include "LogCapture.h"
#include "discovery/SearchController.h"
#include "lanupdate/PowerSaveChanger.h"

namespace {
QJsonObject display(const QString &address, int series, int powerSave)
{
    return QJsonObject{{"address", address}, {"modelName", "CV4-551"}, {"serial", "4100"},
                       {"seriesByUdp", series}, {"catalogSeries", series}, {"revision", "R1.20"},
                       {"powerSave", powerSave}, {"versionCommands", "older"}};
}

DisplayRow row(const QString &address, int series, int powerSaveMode)
{
    DisplayRow r;
    r.updateSelected = true;
    r.downloadState = 3;
    r.catalogSeries = series;
    r.powerSaveMode = powerSaveMode;
    r.modelName = "CV4-551";
    r.ipAddress = QHostAddress(address);
    return r;
}
} // namespace

class TestPowerSaveChange : public QObject
{
    Q_OBJECT

private slots:
    void queueStartsAfterAllAnswers()
    {
        LogCapture log;
        DisplaySimulator sim;
        QJsonObject refusing = display("127.0.0.3", 1, 1);
        refusing.insert("faults", QJsonObject{{"tcpRefuse", true}});
        // One display answers the change with a refusal and keeps its setting.
        QJsonObject refusingChange = display("127.0.0.7", 2, 1);
        refusingChange.insert("faults", QJsonObject{{"refuseSetRequests", QJsonArray{"CA0B0102"}}});
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display("127.0.0.2", 1, 1), refusing,
                                                               display("127.0.0.4", 2, 0),
                                                               display("127.0.0.5", 3, 1), refusingChange}}}),
                 qPrintable(sim.errorString()));

        DisplayRows rows{row("127.0.0.2", 1, 1), row("127.0.0.3", 1, 1), row("127.0.0.4", 2, 0), row("127.0.0.5", 3, 1),
                    row("127.0.0.6", 1, 2), row("127.0.0.7", 2, 1)};
        PowerSaveChanger changer(&rows);
        QSignalSpy queue(&changer, &PowerSaveChanger::queueRequested);
        changer.startPowerSaveChanges();
        QCOMPARE(changer.pendingTcpQueries(), 4); // series 3 and mode Off need nothing
        QVERIFY(rows[0].activeQuery && rows[1].activeQuery && rows[2].activeQuery && rows[5].activeQuery);
        QVERIFY(!rows[3].activeQuery && !rows[4].activeQuery);
        QCOMPARE(queue.count(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(queue.count(), 1, 20000);
        QCOMPARE(changer.pendingTcpQueries(), 0);
        QVERIFY(!changer.powerSaveChangePending());
        // The answered displays keep their selection and show the new setting.
        QVERIFY(rows[0].updateSelected);
        QCOMPARE(rows[0].powerSaveMode, 2);
        QCOMPARE(sim.display("127.0.0.2").value("powerSave").toInt(), 2);
        QCOMPARE(sim.display("127.0.0.4").value("powerSave").toInt(), 2);
        QVERIFY(rows[2].updateSelected);
        // The failed one is left out of this run.
        QVERIFY2(!rows[1].updateSelected, qPrintable(log.lines().join(QLatin1Char('\n'))));
        QCOMPARE(rows[1].commState, 1);
        QVERIFY(log.contains("Display # 2 TCP error so canceling update for this display."));
        // The refused change is a failure too: out of this run, its setting as it was.
        QVERIFY(!rows[5].updateSelected);
        QCOMPARE(rows[5].powerSaveMode, 1);
        QCOMPARE(sim.display("127.0.0.7").value("powerSave").toInt(), 1);
        QVERIFY(log.contains("Display # 6 The display refused the Power Save Mode change."));
        QVERIFY(log.contains("TCP request refused: IpAddress=127.0.0.7 Request=set power-save setting to Off"));
        QVERIFY(log.contains("Display # 1 Requesting Power Save Mode change. Model: CV4-551"));
        QVERIFY(log.contains("Power Save Mode change completed. Starting firmware updates."));
        for (const auto &r : rows)
            QVERIFY(!r.activeQuery);
    }

    // A refresh answered while a power-save change is still outstanding: one
    // counter holds both, so the refresh's matching and status-bar clearing
    // wait for the last answer of any kind.
    void refreshAndPowerSaveChangeShareOneCounter()
    {
        DisplaySimulator sim;
        QJsonObject slow = display("127.0.0.3", 1, 1);
        slow.insert("faults", QJsonObject{{"tcp", QJsonArray{QJsonObject{{"fault", "slow"}, {"delayMs", 1500}}}}});
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{display("127.0.0.2", 3, 2), slow}}}),
                 qPrintable(sim.errorString()));

        DisplayRows rows{row("127.0.0.2", 3, 2), row("127.0.0.3", 1, 1)};
        rows[0].updateSelected = false;
        SearchController search(&rows, nullptr, nullptr);
        PowerSaveChanger changer(&rows);
        changer.setQueryCounter(search.queryCounter());
        connect(&changer, &PowerSaveChanger::queryAnswered, &search, &SearchController::onOtherQueryAnswered);
        QSignalSpy evaluation(&search, &SearchController::firmwareEvaluationNeeded);
        QSignalSpy status(&search, &SearchController::statusMessage);
        QSignalSpy queue(&changer, &PowerSaveChanger::queueRequested);

        search.refreshRow(0);
        changer.startPowerSaveChanges();
        QCOMPARE(search.pendingTcpQueries(), 2);
        QCOMPARE(changer.pendingTcpQueries(), 2);

        // The refresh answers first; the power-save change is still out.
        QTRY_VERIFY_WITH_TIMEOUT(!rows[0].activeQuery, 10000);
        QCOMPARE(search.pendingTcpQueries(), 1);
        QCOMPARE(evaluation.count(), 0);
        QVERIFY(search.refreshInProgress());
        QCOMPARE(status.last().at(0).toString(), QString("Refreshing display information from 1 display(s)..."));
        QCOMPARE(queue.count(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(queue.count(), 1, 10000);
        QCOMPARE(search.pendingTcpQueries(), 0);
        QCOMPARE(evaluation.count(), 1);
        QCOMPARE(evaluation.at(0).at(0).toBool(), false);
        QVERIFY(!search.refreshInProgress());
        QCOMPARE(status.last().at(0).toString(), QString());
    }

    void nothingToChangeQueuesAtOnce()
    {
        DisplayRows rows{row("127.0.0.2", 3, 1), row("127.0.0.3", 1, 2)};
        PowerSaveChanger changer(&rows);
        QSignalSpy queue(&changer, &PowerSaveChanger::queueRequested);
        changer.startPowerSaveChanges();
        QCOMPARE(queue.count(), 1);
        QCOMPARE(changer.pendingTcpQueries(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPowerSaveChange)
#include "tst_powersavechange.moc"
