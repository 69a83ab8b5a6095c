/*
 * Reads and writes discovery datagrams by fixed byte offsets. parseSearch turns away data that is
 * too short or lacks the magic before it reads a header field. buildAnswer starts from a zeroed
 * buffer, so skipped bytes, short texts and terminators need no code of their own. Numbers of more
 * than one byte are little-endian except ip2Address.
 */
#include "DiscoveryCodec.h"

#include <QtEndian>

namespace DiscoveryCodec {
namespace {

quint32 readLe32(const QByteArray &data, int offset)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(data.constData() + offset));
}

void writeLe32(QByteArray &data, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, reinterpret_cast<uchar *>(data.data() + offset));
}

// Text fields are zero-terminated inside their slot; a text that does not fit
// is cut so that the terminator still lands inside the slot.
void writeText(QByteArray &data, int offset, int slotSize, const QByteArray &text)
{
    // The terminator is not written but left over from the zeroed buffer; a 9-byte slot takes 8
    // bytes of text.
    const int n = qMin<int>(text.size(), slotSize - 1);
    for (int i = 0; i < n; ++i)
        data[offset + i] = text.at(i);
}

} // namespace

SearchDatagram parseSearch(const QByteArray &datagram)
{
    SearchDatagram s;
    s.size = datagram.size();
    // The last field read ends at 28 + 4 = 32, hence the minimum size. The size member is set even
    // for a rejected datagram.
    if (datagram.size() < 32 || !datagram.startsWith("ZQMJ"))
        return s;
    s.sequence = qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(datagram.constData() + 8));
    s.stamp = readLe32(datagram, 12);
    s.type = readLe32(datagram, 16);
    s.filterA = readLe32(datagram, 24);
    s.filterB = readLe32(datagram, 28);
    s.valid = true;
    return s;
}

QByteArray buildAnswer(const AnswerFields &f)
{
    QByteArray d(kAnswerSize, '\0');
    for (int i = 0; i < 4 && i < f.magic.size(); ++i)
        d[i] = f.magic.at(i);
    d[4] = char(0x14);
    qToLittleEndian<quint16>(f.sequence, reinterpret_cast<uchar *>(d.data() + 8));
    qToLittleEndian<quint16>(kAnswerSize - 16, reinterpret_cast<uchar *>(d.data() + 10));
    writeLe32(d, 12, f.stamp);
    writeLe32(d, 16, f.type);
    writeLe32(d, 20, f.rawWord20);
    writeText(d, 32, 24, f.nameText);
    for (int i = 0; i < 6; ++i)
        d[56 + i] = char(f.mac[i]);
    writeText(d, 96, 48, f.modelName);
    writeLe32(d, 144, f.filterWordA);
    writeLe32(d, 148, f.filterWordB);
    d[152] = char(f.idChar);
    d[156] = char(f.seriesByUdp);
    qToBigEndian<quint32>(f.ip2Address, reinterpret_cast<uchar *>(d.data() + 168));
    // Slots start at 180, 189, 198 and 207, and the last ends before the revision at 226.
    for (int i = 0; i < 4; ++i)
        writeText(d, 180 + 9 * i, 9, f.componentVersions[i]);
    writeText(d, 226, 30, f.revision);
    return d;
}

} // namespace DiscoveryCodec
