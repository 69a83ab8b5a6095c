/*
 * Attributes GUI-thread time to event deliveries and to the signals emitted inside them.
 * TracingApplication::notify brackets each delivery with deliveryBegin and deliveryEnd, while Qt's
 * spy hooks feed signalBegin and signalEnd, which build the list of signal costs of the delivery
 * now open. deliveryEnd folds that list into the run's totals and into the counters of the current
 * probe interval; probeTick reads those counters, records a late tick and resets them. start()
 * must run on the thread to be traced, and report() formats what was gathered, also after stop().
 */
#include "StallTracer.h"

#include <QEvent>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>

// QtCore's signal spy hooks (exported, declared only in a private header);
// QtTest's signal dumper uses the same. Bench-only.
struct QSignalSpyCallbackSet
{
    typedef void (*BeginCallback)(QObject *caller, int signal_or_method_index, void **argv);
    typedef void (*EndCallback)(QObject *caller, int signal_or_method_index);
    // Qt reads this struct through a pointer, so the order and types of the members must match
    // QtCore's own declaration.
    BeginCallback signal_begin_callback, slot_begin_callback;
    EndCallback signal_end_callback, slot_end_callback;
};
void Q_CORE_EXPORT qt_register_signal_spy_callbacks(QSignalSpyCallbackSet *callback_set);

namespace {

void spySignalBegin(QObject *caller, int index, void **)
{
    StallTracer::instance().signalBegin(caller, index);
}

void spySignalEnd(QObject *caller, int index)
{
    StallTracer::instance().signalEnd(caller, index);
}

// The slot hooks stay null: the time of a directly connected slot counts as part of the signal
// that called it.
QSignalSpyCallbackSet g_spy { spySignalBegin, nullptr, spySignalEnd, nullptr };

// CPU time used so far by the calling thread, so it must be called on the thread being measured. 2
// s and 500000 ns give 2000.5 ms.
double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

StallTracer &StallTracer::instance()
{
    static StallTracer tracer;
    return tracer;
}

StallTracer::StallTracer()
{
    m_enabled = qEnvironmentVariableIntValue("ARBENIX_BENCH_STALLS") != 0;
    bool ok = false;
    // An unset or non-numeric variable leaves ok false, and zero or a negative number fails the
    // second test; in each case the default threshold stays.
    const double threshold = qEnvironmentVariable("ARBENIX_BENCH_STALLS_MS").toDouble(&ok);
    if (ok && threshold > 0)
        m_thresholdMs = threshold;
    // The times in the report count from here, the first call of instance(), not from start().
    m_clock.start();
}

// Returns a running total for the calling thread, which is why callers subtract an earlier
// reading. When the file can't be opened or parsed the result is 0.
double StallTracer::runDelayMs()
{
    // cpu time, run-queue wait, time slices (all in ns).
    FILE *f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return 0;
    unsigned long long run = 0, wait = 0, slices = 0;
    const int n = std::fscanf(f, "%llu %llu %llu", &run, &wait, &slices);
    std::fclose(f);
    return n >= 2 ? double(wait) / 1e6 : 0;
}

void StallTracer::start()
{
    if (!m_enabled)
        return;
    // The calling thread becomes the traced one; notify and the signal hooks compare against this
    // handle.
    m_guiThread = QThread::currentThreadId();
    m_running = true;
    // Baselines for the first probeTick. Without them its differences would cover the thread's
    // whole life before the trace.
    m_lastRunDelayMs = runDelayMs();
    m_lastCpuMs = threadCpuMs();
    qt_register_signal_spy_callbacks(&g_spy);
}

void StallTracer::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // Qt keeps the pointer: the set must outlive this call.
    static QSignalSpyCallbackSet none { nullptr, nullptr, nullptr, nullptr };
    qt_register_signal_spy_callbacks(&none);
}

