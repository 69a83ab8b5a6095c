/*
 * Builds the pieces of a display update's HTTP requests: a time stamp, ordered header lists, the
 * multipart text around a firmware file, and the URL. The functions keep no state and send
 * nothing; their results fit the fields of an UpdateRequest. For a multipart upload,
 * multipartHead(), the file's bytes and multipartTail() form one body, and headerSetM() has to
 * announce their combined length.
 */
#include "lanupdate/UpdateRequestBuilder.h"

#include <QFileInfo>
#include <QTime>

namespace UpdateRequestBuilder {

QString timeStamp(const QTime &time)
{
    // 24-hour clock with milliseconds and no separators: 09:05:07.042 gives 090507042. The value
    // repeats every day.
    return time.toString(QStringLiteral("hhmmsszzz"));
}

QString timeStamp()
{
    return timeStamp(QTime::currentTime());
}

HeaderList headerSetF(const QString &host, qint64 contentLength)
{
    HeaderList h;
    h.append(HeaderList::value_type("X-Requested-With", "XMLHttpRequest"));
    h.append(HeaderList::value_type("Accept", "text/plain, */*"));
    h.append(HeaderList::value_type("Accept-Language", "ja"));
    h.append(HeaderList::value_type("Content-type", "text/plain;charset=UTF-8"));
    h.append(HeaderList::value_type("Accept-Encoding", "gzip, deflate"));
    h.append(HeaderList::value_type("Host", host.toUtf8()));
    if (contentLength >= 0)
        h.append(HeaderList::value_type("Content-Length", QByteArray::number(contentLength)));
    h.append(HeaderList::value_type("Connection", "Keep-Alive"));
    h.append(HeaderList::value_type("Cache-Control", "no-cache"));
    return h;
}

HeaderList headerSetJ(const QString &host)
{
    HeaderList h;
    h.append(HeaderList::value_type("X-Requested-With", "XMLHttpRequest"));
    h.append(HeaderList::value_type("Accept", "application/json, text/javascript, */*"));
    h.append(HeaderList::value_type("Accept-Language", "ja"));
    h.append(HeaderList::value_type("Accept-Encoding", "gzip, deflate"));
    h.append(HeaderList::value_type("Host", host.toUtf8()));
    h.append(HeaderList::value_type("Connection", "Keep-Alive"));
    return h;
}

HeaderList headerSetM(qint64 contentLength, MultipartForm form)
{
    HeaderList h;
    h.append(HeaderList::value_type("Host", kMultipartHost));
    // The boundary is written out here, in multipartHead() and in multipartTail(); all three must
    // stay identical, or the receiver cannot find the parts.
    h.append({"Content-type", form == MultipartForm::Comma ? QByteArray("multipart/form-data, boundary=AaB03x")
                                                             : QByteArray("multipart/form-data; boundary=AaB03x")});
    h.append(HeaderList::value_type("Cache-Control", "no-cache"));
    h.append(HeaderList::value_type("Accept", "*/*"));
    h.append(HeaderList::value_type("Content-Length", QByteArray::number(contentLength)));
    return h;
}

QByteArray multipartHead(const QString &fileName, bool withEmailPart)
{
    // The name goes inside a quoted header value: a quote or line break in a
    // catalog-supplied name would end the header early.
    QByteArray name = QFileInfo(fileName).fileName().toUtf8();
    // Going byte by byte is fine in UTF-8: these three ASCII characters do not occur inside a
    // multi-byte sequence.
    for (char &c : name) {
        if (c == '"' || c == '\r' || c == '\n')
            c = '_';
    }
    QByteArray b;
    if (withEmailPart) {
        b += "--AaB03x\r\n";
        b += "Content-Disposition: form-data; name=\"email\"\r\n";
        b += "\r\n";
        b += QByteArray(kMultipartEmail) + "\r\n";
    }
    b += "--AaB03x\r\n";
    b += "Content-Disposition: form-data; name=\"updatefile\"; filename=\"" + name + "\"\r\n";
    b += "Content-Transfer-Encoding: binary\r\n";
    b += "\r\n";
    return b;
}

QByteArray multipartTail()
{
    // The leading line break belongs to the delimiter, not to the file; the two dashes after the
    // boundary close the whole body.
    return QByteArrayLiteral("\r\n--AaB03x--\r\n");
}

QUrl displayUrl(const QString &host, const QString &pathAndQuery)
{
    // With StrictMode a malformed address gives an invalid QUrl instead of a silently repaired
    // one.
    return QUrl(QStringLiteral("http://") + host + pathAndQuery, QUrl::StrictMode);
}

} // namespace UpdateRequestBuilder
