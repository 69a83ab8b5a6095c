#pragma once
// Display side of UDP discovery (port 5320): reads the 128-byte search
// datagram and the acknowledgement, builds the 256-byte answer. Pure
// functions on bytes, so every malformed datagram can be fed in directly.

#include <QByteArray>
#include <QString>
#include <array>

namespace DiscoveryCodec {

constexpr int kSearchSize = 128;
constexpr int kAnswerSize = 256;
constexpr quint32 kTypeBroadcast = 2;
constexpr quint32 kTypeTargeted = 3;
constexpr quint32 kTypeAcknowledge = 5;
constexpr quint32 kTypeVendorNotice = 8;

struct SearchDatagram
{
    bool valid = false;     // magic ZQMJ and at least the 32-byte header
    quint16 sequence = 0;
    quint32 stamp = 0;
    quint32 type = 0;       // 2 broadcast, 3 targeted, 5 acknowledgement
    quint32 filterA = 0;
    quint32 filterB = 0;
    int size = 0;
};

struct AnswerFields
{
    QByteArray magic = "ZQMD";
    quint16 sequence = 0;
    quint32 stamp = 0;
    quint32 type = kTypeBroadcast;
    quint32 rawWord20 = 0;
    QByteArray nameText;            // offset 32, must not be empty for the client to accept
    std::array<quint8, 6> mac {};
    QByteArray modelName;           // offset 96
    quint32 filterWordA = 0;
    quint32 filterWordB = 0x100;
    quint8 idChar = 1;
    quint8 seriesByUdp = 0;
    quint32 ip2Address = 0;         // host order; written in network byte order
    std::array<QByteArray, 4> componentVersions;
    QByteArray revision;
};

SearchDatagram parseSearch(const QByteArray &datagram);
QByteArray buildAnswer(const AnswerFields &fields);

} // namespace DiscoveryCodec
