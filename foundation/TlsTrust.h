#pragma once
// Extra trusted CA certificates for HTTPS: the PEM files named by the
// environment variable ARBENIX_EXTRA_CA_CERTS (several separated by the path
// list separator) are added to the default TLS configuration's CA list.
// Peer verification stays on; nothing is trusted without a certificate.

void addTrustedCaCertificatesFromEnvironment();
