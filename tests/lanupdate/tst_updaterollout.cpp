// The staged rollout's arithmetic: how large the first stage is for a run,
// when the later stages may start, and when the run stops.

#include "lanupdate/UpdateRollout.h"

#include <QTest>

using Policy = UpdateRollout::Policy;
// QTest keeps column values in QVariant, so the enum must be known to the meta-type system before
// addColumn and QFETCH use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RunOutcome)

class TestUpdateRollout : public QObject
{
    Q_OBJECT

private slots:
    // An expected size of 0 means that the run has no separate first stage. The automatic setting
    // gives none for 3 displays and a single one for 4 or 200.
    void firstStageSize_data()
    {
        QTest::addColumn<int>("firstStage");
        QTest::addColumn<int>("runSize");
        QTest::addColumn<int>("expected");
        QTest::newRow("automatic, 3 displays: no stage") << Policy::kAutomatic << 3 << 0;
        QTest::newRow("automatic, 4 displays: one first") << Policy::kAutomatic << 4 << 1;
        QTest::newRow("automatic, 200 displays: one first") << Policy::kAutomatic << 200 << 1;
        QTest::newRow("off") << 0 << 50 << 0;
        QTest::newRow("two of three") << 2 << 3 << 2;
        // A first stage must leave at least one display to hold back: 2 of 3 counts, 3 of 3
        // doesn't.
        QTest::newRow("as large as the run is no stage") << 3 << 3 << 0;
        QTest::newRow("larger than the run") << 5 << 2 << 0;
        QTest::newRow("empty run") << Policy::kAutomatic << 0 << 0;
    }

    void firstStageSize()
    {
        QFETCH(int, firstStage);
        QFETCH(int, runSize);
        QFETCH(int, expected);
        Policy policy;
        policy.firstStage = firstStage;
        const UpdateRollout rollout(policy, runSize);
        QCOMPARE(rollout.firstStageSize(), expected);
        // Display indexes start at 0, stages at 1. With 2 of 3, indexes 0 and 1 are in stage 1 and
        // index 2 is in stage 2. Without a first stage every display belongs to stage 1.
        for (int i = 0; i < runSize; ++i)
            QCOMPARE(rollout.stageOf(i), i < expected || expected == 0 ? 1 : 2);
    }

    void firstStageHoldsTheRestUntilVerified()
    {
        Policy policy;
        policy.firstStage = 2;
        UpdateRollout rollout(policy, 6);
        // The argument is a stage number, not a display index.
        QVERIFY(rollout.mayStart(1));
        QVERIFY(!rollout.mayStart(2));
        // The return value says whether this outcome stopped the run. A verified display therefore
        // gives false, even when it completes the stage.
        QVERIFY(!rollout.recordOutcome(1, RunOutcome::Verified));
        QVERIFY(!rollout.mayStart(2)); // one of two
        QVERIFY(!rollout.recordOutcome(1, RunOutcome::Verified));
        // Two of two are verified, so the other four displays may start.
        QVERIFY(rollout.mayStart(2));
        QVERIFY(!rollout.stopped());
    }

    void firstStageStopsOnAnythingShortOfVerified_data()
    {
        QTest::addColumn<RunOutcome>("outcome");
        QTest::newRow("failed") << RunOutcome::Failed;
        QTest::newRow("mismatch") << RunOutcome::Mismatch;
        QTest::newRow("not verified") << RunOutcome::NotVerified;
        // A cancelled display stops the run only here; in the later stages it isn't counted as a
        // failure.
        QTest::newRow("cancelled") << RunOutcome::Cancelled;
    }

