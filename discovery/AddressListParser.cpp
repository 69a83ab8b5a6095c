/*
 * Expands a typed address list into single IPv4 addresses. parseAddressList splits the text and
 * passes the items in order to parseItem, which recognises a comment, wildcard, single address or
 * range. Addresses are compared and counted as 32-bit numbers obtained through toIPv4.
 * AddressCollector writes straight into the caller's list, which is why earlier results survive an
 * error.
 */
#include "discovery/AddressListParser.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

const QRegularExpression &dottedQuad()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    return re;
}

// Normalises and converts to a 32-bit address; false for anything that is
// not a plain dotted quad with octets up to 255.
bool toIPv4(const QString &text, quint32 &out)
{
    bool ok = false;
    const QString normalized = normalizeIPv4(text, ok);
    if (!ok)
        return false;
    QHostAddress address;
    // The pattern lets octets up to 999 through; setAddress refuses those above 255.
    if (!address.setAddress(normalized) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    out = address.toIPv4Address();
    return true;
}

// Keeps a set beside the list so that the duplicate test need not scan it. The set starts empty,
// so the list must too. append does not check the limit; parseItem does so beforehand.
class AddressCollector
{
public:
    AddressCollector(QList<QHostAddress> &addresses, int maxAddresses)
        : m_addresses(addresses), m_max(maxAddresses) {}

    int size() const { return int(m_addresses.size()); }
    bool contains(quint32 a) const { return m_seen.contains(a); }
    void append(quint32 a)
    {
        if (m_seen.contains(a))
            return;
        m_seen.insert(a);
        m_addresses.append(QHostAddress(a));
    }
    void appendRange(quint32 first, quint32 last)
    {
        for (quint64 a = first; a <= last; ++a)
            append(quint32(a));
    }
    int max() const { return m_max; }

private:
    QList<QHostAddress> &m_addresses;
    QSet<quint32> m_seen;
    int m_max;
};

AddressListResult parseItem(const QString &rawItem, AddressCollector &list)
{
    const QString item = rawItem.trimmed();
    if (item.isEmpty() || item.startsWith(QLatin1Char(';')) || item.startsWith(QLatin1Char('#')))
        return AddressListValid;

    const QStringList parts = item.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() == 1) {
        if (item.endsWith(QLatin1String(".*"))) {
            const QString prefix = item.left(item.lastIndexOf(QLatin1Char('.')));
            quint32 first = 0, last = 0;
            if (!toIPv4(prefix + QLatin1String(".1"), first) || !toIPv4(prefix + QLatin1String(".254"), last))
                return AddressListFormatError;
            // All 254 count, even those already listed. With a limit of 4096, sixteen separate
            // wildcards fit (4064) and a seventeenth does not (4318).
            if (qint64(list.size()) + 254 > list.max())
                return AddressListTooMany;
            list.appendRange(first, last);
            return AddressListValid;
        }
        quint32 address = 0;
        if (!toIPv4(item, address))
            return AddressListFormatError;
        // Tested before the limit, so repeating an address is valid even when the list is full.
        if (list.contains(address))
            return AddressListValid;
        if (list.size() >= list.max())
            return AddressListTooMany;
        list.append(address);
        return AddressListValid;
    }
    if (parts.size() == 2) {
        bool ok = false;
        const QString firstText = normalizeIPv4(parts.at(0).trimmed(), ok);
        quint32 first = 0;
        if (!ok || !toIPv4(firstText, first))
            return AddressListFormatError;
        QString secondText = parts.at(1).trimmed();
        static const QRegularExpression loneOctet(QStringLiteral("^\\d{1,3}$"));
        if (loneOctet.match(secondText).hasMatch()) {
            QStringList fields = firstText.split(QLatin1Char('.'));
            if (fields.size() != 4)
                return AddressListFormatError;
            fields[3] = secondText;
            secondText = fields.join(QLatin1Char('.'));
        }
        quint32 last = 0;
        if (!toIPv4(secondText, last))
            return AddressListFormatError;
        // Equal ends are refused as well as reversed ones.
        if (first >= last)
            return AddressListFormatError;
        // Counted in 64 bits, since the full IPv4 span of 4294967296 does not fit in 32. The check
        // comes before appending, so an oversized range adds nothing.
        const qint64 count = qint64(last) - qint64(first) + 1;
        if (count > list.max() || count + list.size() > list.max())
            return AddressListTooMany;
        list.appendRange(first, last);
        return AddressListValid;
    }
    return AddressListFormatError;
}

} // namespace

QString normalizeIPv4(const QString &text, bool &ok)
{
    const QRegularExpressionMatch m = dottedQuad().match(text);
    ok = m.hasMatch();
    if (!ok)
        return text;
    // Base 10 is explicit, so "010" becomes 10 and not octal 8.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m.captured(1).toInt(nullptr, 10))
        .arg(m.captured(2).toInt(nullptr, 10))
        .arg(m.captured(3).toInt(nullptr, 10))
        .arg(m.captured(4).toInt(nullptr, 10));
}

AddressListResult parseAddressList(const QString &text, QList<QHostAddress> &addresses,
                                   int &errorItem, int maxAddresses)
{
    addresses.clear();
    errorItem = 0;
    static const QRegularExpression separators(QStringLiteral("[,\\t\\n]"));
    const QStringList items = text.split(separators, Qt::SkipEmptyParts);
    AddressCollector list(addresses, maxAddresses);
    for (int i = 0; i < items.size(); ++i) {
        const AddressListResult r = parseItem(items.at(i), list);
        if (r != AddressListValid) {
            errorItem = i + 1;
            return r;
        }
    }
    return addresses.isEmpty() ? AddressListEmpty : AddressListValid;
}
