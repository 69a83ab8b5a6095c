// The real main window (offscreen) searching real simulated displays:
//
//   bench_window broadcast N    inside the network lab (scripts/lab.sh run --displays N):
//                               a broadcast search until every row has its
//                               control-protocol data; wall time against the
//                               protocol's 4 s search window, and the GUI
//                               thread's CPU time
//   bench_window responsiveness N LABEL
//                               inside the network lab: the lateness of a 5 ms
//                               timer on the GUI thread while a broadcast
//                               search of N displays runs, until every row has
//                               its control data (LABEL names how the lab's
//                               displays spread their answers)
//                               (ARBENIX_BENCH_STALLS=1: explains each late
//                               tick, see StallTracer.h)
//   bench_window targeted       in a private network namespace: a targeted
//                               search of 4096 addresses of which 100 answer
//   bench_window ui             in a private network namespace: updateUi with
//                               1000 and 4096 rows found by a targeted search
//   bench_window click          in a private network namespace: a mouse click
//                               on another row of the table, until the panel
//                               shows that display and the window has
//                               repainted, at 100, 1000 and 4096 rows
//
// The catalog server runs on loopback so that the window starts as in use;
// its first automatic search is left to end before anything is measured.

#include "BenchReport.h"
#include "StallTracer.h"

#include "foundation/TlsTrust.h"
#include "foundation/AppIdentity.h"
#include "app/ArbenixWindow.h"
#include "discovery/AddressListParser.h"
#include "discovery/SearchController.h"
#include "presentation/DisplayTableView.h"

#include "DisplaySimulator.h"
#include "catalogserver/CatalogServer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double kSearchWindowSecs = 4.0; // the discovery protocol's own search window

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Runs the event loop until done() holds (checked every 5 ms) or the time-out.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QElapsedTimer t;
    t.start();
    bool ok = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            ok = true;
            loop.quit();
        } else if (t.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    check.start(5);
    loop.exec();
    return ok;
}

bool idle(const ArbenixWindow &w)
{
    const SearchController *s = w.searchController();
    if (!s->startupFinished() || s->searchInProgress() || s->pendingTcpQueries() > 0)
        return false;
    for (const DisplayRow &r : w.displayRows()) {
        if (r.activeQuery)
            return false;
    }
    return true;
}

struct Session
{
    CatalogServer catalog;
    std::unique_ptr<ArbenixWindow> window;

    bool open(const QString &targetText)
    {
        if (!catalog.start()) {
            out() << "catalog server: " << catalog.errorText() << Qt::endl;
            return false;
        }
        catalog.exportEnvironment();
        addTrustedCaCertificatesFromEnvironment(); // as main() does
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganizationName),
                        QString::fromLatin1(kApplicationName));
        store.clear();
        store.setValue(QStringLiteral("Settings/IP Address Scan Text"), targetText);
        store.sync();
        window = std::make_unique<ArbenixWindow>();
        window->resize(1400, 900);
        window->show();
        if (!waitFor([this] { return idle(*window); }, 120000)) {
            out() << "the window's first search did not end" << Qt::endl;
            return false;
        }
        return true;
    }

    // A fresh search, timed until it and every control query have ended;
    // `filled` counts the rows with their control data.
    bool timedSearch(bool forceBroadcast, int expected, double &wallSecs, double &cpuMs, int &filled)
    {
        const double cpu0 = bench::threadCpuMs();
        QElapsedTimer t;
        t.start();
        window->startSearch(forceBroadcast);
        const bool ended = waitFor([&] { return idle(*window); }, 300000);
        wallSecs = t.nsecsElapsed() / 1e9;
        cpuMs = bench::threadCpuMs() - cpu0;
        filled = 0;
        for (const DisplayRow &r : window->displayRows())
            filled += r.commState == 0 && !r.serialNumber.isEmpty() && !r.modelName.isEmpty() ? 1 : 0;
        if (filled != expected)
            out() << "  " << filled << " of " << expected << " displays found and filled" << Qt::endl;
        return ended && filled > 0;
    }
};

