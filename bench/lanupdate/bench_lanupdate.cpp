// Twenty simultaneous CGI updates (series 3) of a 256 MiB firmware file
// against the display simulator, each display on its own loopback address,
// with the product's timings, each display played by a simulator process of
// its own. A second process of this program runs one update alone as the
// reference; the peak memory is this process's VmHWM.
//
//   bench_lanupdate [--jobs N] [--size MiB]            one case, one result line
//   bench_lanupdate --compare [--jobs N] [--size MiB] [--rounds R]
//                                                      runs "--jobs 1", then R times "--jobs N"
//                                                      and "--curl --jobs N" in turn as child
//                                                      processes, and once curl's own form;
//                                                      prints the table with the best round of
//                                                      each side (every round in the note)
//   bench_lanupdate --curl [--jobs N] [--size MiB]     N curl uploads of the same file to the
//                                                      same simulated displays, at once, each
//                                                      sending the product's bytes
//   bench_lanupdate --curl-form [--jobs N] [--size MiB] the same with curl's own form (-F)
// Needs a private network namespace (HTTP port 80 on 127.0.0.x).

#include "BenchReport.h"

#include "DisplaySimulator.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/UpdateRequestBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QTextStream>

#include <memory>
#include <vector>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QString displayAddress(int i)
{
    return QStringLiteral("127.0.0.%1").arg(10 + i);
}

// Written in blocks: the file is never held in memory by this process.
bool writeFirmware(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 x = 0x12345678;
    for (char &c : block) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    for (qint64 done = 0; done < size; done += block.size()) {
        block[0] = char(done >> 20); // no two blocks alike
        if (f.write(block.constData(), qMin<qint64>(block.size(), size - done)) < 0)
            return false;
    }
    return f.flush();
}

bool startSimulators(int jobs, std::vector<std::unique_ptr<DisplaySimulator>> &sims)
{
    // One simulator process per display: each real display takes its upload
    // with its own processor, and one process hashing twenty uploads would
    // measure the simulator rather than the application.
    for (int i = 0; i < jobs; ++i) {
        const QJsonObject display {
            { "address", displayAddress(i) }, { "modelName", "CV5-650" }, { "seriesByUdp", 3 }, { "catalogSeries", 3 },
            { "revision", "3.40" },
            { "update", QJsonObject { { "numComponents", 1 }, { "durationSecs", 5 }, { "progressSteps", 5 },
                                      { "fileCheckSecs", 2 }, { "deleteSecs", 1 }, { "newRevision", "3.52" } } } };
        auto sim = std::make_unique<DisplaySimulator>();
        if (!sim->start(QJsonObject { { "displays", QJsonArray { display } } })) {
            out() << "simulator: " << sim->errorString() << Qt::endl;
            return false;
        }
        sims.push_back(std::move(sim));
    }
    return true;
}

// The firmware file of one run and one simulated display per job.
bool prepareRun(const QTemporaryDir &dir, const QString &firmware, qint64 sizeMiB, int jobs,
                std::vector<std::unique_ptr<DisplaySimulator>> &sims)
{
    if (!dir.isValid() || !writeFirmware(firmware, sizeMiB << 20)) {
        out() << "cannot write the firmware file" << Qt::endl;
        return false;
    }
    return startSimulators(jobs, sims);
}

// The body the product sends for one CGI upload: the multipart framing of
// the update protocol around the firmware file, copied in blocks.
bool writeUploadBody(const QString &firmware, const QString &path)
{
    QFile in(firmware);
    QFile f(path);
    if (!in.open(QIODevice::ReadOnly) || !f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(UpdateRequestBuilder::multipartHead(firmware, true)) < 0)
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 n; (n = in.read(block.data(), block.size())) > 0;) {
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return f.write(UpdateRequestBuilder::multipartTail()) >= 0 && f.flush();
}

