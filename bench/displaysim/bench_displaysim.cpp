// What the display simulator costs at site scale, so that tests and the lab
// can lean on it: start-up time and memory of 1000 displays, one broadcast
// search answered by all of them, and 20 firmware uploads streamed at once
// (the simulator hashes them on the fly; its memory must not grow with them).
// Runs itself in a private network namespace (root), since it binds the
// protocol's fixed ports on 127.0.x.y. Prints one table.
//
//   bench_displaysim [upload MiB per display, default 64]

#include "DisplaySimulator.h"
#include "WireEncoders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpSocket>
#include <QUdpSocket>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Takes the number from a line such as "VmRSS:   12345 kB": the six-character label is cut off,
// then the first word is kept. Returns -1 when the process or the line does not exist.
qint64 rssKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 simPid()
{
    // The simulator is our only child process.
    QProcess ps;
    // pgrep is briefly a child of this process too, but it never lists itself. With no other child
    // the output is empty and the result is 0.
    ps.start(QStringLiteral("pgrep"), { QStringLiteral("-P"), QString::number(::getpid()) });
    ps.waitForFinished(2000);
    return ps.readAllStandardOutput().trimmed().split('\n').value(0).toLongLong();
}

void row(const char *what, double value, const char *unit)
{
    std::printf("| %-48s | %12.1f | %-6s |\n", what, value, unit);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("ARBENIX_BENCH_IN_NETNS")) {
        // The marker survives execv(), so the second run skips this block instead of starting
        // itself again without end.
        qputenv("ARBENIX_BENCH_IN_NETNS", "1");
        // The runner comes first, followed by this program's complete command line, so the upload
        // size reaches the second run. The closing null pointer is what execv() needs to find the
        // end.
        std::vector<char *> args { const_cast<char *>(ARBENIX_NETNS_RUN) };
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(ARBENIX_NETNS_RUN, args.data());
        // Reached only when execv() failed; on success this process image is replaced.
        std::perror("bench_displaysim: cannot run in a private network namespace");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const qint64 uploadMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 64;

    std::printf("| %-48s | %12s | %-6s |\n|%s|%s|%s|\n", "display simulator", "value", "unit",
                QByteArray(50, '-').constData(), QByteArray(14, '-').constData(), QByteArray(8, '-').constData());

    DisplaySimulator sim;
    QElapsedTimer t;
    t.start();
    // The jitter spreads the answers over one second, which is the floor for the search time
    // printed below.
    const QJsonObject fleet { { "answerJitterMs", 1000 },
                              { "generate", QJsonObject { { "firstAddress", "127.0.1.1" }, { "count", 1000 },
                                                          { "template", QJsonObject { { "modelName", "CV5-650" },
                                                                                      { "seriesByUdp", 3 },
                                                                                      { "catalogSeries", 3 } } } } } };
    if (!sim.start(fleet, 60000)) {
        std::fprintf(stderr, "bench_displaysim: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    row("start-up of 1000 displays", t.elapsed(), "ms");
    const qint64 pid = simPid();
    row("memory of 1000 displays (RSS)", rssKiB(pid) / 1024.0, "MiB");

    QUdpSocket searcher;
    // Both share flags are needed because the simulated displays use this port on the same
    // machine.
    searcher.bind(QHostAddress::AnyIPv4, 5320, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    // A thousand answers arrive within about a second; a larger buffer keeps them from being
    // dropped while the loop is busy. The kernel may grant less.
    searcher.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    t.restart();
    searcher.writeDatagram(Wire::searchDatagram(1, 1, 2), QHostAddress(QStringLiteral("127.255.255.255")), 5320);
    // Keyed by sender address, so a display that answers twice counts once.
    QSet<quint32> answered;
    const QDeadlineTimer deadline(5000);
    // The deadline ends the search when answers are lost; the table then shows a count below 1000.
    // The short wait inside lets it be checked regularly.
    while (answered.size() < 1000 && !deadline.hasExpired()) {
        if (!searcher.waitForReadyRead(50))
            continue;
        while (searcher.hasPendingDatagrams()) {
            QHostAddress from;
            QByteArray d(int(searcher.pendingDatagramSize()), '\0');
            searcher.readDatagram(d.data(), d.size(), &from);
            // Only datagrams of 256 bytes count as answers; others reaching this port are read and
            // dropped.
            if (d.size() == 256)
                answered.insert(from.toIPv4Address());
        }
    }
    row("answers to one broadcast search (of 1000)", answered.size(), "");
    row("time to the last answer (answers spread 1 s)", t.elapsed(), "ms");

    // 20 uploads at once to the first 20 displays, each a multipart body of
    // uploadMiB written in 1 MiB blocks.
    const QByteArray block(1 << 20, 'F');
    const QByteArray head = "--AaB03x\r\nContent-Disposition: form-data; name=\"updatefile\"; filename=\"fw.pac\"\r\n\r\n";
    const QByteArray tail = "\r\n--AaB03x--\r\n";
    // Announced as Content-Length before any block is sent, so it must equal exactly what is
    // written later: head, uploadMiB blocks and tail.
    const qint64 bodySize = head.size() + uploadMiB * block.size() + tail.size();
    struct Upload
    {
        std::unique_ptr<QTcpSocket> socket;
        qint64 blocksLeft = 0;
        bool answered = false;
    };
    std::vector<Upload> uploads(20);
    qint64 peakRss = 0;
    t.restart();
    for (int i = 0; i < 20; ++i) {
        Upload &u = uploads[i];
        u.socket = std::make_unique<QTcpSocket>();
        u.blocksLeft = uploadMiB;
        u.socket->connectToHost(QHostAddress(0x7F000101 + quint32(i)), 80);
        u.socket->waitForConnected(5000);
        u.socket->write("POST /cgi-bin/cgictrl?CM=00t=123456789 HTTP/1.1\r\nHost: display\r\n"
                        "Content-type: multipart/form-data, boundary=AaB03x\r\nContent-Length: "
                        + QByteArray::number(bodySize) + "\r\nConnection: close\r\n\r\n" + head);
    }
    int done = 0;
    // One thread feeds all sockets in turn. Each pass tops up the send buffers, looks for replies,
    // lets Qt move the data and samples the simulator's memory.
    while (done < 20) {
        for (Upload &u : uploads) {
            if (u.answered)
                continue;
            // A new block is added only while less than 4 MiB is waiting, so a socket buffers
            // under 5 MiB of blocks instead of the whole body.
            if (u.blocksLeft > 0 && u.socket->bytesToWrite() < 4 * block.size()) {
                u.socket->write(block);
                if (--u.blocksLeft == 0)
                    u.socket->write(tail);
            }
            if (u.socket->bytesAvailable() || u.socket->state() != QAbstractSocket::ConnectedState) {
                // A closed connection also ends the upload; otherwise the loop would wait for its
                // reply forever.
                if (u.socket->readAll().contains("OK") || u.socket->state() != QAbstractSocket::ConnectedState) {
                    u.answered = true;
                    ++done;
                }
            }
        }
        // The sockets send, receive and notice a disconnect here. Without it bytesToWrite() would
        // not fall and the uploads would stall.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Sampled once per pass; a failed reading of -1 cannot lower the peak.
        peakRss = qMax(peakRss, rssKiB(pid));
    }
    const double secs = t.elapsed() / 1000.0;
    row(qPrintable(QStringLiteral("20 uploads of %1 MiB at once").arg(uploadMiB)), secs, "s");
    row("upload throughput, all displays together", 20.0 * uploadMiB / secs, "MiB/s");
    row("simulator memory during the uploads (peak RSS)", peakRss / 1024.0, "MiB");
    sim.stop();
    return 0;
}
