/*
 * Hashes a file block by block, so memory use stays at one block whatever the file's size, and
 * compares the raw result with hex text.
 */
#include "foundation/FileHash.h"

#include <QFile>

namespace {
constexpr qint64 kHashBlockBytes = 4 * 1024 * 1024;
} // namespace

QByteArray computeFileHash(const QString &filePath, QCryptographicHash::Algorithm algorithm)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    QCryptographicHash hash(algorithm);
    QByteArray block(kHashBlockBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return QByteArray();
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), n));
    }
    return hash.result();
}

bool digestMatchesChecksum(const QByteArray &digest, const QString &checksum)
{
    // An empty digest is what a failed read yields; without this test it would equal an empty
    // checksum.
    if (digest.isEmpty())
        return false;
    return QString::fromLatin1(digest.toHex()).compare(checksum.trimmed(), Qt::CaseInsensitive) == 0;
}
