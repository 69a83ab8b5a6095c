#pragma once
// Digests of whole files, compared with the catalog's checksums.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// The raw digest of a whole file; empty when it cannot be opened or read.
QByteArray computeFileHash(const QString &filePath, QCryptographicHash::Algorithm algorithm);

// Whether a digest matches a catalog checksum (hex text, letter case ignored).
bool digestMatchesChecksum(const QByteArray &digest, const QString &checksum);