QString shortfall(int filled, int expected)
{
    return filled == expected ? QString()
                              : QStringLiteral("only %1 of %2 displays found; ").arg(filled).arg(expected);
}

QList<QHostAddress> addresses(const QString &text)
{
    QList<QHostAddress> list;
    int errorItem = 0;
    parseAddressList(text, list, errorItem);
    return list;
}

int broadcast(int displays)
{
    if (qEnvironmentVariableIsEmpty("ARBENIX_LAB_BROADCAST")) {
        out() << "bench_window broadcast runs inside the lab: scripts/lab.sh run --displays N -- bench_window broadcast N"
              << Qt::endl;
        return 77;
    }
    Session s;
    if (!s.open(QString()))
        return 1;
    double wall = 0, cpu = 0;
    int filled = 0;
    if (!s.timedSearch(true, displays, wall, cpu, filled))
        return 1;
    bench::report(QStringLiteral("Broadcast search of %1 displays until every row has its control data").arg(displays),
                  wall, kSearchWindowSecs, QStringLiteral("s"), QStringLiteral("4 s search window"), 0, true,
                  shortfall(filled, displays));
    bench::report(QStringLiteral("Broadcast search of %1 displays, GUI thread CPU time").arg(displays), cpu / 1000.0,
                  wall, QStringLiteral("s"), QStringLiteral("wall time of the search"), 0, true,
                  QStringLiteral("ratio = share of one core"));
    return 0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// A 5 ms timer on the GUI thread during a broadcast search: how late each of
// its ticks comes is how long any click or repaint would have waited.
int responsiveness(int displays, const QString &label, double targetP99Ms)
{
    if (qEnvironmentVariableIsEmpty("ARBENIX_LAB_BROADCAST")) {
        out() << "bench_window responsiveness runs inside the lab: scripts/lab.sh run --displays N -- "
                 "bench_window responsiveness N LABEL"
              << Qt::endl;
        return 77;
    }
    Session s;
    if (!s.open(QString()))
        return 1;
    constexpr int kProbeMs = 5;
    std::vector<double> lateness;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(std::max(0.0, (now - last) / 1e6 - kProbeMs));
        last = now;
        StallTracer::instance().probeTick(lateness.back());
    });
    StallTracer::instance().start();
    clock.start();
    probe.start(kProbeMs);
    double wall = 0, cpu = 0;
    int filled = 0;
    const bool ok = s.timedSearch(true, displays, wall, cpu, filled);
    probe.stop();
    StallTracer::instance().stop();
    StallTracer::instance().report(out());
    if (!ok)
        return 1;
    const double p99 = percentile(lateness, 0.99);
    const double worst = lateness.empty() ? 0 : *std::max_element(lateness.begin(), lateness.end());
    bench::report(QStringLiteral("GUI event-loop lateness during a broadcast search of %1 displays, %2, p99")
                      .arg(displays)
                      .arg(label),
                  p99, kProbeMs, QStringLiteral("ms"), QStringLiteral("probe timer interval"), targetP99Ms, false,
                  QStringLiteral("%1 ticks; median %2 ms; worst %3 ms")
                      .arg(lateness.size())
                      .arg(percentile(lateness, 0.5), 0, 'f', 2)
                      .arg(worst, 0, 'f', 1));
    bench::report(QStringLiteral("Broadcast search of %1 displays, %2, until every row has its control data")
                      .arg(displays)
                      .arg(label),
                  wall, kSearchWindowSecs, QStringLiteral("s"), QStringLiteral("4 s search window"), 1.1, true,
                  shortfall(filled, displays)
                      + QStringLiteral("%1 of %2 displays queried; GUI thread CPU %3 s")
                            .arg(filled)
                            .arg(displays)
                            .arg(cpu / 1000.0, 0, 'f', 2));
    return filled == displays ? 0 : 1;
}

