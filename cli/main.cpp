/*
 * Entry point of the command line: sets up Qt, then hands over to one of two paths. History
 * commands are recognised first and return on their own; other arguments are parsed into a request
 * that CliRunner carries out. Both paths share the message handler, whose filter is g_verbose.
 */
#include "foundation/AppIdentity.h"
#include "foundation/TerminationSignals.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/HistoryCommands.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

namespace {

// Global because Qt's message handler is a plain function and cannot carry state.
bool g_verbose = false;

// The application's trace (information level) goes to stderr only when asked
// for; warnings and worse always do.
void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if ((type == QtDebugMsg || type == QtInfoMsg) && !g_verbose)
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(kOrganizationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kAppVersion));
    // An unset or non-numeric variable counts as 0. History commands return before the option
    // below is read, so for them only this variable turns the trace on.
    g_verbose = qEnvironmentVariableIntValue("ARBENIX_CLI_VERBOSE") > 0;
    qInstallMessageHandler(messageHandler);
    registerDisplayRecordTypes();

    if (isHistoryCommand(app.arguments()))
        return runHistoryCommand(app.arguments());
    const CliParseResult parsed = parseCommandLine(app.arguments());
    // A status of 0 or more means there is nothing to run, as parsing already settled the outcome;
    // a negative one lets the request go on.
    if (parsed.exitStatus >= 0) {
        if (!parsed.text.isEmpty())
            std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        if (!parsed.error.isEmpty())
            std::fprintf(stderr, "arbenix-cli: %s\n", parsed.error.toLocal8Bit().constData());
        return parsed.exitStatus;
    }

    if (parsed.request.verbose)
        g_verbose = true;
    CliRunner runner(parsed.request);
    TerminationSignals termination;
    // Connected before run() so that a termination request can reach the runner while it works.
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &runner, &CliRunner::interrupt);
    return runner.run();
}
