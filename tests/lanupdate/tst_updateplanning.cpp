// Time estimates of an update run and the confirmation texts built from the rows.

#include "EnglishPlurals.h"
#include <QTest>
#include <QThread>

#include "lanupdate/ConfirmationText.h"
#include "lanupdate/UpdateEstimate.h"

namespace {
// Checks the time arithmetic of an update run and the HTML texts of its confirmation, using rows
// built in memory without any display. Tests start from a row that is selected, downloaded and
// otherwise plain, then change just the fields a case is about. The same durations feed both
// halves: the estimate packs them into as many slots as updates may run at once, and the text
// states the result in minutes.
DisplayRow row(int durationSecs, int updateState = 0)
{
    DisplayRow r;
    r.updateSelected = true;
    r.downloadState = 3;
    r.updateViaHTTPDurationSecs = durationSecs;
    r.updateState = updateState;
    r.modelName = QStringLiteral("M-55");
    r.serialNumber = QStringLiteral("SN1");
    r.ipAddress = QHostAddress(QStringLiteral("127.0.0.9"));
    return r;
}

// The limit changes the text as well as the estimate: durations of 600, 600 and 300 s read as 10
// minutes with limit 5 and 25 minutes with limit 1.
ConfirmationText::Options options(int limit)
{
    ConfirmationText::Options o;
    o.headerColor = QStringLiteral("#ffffff");
    o.simultaneousUpdateLimit = limit;
    o.resetPowerIconPath = QStringLiteral(":/resources/reset power.svg");
    return o;
}
} // namespace

