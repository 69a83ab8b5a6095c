/*
 * Converts between bytes on the wire and the request and response structs. Parsing splits a head
 * into request line and headers, then reads the body framing back out of the headers just stored.
 * Serializing picks the body's framing and writes status line, headers and body into one buffer.
 * Nothing here keeps state between calls.
 */
#include "HttpMessage.h"

#include <QJsonArray>

// An absent header and one sent with an empty value both come back empty, so callers cannot tell
// them apart.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// HTTP/1.0 closes unless the client asks for keep-alive; later versions stay open unless it says
// close. The search is by substring, so a list of several options works too.
bool HttpRequest::keepAlive() const
{
    const QByteArray c = header("Connection").toLower();
    if (version == "HTTP/1.0")
        return c.contains("keep-alive");
    return !c.contains("close");
}

QJsonObject HttpRequest::toJson() const
{
    QJsonArray hs;
    for (const auto &h : headers)
        hs.append(QJsonArray { QString::fromLatin1(h.first), QString::fromLatin1(h.second) });
    return QJsonObject {
        { "method", QString::fromLatin1(method) },
        { "target", QString::fromLatin1(target) },
        { "path", QString::fromLatin1(path) },
        { "query", QString::fromLatin1(query) },
        { "version", QString::fromLatin1(version) },
        { "headers", hs },
        { "local", localAddress.toString() },
        { "localPort", localPort },
        { "from", peerAddress.toString() },
    };
}

HttpResponse HttpResponse::text(int status, const QByteArray &body, const QByteArray &type)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    return r;
}

QByteArray HttpResponse::serialize(bool keepAlive) const
{
    QByteArray reason;
    switch (status) {
    case 200: reason = "OK"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 413: reason = "Payload Too Large"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 500: reason = "Internal Server Error"; break;
    default: reason = "Status"; break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Server: display-web\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    if (framing == Framing::Length)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    else if (framing == Framing::Chunked)
        out += "Transfer-Encoding: chunked\r\n";
    out += "Cache-Control: no-cache\r\n";
    for (const auto &h : extraHeaders)
        out += h.first + ": " + h.second + "\r\n";
    // && binds tighter than ?:, so Close framing announces the close even when keepAlive is true;
    // the client has no other sign of the body's end.
    out += keepAlive && framing != Framing::Close ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (framing != Framing::Chunked) {
        out += body;
        return out;
    }
    // Chunks of 0x2a, 0x1F3, 0x11 and 0x1000 bytes in turn: sizes of two to
    // four digits in either letter case, a short last chunk, then the end.
    static const int kSizes[] = { 0x2a, 0x1F3, 0x11, 0x1000 };
    int turn = 0;
    // A 600-byte body goes out as 2a (42), 1F3 (499), 11 (17) and 2A (the last 42). An empty body
    // skips the loop and leaves just the end chunk.
    for (qsizetype at = 0; at < body.size(); ++turn) {
        const qsizetype size = qMin<qsizetype>(kSizes[turn % 4], body.size() - at);
        QByteArray sizeText = QByteArray::number(qlonglong(size), 16);
        if (turn % 2)
            sizeText = sizeText.toUpper();
        out += sizeText + "\r\n" + body.mid(at, size) + "\r\n";
        at += size;
    }
    out += "0\r\n\r\n";
    return out;
}

HttpResponse::Framing HttpResponse::framingFromName(const QString &name)
{
    if (name == QLatin1String("chunked"))
        return Framing::Chunked;
    if (name == QLatin1String("close"))
        return Framing::Close;
    // Unknown and empty names fall back to Content-Length.
    return Framing::Length;
}

bool parseRequestHead(const QByteArray &head, HttpRequest &out)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    // trimmed() drops the CR left by splitting at LF. Two spaces in a row yield an empty field,
    // hence more than three, and the line is refused.
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || first.at(0).isEmpty() || !first.at(1).startsWith('/')
        || !first.at(2).startsWith("HTTP/1."))
        return false;
    out.method = first.at(0);
    out.target = first.at(1);
    out.version = first.at(2);
    const int q = out.target.indexOf('?');
    // The first '?' splits: "/a?b=1" gives path "/a" and query "b=1".
    out.path = q < 0 ? out.target : out.target.left(q);
    out.query = q < 0 ? QByteArray() : out.target.mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        // Refuses a line without a colon and one with nothing before it. By then out is partly
        // filled, so it must not be used after false.
        if (colon <= 0)
            return false;
        out.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    const QByteArray te = out.header("Transfer-Encoding").toLower();
    out.chunked = te.contains("chunked");
    const QByteArray cl = out.header("Content-Length");
    // An absent or empty length leaves contentLength untouched, -1 in a fresh request. A number
    // too large for 64 bits clears ok and is refused.
    if (!cl.isEmpty()) {
        bool ok = false;
        out.contentLength = cl.toLongLong(&ok);
        if (!ok || out.contentLength < 0)
            return false;
    }
    return true;
}
