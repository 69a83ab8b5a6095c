/*
 * Scales elapsed real time into simulated time that runs on without a jump when the scale changes.
 */
#include "SimClock.h"

#include <QtGlobal>

SimClock::SimClock(double timeScale)
    : m_scale(timeScale > 0 ? timeScale : 1.0)
{
    m_timer.start();
}

void SimClock::setTimeScale(double scale)
{
    if (scale <= 0)
        return;
    // Taken before the new scale applies, as nowMs() divides by the old one.
    m_offset = nowMs();
    m_realAtChange = m_timer.elapsed();
    m_scale = scale;
}

qint64 SimClock::nowMs() const
{
    return m_offset + qint64((m_timer.elapsed() - m_realAtChange) / m_scale);
}

int SimClock::realMs(double simulatedSecs) const
{
    return int(qBound(0.0, simulatedSecs * 1000.0 * m_scale, 1e9));
}
