// Re-reading a display after its update: the judgement of an answer, and the
// whole wait/query/retry sequence against simulated displays (one that runs
// the new version, one that kept the old one, one that refuses connections,
// one that only comes up after the first query). Own network namespace.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "DisplaySimulator.h"
#include "lanupdate/PostUpdateVerifier.h"

namespace {

// Builds one simulator entry. With refuse set, the display has the given revision but turns TCP
// connections away, so the version can't be read.
QJsonObject simDisplay(const QString &address, const QString &revision, bool refuse = false)
{
    QJsonObject d{{"address", address}, {"modelName", "CV5-650"}, {"serial", "5A000123"},
                  {"seriesByUdp", 3}, {"catalogSeries", 3}, {"revision", revision}};
    if (refuse)
        d.insert("faults", QJsonObject{{"tcpRefuse", true}});
    return d;
}

// Shrinks the waits to milliseconds so a full retry sequence fits in a test. The number of
// attempts is left to the caller because the tests differ in how long they need the verifier to
// keep asking.
PostUpdateVerifier::Timing fastTiming(int attempts)
{
    PostUpdateVerifier::Timing t;
    t.restartWaitMs = 50;
    t.retryIntervalMs = 100;
    t.attempts = attempts;
    t.query.connectMs = 500;
    t.query.replyMs = 300;
    return t;
}

// Describes the display to be checked. seriesByUdp has to agree with the value simDisplay
// announces.
VerificationTarget target(const QString &address, const QString &expected)
{
    VerificationTarget t;
    t.address = QHostAddress(address);
    t.seriesByUdp = 3;
    t.expectedVersion = expected;
    t.restartWaitSecs = 600; // replaced by the test timing
    return t;
}

// Runs one verification to its end. The spy is connected before start() so that no signal is
// missed. A timeout or a second signal returns a default-constructed result instead of failing
// here, so it is the caller's comparisons that must notice.
VerificationResult runVerifier(PostUpdateVerifier &verifier, const VerificationTarget &t, int timeoutMs = 20000)
{
    QSignalSpy done(&verifier, &PostUpdateVerifier::finished);
    verifier.start(t);
    if (!done.wait(timeoutMs) || done.size() != 1)
        return VerificationResult{};
    return done.at(0).at(0).value<VerificationResult>();
}

} // namespace

