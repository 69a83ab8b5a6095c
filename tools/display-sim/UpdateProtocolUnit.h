#pragma once
// One firmware update protocol spoken by a display's web server. Each
// variant (CGI of series 3-6, multipart upload of series 1-2, pjctrl of
// series 9-10, upload API of series 11) is its own unit behind this
// interface; the web site asks each unit in turn whether a request is its.

#include <QJsonObject>
#include <QVector>

class HttpExchange;
struct FirmwareMarker;
struct HttpRequest;

// What the units tell the display they belong to.
class DisplayEvents
{
public:
    virtual ~DisplayEvents() = default;
    // A firmware file arrived (whole or cut short): for the tests' report.
    virtual void fileReceived(const QString &protocol, const QJsonObject &upload) = 0;
    // The display has shown the final result of an update to its client.
    // After a success it restarts and then runs the firmware it was sent.
    // `components`: 1-based numbers updated (empty: all of the package).
    virtual void updateReported(bool success, const QVector<int> &components, const FirmwareMarker &marker) = 0;
    // Series 1-2: one component file was written; the display restarts
    // once no further file has come for a while.
    virtual void componentFileWritten(const FirmwareMarker &marker) = 0;
};

class UpdateProtocolUnit
{
public:
    virtual ~UpdateProtocolUnit() = default;
    // Whether the request belongs to this protocol (no side effects).
    virtual bool handles(const HttpRequest &request) const = 0;
    // An exchange for the request, or null when the request is not this
    // protocol's. `details` is added to the request's log entry when the
    // exchange finishes; it stays valid for the exchange's life.
    virtual HttpExchange *open(const HttpRequest &request, QJsonObject *details) = 0;
    // Protocol state for tests (phase, uploads with their MD5s, progress).
    virtual QJsonObject state() const = 0;
    // The display restarted: whatever was in progress is gone.
    virtual void restarted() {}
};
