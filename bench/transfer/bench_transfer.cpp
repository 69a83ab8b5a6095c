// Firmware files are large: the downloader and the file digest must keep up
// with the standard tools. FileDownloader in file mode (download, write and
// MD5 verify) against the slower of curl -o and md5sum on the same file from
// the same loopback server, HTTP and HTTPS, to disk and to tmpfs (/dev/shm);
// and computeFileHash against md5sum on the same file (page cache warm for
// both). Best of the alternating rounds each.
//
//   bench_transfer [--size MiB] [--rounds N] [--only TEXT]   (TEXT: part of the download rows' names)
//   ARBENIX_BENCH_DISK_DIR  where the disk case writes (default: the current folder)

#include "BenchReport.h"

#include "acquisition/DownloadExtractFirmware.h"
#include "foundation/FileDownloader.h"
#include "foundation/TlsTrust.h"
#include "catalogserver/CatalogServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QEventLoop>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QTextStream &out()
{
    // One stream for the whole run, built on the first call. Every line written through it ends in
    // Qt::endl, which also flushes, so progress shows while a long round is still running.
    static QTextStream s(stdout);
    return s;
}

// Wall time of one command from launch to exit, so the program's own start-up is part of the
// figure. There is no time limit. A command that cannot start, crashes or exits non-zero gives -1
// and its error text is printed; stdOut is then left as it was.
double runProcessMs(const QString &program, const QStringList &args, QByteArray *stdOut = nullptr)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        out() << "  " << program << " failed: " << p.readAllStandardError() << Qt::endl;
        return -1;
    }
    // Taken before the output is fetched, so copying it is not timed.
    const double ms = t.nsecsElapsed() / 1e6;
    if (stdOut)
        *stdOut = p.readAllStandardOutput();
    return ms;
}

// CPU seconds (user + system) used so far by this process, by the children
// it has waited for (curl, md5sum), and by the children still running (the
// loopback server).
double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart and then joined: 1 s + 500000 us of user time and
    // 0 s + 250000 us of system time give 1.75.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The kernel adds a child to this total only once it has been waited for, which runProcessMs does
// before it returns. The difference across one such call is therefore the CPU time of that one
// command. A server that is still running does not show up here.
double finishedChildrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sum over the children alive at this moment, read from /proc. A child that exits between two
// calls drops out of the sum, so a difference is meaningful only while the same children keep
// running. The kernel counts in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s and
// nothing finer than 10 ms is visible.
double runningChildrenCpuSeconds()
{
    double seconds = 0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    // The kernel lists a child under the thread that created it, so every thread of this process
    // has to be looked at, not just the main one.
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        // The list is separated by spaces and may end in one, which leaves an empty piece to skip.
        for (const QByteArray &pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            // A process may be gone by the time its file is opened; it then counts as nothing.
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // The command name stands in parentheses and may itself hold spaces or parentheses, so
            // the split starts after the last ')' and the space behind it. Index 0 is then the
            // process state, and indexes 11 and 12 are the two times. value() yields an empty
            // field on a short line, which converts to 0.
            const QByteArray text = stat.readAll();
            // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            seconds += (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
        }
    }
    return seconds;
}

// Differences between two readings, in seconds. For md5sum only the client half is filled, as no
// server takes part.
struct CpuUse
{
    double client = 0; // the downloading process (curl or this one)
    double server = 0;
};

