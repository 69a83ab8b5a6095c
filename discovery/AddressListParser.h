#pragma once
// The targeted-search address list: a free text of IPv4 addresses, last-octet
// wildcards ("x.x.x.*") and ranges ("x.x.x.x - x.x.x.x" or "x.x.x.x - x"),
// separated by commas, tabs or line breaks, with ";" or "#" comment items.

#include <QHostAddress>
#include <QList>
#include <QString>

enum AddressListResult : int {
    AddressListValid = 0,        // valid and not empty
    AddressListFormatError = 1,
    AddressListTooMany = 2,
    AddressListEmpty = 3,        // valid, holds no address
};

constexpr int kMaxTargetAddresses = 4096;

// "010.1.2.003" -> "10.1.2.3"; the text unchanged and ok false when it is not
// four dotted groups of one to three digits. Octets above 255 pass here and
// are rejected when the text is turned into an address.
QString normalizeIPv4(const QString &text, bool &ok);

// Expands text into addresses (cleared first; order of first appearance, no
// duplicates). On a format error or overflow the parse stops at that item,
// errorItem gets its 1-based number, and the addresses gathered before it stay.
AddressListResult parseAddressList(const QString &text, QList<QHostAddress> &addresses,
                                   int &errorItem, int maxAddresses = kMaxTargetAddresses);
