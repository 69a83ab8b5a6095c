#pragma once
// Where the simulator may bind: loopback (127.0.0.0/8) always; any other
// address only in lab mode and only inside a network namespace made by the
// lab script, without a default route, so a simulated display never appears
// on a real LAN.

#include <QHostAddress>
#include <QString>

namespace AddressPolicy {

bool isLoopback(const QHostAddress &address);
// True inside a namespace made by scripts/lab.sh (named arbenix-lab-*) that
// has no default route.
bool inLabNetworkNamespace();
// Checks one address; explains the refusal in `error`.
bool mayBind(const QHostAddress &address, bool labMode, QString *error);

} // namespace AddressPolicy
