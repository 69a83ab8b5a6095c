/*
 * Builds search requests and acknowledgements, and decodes 256-byte answers by fixed offsets. An
 * acknowledgement starts from the image of a request. parseAnswer fills an Answer, which
 * passesChecks tests and toRecord converts with the sender's address. Integers are little-endian
 * except the second address.
 */
#include "discovery/DiscoveryDatagram.h"

#include <QtEndian>

namespace DiscoveryDatagram {
namespace {

quint32 le32(const QByteArray &d, int offset)
{
    // Does no bounds check: parseAnswer's size test is what keeps the offsets inside the datagram.
    return qFromLittleEndian<quint32>(d.constData() + offset);
}

// UTF-8 text from 'offset' up to the first zero byte or the end of the datagram, trimmed.
QString textAt(const QByteArray &d, int offset)
{
    const int end = d.indexOf('\0', offset);
    const int length = (end < 0 ? d.size() : end) - offset;
    return QString::fromUtf8(d.constData() + offset, length).trimmed();
}

} // namespace

QByteArray buildRequest(quint16 sequenceNumber, quint32 searchStartTime, quint32 searchType)
{
    // Bytes not written below stay zero.
    QByteArray d(kRequestSize, '\0');
    char *p = d.data();
    memcpy(p, "ZQMJ", 4);
    p[4] = 0x14;
    qToLittleEndian<quint16>(sequenceNumber, p + 8);
    qToLittleEndian<quint16>(0x0070, p + 10);
    qToLittleEndian<quint32>(searchStartTime, p + 12);
    qToLittleEndian<quint32>(searchType, p + 16);
    qToLittleEndian<quint32>(0, p + 24);
    qToLittleEndian<quint32>(kFilterWordB, p + 28);
    return d;
}

QByteArray buildAcknowledgement(const QByteArray &requestImage)
{
    QByteArray d(kAnswerSize, '\0');
    // Copies at most 128 bytes; a shorter image leaves zeros. The type is written afterwards
    // because the copy would overwrite it.
    memcpy(d.data(), requestImage.constData(), size_t(qMin<int>(requestImage.size(), kRequestSize)));
    qToLittleEndian<quint32>(kTypeAcknowledgement, d.data() + 16);
    return d;
}

bool parseAnswer(const QByteArray &datagram, Answer *answer)
{
    // Must come first, since every offset below relies on the full size. On failure *answer is
    // left untouched.
    if (datagram.size() != kAnswerSize || !answer)
        return false;
    const QByteArray &d = datagram;
    Answer a;
    a.signature = d.left(4);
    a.sequenceNumber = qFromLittleEndian<quint16>(d.constData() + 8);
    a.type = le32(d, 16);
    a.rawWord20 = le32(d, 20);
    a.nameText = textAt(d, 32);
    a.mac = d.mid(56, 6);
    a.modelName = textAt(d, 96);
    a.filterWordA = le32(d, 144);
    a.filterWordB = le32(d, 148);
    a.idChar = quint8(d.at(152));
    a.seriesByUdp = quint8(d.at(156));
    // Sent in network order, and converted to the host order that QHostAddress expects in
    // toRecord.
    a.secondAddress = qFromBigEndian<quint32>(d.constData() + 168);
    a.firmwareVersions[0] = textAt(d, 180);
    a.firmwareVersions[1] = textAt(d, 189);
    a.firmwareVersions[2] = textAt(d, 198);
    a.firmwareVersions[3] = textAt(d, 207);
    a.revision = textAt(d, 226);
    *answer = a;
    return true;
}

bool passesChecks(const Answer &answer, quint16 sequenceNumber)
{
    return (answer.signature == "ZQMD" || answer.signature == "ZQMJ")
        && answer.sequenceNumber == sequenceNumber
        && (answer.filterWordB & kFilterWordB) != 0
        && !answer.nameText.isEmpty();
}

bool seriesHasSecondAddress(int seriesByUdp)
{
    switch (seriesByUdp) {
    case 3: case 4: case 5: case 6: case 69: case 140:
        return true;
    default:
        return false;
    }
}

QHostAddress plainIPv4(const QHostAddress &address)
{
    bool ok = false;
    // Fails for a genuine IPv6 address, which is then returned unchanged.
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

DiscoveryAnswer toRecord(const Answer &answer, const QHostAddress &sender)
{
    DiscoveryAnswer info;
    QStringList macBytes;
    // Gives six two-digit groups in any case: a byte of 10 becomes "0A", and missing bytes count
    // as 0.
    for (int i = 0; i < 6; ++i)
        macBytes << QStringLiteral("%1").arg(i < answer.mac.size() ? quint8(answer.mac.at(i)) : 0, 2, 16, QLatin1Char('0'));
    info.macAddress = macBytes.join(QLatin1Char('-')).toUpper();
    // For other series ip2Address keeps its default and the received bytes are ignored.
    if (seriesHasSecondAddress(answer.seriesByUdp))
        info.ip2Address = QHostAddress(answer.secondAddress);
    info.ipAddress = plainIPv4(sender);
    info.modelName = answer.modelName;
    for (int i = 0; i < 4; ++i)
        info.firmwareVersions[i] = answer.firmwareVersions[i];
    info.revision = answer.revision;
    // 42 is recorded as 1; other values pass unchanged.
    info.idChar = answer.idChar == 42 ? 1 : answer.idChar;
    info.seriesByUdp = answer.seriesByUdp;
    info.rawWord20 = answer.rawWord20;
    info.filterWordA = answer.filterWordA;
    info.filterWordB = answer.filterWordB;
    return info;
}

} // namespace DiscoveryDatagram
