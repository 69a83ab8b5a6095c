#pragma once
// The application's side of the display protocols, written for these tests
// straight from the protocol tables (deliberately not the product's code, so
// that a mistake shared by client and simulator is caught here).

#include <QByteArray>
#include <QtEndian>

namespace Wire {

// 128-byte search datagram.
inline QByteArray searchDatagram(quint16 sequence, quint32 stamp, quint32 type)
{
    QByteArray d(128, '\0');
    d[0] = 'Z'; d[1] = 'Q'; d[2] = 'M'; d[3] = 'J';
    d[4] = char(0x14);
    qToLittleEndian<quint16>(sequence, d.data() + 8);
    qToLittleEndian<quint16>(0x0070, d.data() + 10);
    qToLittleEndian<quint32>(stamp, d.data() + 12);
    qToLittleEndian<quint32>(type, d.data() + 16);
    qToLittleEndian<quint32>(0, d.data() + 24);
    qToLittleEndian<quint32>(0x00000100, d.data() + 28);
    return d;
}

// Acknowledgement: the search image with type 5, padded to 256 bytes.
inline QByteArray acknowledgement(const QByteArray &search)
{
    QByteArray d = search.left(128);
    qToLittleEndian<quint32>(5, d.data() + 16);
    d.append(QByteArray(128, '\0'));
    return d;
}

inline quint32 le32(const QByteArray &d, int offset)
{
    return qFromLittleEndian<quint32>(d.constData() + offset);
}

inline quint16 le16(const QByteArray &d, int offset)
{
    return qFromLittleEndian<quint16>(d.constData() + offset);
}

// Text field: up to the first zero byte, trimmed.
inline QByteArray text(const QByteArray &d, int offset)
{
    const int end = d.indexOf('\0', offset);
    return d.mid(offset, (end < 0 ? d.size() : end) - offset).trimmed();
}

// Control-protocol request frame.
inline QByteArray frame(char type, const QByteArray &body)
{
    QByteArray f;
    f += char(0x01);
    f += '0';
    f += '*';
    f += '0';
    f += type;
    f += QByteArray::number(body.size() + 2, 16).toUpper().rightJustified(2, '0');
    f += char(0x02);
    f += body;
    f += char(0x03);
    char check = 0;
    for (int i = 1; i < f.size(); ++i)
        check ^= f.at(i);
    f += check;
    f += char(0x0D);
    return f;
}

struct Answer
{
    bool ok = false;
    char type = 0;
    QByteArray body;
};

// Checks an answer frame as the application must: SOH, '0', '0', type,
// length L, STX, ETX at L+6, XOR of 1..L+6 at L+7, CR at L+8.
inline Answer parseAnswer(const QByteArray &f)
{
    Answer a;
    if (f.size() < 11 || f.at(0) != 0x01 || f.at(1) != '0' || f.at(2) != '0' || f.at(7) != 0x02)
        return a;
    bool ok = false;
    const int len = f.mid(5, 2).toInt(&ok, 16);
    if (!ok || f.size() < len + 9 || f.at(len + 6) != 0x03 || f.at(len + 8) != 0x0D)
        return a;
    char check = 0;
    for (int i = 1; i <= len + 6; ++i)
        check ^= f.at(i);
    if (check != f.at(len + 7))
        return a;
    a.ok = true;
    a.type = f.at(4);
    a.body = f.mid(8, len - 2);
    return a;
}

} // namespace Wire
