#pragma once
// One firmware update protocol spoken by a display's web server. Each
// variant (CGI of series 3-6, multipart upload of series 1-2, pjctrl of
// series 9-10, upload API of series 11) is its own unit behind this
// interface; the web site asks each unit in turn whether a request is its.

#include <QJsonObject>

class HttpExchange;
struct HttpRequest;

class UpdateProtocolUnit
{
public:
    virtual ~UpdateProtocolUnit() = default;
    // An exchange for the request, or null when the request is not this
    // protocol's. `details` is added to the request's log entry when the
    // exchange finishes; it stays valid for the exchange's life.
    virtual HttpExchange *open(const HttpRequest &request, QJsonObject *details) = 0;
    // Protocol state for tests (phase, uploads with their MD5s, progress).
    virtual QJsonObject state() const = 0;
};
