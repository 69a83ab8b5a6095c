/*
 * Decides whether an address may be bound and words the refusal if not. mayBind() goes from cheap
 * to costly: a single IPv4 address, loopback, the lab flag and last the network namespace of this
 * process. The namespace test reads /run/netns and /proc afresh at each call, so its answer
 * follows the current state of the system.
 */
#include "AddressPolicy.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace AddressPolicy {

bool isLoopback(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok && (v4 >> 24) == 127;
}

namespace {

// Device and inode together identify a file, so two paths to one network namespace compare equal.
// A path that cannot be read counts as different, which leads to a refusal.
bool sameFile(const QByteArray &a, const QByteArray &b)
{
    struct stat sa {}, sb {};
    return ::stat(a.constData(), &sa) == 0 && ::stat(b.constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

bool hasDefaultRoute()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return true; // cannot tell: assume the worst
    routes.readLine(); // header
    while (!routes.atEnd()) {
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        if (fields.size() > 7 && fields.at(1) == "00000000" && fields.at(7) == "00000000")
            return true;
    }
    return false;
}

} // namespace

bool inLabNetworkNamespace()
{
    // Comparing with PID 1's namespace is not enough: in containers and
    // sandboxes the process may already sit in some other namespace that
    // does reach real networks. The lab's namespaces are named by lab.sh.
    const QDir runDir(QStringLiteral("/run/netns"));
    bool named = false;
    for (const QString &name : runDir.entryList({ QStringLiteral("arbenix-lab-*") }, QDir::Files | QDir::System))
        named = named || sameFile(QFile::encodeName(runDir.filePath(name)), "/proc/self/ns/net");
    return named && !hasDefaultRoute();
}

bool mayBind(const QHostAddress &address, bool labMode, QString *error)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (!ok || v4 == 0)
        return refuse(QStringLiteral("refusing address \"%1\": a display needs one IPv4 address of its own")
                          .arg(address.toString()));
    if (isLoopback(address))
        return true;
    if (!labMode)
        return refuse(QStringLiteral("refusing to bind %1: only loopback addresses (127.0.0.0/8) are allowed "
                                     "unless --lab is given inside a lab network namespace")
                          .arg(address.toString()));
    if (!inLabNetworkNamespace())
        return refuse(QStringLiteral("refusing to bind %1: --lab was given but this process does not run in a lab "
                                     "network namespace without a default route (start it through scripts/lab.sh)")
                          .arg(address.toString()));
    return true;
}

} // namespace AddressPolicy
