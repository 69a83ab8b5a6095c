/*
 * Turns a reply body into plain bytes according to its Content-Encoding. decodeReplyBody() picks
 * the zlib window setting and inflateBody() runs the stream, writing to the caller's buffer only
 * after a complete decode.
 */
#include "lanupdate/ReplyDecoding.h"

#include <zlib.h>

namespace {

// windowBits: 15 + 32 detects a gzip or zlib header, -15 reads raw deflate.
bool inflateBody(const QByteArray &body, int windowBits, QByteArray *out, qsizetype maxBytes)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return false;
    QByteArray result;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    stream.avail_in = uInt(body.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof(buffer);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        // Only the filled part of the buffer is appended. The size is tested after each piece, so
        // memory use passes maxBytes by at most one 16384-byte buffer.
        result.append(buffer, qsizetype(sizeof(buffer) - stream.avail_out));
        if (result.size() > maxBytes) {
            status = Z_MEM_ERROR;
            break;
        }
        // A completely filled buffer may mean that more output is waiting, so running out of input
        // counts as truncation only when space was left over.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_DATA_ERROR; // input ended before the stream did
            break;
        }
    }
    inflateEnd(&stream);
    // Any status but Z_STREAM_END is a failure, including the two set by hand above.
    if (status != Z_STREAM_END)
        return false;
    *out = result;
    return true;
}

} // namespace

bool decodeReplyBody(const QByteArray &contentEncoding, const QByteArray &body, QByteArray *out,
                     qsizetype maxBytes)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity") {
        *out = body;
        return true;
    }
    if (encoding == "gzip" || encoding == "x-gzip")
        return inflateBody(body, 15 + 32, out, maxBytes);
    if (encoding == "deflate") {
        // Meant as zlib-wrapped, but some servers send raw deflate.
        return inflateBody(body, 15, out, maxBytes) || inflateBody(body, -15, out, maxBytes);
    }
    return false;
}
