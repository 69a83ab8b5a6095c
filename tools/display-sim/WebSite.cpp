#include "WebSite.h"

#include "CgiUpdateUnit.h"
#include "ChunkedPjctrlUnit.h"
#include "MultipartUploadUnit.h"
#include "UploadApiUnit.h"
#include "DisplayProfile.h"
#include "RequestLog.h"

#include <QJsonArray>

namespace {

// Wraps the exchange of a unit or page so that the outcome is logged and the
// display's faults are applied whatever produced the response.
class LoggedExchange final : public HttpExchange
{
public:
    LoggedExchange(WebSite *site, const HttpRequest &request)
        : m_site(site)
        , m_request(request)
    {
    }
    void setInner(HttpExchange *inner) { m_inner.reset(inner); }
    QJsonObject *details() { return &m_details; }
    void bodyData(const char *data, qsizetype size) override { m_inner->bodyData(data, size); }
    HttpResponse finish() override
    {
        HttpResponse r = m_inner->finish();
        m_site->completed(m_request, m_details, r);
        return r;
    }

private:
    WebSite *m_site;
    HttpRequest m_request;
    QJsonObject m_details;               // outlives m_inner (declared before it)
    std::unique_ptr<HttpExchange> m_inner;
};

bool isCgiSeries(int series)
{
    return series >= 3 && series <= 6;
}

} // namespace

WebSite::WebSite(DisplayProfile *display, RequestLog *log, const SimClock *clock, const QString &storeFolder)
    : m_display(display)
    , m_log(log)
{
    if (isCgiSeries(display->catalogSeries))
        m_units.push_back(std::make_unique<CgiUpdateUnit>(display, clock, storeFolder));
    else if (display->catalogSeries == 1 || display->catalogSeries == 2)
        m_units.push_back(std::make_unique<MultipartUploadUnit>(display, storeFolder));
    else if (display->catalogSeries == 9)
        m_units.push_back(std::make_unique<ChunkedPjctrlUnit>(display, clock));
    else if (display->catalogSeries == 10)
        m_units.push_back(std::make_unique<CgiUpdateUnit>(display, clock, storeFolder, CgiUpdateUnit::Dialect::Pjctrl));
    else if (display->catalogSeries == 11)
        m_units.push_back(std::make_unique<UploadApiUnit>(display, storeFolder));
}

WebSite::~WebSite() = default;

HttpExchange *WebSite::open(const HttpRequest &request)
{
    auto *exchange = new LoggedExchange(this, request);
    for (const auto &unit : m_units) {
        if (HttpExchange *inner = unit->open(request, exchange->details())) {
            exchange->setInner(inner);
            return exchange;
        }
    }
    const HttpResponse response = page(request);
    exchange->setInner(new BufferedExchange([response](const QByteArray &, qint64) { return response; }));
    return exchange;
}

HttpResponse WebSite::page(const HttpRequest &r) const
{
    const bool onSecond = !m_display->address2.isNull() && r.localAddress.isEqual(m_display->address2)
        && !m_display->address2.isEqual(m_display->address);
    if (r.method != "GET" && r.method != "HEAD")
        return HttpResponse::text(405, "method not allowed\n");
    if (onSecond && (r.path == "/" || r.path == "/index.html")) {
        if (m_display->address2PageEmpty)
            return HttpResponse::text(200, QByteArray(), "text/html");
        return HttpResponse::text(200, "<html><head><title>" + m_display->modelName.toHtmlEscaped().toUtf8()
                                           + "</title></head><body><p>Firmware update interface</p></body></html>\n",
                                  "text/html");
    }
    if (r.path == "/" || r.path == "/index.html") {
        const QByteArray model = m_display->modelName.toHtmlEscaped().toUtf8();
        QByteArray html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + model + "</title>";
        if (m_display->webLocked)
            html += "<script>function go(){location.href='/Logon/logon.html';}</script></head>"
                    "<body onload=\"go()\"><a href=\"/Logon/logon.html\">Log on</a></body></html>\n";
        else
            html += "</head><body><h1>" + model + "</h1><p>Serial " + m_display->serial.toHtmlEscaped().toUtf8()
                + "</p><a href=\"/status.html\">Status</a></body></html>\n";
        return HttpResponse::text(200, html, "text/html");
    }
    if (m_display->webLocked && r.path.startsWith("/Logon/"))
        return HttpResponse::text(200, "<html><body><form>Password <input type=password></form></body></html>\n",
                                  "text/html");
    return HttpResponse::text(404, "not found\n");
}

void WebSite::completed(const HttpRequest &request, QJsonObject details, HttpResponse &response)
{
    for (FaultRule &rule : m_display->httpFaults) {
        if (rule.times >= 0 && rule.used >= rule.times)
            continue;
        if (!rule.match.isEmpty() && !QString::fromLatin1(request.target).contains(rule.match))
            continue;
        ++rule.used;
        details.insert(QStringLiteral("fault"), rule.fault);
        if (rule.fault == QLatin1String("status500"))
            response = HttpResponse::text(500, "internal error\n");
        else if (rule.fault == QLatin1String("status404"))
            response = HttpResponse::text(404, "not found\n");
        else if (rule.fault == QLatin1String("wrongBody"))
            response.body = response.contentType.contains("json") ? QByteArray("{\"upload\":") : QByteArray("ERROR\r\n");
        else if (rule.fault == QLatin1String("drop"))
            response.action = HttpResponse::Action::Drop;
        else if (rule.fault == QLatin1String("noAnswer"))
            response.action = HttpResponse::Action::NoAnswer;
        else if (rule.fault == QLatin1String("slow"))
            response.delayMs = rule.delayMs > 0 ? rule.delayMs : 3000;
        break;
    }
    QJsonObject entry = request.toJson();
    entry.insert(QStringLiteral("display"), m_display->key());
    entry.insert(QStringLiteral("proto"), QStringLiteral("http"));
    for (auto it = details.begin(); it != details.end(); ++it)
        entry.insert(it.key(), it.value());
    entry.insert(QStringLiteral("status"), response.status);
    entry.insert(QStringLiteral("response"), QString::fromUtf8(response.body.left(512)));
    m_log->append(entry);
}

QJsonObject WebSite::state() const
{
    QJsonArray units;
    for (const auto &unit : m_units)
        units.append(unit->state());
    return QJsonObject { { "units", units } };
}