// The judgement is tested first on its own, through the static judge() and a table of replies,
// with no network involved. The later tests run the whole sequence, in which start() leads through
// the restart wait and one or more queries to a single finished signal. They follow it with signal
// spies on queryStarted and finished.
class TestPostUpdateVerifier : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy keeps signal arguments as QVariant, so the type has to be registered before a spy
    // on finished is created.
    void initTestCase() { qRegisterMetaType<VerificationResult>(); }

    void judgeAnswers_data()
    {
        QTest::addColumn<int>("queryResult");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text");
        // Outcomes pass through the table as int, so the enum needs no metatype declaration of its
        // own.
        const int ok = int(VerificationOutcome::Verified);
        const int mismatch = int(VerificationOutcome::VersionMismatch);
        const int none = int(VerificationOutcome::NotVerified);
        QTest::newRow("same version") << 0 << "3.52" << ok << "Verified: 3.52";
        // Surrounding spaces are ignored in the comparison and are also gone from the text shown
        // to the user.
        QTest::newRow("padding and trailing space") << 0 << " 3.52 " << ok << "Verified: 3.52";
        QTest::newRow("old version kept") << 0 << "3.40" << mismatch
                                          << "Version mismatch: expected 3.52, display reports 3.40";
        // The check is for equality, not for "at least": 3.60 is a mismatch although it is newer
        // than the expected 3.52.
        QTest::newRow("newer than sent") << 0 << "3.60" << mismatch
                                         << "Version mismatch: expected 3.52, display reports 3.60";
        // The same reading of versions as the firmware matching: letters are ignored.
        QTest::newRow("prefixed like the catalog allows") << 0 << "R3.52" << ok << "Verified: R3.52";
        // A third version part is not cut off to make the numbers fit; such an answer counts as a
        // mismatch, not as a missing answer.
        QTest::newRow("not comparable") << 0 << "3.52.1" << mismatch
                                        << "Version mismatch: expected 3.52, display reports 3.52.1";
        QTest::newRow("no answer") << -1 << "" << none << "Not verified: display did not answer after restart";
        // A non-zero query result outweighs the revision: the reply carries the expected 3.52 and
        // is still not verified.
        QTest::newRow("bad answer") << -3001 << "3.52" << none << "Not verified: display did not answer after restart";
        // The query itself succeeded, but "-.-" holds no version, so it is treated like no answer
        // and not like a wrong version.
        QTest::newRow("still booting") << 0 << "-.-" << none << "Not verified: display did not answer after restart";
    }
    void judgeAnswers()
    {
        QFETCH(int, queryResult);
        QFETCH(QString, revision);
        QFETCH(int, outcome);
        QFETCH(QString, text);
        DisplayQueryReply reply;
        reply.result = queryResult;
        reply.revision = revision;
        const VerificationResult r = PostUpdateVerifier::judge(QStringLiteral("3.52"), reply);
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.text(), text);
    }

    void restartWaitFollowsTheCatalogWithinBounds()
    {
        // The wait is clamped: 0 is raised to the minimum, 90 passes unchanged and 1800 is cut to
        // the maximum. Changing the bounds must keep 90 between them for this test to hold.
        QCOMPARE(PostUpdateVerifier::restartWaitSecs(0), PostUpdateVerifier::kMinimumRestartWaitSecs);
        QCOMPARE(PostUpdateVerifier::restartWaitSecs(90), 90);
        QCOMPARE(PostUpdateVerifier::restartWaitSecs(1800), PostUpdateVerifier::kMaximumRestartWaitSecs);
    }

    void againstSimulatedDisplays()
    {
        DisplaySimulator sim;
        const QJsonObject fleet{{"displays", QJsonArray{simDisplay("127.0.0.2", "3.52"), simDisplay("127.0.0.3", "3.40"),
                                                        simDisplay("127.0.0.4", "3.52", true)}}};
        QVERIFY2(sim.start(fleet), qPrintable(sim.errorString()));

        // One verifier serves all three runs, so this also shows that start() works again once a
        // run has finished.
        PostUpdateVerifier verifier;
        verifier.setTiming(fastTiming(3));

        QElapsedTimer clock;
        clock.start();
        VerificationResult r = runVerifier(verifier, target("127.0.0.2", "3.52"));
        QCOMPARE(int(r.outcome), int(VerificationOutcome::Verified));
        QCOMPARE(r.reply.serialNumber.trimmed(), QStringLiteral("5A000123"));
        QCOMPARE(r.attempts, 1);
        // 50 is the restartWaitMs set by fastTiming.
        QVERIFY(clock.elapsed() >= 50); // the restart wait came first

        r = runVerifier(verifier, target("127.0.0.3", "3.52"));
        QCOMPARE(r.text(), QStringLiteral("Version mismatch: expected 3.52, display reports 3.40"));
        // A wrong version is still an answer, so it ends the run at the first attempt. Only
        // missing answers are retried.
        QCOMPARE(r.attempts, 1);

        // Created after the first two runs, so it counts the queries of the refusing display
        // alone.
        QSignalSpy queries(&verifier, &PostUpdateVerifier::queryStarted);
        r = runVerifier(verifier, target("127.0.0.4", "3.52"));
        QCOMPARE(int(r.outcome), int(VerificationOutcome::NotVerified));
        QCOMPARE(r.attempts, 3);
        QCOMPARE(queries.size(), 3);
        QVERIFY(!verifier.isRunning());
    }

    void displayThatComesUpLateIsAskedAgain()
    {
        PostUpdateVerifier verifier;
        verifier.setTiming(fastTiming(20));
        QSignalSpy queries(&verifier, &PostUpdateVerifier::queryStarted);
        QSignalSpy done(&verifier, &PostUpdateVerifier::finished);
        verifier.start(target("127.0.0.5", "3.52"));
        // Nothing listens yet: the first query fails.
        QTRY_VERIFY_WITH_TIMEOUT(queries.size() >= 2, 10000);
        // A second query has started by now, so the first has failed, and that failure must not
        // have been reported as a result.
        QVERIFY(done.isEmpty());

        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", QJsonArray{simDisplay("127.0.0.5", "3.52")}}}),
                 qPrintable(sim.errorString()));
        QVERIFY(done.wait(20000));
        const VerificationResult r = done.at(0).at(0).value<VerificationResult>();
        QCOMPARE(int(r.outcome), int(VerificationOutcome::Verified));
        // Only a lower bound is possible, since the number of queries that fail before the
        // simulator listens depends on timing.
        QVERIFY(r.attempts >= 2);
    }

    void cancelEndsWithoutResult()
    {
        PostUpdateVerifier verifier;
        verifier.setTiming(fastTiming(3));
        QSignalSpy done(&verifier, &PostUpdateVerifier::finished);
        verifier.start(target("127.0.0.6", "3.52"));
        QVERIFY(verifier.isRunning());
        verifier.cancel();
        QVERIFY(!verifier.isRunning());
        // 300 ms is well past the 50 ms restart wait, so a timer that survived cancel() would have
        // fired within it.
        QTest::qWait(300);
        QVERIFY(done.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPostUpdateVerifier)
#include "tst_postupdateverifier.moc"
