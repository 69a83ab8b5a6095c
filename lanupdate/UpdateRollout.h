#pragma once
// Staged rollout of one LAN update run: a first stage of a few displays whose
// updates must end verified before the rest start, and a stop rule for the
// rest: after K failed, mismatched or unverified displays no further display
// starts (running ones finish). Pure arithmetic over the run's displays, so
// the window, the command line and the tests share it.
//
//   UpdateRollout::Policy policy;                 // defaults: automatic first stage, K = 3
//   UpdateRollout rollout(policy, runSize);
//   rollout.stageOf(n)                            // 1 first stage, 2 the rest (n: 0-based place in the run)
//   rollout.mayStart(stage)                       // false while the first stage runs, or once stopped
//   rollout.recordOutcome(stage, RunOutcome::Failed);
//   if (rollout.stopped()) ... rollout.stopText()

#include <QString>

#include "lanupdate/RunReport.h"

class UpdateRollout
{
public:
    struct Policy
    {
        static constexpr int kAutomatic = -1;
        // Displays in the first stage: kAutomatic (1 when the run holds more
        // than kAutomaticAbove displays, else none), 0 none, or N.
        int firstStage = kAutomatic;
        // Later stages: no further display starts after this many failed,
        // mismatched or unverified displays; 0 never stops.
        int maxFailures = 3;

        static constexpr int kAutomaticAbove = 3;
        static constexpr int kMaxFirstStage = 100;
        static constexpr int kMaxMaxFailures = 1000;
    };

    enum class Stop { None, FirstStage, TooManyFailures, Interrupted };

    UpdateRollout() = default;
    UpdateRollout(const Policy &policy, int runSize);

    const Policy &policy() const { return m_policy; }
    int runSize() const { return m_runSize; }
    // Displays in the first stage of this run (0: the run has one stage).
    int firstStageSize() const { return m_firstStageSize; }
    static int firstStageSize(const Policy &policy, int runSize);
    bool staged() const { return m_firstStageSize > 0; }
    // 1 for the first stage (or the only one), 2 for the rest; index is the
    // display's 0-based place in the run, in list order.
    int stageOf(int index) const { return staged() && index >= m_firstStageSize ? 2 : 1; }

    bool mayStart(int stage) const;
    // A display of the run has ended (job and re-read). Returns true when
    // this outcome stopped the rollout.
    bool recordOutcome(int stage, RunOutcome outcome, const QString &who = QString());
    // Nothing further starts (the operator interrupted the run).
    void interrupt();

    bool stopped() const { return m_stop != Stop::None; }
    Stop stop() const { return m_stop; }
    int failures() const { return m_failures; }
    int firstStageRemaining() const { return m_firstStageRemaining; }
    // Why the run stopped: "rollout stopped after 3 failures", "rollout
    // stopped: the first stage did not end verified (10.0.0.5: failed)";
    // empty while it goes on.
    QString stopText() const;
    // The status of a display that was never started because of it:
    // "not started: rollout stopped after 3 failures".
    QString notStartedText() const;

    // "First stage: 1 display, which must end verified before the other 11
    // start. The run stops after 3 failed displays." (the confirmation and the plan)
    static QString describe(const Policy &policy, int runSize);

    static bool countsAsFailure(RunOutcome outcome);

private:
    Policy m_policy;
    int m_runSize = 0;
    int m_firstStageSize = 0;
    int m_firstStageRemaining = 0;
    int m_failures = 0;
    Stop m_stop = Stop::None;
    QString m_firstStageCause;
};
