// libFuzzer entry for what the HTTP transport reads itself from a reply's
// head (libcurl frames the reply): status lines, Content-Length,
// Content-Encoding and Location, one line at a time as a peer sends them.
#include "foundation/HttpTransport.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    HttpTransport::ReplyHead head;
    for (const QByteArray &line : input.split('\n')) {
        const HttpTransport::HeadLine kind = HttpTransport::readReplyHeadLine(line + '\n', &head);
        if (kind == HttpTransport::HeadLine::StatusLine && (head.status < 100 || head.status > 599))
            __builtin_trap();
        if (head.contentLength < -1)
            __builtin_trap();
        if (kind == HttpTransport::HeadLine::InvalidStatus || kind == HttpTransport::HeadLine::InvalidLength)
            head = HttpTransport::ReplyHead(); // the transfer would end here
    }
    const qint64 length = HttpTransport::parseContentLength(input);
    if (length < -1 || (length >= 0 && QByteArray::number(length) != QByteArray::number(input.toLongLong())))
        __builtin_trap();
    return 0;
}