// The reference: the same uploads done by curl, all at once, each a POST of
// the very bytes the product sends (the protocol's multipart framing around
// the file, streamed from disk) to the display's CGI upload address. The
// simulated display then parses the same body for both; curl's own form
// (-F, a longer boundary) is cheaper for a display to search, which would
// measure the framing rather than the client.
int runCurl(int jobs, qint64 sizeMiB, bool curlForm)
{
    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("CV5-650_R3.52.pac"));
    const QString body = dir.filePath(QStringLiteral("upload-body"));
    std::vector<std::unique_ptr<DisplaySimulator>> sims;
    if (!prepareRun(dir, firmware, sizeMiB, jobs, sims))
        return 1;
    if (!curlForm && !writeUploadBody(firmware, body)) {
        out() << "cannot write the upload body" << Qt::endl;
        return 1;
    }
    std::vector<std::unique_ptr<QProcess>> curls;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < jobs; ++i) {
        auto curl = std::make_unique<QProcess>();
        curl->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString url = QStringLiteral("http://%1/cgi-bin/cgictrl?CM=00t=1").arg(displayAddress(i));
        QStringList args { QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-H"), QStringLiteral("Expect:") };
        if (curlForm)
            args << QStringLiteral("-F") << QStringLiteral("file=@%1;type=application/octet-stream").arg(firmware);
        else
            args << QStringLiteral("-X") << QStringLiteral("POST") << QStringLiteral("-T") << body
                 << QStringLiteral("-H") << QStringLiteral("Content-type: multipart/form-data, boundary=AaB03x");
        curl->start(QStringLiteral("curl"), args << url);
        curls.push_back(std::move(curl));
    }
    int ok = 0;
    for (auto &curl : curls) {
        curl->waitForFinished(-1);
        ok += curl->exitStatus() == QProcess::NormalExit && curl->exitCode() == 0 ? 1 : 0;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    out() << "CASE\t" << jobs << '\t' << QString::number(seconds, 'f', 2) << "\t0\t0\t" << ok << "\t0" << Qt::endl;
    return ok == jobs ? 0 : 2;
}

int runCase(int jobs, qint64 sizeMiB)
{
    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("CV5-650_R3.52.pac"));
    std::vector<std::unique_ptr<DisplaySimulator>> sims;
    if (!prepareRun(dir, firmware, sizeMiB, jobs, sims))
        return 1;
    const double baseline = bench::peakRssMiB();

    std::vector<std::unique_ptr<LanUpdateJob>> clients;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < jobs; ++i) {
        auto job = std::make_unique<LanUpdateJob>();
        QString paths[6];
        paths[0] = firmware;
        bool selected[6] = { true, false, false, false, false, false };
        UpdateParams params;
        params.seriesCode = 3;
        params.fileCount = 1;
        job->setupUpdate(i, displayAddress(i), paths, selected, params);
        job->startUpdate();
        clients.push_back(std::move(job));
    }
    // What the update queue does: poll every job on a timer, with a real
    // event loop in between (QTest::qWait sleeps between its event passes,
    // which would throttle the upload's hand-over of data to the network).
    // The upload phase: from the first job that sends its file to the last
    // display's answer to its upload (sampled every 10 ms). The CGI protocol
    // waits for that answer in step 7.
    constexpr int kAwaitingUploadReply = 7;
    qint64 uploadStartNs = -1;
    qint64 uploadEndNs = -1;
    std::vector<bool> uploadSeen(size_t(jobs), false);
    qint64 firstUploadStartNs = -1;
    qint64 lastUploadStartNs = -1;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        int running = 0;
        bool uploading = false;
        for (size_t i = 0; i < clients.size(); ++i) {
            const auto &job = clients[i];
            running += job->status() == UPDATE_RUNNING ? 1 : 0;
            const int step = job->jobState().stepState;
            if (step == kAwaitingUploadReply) {
                if (!uploadSeen[i]) {
                    // The protocol steps on a 1 s timer: a job whose earlier
                    // answer came late starts its upload a tick later.
                    firstUploadStartNs = firstUploadStartNs < 0 ? t.nsecsElapsed() : firstUploadStartNs;
                    lastUploadStartNs = t.nsecsElapsed();
                }
                uploadSeen[i] = true;
                uploading = true;
            }
        }
        if (uploading) {
            if (uploadStartNs < 0)
                uploadStartNs = t.nsecsElapsed();
            uploadEndNs = t.nsecsElapsed();
        }
        if (running == 0 || t.elapsed() > 600000)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    const double seconds = t.nsecsElapsed() / 1e9;
    int complete = 0;
    for (const auto &job : clients)
        complete += job->status() == UPDATE_COMPLETE ? 1 : 0;
    out() << "CASE\t" << jobs << '\t' << QString::number(seconds, 'f', 2) << '\t'
          << QString::number(bench::peakRssMiB(), 'f', 1) << '\t' << QString::number(baseline, 'f', 1) << '\t'
          << complete << '\t' << QString::number((uploadEndNs - uploadStartNs) / 1e9, 'f', 2) << '\t'
          << QString::number((lastUploadStartNs - firstUploadStartNs) / 1e9, 'f', 2) << Qt::endl;
    return complete == jobs ? 0 : 2;
}

struct CaseResult
{
    double seconds = -1;
    double uploadSeconds = -1;
    double uploadStartSpread = 0; // last upload's start after the first's
    double peakMiB = 0;
    double baselineMiB = 0;
};