// Builds text such as: Cell "name" < Table < Window [Paint]. A null receiver means the object died
// during its delivery, so the class saved beforehand is all that is left to name.
QString StallTracer::describe(QObject *receiver, const QMetaObject *cls, QEvent::Type eventType)
{
    QString text;
    if (!receiver)
        text = QLatin1String(cls->className()) + QLatin1String(" (deleted)");
    QObject *o = receiver;
    // At most the receiver and three ancestors are named.
    for (int level = 0; o && level < 4; ++level, o = o->parent()) {
        if (level)
            text += QLatin1String(" < ");
        text += QLatin1String(o->metaObject()->className());
        if (!o->objectName().isEmpty())
            text += QLatin1Char('"') + o->objectName() + QLatin1Char('"');
    }
    // valueToKey gives null for a value without an enumerator, for instance a custom event type
    // 1001, which is then shown as "event 1001".
    const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(eventType);
    text += QLatin1String(" [") + (type ? QString::fromLatin1(type) : QStringLiteral("event %1").arg(int(eventType)))
            + QLatin1Char(']');
    return text;
}

QString StallTracer::signalName(const QMetaObject *mo, int signalIndex)
{
    // The spy reports the index among the signals of the class and its bases.
    int left = signalIndex;
    // Counts down over signals alone: with the methods signal, slot, signal, signal and index 2,
    // left goes 2, 1, 0 and method 3 is the match. The name is prefixed with the emitter's own
    // class even when a base class declares the signal.
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Signal)
            continue;
        if (left-- == 0)
            return QLatin1String(mo->className()) + QLatin1String("::") + QLatin1String(m.methodSignature());
    }
    return QLatin1String(mo->className()) + QLatin1String("::signal#") + QString::number(signalIndex);
}

void StallTracer::deliveryBegin()
{
    // Deliveries nest when a handler sends events or runs its own event loop. Just the outermost
    // one starts the clock and clears the signal lists; inner ones merely raise the depth, so
    // their time is charged to the outermost and not counted twice.
    if (m_depth++ == 0) {
        m_deliveryStartNs = m_clock.nsecsElapsed();
        m_currentSignals.clear();
        m_signalStack.clear();
    }
}

void StallTracer::deliveryEnd(QObject *receiver, const QMetaObject *cls, QEvent::Type eventType)
{
    if (--m_depth != 0)
        return;
    const double ms = (m_clock.nsecsElapsed() - m_deliveryStartNs) / 1e6;
    // Keyed by class, not by object, so all receivers of one class share a row for each event
    // type.
    Total &total = m_totals[qMakePair(cls, int(eventType))];
    total.ms += ms;
    ++total.count;
    for (const SignalCost &c : m_currentSignals) {
        // Keeps chains of one or two signals; "A > B > C" holds two separators and is left to the
        // long-delivery record. The time of "A > B" is also contained in that of "A", so the rows
        // must not be added up.
        if (!c.what.contains(QLatin1String(" > ")) || c.what.count(QLatin1String(" > ")) == 1) {
            Total &t = m_signalTotals[c.what];
            t.ms += c.ms;
            t.count += c.count;
        }
    }
    m_intervalBusyMs += ms;
    ++m_intervalDeliveries;
    if (ms > m_intervalLongestMs) {
        m_intervalLongestMs = ms;
        // Building the text is skipped for short deliveries, below 2 ms at the default threshold.
        // The longest time only grows within an interval, so the text either belongs to the
        // current longest delivery or is empty.
        if (ms >= m_thresholdMs / 4)
            m_intervalLongest = describe(receiver, cls, eventType);
    }
    if (ms < m_thresholdMs)
        return;
    LongDelivery d;
    d.atMs = m_deliveryStartNs / 1e6;
    d.ms = ms;
    d.what = describe(receiver, cls, eventType);
    d.signalCosts = m_currentSignals;
    std::sort(d.signalCosts.begin(), d.signalCosts.end(),
              [](const SignalCost &a, const SignalCost &b) { return a.ms > b.ms; });
    // Cut after sorting, so the cheapest entries are the ones dropped.
    if (d.signalCosts.size() > 12)
        d.signalCosts.resize(12);
    m_long.push_back(std::move(d));
}

void StallTracer::signalBegin(QObject *sender, int signalIndex)
{
    if (!m_running || m_depth == 0 || QThread::currentThreadId() != m_guiThread)
        return;
    // The meta-object is saved now because signalEnd needs it to name every signal on the stack,
    // without touching the senders again.
    m_signalStack.push_back({ m_clock.nsecsElapsed(), sender, sender->metaObject(), signalIndex });
}