// 100 displays spread over 127.1.0.0/20; the targeted list is all 4096 addresses.
int targeted()
{
    QJsonArray displays;
    for (int i = 0; i < 100; ++i) {
        const quint32 host = (127u << 24) | (1u << 16) | quint32(1 + i * 40);
        displays.append(QJsonObject { { "address", QHostAddress(host).toString() }, { "modelName", "CV5-650" },
                                      { "seriesByUdp", 3 }, { "catalogSeries", 3 }, { "revision", "3.40" },
                                      { "components", QJsonArray { "3.40", "1.12", "", "" } } });
    }
    DisplaySimulator sim;
    if (!sim.start(QJsonObject { { "displays", displays } }, 60000)) {
        out() << "simulator: " << sim.errorString() << Qt::endl;
        return 1;
    }
    const QString all = QStringLiteral("127.1.0.0 - 127.1.15.255");
    Session s;
    if (!s.open(all))
        return 1;
    if (s.window->targetAddresses().size() != 4096) {
        out() << "the targeted list holds " << s.window->targetAddresses().size() << " addresses" << Qt::endl;
        return 1;
    }
    double wall = 0, cpu = 0;
    int filled = 0;
    if (!s.timedSearch(false, 100, wall, cpu, filled))
        return 1;
    // The protocol's own minimum: 10 ms after every 11 datagrams of the list,
    // then the 4 s window.
    const double pacingFloor = (4096 / 11) * 0.010 + kSearchWindowSecs;
    bench::report(QStringLiteral("Targeted search of 4096 addresses, 100 answering, until every row has its control data"),
                  wall, pacingFloor, QStringLiteral("s"), QStringLiteral("pacing floor + 4 s window"), 1.25, true,
                  shortfall(filled, 100)
                      + QStringLiteral("%1 of 100 found and queried; the list goes out at 11 datagrams per 10 ms "
                                       "(3.72 s), the repeat to each silent address 3 s after its own request in "
                                       "the same stream")
                            .arg(filled));
    // The protocol's own timeline with its repeat: the list and the repeat to
    // every silent address (3996 here; each due 3 s after its own request, so
    // they follow the list without a gap) as one stream of 11 datagrams per
    // 10 ms, then 1 s for the answers to the last repeat.
    const double protocolTimeline = ((4096 + (4096 - 100)) / 11) * 0.010 + 1.0;
    bench::report(QStringLiteral("Targeted search of 4096 addresses, 100 answering, against the protocol's own timeline"),
                  wall, protocolTimeline, QStringLiteral("s"),
                  QStringLiteral("one paced stream of the list and the repeat to the 3996 silent addresses + 1 s"), 0,
                  true, QStringLiteral("the rest is the timer's lateness per 10 ms step, the control queries and the "
                                       "window's work after the search"));
    bench::report(QStringLiteral("Targeted search of 4096 addresses, GUI thread CPU time"), cpu / 1000.0, wall,
                  QStringLiteral("s"), QStringLiteral("wall time of the search"), 0, true,
                  QStringLiteral("ratio = share of one core"));
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// updateUi with a selected row (panel rebuilt) at 1000 and 4096 rows.
int ui()
{
    QJsonObject fleet { { "generate", QJsonObject { { "firstAddress", "127.1.0.1" }, { "count", 4096 },
                                                    { "template", QJsonObject { { "modelName", "CV5-650" },
                                                                                { "seriesByUdp", 3 },
                                                                                { "catalogSeries", 3 },
                                                                                { "revision", "3.40" } } } } } };
    DisplaySimulator sim;
    if (!sim.start(fleet, 120000)) {
        out() << "simulator: " << sim.errorString() << Qt::endl;
        return 1;
    }
    const QList<QHostAddress> all = addresses(QStringLiteral("127.1.0.1 - 127.1.16.0"));
    Session s;
    if (!s.open(QStringLiteral("# none yet")))
        return 1;
    auto *view = s.window->findChild<DisplayTableView *>(QStringLiteral("display_list_tableView"));
    for (const int rows : { 1000, 4096 }) {
        const QList<QHostAddress> targets = all.mid(0, rows);
        s.window->searchController()->setTargetAddressList(targets);
        // The range holds x.0 and x.255 addresses, as a typed range does; the
        // simulated fleet leaves those out, so they stay silent.
        const int held = int(std::count_if(targets.cbegin(), targets.cend(), [](const QHostAddress &a) {
            const quint32 last = a.toIPv4Address() & 0xFF;
            return last != 0 && last != 255;
        }));
        double wall = 0, cpu = 0;
        int filled = 0;
        if (!s.timedSearch(false, held, wall, cpu, filled))
            return 1;
        if (view)
            view->selectRow(rows / 2);
        QCoreApplication::processEvents();
        std::vector<double> withPanel, withoutPanel, repaint;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer t;
            t.start();
            s.window->updateUi(true);
            QCoreApplication::processEvents(); // the repaint it asked for
            withPanel.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            s.window->updateUi(false);
            QCoreApplication::processEvents();
            withoutPanel.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            s.window->repaint();
            repaint.push_back(t.nsecsElapsed() / 1e6);
        }
        bench::report(QStringLiteral("updateUi(true) at %1 rows, median of 21").arg(s.window->displayRows().size()),
                      median(withPanel),
                      median(repaint), QStringLiteral("ms"), QStringLiteral("one full repaint of the window"), 8, false,
                      QStringLiteral("updateUi(false): %1 ms").arg(median(withoutPanel), 0, 'f', 2));
        bench::report(QStringLiteral("updateUi(true) at %1 rows, worst of 21").arg(s.window->displayRows().size()),
                      *std::max_element(withPanel.begin(), withPanel.end()),
                      median(repaint), QStringLiteral("ms"), QStringLiteral("one full repaint of the window"), 16, false,
                      QStringLiteral("includes the repaint it asks for"));
    }
    return 0;
}

