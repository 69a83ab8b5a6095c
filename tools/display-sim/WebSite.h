#pragma once
// The web server built into one display: the index page (with or without
// the log-on link), the page on the second address, and the update protocol
// units of the display's series. Logs every request and applies the HTTP
// faults of the display.

#include "HttpMessage.h"

#include <memory>
#include <vector>

struct DisplayProfile;
class RequestLog;
class SimClock;
class DisplayEvents;
class UpdateProtocolUnit;

class WebSite final : public HttpService
{
    Q_DISABLE_COPY_MOVE(WebSite)
public:
    WebSite(DisplayProfile *display, DisplayEvents *events, RequestLog *log, const SimClock *clock,
            const QString &storeFolder);
    ~WebSite() override;

    HttpExchange *open(const HttpRequest &request) override;
    QJsonObject state() const;
    void restarted();

    // Applies the display's HTTP faults and writes the log entry.
    void completed(const HttpRequest &request, QJsonObject details, HttpResponse &response, bool updateProtocol);
    // A request whose connection ended before its answer.
    void cut(const HttpRequest &request, QJsonObject details);

private:
    HttpResponse page(const HttpRequest &request) const;

    DisplayProfile *m_display;
    RequestLog *m_log;
    std::vector<std::unique_ptr<UpdateProtocolUnit>> m_units;
};
