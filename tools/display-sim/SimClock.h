#pragma once
// The simulator's notion of time: real time divided by the time scale, so a
// 120 s firmware update runs in 1.2 s with --time-scale 0.01. Everything that
// takes time on a display (file check, update progress) is computed from it on
// demand, so idle displays cost no timers.

#include <QElapsedTimer>

class SimClock final
{
public:
    explicit SimClock(double timeScale = 1.0);
    void setTimeScale(double scale);
    double timeScale() const { return m_scale; }
    qint64 nowMs() const;                 // simulated milliseconds since start
    int realMs(double simulatedSecs) const; // real milliseconds for a simulated span

private:
    QElapsedTimer m_timer;
    double m_scale = 1.0;
    qint64 m_offset = 0;                  // simulated ms accumulated before the last scale change
    qint64 m_realAtChange = 0;
};