void StallTracer::signalEnd(QObject *sender, int signalIndex)
{
    if (!m_running || m_depth == 0 || m_signalStack.empty() || QThread::currentThreadId() != m_guiThread)
        return;
    // Drops inner entries that never got their own end, so that the top is the signal now ending.
    // If none matches, the stack ends up empty and nothing is recorded.
    while (!m_signalStack.empty()
           && (m_signalStack.back().sender != sender || m_signalStack.back().index != signalIndex))
        m_signalStack.pop_back();
    if (m_signalStack.empty())
        return;
    const OpenSignal open = m_signalStack.back();
    const double ms = (m_clock.nsecsElapsed() - open.startNs) / 1e6;
    // Signals up to three deep are summed under their chain of emitters
    // ("outer > inner"), so that the cost inside a timer's timeout shows.
    if (m_signalStack.size() <= 3 && ms >= 0.05) {
        QString name;
        // The stack still holds the ending signal and runs from outermost to innermost, which
        // gives the chain its order. Hence the pop comes last.
        for (const OpenSignal &s : m_signalStack) {
            if (!name.isEmpty())
                name += QLatin1String(" > ");
            name += signalName(s.mo, s.index);
        }
        bool found = false;
        // Repeats of a chain within one delivery merge: emissions of 0.2 ms and 0.3 ms become one
        // entry of 0.5 ms with count 2.
        for (SignalCost &c : m_currentSignals) {
            if (c.what == name) {
                c.ms += ms;
                ++c.count;
                found = true;
                break;
            }
        }
        if (!found)
            m_currentSignals.push_back({ name, ms, 1 });
    }
    m_signalStack.pop_back();
}

// The benchmark calls this from its timer's slot, inside a delivery that hasn't ended yet. That
// delivery is therefore counted in the next interval, after the reset below.
void StallTracer::probeTick(double latenessMs)
{
    if (!m_running)
        return;
    ++m_ticks;
    const double runDelay = runDelayMs();
    const double cpu = threadCpuMs();
    const double delayDelta = runDelay - m_lastRunDelayMs;
    m_totalRunDelayMs += delayDelta;
    if (latenessMs >= m_thresholdMs) {
        LateTick t;
        t.atMs = m_clock.nsecsElapsed() / 1e6;
        t.latenessMs = latenessMs;
        t.longestDeliveryMs = m_intervalLongestMs;
        t.longestDelivery = m_intervalLongest;
        t.busyMs = m_intervalBusyMs;
        t.deliveries = m_intervalDeliveries;
        t.runDelayMs = delayDelta;
        t.cpuMs = cpu - m_lastCpuMs;
        m_late.push_back(t);
    }
    // Done on every tick, late or not, so that a late tick is explained by its own interval alone.
    m_lastRunDelayMs = runDelay;
    m_lastCpuMs = cpu;
    m_intervalBusyMs = 0;
    m_intervalDeliveries = 0;
    m_intervalLongestMs = 0;
    m_intervalLongest.clear();
}

