#pragma once
// How fast this build runs on this machine right now, for tests that shrink
// the product's long timers: they multiply their shortened values by
// testPace() so that a sanitizer build on a busy two-core runner gets as many
// of its own steps into a shortened time-out as a quiet optimised build does.
//
// The pace is measured once per test process: the best of a few runs of a
// small loopback transfer through the event loop (what update and query tests
// spend their time on), against the time it takes in a quiet optimised
// build. Never below 1; ARBENIX_TEST_PACE=<factor> sets it instead.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtGlobal>

#include <cstdio>

namespace TestPaceDetail {

// Milliseconds to move 4 MiB through a loopback connection in 64 KiB reads.
inline double loopbackTransferMs()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return -1;
    QTcpSocket client;
    QTcpSocket *peer = nullptr;
    constexpr qint64 kBytes = 4 * 1024 * 1024;
    qint64 received = 0;
    QEventLoop loop;
    QObject::connect(&server, &QTcpServer::newConnection, &loop, [&] {
        peer = server.nextPendingConnection();
        peer->setReadBufferSize(64 * 1024);
        QObject::connect(peer, &QTcpSocket::readyRead, &loop, [&] {
            received += peer->readAll().size();
            if (received >= kBytes)
                loop.quit();
        });
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    const QByteArray block(64 * 1024, 'x');
    for (qint64 sent = 0; sent < kBytes; sent += block.size())
        client.write(block);
    loop.exec();
    return received >= kBytes ? double(t.nsecsElapsed()) / 1e6 : -1;
}

} // namespace TestPaceDetail

inline double testPace()
{
    static const double pace = [] {
        bool ok = false;
        const double given = qEnvironmentVariable("ARBENIX_TEST_PACE").toDouble(&ok);
        if (ok && given > 0)
            return given;
        // A quiet optimised build moves the 4 MiB in about this long.
        constexpr double kQuietMs = 6.0;
        double best = -1;
        for (int i = 0; i < 3; ++i) {
            const double ms = TestPaceDetail::loopbackTransferMs();
            if (ms > 0 && (best < 0 || ms < best))
                best = ms;
        }
        const double factor = best > 0 ? best / kQuietMs : 1.0;
        const double paced = qBound(1.0, factor, 25.0);
        // On stderr: tests that capture the log must not swallow it.
        std::fprintf(stderr, "test pace: %.1f (4 MiB over loopback in %.1f ms)\n", paced, best);
        return paced;
    }();
    return pace;
}

// ms scaled by the pace, rounded up.
inline int pacedMs(int ms)
{
    return int(ms * testPace() + 0.999);
}