// -1 on failure.
double downloadMs(const QUrl &url, const QString &file, const QByteArray &digest, CpuUse *cpu = nullptr)
{
    const double ownBefore = ownCpuSeconds();
    const double serverBefore = runningChildrenCpuSeconds();
    // A file left from an earlier round must not be there when the download starts; removing it
    // happens before the clock runs.
    QFile::remove(file);
    FileDownloader downloader(1, true, url, QString(), file, digest);
    QEventLoop loop;
    // Stays -1 unless a status arrives; only 0 counts as success below. The first status reported
    // ends the wait, whatever its value.
    int status = -1;
    QObject::connect(&downloader, &FileDownloader::statusChanged, &loop, [&](int, int s) {
        status = s;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    // Started from inside the event loop: if start() reported a status at once while the loop was
    // not yet running, quit() would have no effect and exec() would never return.
    QTimer::singleShot(0, &downloader, &FileDownloader::start);
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    if (cpu) {
        // Everything this process burned in between is counted, on all its threads, not only the
        // downloader's own work.
        cpu->client = ownCpuSeconds() - ownBefore;
        cpu->server = runningChildrenCpuSeconds() - serverBefore;
    }
    if (status != 0) {
        out() << "  FileDownloader ended with status " << status << Qt::endl;
        return -1;
    }
    return ms;
}

// Qt's own receive alone: one GET through a network access manager, every
// byte read and dropped; no file, no digest. -1 on failure.
double plainQtDownloadMs(const QUrl &url, qint64 size)
{
    QNetworkAccessManager manager;
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    qint64 received = 0;
    // One buffer, overwritten by each read, so the received data never piles up here and no
    // allocation is timed per read.
    QByteArray sink(4 * 1024 * 1024, Qt::Uninitialized);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Drained until empty, because readyRead is not sent again for data that is already
        // waiting.
        while (reply->bytesAvailable() > 0)
            received += reply->read(sink.data(), sink.size());
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    // Picks up whatever was still buffered when the reply finished, after the clock was read. The
    // byte count has to match exactly, so a short answer is a failure even without a network
    // error.
    received += reply->readAll().size();
    const bool ok = reply->error() == QNetworkReply::NoError && received == size;
    reply->deleteLater();
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 1024;
    int rounds = 3;
    QString only; // runs only the download rows whose name contains this
    const QStringList args = app.arguments();
    // The last argument is never taken as an option, since no value could follow it. A round count
    // that is not a number converts to 0 and is raised to 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--size"))
            sizeMiB = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--only"))
            only = args.at(i + 1);
    }
    const qint64 size = sizeMiB * 1024 * 1024;

    QTemporaryDir dir; // on disk unless told otherwise
    const QString diskBase = qEnvironmentVariable("ARBENIX_BENCH_DISK_DIR");
    QTemporaryDir diskDir(diskBase.isEmpty() ? QDir::currentPath() + QStringLiteral("/bench-transfer-XXXXXX")
                                             : diskBase + QStringLiteral("/bench-transfer-XXXXXX"));
    // The temporary folders delete themselves with their contents when main returns, also on the
    // early error returns.
    QTemporaryDir tmpfsDir(QStringLiteral("/dev/shm/bench-transfer-XXXXXX"));
    CatalogServer server;
    if (!dir.isValid() || !server.start()) {
        out() << "cannot start the catalog server: " << server.errorText() << Qt::endl;
        return 1;
    }
    server.exportEnvironment();
    // Has to follow exportEnvironment(), because it takes its certificates from the environment.
    // curl is told about the same server through --cacert instead.
    addTrustedCaCertificatesFromEnvironment();
    // Raw digest bytes, not hex text: the hash check at the end compares it directly with
    // computeFileHash's result.
    const QByteArray digest = CatalogServer::generatedMd5(size);
    QString curlFile = dir.filePath(QStringLiteral("curl.bin"));

    struct Target
    {
        QString label;
        QString path;
    };
    QList<Target> targets;
    if (diskDir.isValid())
        targets.append({ QStringLiteral("to disk (%1)").arg(QString::fromLatin1(QStorageInfo(diskDir.path()).fileSystemType())),
                         diskDir.path() });
    // /dev/shm may be missing or be something other than tmpfs; the row is then left out rather
    // than mislabelled.
    if (tmpfsDir.isValid() && QStorageInfo(tmpfsDir.path()).fileSystemType() == "tmpfs")
        targets.append({ QStringLiteral("to tmpfs"), tmpfsDir.path() });

    out() << "== bench_transfer: " << sizeMiB << " MiB, best of " << rounds << Qt::endl;
    for (const Target &target : targets) {
        const QString curlOut = target.path + QStringLiteral("/curl.bin");
        const QString ourFile = target.path + QStringLiteral("/arbenix.bin");
        for (const bool https : { false, true }) {
            const QString rowName = QStringLiteral("Download and MD5 verify of %1 MiB, %2, %3")
                                        .arg(sizeMiB)
                                        .arg(https ? "HTTPS" : "HTTP", target.label);
            // Matches any part of the full row name, case included: "HTTPS" keeps the two HTTPS
            // rows, "tmpfs" the two tmpfs rows.
            if (!only.isEmpty() && !rowName.contains(only))
                continue;
            const QUrl url = server.generatedUrl(size, QStringLiteral("firmware.bin"), https);
            // Starting at the largest double lets the first valid round win every comparison.
            double bestCurl = std::numeric_limits<double>::max();
            double bestMd5sum = std::numeric_limits<double>::max();
            double bestOurs = std::numeric_limits<double>::max();
            double bestPlainQt = std::numeric_limits<double>::max();
            CpuUse curlCpu, md5sumCpu, ourCpu;
            for (int r = 0; r < rounds; ++r) {
                // With -f an HTTP error makes curl exit non-zero, so an error page is never timed
                // as a download.
                QStringList curlArgs { QStringLiteral("-sSf"), QStringLiteral("-o"), curlOut };
                if (https)
                    curlArgs << QStringLiteral("--cacert") << server.caFile();
                curlArgs << url.toString();
                CpuUse curlRound, ourRound;
                double childBefore = finishedChildrenCpuSeconds();
                double serverBefore = runningChildrenCpuSeconds();
                const double c = runProcessMs(QStringLiteral("curl"), curlArgs);
                curlRound.client = finishedChildrenCpuSeconds() - childBefore;
                curlRound.server = runningChildrenCpuSeconds() - serverBefore;
                // Read again, so that curl's CPU time is not charged to md5sum.
                childBefore = finishedChildrenCpuSeconds();
                const double m = runProcessMs(QStringLiteral("md5sum"), { curlOut });
                const double md5sumRound = finishedChildrenCpuSeconds() - childBefore;
                // Removed before our own download starts, so the target never holds both copies at
                // once.
                QFile::remove(curlOut);
                const double o = downloadMs(url, ourFile, digest, &ourRound);
                // The CPU figures must belong to the round whose time is reported, so these
                // comparisons come before the std::min lines below. With a best of 900 ms and a
                // round of 850 ms, the CPU figures are replaced here first; once the best were
                // 850, the test would no longer hold.
                if (c >= 0 && c < bestCurl)
                    curlCpu = curlRound;
                if (m >= 0 && m < bestMd5sum)
                    md5sumCpu.client = md5sumRound;
                if (o >= 0 && o < bestOurs)
                    ourCpu = ourRound;
                // One failed step or a file of the wrong size ends the whole run, since a best of
                // the remaining rounds would hide it.
                if (c < 0 || m < 0 || o < 0 || QFileInfo(ourFile).size() != size)
                    return 1;
                QFile::remove(ourFile);
                // For the note only: it shows how much of our time is Qt's receiving, and does not
                // enter the comparison.
                const double q = plainQtDownloadMs(url, size);
                if (q < 0)
                    return 1;
                bestPlainQt = std::min(bestPlainQt, q);
                bestCurl = std::min(bestCurl, c);
                bestMd5sum = std::min(bestMd5sum, m);
                bestOurs = std::min(bestOurs, o);
            }
            // The downloader writes and digests while it receives: the slower
            // of the two tools, each doing one half alone, is the bar.
            const bool curlSlower = bestCurl >= bestMd5sum;
            // With curl at 2.00 s and md5sum at 1.60 s the reference is 2.00 s; a tie is labelled
            // as curl. Times are kept in milliseconds and turned into seconds here.
            bench::report(rowName, bestOurs / 1000.0, std::max(bestCurl, bestMd5sum) / 1000.0, QStringLiteral("s"),
                          curlSlower ? QStringLiteral("curl -o (slower than md5sum)")
                                     : QStringLiteral("md5sum (slower than curl -o)"),
                          // 1.05x with three processors or more, 1.1x on two.
                          QThread::idealThreadCount() <= 2 ? 1.1 : 1.05, true,
                          QStringLiteral("curl -o %1 s, md5sum %2 s; %3 MiB/s; Qt's receive alone "
                                         "(one GET, bytes dropped) %4 s; CPU s (user+system): ours %5 + "
                                         "server %6, curl %7 + server %8, md5sum %9")
                              .arg(bestCurl / 1000.0, 0, 'f', 2)
                              .arg(bestMd5sum / 1000.0, 0, 'f', 2)
                              .arg(sizeMiB / (bestOurs / 1000.0), 0, 'f', 0)
                              .arg(bestPlainQt / 1000.0, 0, 'f', 2)
                              .arg(ourCpu.client, 0, 'f', 2)
                              .arg(ourCpu.server, 0, 'f', 2)
                              .arg(curlCpu.client, 0, 'f', 2)
                              .arg(curlCpu.server, 0, 'f', 2)
                              .arg(md5sumCpu.client, 0, 'f', 2));
        }
    }
    // The digest row has no name to match, so any --only text leaves it out.
    if (!only.isEmpty())
        return 0;
    {
        // The copies made in the rounds are deleted by now, so the file is fetched once more,
        // untimed.
        QStringList curlArgs { QStringLiteral("-sSf"), QStringLiteral("-o"), curlFile,
                               server.generatedUrl(size, QStringLiteral("firmware.bin"), false).toString() };
        if (runProcessMs(QStringLiteral("curl"), curlArgs) < 0)
            return 1;
    }

    // The digest of the file curl left behind, page cache warm for both.
    double bestMd5sum = std::numeric_limits<double>::max();
    double bestOurs = std::numeric_limits<double>::max();
    // Brings the file into the page cache. The result is ignored, as a failing md5sum is caught in
    // the first round below.
    runProcessMs(QStringLiteral("md5sum"), { curlFile });
    for (int r = 0; r < rounds; ++r) {
        QByteArray md5sumOut;
        const double m = runProcessMs(QStringLiteral("md5sum"), { curlFile }, &md5sumOut);
        QElapsedTimer t;
        t.start();
        const QByteArray ours = computeFileHash(curlFile, QCryptographicHash::Md5);
        const double o = t.nsecsElapsed() / 1e6;
        // md5sum prints 32 hex digits before the file name. Checking against the server's digest
        // as well catches a damaged file, on which both tools would agree. A failed md5sum run
        // ends here too.
        if (m < 0 || ours.toHex() != md5sumOut.left(32) || ours != digest) {
            out() << "  computeFileHash and md5sum disagree" << Qt::endl;
            return 1;
        }
        bestMd5sum = std::min(bestMd5sum, m);
        bestOurs = std::min(bestOurs, o);
    }
    bench::report(QStringLiteral("computeFileHash %1 MiB").arg(sizeMiB), bestOurs / 1000.0, bestMd5sum / 1000.0, QStringLiteral("s"),
                  QStringLiteral("md5sum"), 1.25, true,
                  QStringLiteral("%1 MiB/s").arg(sizeMiB / (bestOurs / 1000.0), 0, 'f', 0));
    return 0;
}
