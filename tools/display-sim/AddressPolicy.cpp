#include "AddressPolicy.h"

#include <QFileInfo>

namespace AddressPolicy {

bool isLoopback(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok && (v4 >> 24) == 127;
}

bool inPrivateNetworkNamespace()
{
    const QString own = QFileInfo(QStringLiteral("/proc/self/ns/net")).symLinkTarget();
    const QString init = QFileInfo(QStringLiteral("/proc/1/ns/net")).symLinkTarget();
    // Unreadable links (no /proc, or not allowed to look at PID 1) prove nothing.
    return !own.isEmpty() && !init.isEmpty() && own != init;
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
    if (!inPrivateNetworkNamespace())
        return refuse(QStringLiteral("refusing to bind %1: --lab was given but this process runs in the host's "
                                     "own network namespace (start it through scripts/lab.sh)")
                          .arg(address.toString()));
    return true;
}

} // namespace AddressPolicy
