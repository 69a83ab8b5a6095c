/*
 * Takes control frames off the front of a receive buffer and builds them for sending. A frame is
 * SOH, '0', destination, source, type, two hex length digits, STX, body, ETX, check code and CR.
 * extract() looks at one frame per call and reports in consumed how many bytes it used up.
 */
#include "ControlFrameCodec.h"

namespace ControlFrameCodec {
namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

Extracted malformedUpToNextSoh(const QByteArray &buffer)
{
    Extracted e;
    e.status = Status::Malformed;
    // The search starts at 1 so that a bad SOH at the front is not found again and at least one
    // byte is consumed.
    const int next = buffer.indexOf(SOH, 1);
    e.consumed = next < 0 ? int(buffer.size()) : next;
    return e;
}

} // namespace

char checkCode(const QByteArray &frame, int from, int toInclusive)
{
    char x = 0;
    for (int i = from; i <= toInclusive && i < frame.size(); ++i)
        x ^= frame.at(i);
    return x;
}

Extracted extract(const QByteArray &buffer)
{
    Extracted e;
    if (buffer.isEmpty())
        return e;
    if (buffer.at(0) != SOH)
        return malformedUpToNextSoh(buffer);
    if (buffer.size() < 8)
        return e;
    const int hi = hexDigit(buffer.at(5));
    const int lo = hexDigit(buffer.at(6));
    if (buffer.at(1) != '0' || hi < 0 || lo < 0 || buffer.at(7) != STX)
        return malformedUpToNextSoh(buffer);
    // The length counts STX and ETX: a body of 10 bytes is sent as "0C", giving 21 bytes in total
    // with ETX at index 18.
    const int len = hi * 16 + lo;           // body length + 2
    if (len < 2)
        return malformedUpToNextSoh(buffer);
    const int total = len + 9;              // header 7, STX..CR
    if (buffer.size() < total)
        return e;
    const int etx = len + 6;
    if (buffer.at(etx) != ETX || buffer.at(etx + 2) != CR)
        return malformedUpToNextSoh(buffer);
    e.consumed = total;
    e.frame.destination = buffer.at(2);
    e.frame.source = buffer.at(3);
    e.frame.type = buffer.at(4);
    e.frame.body = buffer.mid(8, len - 2);
    // A frame with a wrong check code is still filled in and consumed whole.
    e.status = checkCode(buffer, 1, etx) == buffer.at(etx + 1) ? Status::Complete : Status::BadCheckCode;
    return e;
}

QByteArray build(char type, const QByteArray &body, char destination, char source)
{
    QByteArray f;
    f.reserve(body.size() + 11);
    f.append(SOH);
    f.append('0');
    f.append(destination);
    f.append(source);
    f.append(type);
    // Two hex digits hold at most 255, so the body may have at most 253 bytes.
    f.append(hex2(body.size() + 2));
    f.append(STX);
    f.append(body);
    f.append(ETX);
    // Must follow ETX, which the check code covers; SOH at index 0 is left out.
    f.append(checkCode(f, 1, f.size() - 1));
    f.append(CR);
    return f;
}

QByteArray hex2(int value)
{
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

QByteArray hex4(int value)
{
    return QByteArray::number(value & 0xFFFF, 16).toUpper().rightJustified(4, '0');
}

QByteArray hexText(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

} // namespace ControlFrameCodec
