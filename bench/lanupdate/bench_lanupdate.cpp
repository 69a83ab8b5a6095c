// Twenty simultaneous LAN updates (CGI protocol) of one large firmware file
// against the display simulator: wall time and the application's memory. The
// jobs stream the file from disk into the requests; the peak memory growth
// must stay far below one copy of the file, let alone twenty.
// Runs itself in a private network namespace (root). Prints one table.
//
//   bench_lanupdate [file MiB, default 256] [jobs, default 20]

#include "DisplaySimulator.h"
#include "lanupdate/HttpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

qint64 statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void row(const char *what, double value, const char *unit)
{
    std::printf("| %-48s | %12.1f | %-6s |\n", what, value, unit);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("ARBENIX_BENCH_IN_NETNS")) {
        qputenv("ARBENIX_BENCH_IN_NETNS", "1");
        std::vector<char *> args { const_cast<char *>(ARBENIX_NETNS_RUN) };
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(ARBENIX_NETNS_RUN, args.data());
        std::perror("bench_lanupdate: cannot run in a private network namespace");
        return 1;
    }
    QCoreApplication app(argc, argv);
    // The jobs' trace lines would bury the table.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    const qint64 fileMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    const int jobs = argc > 2 ? QByteArray(argv[2]).toInt() : 20;

    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("CV5-650_big.pac"));
    {
        QFile f(package);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + 7);
        for (qint64 i = 0; i < fileMiB; ++i)
            f.write(block);
    }

    QJsonArray displays;
    for (int i = 0; i < jobs; ++i) {
        displays.append(QJsonObject { { "address", QStringLiteral("127.0.3.%1").arg(i + 1) },
                                      { "modelName", "CV5-650" }, { "seriesByUdp", 3 }, { "catalogSeries", 3 },
                                      { "update", QJsonObject { { "numComponents", 1 }, { "durationSecs", 1 },
                                                                { "fileCheckSecs", 0.5 }, { "deleteSecs", 0 } } } });
    }
    DisplaySimulator sim;
    if (!sim.start(QJsonObject { { "displays", displays } }, 60000)) {
        std::fprintf(stderr, "bench_lanupdate: %s\n", qPrintable(sim.errorString()));
        return 1;
    }

    std::printf("| %-48s | %12s | %-6s |\n|%s|%s|%s|\n", "LAN update", "value", "unit",
                QByteArray(50, '-').constData(), QByteArray(14, '-').constData(), QByteArray(8, '-').constData());
    row("firmware file size", double(fileMiB), "MiB");
    row("simultaneous updates", jobs, "");

    const qint64 rssBefore = statusKiB("VmRSS:");
    UpdateTimings timings;
    timings.stepIntervalMs = 100; // the display simulator answers at once
    std::vector<std::unique_ptr<HttpClient>> clients;
    QString paths[6] = { package };
    bool selected[6] = { true };
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < jobs; ++i) {
        auto job = std::make_unique<HttpClient>();
        job->setTimings(timings);
        UpdateParams params;
        params.seriesCode = 3;
        job->setupUpdate(i, QStringLiteral("127.0.3.%1").arg(i + 1), paths, selected, params);
        job->startUpdate();
        clients.push_back(std::move(job));
    }
    qint64 peakRss = rssBefore;
    int complete = 0;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        peakRss = qMax(peakRss, statusKiB("VmRSS:"));
        int running = 0;
        complete = 0;
        for (const auto &job : clients) {
            running += job->status() == 2 ? 1 : 0;
            complete += job->status() == 3 ? 1 : 0;
        }
        if (running == 0 || t.elapsed() > 600000)
            break;
    }
    row("wall time of all updates", t.elapsed() / 1000.0, "s");
    row("updates complete", complete, "");
    row("aggregate upload rate", double(fileMiB) * jobs / qMax<qint64>(t.elapsed(), 1) * 1000.0, "MiB/s");
    row("application memory growth at peak (RSS)", (peakRss - rssBefore) / 1024.0, "MiB");
    row("memory growth per update", (peakRss - rssBefore) / 1024.0 / jobs, "MiB");
    return complete == jobs ? 0 : 1;
}
