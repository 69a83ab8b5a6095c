#pragma once
// The one trust configuration of every HTTPS exchange: the system's CA
// certificates plus the PEM files named by the environment variable
// ARBENIX_EXTRA_CA_CERTS (several separated by the path list separator).
// Peer verification stays on; nothing is trusted without a certificate.

#include <QByteArray>

// Adds the extra certificates to the default TLS configuration of Qt's own
// sockets as well (for tests and helpers that still use them).
void addTrustedCaCertificatesFromEnvironment();

// The system CA bundle followed by the extra certificates, as PEM (read again
// when the files change); empty when there are no extra certificates (the
// system bundle alone applies then).
QByteArray trustedCaBundle();
