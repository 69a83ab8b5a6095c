// Firmware files are large: the downloader and the file digest must keep up
// with the standard tools. FileDownloader in file mode against curl fetching
// the same 1 GiB from the same loopback server (HTTP and HTTPS), and
// computeFileHash against md5sum on the same 1 GiB file (page cache warm for
// both). Best of three alternating runs each.
//
//   bench_transfer [--size MiB] [--rounds N]

#include "BenchReport.h"

#include "acquisition/DownloadExtractFirmware.h"
#include "foundation/FileDownloader.h"
#include "foundation/TlsTrust.h"
#include "catalogserver/CatalogServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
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

    QTemporaryDir dir;
    CatalogServer server;
    if (!dir.isValid() || !server.start()) {
        out() << "cannot start the catalog server: " << server.errorText() << Qt::endl;
        return 1;
    }
    server.exportEnvironment();
    addTrustedCaCertificatesFromEnvironment();
    const QByteArray digest = CatalogServer::generatedMd5(size);
    const QString curlFile = dir.filePath(QStringLiteral("curl.bin"));
    const QString ourFile = dir.filePath(QStringLiteral("arbenix.bin"));

    out() << "== bench_transfer: " << sizeMiB << " MiB, best of " << rounds << Qt::endl;
    for (const bool https : { false, true }) {
        const QUrl url = server.generatedUrl(size, QStringLiteral("firmware.bin"), https);
        double bestCurl = std::numeric_limits<double>::max();
        double bestOurs = std::numeric_limits<double>::max();
        for (int r = 0; r < rounds; ++r) {
            QStringList curlArgs { QStringLiteral("-sSf"), QStringLiteral("-o"), curlFile };
            if (https)
                curlArgs << QStringLiteral("--cacert") << server.caFile();
            curlArgs << url.toString();
            const double c = runProcessMs(QStringLiteral("curl"), curlArgs);
            const double o = downloadMs(url, ourFile, digest);
            if (c < 0 || o < 0 || QFileInfo(ourFile).size() != size)
                return 1;
            bestCurl = std::min(bestCurl, c);
            bestOurs = std::min(bestOurs, o);
        }
        // The downloader also digests what it receives (the catalog's MD5 is
        // checked on every firmware file): curl piped into md5sum does the
        // same work, on two processors.
        double bestPipe = std::numeric_limits<double>::max();
        for (int r = 0; r < rounds; ++r) {
            const QString cmd = QStringLiteral("curl -sSf %1 '%2' | md5sum")
                                    .arg(https ? QStringLiteral("--cacert '%1'").arg(server.caFile()) : QString(),
                                         url.toString());
            const double p = runProcessMs(QStringLiteral("bash"), { QStringLiteral("-o"), QStringLiteral("pipefail"),
                                                                    QStringLiteral("-c"), cmd });
            if (p < 0)
                return 1;
            bestPipe = std::min(bestPipe, p);
        }
        bench::report(QStringLiteral("FileDownloader %1 MiB, %2, against curl piped into md5sum").arg(sizeMiB).arg(https ? "HTTPS" : "HTTP"),
                      bestOurs / 1000.0, bestPipe / 1000.0, QStringLiteral("s"), QStringLiteral("curl piped into md5sum"), 1.25,
                      true, QStringLiteral("information: the same work as the downloader"));
        const double mibps = sizeMiB / (bestOurs / 1000.0);
        bench::report(QStringLiteral("FileDownloader %1 MiB, %2").arg(sizeMiB).arg(https ? "HTTPS" : "HTTP"),
                      bestOurs / 1000.0, bestCurl / 1000.0, QStringLiteral("s"), QStringLiteral("curl"), 1.25, true,
                      QStringLiteral("%1 MiB/s with the running MD5").arg(mibps, 0, 'f', 0));
        QFile::remove(ourFile);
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
