// libFuzzer entry for the targeted-list parser: any text, with the limit's
// promises checked on every result.
#include "discovery/AddressListParser.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes, decoded as UTF-8, to the list parser with a limit of 64 addresses and
// then to the single-address normalizer, and traps when a list result breaks its contract.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QHostAddress> addresses;
    int errorItem = -1;
    const AddressListResult result = parseAddressList(text, addresses, errorItem, 64);
    if (addresses.size() > 64)
        __builtin_trap();
    // A valid result has at least one address and no positive errorItem; a format error names its
    // item, counting from 1.
    if (result == AddressListValid && (addresses.isEmpty() || errorItem > 0))
        __builtin_trap();
    if (result == AddressListFormatError && errorItem < 1)
        __builtin_trap();
    for (const QHostAddress &a : addresses)
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            __builtin_trap();
    bool ok = false;
    (void)normalizeIPv4(text, ok);
    return 0;
}
