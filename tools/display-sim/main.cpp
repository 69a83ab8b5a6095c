// arbenix-display-sim: plays a fleet of networked displays for tests, the lab
// and demonstrations. See README.md for the options and the fleet file.

#include "AddressPolicy.h"
#include "ControlEndpoint.h"
#include "FleetFile.h"
#include "SimulatedFleet.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by onSignal(), read by the notifier in main(). Index 0 is the reading end, 1 the writing
// end; both are -1 until the socket pair exists.
int signalPipe[2] = { -1, -1 };

// A signal handler may call only async-signal-safe functions; write() is one,
// QCoreApplication::quit() is not. The byte wakes the event loop, which does the quitting.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// Hundreds of displays hold several sockets each.
void raiseFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // Root may go beyond the hard limit (a site of 1000 displays needs
    // about 4000 sockets); everyone else takes what the hard limit allows.
    rlimit wanted { qMax<rlim_t>(limit.rlim_max, 65536), qMax<rlim_t>(limit.rlim_max, 65536) };
    // With a hard limit of 4096 the first call asks for 65536, which needs privilege; if refused,
    // the soft limit is raised to 4096. Failure of both is accepted, as a small fleet may still
    // fit.
    if (setrlimit(RLIMIT_NOFILE, &wanted) != 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int fail(const QString &message)
{
    QTextStream(stderr) << "arbenix-display-sim: " << message << Qt::endl;
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // A test that crashes must not leave its displays behind holding the
    // fixed ports: end with the process that started us.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended between getppid() and prctl(), and then the signal would not come;
    // a changed parent id shows it.
    if (::getppid() != parent)
        return 0;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("arbenix-display-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulates networked displays: UDP discovery on 5320, the control "
                                                    "protocol on TCP 7142 and the web server with its update protocols."));
    parser.addHelpOption();
    const QCommandLineOption fleetOpt(QStringLiteral("fleet"), QStringLiteral("Fleet file (JSON)."), QStringLiteral("file"));
    const QCommandLineOption controlOpt(QStringLiteral("control"),
                                        QStringLiteral("Address:port of the test control endpoint (default 127.0.0.1:0)."),
                                        QStringLiteral("addr:port"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Write every request received as JSON lines."),
                                    QStringLiteral("file"));
    const QCommandLineOption scaleOpt(QStringLiteral("time-scale"),
                                      QStringLiteral("Simulated durations are multiplied by this (0.01: 100 times faster)."),
                                      QStringLiteral("factor"));
    const QCommandLineOption labOpt(QStringLiteral("lab"),
                                    QStringLiteral("Allow non-loopback addresses (only inside a lab network namespace)."));
    const QCommandLineOption broadcastOpt(QStringLiteral("broadcast"),
                                          QStringLiteral("Also hear broadcast searches sent to this address."),
                                          QStringLiteral("address"));
    const QCommandLineOption storeOpt(QStringLiteral("store-uploads"),
                                      QStringLiteral("Keep uploaded firmware files in this folder (default: hash only)."),
                                      QStringLiteral("folder"));
    const QCommandLineOption readyOpt(QStringLiteral("ready-file"),
                                      QStringLiteral("Write the control endpoint's URL here once every display is up."),
                                      QStringLiteral("file"));
    const QCommandLineOption replyPortOpt(QStringLiteral("udp-reply-port"),
                                          QStringLiteral("Port discovery answers go to (default 5320; 0: the sender's port)."),
                                          QStringLiteral("port"));
    parser.addOptions({ fleetOpt, controlOpt, logOpt, scaleOpt, labOpt, broadcastOpt, storeOpt, readyOpt, replyPortOpt });
    parser.process(app);

    if (!parser.isSet(fleetOpt))
        return fail(QStringLiteral("--fleet <file> is required"));
    QFile fleetFile(parser.value(fleetOpt));
    if (!fleetFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(fleetFile.fileName(), fleetFile.errorString()));
    FleetFile fleet;
    QString error;
    if (!FleetFile::parse(fleetFile.readAll(), fleet, &error))
        return fail(error);
    if (parser.isSet(scaleOpt)) {
        bool ok = false;
        fleet.timeScale = parser.value(scaleOpt).toDouble(&ok);
        if (!ok || fleet.timeScale <= 0)
            return fail(QStringLiteral("--time-scale must be a number above 0"));
    }

    SimNetworkOptions options;
    options.labMode = parser.isSet(labOpt);
    // The command line wins over the fleet file; 0 counts as a given value because isSet() is
    // tested, not the number.
    options.udpReplyPort = quint16(parser.isSet(replyPortOpt) ? parser.value(replyPortOpt).toInt() : fleet.udpReplyPort);
    options.storeFolder = parser.value(storeOpt);
    options.answerJitterMs = fleet.answerJitterMs;
    if (options.labMode && !AddressPolicy::inLabNetworkNamespace())
        return fail(QStringLiteral("--lab is only allowed inside a lab network namespace (see scripts/lab.sh)"));

    // Has to come before the fleet opens its sockets, since a limit raised later would not help a
    // start that already failed.
    raiseFileLimit();
    SimulatedFleet sim(fleet, options);
    // The log is opened before start(), so the first requests are recorded too.
    if (parser.isSet(logOpt) && !sim.log()->openFile(parser.value(logOpt), &error))
        return fail(error);
    QVector<QHostAddress> extraBroadcast;
    for (const QString &b : parser.values(broadcastOpt))
        extraBroadcast.append(QHostAddress(b));
    if (!sim.start(extraBroadcast, &error)) {
        rlimit limit {};
        // Running out of descriptors is a likely cause with a large fleet, so the current soft
        // limit is added to the message.
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
            error += QStringLiteral(" (open-file limit %1; each display needs 3 to 5 sockets)").arg(limit.rlim_cur);
        return fail(error);
    }

    const QString control = parser.value(controlOpt);
    // Split at the last colon, so an IPv6 address keeps its own: "::1:8080" gives ::1 and 8080.
    // Without any colon the port becomes -1 and is refused below.
    const int colon = control.lastIndexOf(QLatin1Char(':'));
    const QHostAddress controlAddress(control.left(colon));
    const int controlPort = colon < 0 ? -1 : control.mid(colon + 1).toInt();
    // The error text stays empty if the port is out of range, since mayBind() is then not called;
    // the general message is used instead.
    if (controlPort < 0 || controlPort > 65535 || !AddressPolicy::mayBind(controlAddress, options.labMode, &error))
        return fail(error.isEmpty() ? QStringLiteral("--control needs address:port") : error);
    ControlEndpoint endpoint(&sim);
    if (!endpoint.listen(controlAddress, quint16(controlPort), &error))
        return fail(error);
    QObject::connect(&endpoint, &ControlEndpoint::quitRequested, &app, &QCoreApplication::quit);

    // The handlers are installed only once the pair exists, so onSignal() has a valid descriptor.
    // If it cannot be made, SIGTERM and SIGINT keep their previous action. A signal that comes
    // before exec() is not lost: its byte waits in the socket until the loop runs.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    // Writing to a connection the peer has closed would otherwise end the process; now the write
    // fails with an error.
    std::signal(SIGPIPE, SIG_IGN);

    // Takes the port from the endpoint, as --control may ask for port 0 and let the system choose.
    const QString url = QStringLiteral("http://%1:%2").arg(controlAddress.toString()).arg(endpoint.port());
    if (parser.isSet(readyOpt)) {
        // QSaveFile writes to a temporary file and renames it on commit(), so a test waiting for
        // the file does not see half a URL.
        QSaveFile ready(parser.value(readyOpt));
        if (!ready.open(QIODevice::WriteOnly) || ready.write(url.toUtf8() + '\n') < 0 || !ready.commit())
            return fail(QStringLiteral("cannot write %1").arg(parser.value(readyOpt)));
    }
    // Qt::endl flushes, so a program reading this output through a pipe gets the line at once.
    QTextStream(stdout) << "READY " << url << " displays=" << sim.displays().size() << Qt::endl;
    return app.exec();
}
