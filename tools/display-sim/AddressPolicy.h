#pragma once
// Where the simulator may bind: loopback (127.0.0.0/8) always; any other
// address only in lab mode and only inside a network namespace other than the
// host's initial one, so a simulated display can never appear on a real LAN.

#include <QHostAddress>
#include <QString>

namespace AddressPolicy {

bool isLoopback(const QHostAddress &address);
// True when this process runs in a network namespace other than PID 1's.
bool inPrivateNetworkNamespace();
// Checks one address; explains the refusal in `error`.
bool mayBind(const QHostAddress &address, bool labMode, QString *error);

} // namespace AddressPolicy
