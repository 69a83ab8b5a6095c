/*
 * Opens one exchange per HTTP request and sees that it ends in one log entry. open() offers the
 * request to the display's update unit, or falls back to page(), and wraps the chosen exchange in
 * a LoggedExchange. Body data passes through that wrapper; at its end finish() calls completed(),
 * which may alter the response by a fault rule or compression, while destruction without finish()
 * calls cut(). The fault switches and their used-up marks live in the DisplayProfile, so they
 * carry over from one request to the next, and both the profile and the site must outlive the
 * exchanges.
 */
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
    ~LoggedExchange() override
    {
        m_inner.reset(); // an upload cut short records itself in the details first
        if (!m_finished)
            m_site->cut(m_request, m_details);
    }
    void setInner(HttpExchange *inner, bool updateProtocol)
    {
        m_inner.reset(inner);
        m_updateProtocol = updateProtocol;
    }
    // Closes the connection half way through an upload body.
    void armCut(bool *spent)
    {
        m_cutSpent = spent;
        // A declared length of 1000 puts the cut at 500 received bytes; a length of 1 or less
        // gives no usable half, so the cut comes at 65536.
        m_cutAt = m_request.contentLength > 1 ? m_request.contentLength / 2 : 64 * 1024;
    }
    QJsonObject *details() { return &m_details; }
    void bodyData(const char *data, qsizetype size) override
    {
        m_received += size;
        m_inner->bodyData(data, size);
    }
    bool cutNow() const override
    {
        if (m_cutAt < 0 || m_received < m_cutAt || !m_inner->isUpload())
            return false;
        // The one-time fault is spent here rather than when armed, so a request that does not
        // reach the cut point leaves it for a later one. The pointer is null for the permanent
        // fault.
        if (m_cutSpent)
            *m_cutSpent = true;
        // The interface makes cutNow() const, yet the log has to show the fault; repeated calls
        // just overwrite the same key.
        const_cast<LoggedExchange *>(this)->m_details.insert(QStringLiteral("fault"), QStringLiteral("cutUpload"));
        return true;
    }
    HttpResponse finish() override
    {
        m_finished = true;
        HttpResponse r = m_inner->finish();
        m_site->completed(m_request, m_details, r, m_updateProtocol);
        return r;
    }

private:
    WebSite *m_site;
    HttpRequest m_request;
    QJsonObject m_details;               // outlives m_inner (declared before it)
    std::unique_ptr<HttpExchange> m_inner;
    bool m_updateProtocol = false;
    bool m_finished = false;
    qint64 m_received = 0;
    qint64 m_cutAt = -1;
    bool *m_cutSpent = nullptr;
};

// gzip member (RFC 1952) around the raw deflate stream of qCompress.
QByteArray gzip(const QByteArray &data)
{
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            // Bitwise CRC-32 of each byte value, lowest bit first. For n = 128 seven shifts bring
            // c to 1 and the eighth step gives 0xEDB88320, the polynomial itself.
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    // CRC-32 starts from all ones and is inverted at the end; without either step a gzip reader
    // would find a wrong checksum.
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    // qCompress: 4-byte length, 2-byte zlib header, deflate data, 4-byte Adler-32.
    const QByteArray z = qCompress(data, 6);
    // Magic 1f 8b, method 8 (deflate), no flags, no time, unknown system. The length 10 is spelled
    // out because the literal contains zero bytes that would otherwise end it early.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    // Skips 4 + 2 bytes in front and drops 4 at the end: of 50 bytes from qCompress, 40 are kept
    // from offset 6.
    out += z.mid(6, z.size() - 10);
    for (int i = 0; i < 4; ++i)
        out += char((crc >> (8 * i)) & 0xFF);
    const quint32 size = quint32(data.size());
    for (int i = 0; i < 4; ++i)
        out += char((size >> (8 * i)) & 0xFF);
    return out;
}

bool isCgiSeries(int series)
{
    return series >= 3 && series <= 6;
}

} // namespace

WebSite::WebSite(DisplayProfile *display, DisplayEvents *events, RequestLog *log, const SimClock *clock,
                 const QString &storeFolder)
    : m_display(display)
    , m_log(log)
{
    // At most one unit is created. A series outside these branches, such as 7, gets none, and its
    // requests all go to page().
    if (isCgiSeries(display->catalogSeries))
        m_units.push_back(std::make_unique<CgiUpdateUnit>(display, events, clock, storeFolder));
    else if (display->catalogSeries == 1 || display->catalogSeries == 2)
        m_units.push_back(std::make_unique<MultipartUploadUnit>(display, events, storeFolder));
    else if (display->catalogSeries == 9)
        m_units.push_back(std::make_unique<ChunkedPjctrlUnit>(display, events, clock));
    else if (display->catalogSeries == 10)
        m_units.push_back(std::make_unique<CgiUpdateUnit>(display, events, clock, storeFolder,
                                                          CgiUpdateUnit::Dialect::Pjctrl));
    else if (display->catalogSeries == 11)
        m_units.push_back(std::make_unique<UploadApiUnit>(display, events, storeFolder));
}

