#pragma once
// Request conventions of the display update protocols: time stamp, the header
// sets F, J and M, and multipart body M. Pure functions on bytes.

#include <QByteArray>
#include <QString>

#include "lanupdate/UpdateRequestSender.h"

class QTime;

namespace UpdateRequestBuilder {

constexpr char kBoundary[] = "AaB03x";
// Fixed Host header of multipart uploads and the e-mail text of body M; the
// displays accept any values here.
constexpr char kMultipartHost[] = "arbenix-updater";
constexpr char kMultipartEmail[] = "firmware-update@arbenix.invalid";

enum class MultipartForm { Comma, Semicolon };

// "hhmmsszzz" of the given (or current local) time.
QString timeStamp(const QTime &time);
QString timeStamp();

// contentLength < 0 leaves Content-Length out (GET).
HeaderList headerSetF(const QString &host, qint64 contentLength);
HeaderList headerSetJ(const QString &host);
HeaderList headerSetM(qint64 contentLength, MultipartForm form);

// Body M is head + file content + tail; the file is streamed between them.
QByteArray multipartHead(const QString &fileName, bool withEmailPart);
QByteArray multipartTail();

// "http://" + host + pathAndQuery, taken as it stands (queries like
// "?MM=00t=..." are not key=value pairs and must not be re-encoded).
QUrl displayUrl(const QString &host, const QString &pathAndQuery);

} // namespace UpdateRequestBuilder
