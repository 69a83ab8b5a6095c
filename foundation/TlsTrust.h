#pragma once
// The one trust configuration of every HTTPS exchange: the system's CA
// certificates plus the PEM files named by the environment variable
// ARBENIX_EXTRA_CA_CERTS (several separated by the path list separator).
// Peer verification stays on; nothing is trusted without a certificate.

#include <QByteArray>

// Adds the extra certificates to the default TLS configuration of Qt's own
// sockets, for tests and tools that still use them; the product's exchanges
// all go through trustedCaBundle().
void addTrustedCaCertificatesFromEnvironment();

// The system CA bundle followed by the extra certificates, as PEM (read again
// when the files change); empty when there are no extra certificates (the
// system bundle alone applies then).
QByteArray trustedCaBundle();