// Defined here because the header only forward-declares UpdateProtocolUnit, and destroying the
// unique_ptrs needs the full type.
WebSite::~WebSite() = default;

HttpExchange *WebSite::open(const HttpRequest &request)
{
    auto *exchange = new LoggedExchange(this, request);
    FaultKnobs &k = m_display->knobs;
    for (const auto &unit : m_units) {
        if (!unit->handles(request))
            continue;
        // A display in trouble answers 500 without looking at the request.
        if (k.http500Always || (k.http500Once && !k.http500Used)) {
            const bool once = !k.http500Always;
            k.http500Used = true;
            exchange->details()->insert(QStringLiteral("fault"), once ? QStringLiteral("http500Once")
                                                                      : QStringLiteral("http500Always"));
            exchange->setInner(new BufferedExchange([](const QByteArray &, qint64) {
                return HttpResponse::text(500, "internal error\n");
            }), true);
            return exchange;
        }
        // A unit may handle the request yet return null; the loop then goes on, and with no other
        // taker the request ends at page().
        if (HttpExchange *inner = unit->open(request, exchange->details())) {
            exchange->setInner(inner, true);
            if (k.uploadAlwaysCut)
                exchange->armCut(nullptr);
            else if (k.cutUploadOnce && !k.cutUploadUsed)
                exchange->armCut(&k.cutUploadUsed);
            return exchange;
        }
    }
    // The page is built now and copied into the callback, so it reflects the display's state when
    // the request opened. Passing false keeps gzip away from ordinary pages.
    const HttpResponse response = page(request);
    exchange->setInner(new BufferedExchange([response](const QByteArray &, qint64) { return response; }), false);
    return exchange;
}

HttpResponse WebSite::page(const HttpRequest &r) const
{
    // The second address counts only if it is set and differs from the main one; with both equal
    // the normal index page is served.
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

void WebSite::cut(const HttpRequest &request, QJsonObject details)
{
    QJsonObject entry = request.toJson();
    entry.insert(QStringLiteral("display"), m_display->key());
    entry.insert(QStringLiteral("proto"), QStringLiteral("http"));
    // Details overwrite request fields of the same name; status and closedMidBody come after them
    // so that a unit's details cannot replace these two.
    for (auto it = details.begin(); it != details.end(); ++it)
        entry.insert(it.key(), it.value());
    entry.insert(QStringLiteral("status"), 0);
    entry.insert(QStringLiteral("closedMidBody"), true);
    m_log->append(entry);
}

void WebSite::completed(const HttpRequest &request, QJsonObject details, HttpResponse &response, bool updateProtocol)
{
    for (FaultRule &rule : m_display->httpFaults) {
        // A negative times means no limit. With times = 2 the rule is skipped once used has
        // reached 2; with 0 it does not fire at all.
        if (rule.times >= 0 && rule.used >= rule.times)
            continue;
        // An empty match fits every request; otherwise it must occur in the request target, in the
        // same letter case.
        if (!rule.match.isEmpty() && !QString::fromLatin1(request.target).contains(rule.match))
            continue;
        ++rule.used;
        // Replaces a fault name stored earlier, such as http500Once. A name that no branch below
        // knows is still counted and logged, but leaves the response as it is.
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
        else if (rule.fault == QLatin1String("garbage"))
            response.action = HttpResponse::Action::Garbage;
        else if (rule.fault == QLatin1String("endless"))
            response.action = HttpResponse::Action::Endless;
        // The first rule that fits wins, so the order in httpFaults matters and later rules keep
        // their counts.
        break;
    }
    QJsonObject entry = request.toJson();
    entry.insert(QStringLiteral("display"), m_display->key());
    entry.insert(QStringLiteral("proto"), QStringLiteral("http"));
    for (auto it = details.begin(); it != details.end(); ++it)
        entry.insert(it.key(), it.value());
    // Set after the faults, because status500 and status404 replace the whole response and would
    // lose the framing.
    response.framing = HttpResponse::framingFromName(m_display->httpFraming);
    entry.insert(QStringLiteral("status"), response.status);
    entry.insert(QStringLiteral("framing"), m_display->httpFraming);
    // Logged before compression, so the entry shows the plain reply; at most 512 bytes are kept.
    entry.insert(QStringLiteral("response"), QString::fromUtf8(response.body.left(512)));
    if (updateProtocol && m_display->knobs.gzipReplies && !response.body.isEmpty()
        && request.header("Accept-Encoding").toLower().contains("gzip")) {
        response.body = gzip(response.body);
        response.extraHeaders.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        entry.insert(QStringLiteral("contentEncoding"), QStringLiteral("gzip"));
    }
    m_log->append(entry);
}

void WebSite::restarted()
{
    for (const auto &unit : m_units)
        unit->restarted();
}

QJsonObject WebSite::state() const
{
    QJsonArray units;
    for (const auto &unit : m_units)
        units.append(unit->state());
    return QJsonObject { { "units", units } };
}
