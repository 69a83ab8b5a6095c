#pragma once
// Frames of the display control protocol (TCP 7142) as the display sees them:
//   SOH '0' dst src type len(2 hex) STX body ETX check CR
// where len = body length + 2 and check = XOR of every byte from position 1
// up to and including ETX. Pure functions on bytes.

#include <QByteArray>

namespace ControlFrameCodec {

constexpr char SOH = 0x01;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char CR = 0x0D;

enum class Status {
    Complete,      // frame taken from the front of the buffer
    NeedMore,      // a frame has started but is not complete yet
    Malformed,     // garbage at the front; `consumed` bytes are to be skipped
    BadCheckCode   // well laid out but the check code is wrong; `consumed` covers it
};

struct Frame
{
    char destination = '*';
    char source = '0';
    char type = 0;       // 'A' command, 'C' get parameter, 'E' set parameter (requests)
    QByteArray body;
};

struct Extracted
{
    Status status = Status::NeedMore;
    Frame frame;
    int consumed = 0;
};

// Looks at the front of a receive buffer. A display resynchronises on the
// next SOH after garbage, so Malformed always consumes at least one byte.
Extracted extract(const QByteArray &buffer);

char checkCode(const QByteArray &frame, int from, int toInclusive);

// Builds a frame; the reply of a display carries '0' '0' and its own id.
QByteArray build(char type, const QByteArray &body, char destination = '0', char source = 'A');

QByteArray hex2(int value);
QByteArray hex4(int value);
QByteArray hexText(const QByteArray &bytes);   // every byte as two upper-case hex digits

} // namespace ControlFrameCodec
