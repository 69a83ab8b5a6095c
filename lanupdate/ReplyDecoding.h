#pragma once
// Requests to the displays carry "Accept-Encoding: gzip, deflate", which turns
// off the network library's own decompression: a display that does compress
// its reply is decoded here before the reply is judged.

#include <QByteArray>

// Decodes body by its Content-Encoding value ("gzip", "x-gzip", "deflate",
// "identity" or none, case-insensitive). False, with out untouched, for an
// encoding that is not known, a body that does not decode, or one that would
// decode beyond maxBytes (a display's reply is small).
bool decodeReplyBody(const QByteArray &contentEncoding, const QByteArray &body, QByteArray *out,
                     qsizetype maxBytes = 16 * 1024 * 1024);
