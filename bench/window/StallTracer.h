#pragma once
// A debug aid of the responsiveness benchmark (never part of the product):
// times every event delivery on the GUI thread and every signal emitted
// there, and explains each late tick of the benchmark's timer probe: by a
// long delivery of ours (receiver, event type and the signals that took the
// time inside it), by many short deliveries back to back, or by the thread
// not running at all (the kernel's run-queue delay of the GUI thread, read
// from /proc/thread-self/schedstat).
//
// Switched on by ARBENIX_BENCH_STALLS=1 (threshold ARBENIX_BENCH_STALLS_MS,
// default 8 ms).

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QPair>
#include <QString>
#include <QTextStream>

#include <vector>

class StallTracer
{
public:
    static StallTracer &instance();

    bool enabled() const { return m_enabled; }
    bool running() const { return m_running; }
    Qt::HANDLE guiThread() const { return m_guiThread; }
    double thresholdMs() const { return m_thresholdMs; }
    void start();
    void stop();

    // Called by the probe at each tick with its lateness.
    void probeTick(double latenessMs);
    void report(QTextStream &out) const;

    // Hooks of the application and of the signal spy.
    void deliveryBegin();
    void deliveryEnd(QObject *receiver, const QMetaObject *cls, QEvent::Type eventType);
    void signalBegin(QObject *sender, int signalIndex);
    void signalEnd(QObject *sender, int signalIndex);

private:
    StallTracer();

    struct SignalCost
    {
        QString what;
        double ms = 0;
        int count = 0;
    };
    struct LongDelivery
    {
        double atMs = 0;
        double ms = 0;
        QString what;
        std::vector<SignalCost> signalCosts; // outermost signals inside it, longest first
    };
    struct LateTick
    {
        double atMs = 0;
        double latenessMs = 0;
        double longestDeliveryMs = 0;
        QString longestDelivery;
        double busyMs = 0;        // all top-level deliveries since the previous tick
        int deliveries = 0;
        double runDelayMs = 0;    // waiting for a processor (kernel run queue)
        double cpuMs = 0;         // GUI thread CPU since the previous tick
    };

    static QString describe(QObject *receiver, const QMetaObject *cls, QEvent::Type eventType);
    static QString signalName(const QMetaObject *mo, int signalIndex);
    static double runDelayMs();

    bool m_enabled = false;
    bool m_running = false;
    double m_thresholdMs = 8;
    QElapsedTimer m_clock;
    Qt::HANDLE m_guiThread = nullptr;

    // Current top-level delivery.
    int m_depth = 0;
    qint64 m_deliveryStartNs = 0;
    std::vector<SignalCost> m_currentSignals;
    struct OpenSignal
    {
        qint64 startNs;
        QObject *sender;
        const QMetaObject *mo;
        int index;
    };
    std::vector<OpenSignal> m_signalStack;

    // Since the previous probe tick.
    double m_intervalBusyMs = 0;
    int m_intervalDeliveries = 0;
    double m_intervalLongestMs = 0;
    QString m_intervalLongest;
    double m_lastRunDelayMs = 0;
    double m_lastCpuMs = 0;

    struct Total
    {
        double ms = 0;
        int count = 0;
    };
    QHash<QPair<const QMetaObject *, int>, Total> m_totals;
    QHash<QString, Total> m_signalTotals;

    std::vector<LongDelivery> m_long;
    std::vector<LateTick> m_late;
    int m_ticks = 0;
    double m_totalRunDelayMs = 0;
};

// QApplication that lets the tracer time each delivery on the GUI thread.
class TracingApplication : public QApplication
{
public:
    TracingApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