void StallTracer::report(QTextStream &out) const
{
    if (!m_enabled)
        return;
    out << "-- stall trace (deliveries >= " << m_thresholdMs << " ms on the GUI thread; late ticks >= "
        << m_thresholdMs << " ms)" << Qt::endl;
    for (const LongDelivery &d : m_long) {
        out << QStringLiteral("  delivery at %1 ms took %2 ms: ").arg(d.atMs, 0, 'f', 1).arg(d.ms, 0, 'f', 1) << d.what
            << Qt::endl;
        for (const SignalCost &c : d.signalCosts)
            out << QStringLiteral("      %1 ms in %2 x %3").arg(c.ms, 6, 'f', 1).arg(c.count).arg(c.what) << Qt::endl;
    }
    // Prints the first 15 entries, so the list must already be sorted.
    auto top = [&out](const std::vector<std::pair<QString, Total>> &list, const char *title) {
        out << "  " << title << Qt::endl;
        for (size_t i = 0; i < list.size() && i < 15; ++i)
            out << QStringLiteral("    %1 ms in %2 x %3").arg(list[i].second.ms, 8, 'f', 1).arg(list[i].second.count).arg(list[i].first)
                << Qt::endl;
    };
    std::vector<std::pair<QString, Total>> deliveries, signalList;
    for (auto it = m_totals.cbegin(); it != m_totals.cend(); ++it) {
        const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(it.key().second);
        deliveries.push_back({ QLatin1String(it.key().first->className()) + QLatin1String(" [")
                                   + (type ? QString::fromLatin1(type) : QString::number(it.key().second)) + ']',
                               it.value() });
    }
    for (auto it = m_signalTotals.cbegin(); it != m_signalTotals.cend(); ++it)
        signalList.push_back({ it.key(), it.value() });
    const auto byTime = [](const std::pair<QString, Total> &a, const std::pair<QString, Total> &b) {
        return a.second.ms > b.second.ms;
    };
    std::sort(deliveries.begin(), deliveries.end(), byTime);
    std::sort(signalList.begin(), signalList.end(), byTime);
    top(deliveries, "GUI thread time by receiver class and event type:");
    top(signalList, "GUI thread time by signal (and the signals inside it):");
    int ours = 0, many = 0, os = 0;
    for (const LateTick &t : m_late) {
        QString cause;
        // Tested in this order, with half the lateness as the limit. For a tick 20 ms late, a
        // longest delivery of 12 ms is "long delivery"; a longest of 4 ms with 11 ms busy in all
        // is "many deliveries"; with 6 ms busy it falls to the last case.
        if (t.longestDeliveryMs >= t.latenessMs / 2) {
            cause = QStringLiteral("long delivery");
            ++ours;
        } else if (t.busyMs >= t.latenessMs / 2) {
            cause = QStringLiteral("many deliveries");
            ++many;
        } else {
            cause = QStringLiteral("not running (OS)");
            ++os;
        }
        out << QStringLiteral("  late tick at %1 ms: %2 ms late; %3; longest delivery %4 ms%5; %6 deliveries %7 ms; "
                              "run-queue wait %8 ms; thread CPU %9 ms")
                   .arg(t.atMs, 0, 'f', 1)
                   .arg(t.latenessMs, 0, 'f', 1)
                   .arg(cause)
                   .arg(t.longestDeliveryMs, 0, 'f', 1)
                   .arg(t.longestDelivery.isEmpty() ? QString() : QStringLiteral(" (") + t.longestDelivery + ')')
                   .arg(t.deliveries)
                   .arg(t.busyMs, 0, 'f', 1)
                   .arg(t.runDelayMs, 0, 'f', 1)
                   .arg(t.cpuMs, 0, 'f', 1)
            << Qt::endl;
    }
    out << QStringLiteral("  %1 ticks, %2 late: %3 by a long delivery, %4 by many deliveries, %5 with the thread "
                          "not running; run-queue wait of the GUI thread in all %6 ms")
               .arg(m_ticks)
               .arg(m_late.size())
               .arg(ours)
               .arg(many)
               .arg(os)
               .arg(m_totalRunDelayMs, 0, 'f', 1)
        << Qt::endl;
}

TracingApplication::TracingApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TracingApplication::notify(QObject *receiver, QEvent *event)
{
    StallTracer &tracer = StallTracer::instance();
    // Decided once, before the delivery, so deliveryBegin and deliveryEnd stay paired even if a
    // handler calls stop() meanwhile.
    if (!tracer.running() || QThread::currentThreadId() != tracer.guiThread())
        return QApplication::notify(receiver, event);
    // The receiver may be gone afterwards (deferred deletion, a slot deleting
    // its own object): its class is kept, its parents only while it lives.
    const QMetaObject *cls = receiver->metaObject();
    const QEvent::Type type = event->type();
    // Turns null if the receiver is destroyed during the delivery, which describe() then reports
    // as deleted.
    const QPointer<QObject> alive(receiver);
    tracer.deliveryBegin();
    const bool result = QApplication::notify(receiver, event);
    tracer.deliveryEnd(alive.data(), cls, type);
    return result;
}
