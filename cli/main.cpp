#include "cli/CommandLine.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const CliParseResult parsed = parseCommandLine(app.arguments());
    if (parsed.exitStatus >= 0) {
        if (!parsed.text.isEmpty())
            std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        if (!parsed.error.isEmpty())
            std::fprintf(stderr, "arbenix-cli: %s\n", parsed.error.toLocal8Bit().constData());
        return parsed.exitStatus;
    }
    std::fprintf(stderr, "arbenix-cli: this command is not available yet\n");
    return CliUsageError;
}