CaseResult runChild(int jobs, qint64 sizeMiB, bool curl = false, bool curlForm = false)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args { QStringLiteral("--jobs"), QString::number(jobs), QStringLiteral("--size"), QString::number(sizeMiB) };
    if (curl)
        args << (curlForm ? QStringLiteral("--curl-form") : QStringLiteral("--curl"));
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    CaseResult r;
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 7 && f.at(0) == "CASE") {
            if (p.exitCode() == 0) {
                r.seconds = f.at(2).toDouble();
                r.uploadSeconds = f.at(6).toDouble();
                r.uploadStartSpread = f.value(7).toDouble();
            }
            r.peakMiB = f.at(3).toDouble();
            r.baselineMiB = f.at(4).toDouble();
            if (p.exitCode() != 0)
                out() << "  " << jobs << " update(s): only " << f.at(5) << " completed" << Qt::endl;
        }
    }
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int jobs = 20;
    qint64 sizeMiB = 256;
    bool compare = false;
    bool curl = false;
    bool curlForm = false;
    int rounds = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--jobs") && i + 1 < args.size())
            jobs = qBound(1, args.at(++i).toInt(), 200);
        else if (args.at(i) == QLatin1String("--size") && i + 1 < args.size())
            sizeMiB = qMax<qint64>(1, args.at(++i).toLongLong());
        else if (args.at(i) == QLatin1String("--compare"))
            compare = true;
        else if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = qBound(1, args.at(++i).toInt(), 20);
        else if (args.at(i) == QLatin1String("--curl"))
            curl = true;
        else if (args.at(i) == QLatin1String("--curl-form"))
            curl = curlForm = true;
    }
    if (curl)
        return runCurl(jobs, sizeMiB, curlForm);
    if (!compare)
        return runCase(jobs, sizeMiB);

    out() << "== bench_lanupdate: CGI updates of " << sizeMiB << " MiB, product timings" << Qt::endl;
    const CaseResult one = runChild(1, sizeMiB);
    // Rounds alternate between the product and curl, so a busy minute on a
    // shared machine hits both sides; each side's best round is compared.
    CaseResult many;
    double curlBest = -1;
    QStringList manyRounds, curlRounds;
    for (int round = 0; round < rounds; ++round) {
        const CaseResult m = runChild(jobs, sizeMiB);
        const CaseResult c = runChild(jobs, sizeMiB, true);
        if (m.seconds < 0 || c.seconds < 0)
            return 1;
        manyRounds << QStringLiteral("%1 s (starts %2 s apart)").arg(m.uploadSeconds, 0, 'f', 2).arg(m.uploadStartSpread, 0, 'f', 2);
        curlRounds << QStringLiteral("%1 s").arg(c.seconds, 0, 'f', 2);
        if (many.seconds < 0 || m.uploadSeconds < many.uploadSeconds)
            many = m;
        if (curlBest < 0 || c.seconds < curlBest)
            curlBest = c.seconds;
    }
    const CaseResult form = runChild(jobs, sizeMiB, true, true);
    if (one.seconds < 0 || many.seconds < 0 || form.seconds < 0)
        return 1;
    bench::report(QStringLiteral("%1 simultaneous CGI updates of %2 MiB, upload phase").arg(jobs).arg(sizeMiB),
                  many.uploadSeconds, curlBest, QStringLiteral("s"),
                  QStringLiteral("%1 curl uploads of the same bytes at once").arg(jobs), 1.0, true,
                  QStringLiteral("best of %1 rounds each, first upload sent to the last display's answer to its "
                                 "upload: product %2; curl %3; curl's own form (-F) %4 s; whole update of the best "
                                 "round %5 s (the simulated display's protocol waits included)")
                      .arg(rounds)
                      .arg(manyRounds.join(QStringLiteral(", ")))
                      .arg(curlRounds.join(QStringLiteral(", ")))
                      .arg(form.seconds, 0, 'f', 2)
                      .arg(many.seconds, 0, 'f', 2));
    bench::report(QStringLiteral("%1 simultaneous CGI updates of %2 MiB, total time").arg(jobs).arg(sizeMiB),
                  many.seconds, one.seconds, QStringLiteral("s"), QStringLiteral("one update alone"), 1.1, true);
    bench::report(QStringLiteral("%1 simultaneous CGI updates of %2 MiB, peak memory").arg(jobs).arg(sizeMiB),
                  many.peakMiB, one.peakMiB, QStringLiteral("MiB"), QStringLiteral("one update alone"), 64, false,
                  QStringLiteral("process peak (VmHWM); %1 MiB before the updates")
                      .arg(many.baselineMiB, 0, 'f', 1));
    return 0;
}