    void firstStageStopsOnAnythingShortOfVerified()
    {
        QFETCH(RunOutcome, outcome);
        // With the default policy, ten displays have a first stage of one, so a single outcome
        // decides.
        UpdateRollout rollout(Policy(), 10);
        // The third argument is the display's name, which the stop text shows in brackets before
        // the reason.
        QVERIFY(rollout.recordOutcome(1, outcome, QStringLiteral("10.0.0.5")));
        QVERIFY(rollout.stopped());
        QCOMPARE(rollout.stop(), UpdateRollout::Stop::FirstStage);
        // A stop closes both stages, not just the one that was waiting.
        QVERIFY(!rollout.mayStart(1) && !rollout.mayStart(2));
        QVERIFY2(rollout.stopText().contains(QStringLiteral("first stage did not end verified (10.0.0.5: ")),
                 qPrintable(rollout.stopText()));
        QVERIFY(rollout.notStartedText().startsWith(QStringLiteral("not started: rollout stopped")));
    }

    void laterStagesStopAfterKFailures()
    {
        Policy policy;
        policy.maxFailures = 3;
        // The policy keeps its default first stage, one display of 20. That display has to be
        // verified first, so that stage 2 opens and its outcomes fall under the failure limit.
        UpdateRollout rollout(policy, 20);
        QVERIFY(!rollout.recordOutcome(1, RunOutcome::Verified));
        // Verified, cancelled and skipped displays do not count.
        for (RunOutcome o : { RunOutcome::Verified, RunOutcome::Cancelled, RunOutcome::Skipped })
            QVERIFY(!rollout.recordOutcome(2, o));
        // Failed and mismatched make two failures, one below the limit, so stage 2 stays open.
        QVERIFY(!rollout.recordOutcome(2, RunOutcome::Failed));
        QVERIFY(!rollout.recordOutcome(2, RunOutcome::Mismatch));
        QVERIFY(rollout.mayStart(2));
        // An unverified display is the third failure. True comes with the outcome that causes the
        // stop, and the late failure below gives false again.
        QVERIFY(rollout.recordOutcome(2, RunOutcome::NotVerified));
        QCOMPARE(rollout.stop(), UpdateRollout::Stop::TooManyFailures);
        QCOMPARE(rollout.stopText(), QStringLiteral("rollout stopped after 3 failure(s)"));
        QCOMPARE(rollout.notStartedText(), QStringLiteral("not started: rollout stopped after 3 failure(s)"));
        // Displays that were already running still end; they change nothing now.
        QVERIFY(!rollout.recordOutcome(2, RunOutcome::Failed));
        // The late failure isn't added, so the count still agrees with the number in the stop
        // text.
        QCOMPARE(rollout.failures(), 3);
    }

    void withoutAFirstStageTheStopRuleCoversEveryDisplay()
    {
        Policy policy;
        policy.firstStage = 0;
        policy.maxFailures = 1;
        UpdateRollout rollout(policy, 3);
        QVERIFY(rollout.mayStart(1));
        // All displays are in stage 1 here, yet the failure is judged by maxFailures and not by
        // the first-stage rule, as the kind of stop shows.
        QVERIFY(rollout.recordOutcome(1, RunOutcome::Failed));
        QCOMPARE(rollout.stop(), UpdateRollout::Stop::TooManyFailures);

        policy.maxFailures = 0; // never stops
        UpdateRollout endless(policy, 3);
        // All three displays fail. A limit of 0 must be read as no limit, not as one already
        // reached.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!endless.recordOutcome(1, RunOutcome::Failed));
        QVERIFY(!endless.stopped());
    }

    void describeNamesStagesAndRule()
    {
        // Of 12 displays one goes first, which leaves 11. The 3 is the default failure limit.
        QCOMPARE(UpdateRollout::describe(Policy(), 12),
                 QStringLiteral("First stage: 1 display(s), which must end verified before the other 11 start. "
                                "No further display starts after 3 failed, mismatched or unverified display(s)."));
        Policy off;
        off.firstStage = 0;
        off.maxFailures = 0;
        // Settings of 0 get sentences of their own, so the operator never reads "0 display(s)".
        QCOMPARE(UpdateRollout::describe(off, 12),
                 QStringLiteral("No first stage: every display may start at once (within the limit). "
                                "The run does not stop on failures."));
    }
};

QTEST_GUILESS_MAIN(TestUpdateRollout)
#include "tst_updaterollout.moc"