class TestUpdatePlanning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installEnglishPluralsForTests()); }
    // The result is the time at which the fullest slot ends. With limit 5 each of the three rows
    // has its own slot, so the longest, 600 s, decides; with limit 1 they run one after another,
    // 600 + 600 + 300 = 1500.
    void confirmationEstimatePacksIntoSlots_data()
    {
        QTest::addColumn<QList<int>>("durations");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("seconds");
        QTest::newRow("limit 5") << QList<int>{600, 600, 300} << 5 << 600;
        QTest::newRow("limit 1") << QList<int>{600, 600, 300} << 1 << 1500;
        // Two rows fill the slots to 300 each and the third has to follow one of them, giving 600
        // rather than the 450 of an even split.
        QTest::newRow("limit 2 greedy") << QList<int>{300, 300, 300} << 2 << 600;
        QTest::newRow("all zero") << QList<int>{0, 0} << 5 << 0;
        QTest::newRow("none") << QList<int>{} << 5 << 0;
    }
    void confirmationEstimatePacksIntoSlots()
    {
        QFETCH(QList<int>, durations);
        QFETCH(int, limit);
        QFETCH(int, seconds);
        DisplayRows rows;
        for (int d : durations)
            rows << row(d);
        QCOMPARE(UpdateEstimate::confirmationEstimate(rows, limit), seconds);
    }

    // Here updateState 2 marks a running row, which holds a slot for its remaining time, and 1 a
    // queued row, which takes the slot that frees first.
    void remainingEstimateCountsRunningFirst()
    {
        // Three of 300 s just started, limit 5: 5:00.
        DisplayRows rows{row(300, 2), row(300, 2), row(300, 2)};
        for (auto &r : rows)
            r.updateTimer.start();
        // The comparison is exact, so the timers started just above must still count as 0 s
        // elapsed.
        QCOMPARE(UpdateEstimate::remainingEstimate(rows, 5), 300);

        // One running for ~100 s, two queued, limit 2: slots 200 and 300, then 500.
        DisplayRows mixed{row(300, 2), row(300, 1), row(300, 1)};
        mixed[0].updateTimer.start();
        const int fresh = UpdateEstimate::remainingEstimate(mixed, 2);
        QCOMPARE(fresh, 600); // 300 + 300 in slot 1, slot 0 holds 300
        mixed[0].updateViaHTTPDurationSecs = 200; // same as 300 s with 100 s elapsed
        // The first queued row fills the empty slot to 300, the second follows the running one:
        // 200 + 300 = 500.
        QCOMPARE(UpdateEstimate::remainingEstimate(mixed, 2), 500);

        // Overdue rows never make the estimate negative.
        DisplayRows overdue{row(1, 2)};
        overdue[0].updateTimer.start();
        // Sleeping 1.1 s takes the row past its 1 s estimate, so a plain subtraction would go
        // below zero.
        QThread::msleep(1100);
        QCOMPARE(UpdateEstimate::remainingEstimate(overdue, 1), 0);

        // Rows not in the run do not count.
        DisplayRows other{row(300, 0)};
        // The row is neither selected nor queued or running; if it counted, the result would be
        // 300.
        other[0].updateSelected = false;
        QCOMPARE(UpdateEstimate::remainingEstimate(other, 1), 0);
    }

    void confirmationNotesAndRows()
    {
        // The three rows set different fields, so a single build has to show notes 1 and 2 and the
        // escaping.
        DisplayRows rows{row(600), row(600), row(300)};
        rows[0].catalogSeries = 1;
        rows[0].powerSaveMode = 1;        // Auto Standby
        rows[1].manualPowerCycle = 2;
        rows[2].needPowerSaveModeToNormal = 1;
        rows[2].powerSaveModeVcp = 1;
        rows[2].modelName = QStringLiteral("<b>evil</b>");

        const ConfirmationText t = ConfirmationText::build(rows, options(5));
        QCOMPARE(t.displayCount, 3);
        QCOMPARE(t.heading, QStringLiteral("The firmware on the following 3 display(s) is about to be updated.<br>"));
        QVERIFY(t.mainText.startsWith(QStringLiteral(
            "<table table border=\"1\" cellpadding=\"5\" cellspacing=\"0\"><thead><tr><td bgcolor=\"#ffffff\">#</td>")));
        // The asset tag column is an option that options() does not set, so the default table must
        // lack it.
        QVERIFY(!t.mainText.contains(QStringLiteral("Asset Tag")));
        QVERIFY(t.mainText.contains(QStringLiteral(
            "<tr><td>1</td><td>M-55</td><td>SN1</td><td>127.0.0.9</td><td>See note 2. Current setting is "
            "&quot;Auto Standby&quot;.</td></tr>")));
        QVERIFY(t.mainText.contains(QStringLiteral("<td>See note 1. </td>")));
        // The texts are HTML, so a model name holding tags must come out escaped or it would
        // change the table's markup.
        QVERIFY(t.mainText.contains(QStringLiteral("&lt;b&gt;evil&lt;/b&gt;")));
        QVERIFY(t.mainText.endsWith(QStringLiteral("</table>")));
        QVERIFY(t.endMessage.startsWith(QStringLiteral(
            "<b>Note 1: <img src=\":/resources/reset power.svg\" width=\"16\" height=\"16\">")));
        QVERIFY(t.endMessage.contains(QStringLiteral("<b>Note 2: The display's")));
        QVERIFY(t.endMessage.contains(QStringLiteral("<b>Note 3: Do not remove the video signal")));
        QVERIFY(t.endMessage.contains(QStringLiteral("take at least 10 minutes")));
        QVERIFY(t.endMessage.endsWith(QStringLiteral("<br><b>Are you sure you want to proceed?</b>")));

        // The same rows are built again, so the differences come from the options: limit 1 puts
        // the updates in sequence, 1500 s or 25 minutes.
        ConfirmationText::Options o = options(1);
        o.showAssetTag = true;
        o.switchPowerSaveToNormal = true;
        const ConfirmationText t1 = ConfirmationText::build(rows, o);
        QVERIFY(t1.mainText.contains(QStringLiteral("<td bgcolor=\"#ffffff\">Asset Tag</td>")));
        QVERIFY(t1.endMessage.contains(QStringLiteral("take at least 25 minutes")));
        QVERIFY(t1.endMessage.contains(QStringLiteral("will automatically switch to &quot;Normal&quot;")));
    }

    // A duration of 0 gives no estimate to state, so the sentence about minutes is dropped and,
    // with no notes either, only the question is left.
    void confirmationWithoutDurationsOrRows()
    {
        DisplayRows rows{row(0)};
        const ConfirmationText t = ConfirmationText::build(rows, options(5));
        QVERIFY(!t.endMessage.contains(QStringLiteral("minutes")));
        QCOMPARE(t.endMessage, QStringLiteral("<br><b>Are you sure you want to proceed?</b>"));

        // The row stays selected, but downloadState 2 is enough to exclude it.
        rows[0].downloadState = 2;
        const ConfirmationText none = ConfirmationText::build(rows, options(5));
        QCOMPARE(none.displayCount, 0);
        QVERIFY(none.heading.contains(QStringLiteral(" 0 display(s)")));
        // The table closes straight after its header, so an empty run still yields complete HTML
        // without body rows.
        QVERIFY(none.mainText.endsWith(QStringLiteral("</thead></table>")));
    }
};

// Only rows and strings are handled here, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestUpdatePlanning)
#include "tst_updateplanning.moc"
