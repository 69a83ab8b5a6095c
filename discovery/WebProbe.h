#pragma once
// The two web-page probes of a control query: is the display's web interface
// locked behind a log-on page, and does its second (update) address answer HTTP.

#include <QByteArray>
#include <QHostAddress>
#include <QUrl>

namespace WebProbe {

QUrl lockProbeUrl(const QHostAddress &mainAddress);
QUrl secondAddressProbeUrl(const QHostAddress &secondAddress);

// lockStatus from the downloader's final status and body: 0 not locked,
// 1 locked, 2 undetermined.
int lockStatusFromProbe(int downloadStatus, const QByteArray &body);
// ip2Status: 0 reachable, 1 not reachable.
int ip2StatusFromProbe(int downloadStatus, const QByteArray &body);

} // namespace WebProbe
