// Firmware files are large: the downloader and the file digest must keep up
// with the standard tools. FileDownloader in file mode (download, write and
// MD5 verify) against the slower of curl -o and md5sum on the same file from
// the same loopback server, HTTP and HTTPS, to disk and to tmpfs (/dev/shm);
// and computeFileHash against md5sum on the same file (page cache warm for
// both). Best of the alternating rounds each.
//
//   bench_transfer [--size MiB] [--rounds N]
//   ARBENIX_BENCH_DISK_DIR  where the disk case writes (default: the current folder)

#include "BenchReport.h"

#include "acquisition/DownloadExtractFirmware.h"
#include "foundation/FileDownloader.h"
#include "foundation/TlsTrust.h"
#include "catalogserver/CatalogServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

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
    const double ms = t.nsecsElapsed() / 1e6;
    if (stdOut)
        *stdOut = p.readAllStandardOutput();
    return ms;
}

// -1 on failure.
double downloadMs(const QUrl &url, const QString &file, const QByteArray &digest)
{
    QFile::remove(file);
    FileDownloader downloader(1, true, url, QString(), file, digest);
    QEventLoop loop;
    int status = -1;
    QObject::connect(&downloader, &FileDownloader::statusChanged, &loop, [&](int, int s) {
        status = s;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(0, &downloader, &FileDownloader::start);
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    if (status != 0) {
        out() << "  FileDownloader ended with status " << status << Qt::endl;
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 1024;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--size"))
            sizeMiB = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = std::max(1, args.at(i + 1).toInt());
    }
    const qint64 size = sizeMiB * 1024 * 1024;

    QTemporaryDir dir; // on disk unless told otherwise
    const QString diskBase = qEnvironmentVariable("ARBENIX_BENCH_DISK_DIR");
    QTemporaryDir diskDir(diskBase.isEmpty() ? QDir::currentPath() + QStringLiteral("/bench-transfer-XXXXXX")
                                             : diskBase + QStringLiteral("/bench-transfer-XXXXXX"));
    QTemporaryDir tmpfsDir(QStringLiteral("/dev/shm/bench-transfer-XXXXXX"));
    CatalogServer server;
    if (!dir.isValid() || !server.start()) {
        out() << "cannot start the catalog server: " << server.errorText() << Qt::endl;
        return 1;
    }
    server.exportEnvironment();
    addTrustedCaCertificatesFromEnvironment();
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
    if (tmpfsDir.isValid() && QStorageInfo(tmpfsDir.path()).fileSystemType() == "tmpfs")
        targets.append({ QStringLiteral("to tmpfs"), tmpfsDir.path() });

    out() << "== bench_transfer: " << sizeMiB << " MiB, best of " << rounds << Qt::endl;
    for (const Target &target : targets) {
        const QString curlOut = target.path + QStringLiteral("/curl.bin");
        const QString ourFile = target.path + QStringLiteral("/arbenix.bin");
        for (const bool https : { false, true }) {
            const QUrl url = server.generatedUrl(size, QStringLiteral("firmware.bin"), https);
            double bestCurl = std::numeric_limits<double>::max();
            double bestMd5sum = std::numeric_limits<double>::max();
            double bestOurs = std::numeric_limits<double>::max();
            for (int r = 0; r < rounds; ++r) {
                QStringList curlArgs { QStringLiteral("-sSf"), QStringLiteral("-o"), curlOut };
                if (https)
                    curlArgs << QStringLiteral("--cacert") << server.caFile();
                curlArgs << url.toString();
                const double c = runProcessMs(QStringLiteral("curl"), curlArgs);
                const double m = runProcessMs(QStringLiteral("md5sum"), { curlOut });
                QFile::remove(curlOut);
                const double o = downloadMs(url, ourFile, digest);
                if (c < 0 || m < 0 || o < 0 || QFileInfo(ourFile).size() != size)
                    return 1;
                QFile::remove(ourFile);
                bestCurl = std::min(bestCurl, c);
                bestMd5sum = std::min(bestMd5sum, m);
                bestOurs = std::min(bestOurs, o);
            }
            // The downloader writes and digests while it receives: the slower
            // of the two tools, each doing one half alone, is the bar.
            const bool curlSlower = bestCurl >= bestMd5sum;
            bench::report(QStringLiteral("Download and MD5 verify of %1 MiB, %2, %3")
                              .arg(sizeMiB)
                              .arg(https ? "HTTPS" : "HTTP", target.label),
                          bestOurs / 1000.0, std::max(bestCurl, bestMd5sum) / 1000.0, QStringLiteral("s"),
                          curlSlower ? QStringLiteral("curl -o (slower than md5sum)")
                                     : QStringLiteral("md5sum (slower than curl -o)"),
                          1.1, true,
                          QStringLiteral("curl -o %1 s, md5sum %2 s; %3 MiB/s")
                              .arg(bestCurl / 1000.0, 0, 'f', 2)
                              .arg(bestMd5sum / 1000.0, 0, 'f', 2)
                              .arg(sizeMiB / (bestOurs / 1000.0), 0, 'f', 0));
        }
    }
    {
        QStringList curlArgs { QStringLiteral("-sSf"), QStringLiteral("-o"), curlFile,
                               server.generatedUrl(size, QStringLiteral("firmware.bin"), false).toString() };
        if (runProcessMs(QStringLiteral("curl"), curlArgs) < 0)
            return 1;
    }

    // The digest of the file curl left behind, page cache warm for both.
    double bestMd5sum = std::numeric_limits<double>::max();
    double bestOurs = std::numeric_limits<double>::max();
    runProcessMs(QStringLiteral("md5sum"), { curlFile });
    for (int r = 0; r < rounds; ++r) {
        QByteArray md5sumOut;
        const double m = runProcessMs(QStringLiteral("md5sum"), { curlFile }, &md5sumOut);
        QElapsedTimer t;
        t.start();
        const QByteArray ours = computeFileHash(curlFile, QCryptographicHash::Md5);
        const double o = t.nsecsElapsed() / 1e6;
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