// The fleet of the ui and click benchmarks: 4096 simulated displays.
QJsonObject generatedFleet()
{
    return QJsonObject { { "generate", QJsonObject { { "firstAddress", "127.1.0.1" }, { "count", 4096 },
                                                     { "template", QJsonObject { { "modelName", "CV5-650" },
                                                                                 { "seriesByUdp", 3 },
                                                                                 { "catalogSeries", 3 },
                                                                                 { "revision", "3.40" } } } } } };
}

// A click on another row: press and release on the row's cell, then the
// event loop until the panel holds the new display's page and the window has
// repainted (what the operator sees).
int click(QList<int> sizes)
{
    if (sizes.isEmpty())
        sizes = { 100, 1000, 4096 };
    DisplaySimulator sim;
    if (!sim.start(generatedFleet(), 120000)) {
        out() << "simulator: " << sim.errorString() << Qt::endl;
        return 1;
    }
    const QList<QHostAddress> all = addresses(QStringLiteral("127.1.0.1 - 127.1.16.0"));
    Session s;
    if (!s.open(QStringLiteral("# none yet")))
        return 1;
    auto *view = s.window->findChild<DisplayTableView *>(QStringLiteral("display_list_tableView"));
    auto *panel = s.window->findChild<QTextBrowser *>(QStringLiteral("info_textBrowser"));
    if (!view || !panel)
        return 1;
    bool panelChanged = false;
    QObject::connect(panel, &QTextEdit::textChanged, [&] { panelChanged = true; });
    int failures = 0;
    for (const int rows : std::as_const(sizes)) {
        const QList<QHostAddress> targets = all.mid(0, rows);
        s.window->searchController()->setTargetAddressList(targets);
        const int held = int(std::count_if(targets.cbegin(), targets.cend(), [](const QHostAddress &a) {
            const quint32 last = a.toIPv4Address() & 0xFF;
            return last != 0 && last != 255;
        }));
        double wall = 0, cpu = 0;
        int filled = 0;
        if (!s.timedSearch(false, held, wall, cpu, filled))
            return 1;
        // Let the column sizing and the panel's timers settle first.
        waitFor([] { return false; }, 600);
        std::vector<double> clicks, repaint;
        const int clicksWanted = 41;
        for (int i = 0; i < clicksWanted; ++i) {
            const QModelIndex index = view->model()->index((i * 7) % 10, 2);
            const QPoint at = view->visualRect(index).center();
            panelChanged = false;
            QElapsedTimer t;
            t.start();
            QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &release);
            while (!panelChanged && t.elapsed() < 2000)
                QCoreApplication::processEvents();
            QCoreApplication::processEvents(); // the repaint it asked for
            const double ms = t.nsecsElapsed() / 1e6;
            if (!panelChanged) {
                out() << "  click " << i << ": the panel did not change" << Qt::endl;
                ++failures;
            }
            if (i > 0) // the first click warms the icons and fonts up
                clicks.push_back(ms);
            t.restart();
            s.window->repaint();
            repaint.push_back(t.nsecsElapsed() / 1e6);
        }
        // Where a click's time goes: building the page, setting it (parse and
        // layout), painting the window.
        std::vector<double> build, set, paint, phases;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            const QString page = s.window->descriptionHtml(i % 10);
            build.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            panel->setHtml(page);
            set.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            s.window->repaint();
            paint.push_back(t.nsecsElapsed() / 1e6);
        }
        const QString breakdown = QStringLiteral("page built %1 ms, set %2 ms, window painted %3 ms")
                                      .arg(median(build), 0, 'f', 2)
                                      .arg(median(set), 0, 'f', 2)
                                      .arg(median(paint), 0, 'f', 2);
        out() << "  " << breakdown << Qt::endl;
        const int shown = int(s.window->displayRows().size());
        bench::report(QStringLiteral("Click on another row at %1 rows, median of %2").arg(shown).arg(clicks.size()),
                      median(clicks), median(repaint), QStringLiteral("ms"),
                      QStringLiteral("one full repaint of the window"), 8, false,
                      QStringLiteral("press and release to the panel's new page painted; ") + breakdown);
        bench::report(QStringLiteral("Click on another row at %1 rows, worst of %2").arg(shown).arg(clicks.size()),
                      *std::max_element(clicks.begin(), clicks.end()), median(repaint), QStringLiteral("ms"),
                      QStringLiteral("one full repaint of the window"), 16, false, QString());
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    TracingApplication app(argc, argv); // times deliveries only with ARBENIX_BENCH_STALLS=1
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    registerDisplayRecordTypes();
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    out() << "== bench_window " << args.mid(1).join(QLatin1Char(' ')) << Qt::endl;
    if (mode == QLatin1String("broadcast"))
        return broadcast(args.value(2, QStringLiteral("254")).toInt());
    if (mode == QLatin1String("responsiveness")) {
        const QString label = args.value(3, QStringLiteral("answers at once"));
        const double target = label.contains(QLatin1String("spread")) ? 16 : 50;
        return responsiveness(args.value(2, QStringLiteral("1000")).toInt(), label, target);
    }
    if (mode == QLatin1String("targeted"))
        return targeted();
    if (mode == QLatin1String("ui"))
        return ui();
    if (mode == QLatin1String("click")) {
        QList<int> sizes; // default 100, 1000, 4096
        for (const QString &a : args.mid(2))
            sizes << a.toInt();
        return click(sizes);
    }
    out() << "usage: bench_window broadcast N | responsiveness N LABEL | targeted | ui | click" << Qt::endl;
    return 2;
}
