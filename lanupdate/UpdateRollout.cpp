/*
 * Decides which displays of a run may still start, from counts of how earlier ones ended.
 * mayStart() answers for a display's stage; recordOutcome() takes each result, and its return
 * value of true is the caller's cue to drop what still waits. The first stop cause sticks: later
 * outcomes and interrupt() change nothing, so stopText() keeps naming what ended the run.
 */
#include "lanupdate/UpdateRollout.h"

#include <QCoreApplication>

UpdateRollout::UpdateRollout(const Policy &policy, int runSize)
    : m_policy(policy), m_runSize(qMax(0, runSize)), m_firstStageSize(firstStageSize(policy, runSize))
{
    m_firstStageRemaining = m_firstStageSize;
}

int UpdateRollout::firstStageSize(const Policy &policy, int runSize)
{
    // Automatic gives no first stage for 3 displays and a first stage of one for 4. An explicit
    // 150 is cut to 100, and 5 in a run of 5 becomes 0 below.
    const int n = policy.firstStage == Policy::kAutomatic ? (runSize > Policy::kAutomaticAbove ? 1 : 0)
                                                          : qBound(0, policy.firstStage, Policy::kMaxFirstStage);
    // A first stage as large as the run is no stage at all.
    return n < runSize ? n : 0;
}

bool UpdateRollout::countsAsFailure(RunOutcome outcome)
{
    return outcome == RunOutcome::Failed || outcome == RunOutcome::Mismatch || outcome == RunOutcome::NotVerified;
}

bool UpdateRollout::mayStart(int stage) const
{
    if (stopped())
        return false;
    // Stage 2 waits until the whole first stage has ended verified: with 2 displays in it, one
    // verified result still holds the rest back.
    return stage <= 1 || !staged() || m_firstStageRemaining == 0;
}

bool UpdateRollout::recordOutcome(int stage, RunOutcome outcome, const QString &who)
{
    if (stopped())
        return false;
    // In the first stage one bad outcome is enough, whatever maxFailures says, even 0. In a run
    // without stages, stage 1 falls through to the count below.
    if (staged() && stage <= 1) {
        if (outcome == RunOutcome::Verified) {
            m_firstStageRemaining = qMax(0, m_firstStageRemaining - 1);
            return false;
        }
        // Anything short of verified in the first stage (failed, mismatched,
        // not re-read, cancelled) keeps the firmware away from the rest.
        m_firstStageCause = who.isEmpty() ? RunReport::outcomeKey(outcome)
                                          : QStringLiteral("%1: %2").arg(who, RunReport::outcomeKey(outcome));
        if (countsAsFailure(outcome))
            ++m_failures;
        m_stop = Stop::FirstStage;
        return true;
    }
    if (!countsAsFailure(outcome))
        return false;
    ++m_failures;
    // With a limit of 3 the third failure stops the run, and true is returned that once; a limit
    // of 0 turns the rule off.
    if (m_policy.maxFailures > 0 && m_failures >= m_policy.maxFailures) {
        m_stop = Stop::TooManyFailures;
        return true;
    }
    return false;
}

void UpdateRollout::interrupt()
{
    if (!stopped())
        m_stop = Stop::Interrupted;
}

QString UpdateRollout::stopText() const
{
    switch (m_stop) {
    case Stop::None:
        return QString();
    case Stop::FirstStage:
        return QCoreApplication::translate("UpdateRollout", "rollout stopped: the first stage did not end verified (%1)").arg(m_firstStageCause);
    case Stop::TooManyFailures:
        return QCoreApplication::translate("UpdateRollout", "rollout stopped after %1 failure(s)", "1=number of displays").arg(m_failures);
    case Stop::Interrupted:
        return QCoreApplication::translate("UpdateRollout", "interrupted");
    }
    return QString();
}

QString UpdateRollout::notStartedText() const
{
    // Meant for use after a stop: before one, stopText() is empty and nothing follows the colon.
    return QCoreApplication::translate("UpdateRollout", "not started: %1").arg(stopText());
}

QString UpdateRollout::describe(const Policy &policy, int runSize)
{
    const int first = firstStageSize(policy, runSize);
    QString text;
    if (first > 0)
        text = QCoreApplication::translate("UpdateRollout", "First stage: %1 display(s), which must end verified before the other %2 start.",
                  "1=number of displays 2=number of displays")
                   .arg(first)
                   .arg(runSize - first);
    else
        text = QCoreApplication::translate("UpdateRollout", "No first stage: every display may start at once (within the limit).");
    text += QLatin1Char(' ');
    if (policy.maxFailures > 0)
        text += QCoreApplication::translate("UpdateRollout", "No further display starts after %1 failed, mismatched or unverified display(s).",
                   "1=number of displays")
                    .arg(policy.maxFailures);
    else
        text += QCoreApplication::translate("UpdateRollout", "The run does not stop on failures.");
    return text;
}
