/*
 * Simulates a display that takes its firmware as announced raw chunks over HTTP and then reports
 * file check and update progress. A size announcement opens a transfer by creating the hash, chunk
 * bodies feed it as they arrive, and the end of a request decides whether the announced size is
 * reached. Completion and the start command each store a simulated time, and both reports are
 * worked out from the time since then. No timer runs here, so the end of an update is noticed when
 * its report is next computed.
 */
#include "ChunkedPjctrlUnit.h"

#include "DisplayProfile.h"
#include "HttpMessage.h"
#include "SimClock.h"
#include "UpdateProtocolUnit.h"

namespace {

const QByteArray kOk = "OK\r\n";

// Streams a ?CM=00 body: small bodies starting with "filesize=" announce the
// file, anything else is file data, hashed as it arrives.
class ChunkExchange final : public HttpExchange
{
public:
    ChunkExchange(ChunkedPjctrlUnit *unit, QJsonObject *details)
        : m_unit(unit)
        , m_details(details)
    {
    }
    ~ChunkExchange() override
    {
        // A cut counts only once data has streamed. A body that broke off within its first 32
        // bytes was still held back, so the transfer stays as it was.
        if (!m_finished && m_streaming)
            m_unit->chunkCut();
    }
    bool isUpload() const override { return m_streaming; }
    void bodyData(const char *data, qsizetype size) override
    {
        m_total += size;
        if (!m_streaming) {
            m_head.append(data, size);
            // Up to 32 bytes are held back because they could still be an announcement. Byte 33
            // settles that this is file data, and the held bytes go first so that the hash sees
            // the file in order.
            if (m_head.size() > 32) {
                m_streaming = true;
                m_unit->chunkData(m_head.constData(), m_head.size());
            }
            return;
        }
        m_unit->chunkData(data, size);
    }
    HttpResponse finish() override
    {
        m_finished = true;
        const bool isSize = !m_streaming && m_head.startsWith("filesize=");
        // A short last chunk, say 20 bytes, was never streamed and must be handed over before
        // receive() compares the received count with the announced size.
        if (!m_streaming && !isSize)
            m_unit->chunkData(m_head.constData(), m_head.size());
        return HttpResponse::text(200, m_unit->receive(m_head.left(32), m_total, isSize, m_details));
    }

private:
    ChunkedPjctrlUnit *m_unit;
    QJsonObject *m_details;
    QByteArray m_head;
    qint64 m_total = 0;
    bool m_streaming = false;
    bool m_finished = false;
};

} // namespace

ChunkedPjctrlUnit::ChunkedPjctrlUnit(DisplayProfile *display, DisplayEvents *events, const SimClock *clock)
    : m_display(display)
    , m_events(events)
    , m_clock(clock)
{
}

bool ChunkedPjctrlUnit::handles(const HttpRequest &r) const
{
    return r.path == "/pjctrl";
}

void ChunkedPjctrlUnit::chunkCut()
{
    if (!m_hash)
        return;
    m_hash.reset(); // later chunks have no announced transfer to join: NG
    const QJsonObject upload { { "size", double(m_received) }, { "expected", double(m_expected) },
                               { "chunks", m_chunks }, { "md5", QString() }, { "complete", false } };
    m_uploads.append(upload);
    m_events->fileReceived(QStringLiteral("pjctrlChunked"), upload);
}

void ChunkedPjctrlUnit::restarted()
{
    // A transfer in flight is lost; what arrived and the last result stay readable.
    m_hash.reset();
    // Unless the last update was reported as finished, the uploaded file is dropped too: the check
    // report falls back to 0 and the start command answers NG until a new file is complete.
    if (!m_updateFinished) {
        m_completeAtMs = -1;
        m_updateStartMs = -1;
    }
}

HttpExchange *ChunkedPjctrlUnit::open(const HttpRequest &r, QJsonObject *details)
{
    if (r.path != "/pjctrl")
        return nullptr;
    const int amp = r.query.indexOf("&_=");
    const QByteArray query = amp < 0 ? r.query : r.query.left(amp);
    details->insert(QStringLiteral("command"), QString::fromLatin1(query.left(query.indexOf('='))));
    details->insert(QStringLiteral("cacheBuster"), amp >= 0 && r.query.size() - amp - 3 == 36);
    if (query == "CM=00" && r.method == "POST")
        return new ChunkExchange(this, details);
    return new BufferedExchange([this, query, method = r.method](const QByteArray &, qint64) {
        if (query == "J=0" && method == "GET")
            return HttpResponse::text(200, kOk);
        if (query == "CIM=0" && method == "POST")
            return HttpResponse::text(200, kOk);
        if (query == "CRM=0" && method == "GET")
            return HttpResponse::text(200, fileCheckJson(), "application/json");
        if (query == "URM=0" && method == "GET")
            return HttpResponse::text(200, updateStatusJson(), "application/json");
        if (query == "UM=00T=9" && method == "POST") {
            // The search depends on the exact spacing fileCheckJson() writes, so both must change
            // together. Running progress stops at 99 and cannot match early.
            const bool ready = m_completeAtMs >= 0 && fileCheckJson().contains("\"paccheck_result\": \"100\"");
            if (!ready)
                return HttpResponse::text(200, QByteArray("NG\r\n"));
            m_updateStartMs = m_clock->nowMs();
            m_updateFinished = false;
            return HttpResponse::text(200, kOk);
        }
        return HttpResponse::text(200, QByteArray("NG\r\n"));
    });
}

void ChunkedPjctrlUnit::chunkData(const char *data, qsizetype size)
{
    if (!m_hash)
        return; // data without an announced size is dropped
    // Takes just what is missing up to 256 bytes: after 200 bytes, a piece of 100 adds 56.
    if (m_fileHead.size() < 256)
        m_fileHead.append(data, qMin<qsizetype>(size, 256 - m_fileHead.size()));
    m_hash->addData(QByteArrayView(data, size));
    m_received += size;
}

QByteArray ChunkedPjctrlUnit::receive(const QByteArray &head, qint64 total, bool isSize, QJsonObject *details)
{
    if (isSize) {
        bool ok = false;
        const qint64 size = head.mid(9).trimmed().toLongLong(&ok);
        details->insert(QStringLiteral("filesize"), double(size));
        // A size that is no positive number is refused before any transfer state changes, so a
        // transfer already open goes on.
        if (!ok || size <= 0)
            return "NG\r\n";
        m_expected = size;
        m_received = 0;
        m_chunks = 0;
        // Clearing the completion time withdraws the earlier file's check result, so no update can
        // start on it while the new file arrives.
        m_completeAtMs = -1;
        m_md5.clear();
        m_fileHead.clear();
        m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
        return kOk;
    }
    details->insert(QStringLiteral("chunkBytes"), double(total));
    if (!m_hash)
        return "NG\r\n";
    ++m_chunks;
    details->insert(QStringLiteral("received"), double(m_received));
    // More bytes than announced also end the transfer, but fileCheckJson() then reports 255
    // because the counts differ. Dropping the hash makes further chunks answer NG.
    if (m_received >= m_expected) {
        m_md5 = m_hash->result().toHex();
        m_hash.reset();
        m_completeAtMs = m_clock->nowMs();
        const QJsonObject upload { { "size", double(m_received) }, { "expected", double(m_expected) },
                                   { "chunks", m_chunks }, { "md5", QString::fromLatin1(m_md5) }, { "complete", true },
                                   { "marker", FirmwareMarker::fromHead(m_fileHead).toJson() } };
        m_uploads.append(upload);
        m_events->fileReceived(QStringLiteral("pjctrlChunked"), upload);
    }
    return kOk;
}

QByteArray ChunkedPjctrlUnit::fileCheckJson() const
{
    const int n = qMin(m_display->update.numComponents, 6);
    QByteArray pac = "0";
    QByteArray entries;
    if (m_completeAtMs >= 0) {
        // The first half of the check time counts the package up to 99, the second finishes the
        // components one by one. With fileCheckSecs 10 and two components, 2 s give 40, the
        // package code appears at 5 s, and the components leave code 50 at 7.5 s and 10 s. The
        // floor of 0.001 avoids a division by zero.
        const double half = qMax(0.001, m_display->update.fileCheckSecs / 2.0);
        const double elapsed = (m_clock->nowMs() - m_completeAtMs) / 1000.0;
        const QString expected = m_display->update.expectMd5;
        const bool good = m_received == m_expected && (expected.isEmpty() || expected == QString::fromLatin1(m_md5));
        if (elapsed < half)
            pac = QByteArray::number(qMin(99, int(elapsed / half * 100)));
        else
            pac = good ? QByteArray::number(m_display->update.packageCheckCode) : QByteArray("255");
        if (pac == "100") {
            for (int i = 0; i < n; ++i) {
                const bool done = elapsed >= half + half * (i + 1) / n;
                const int code = done ? m_display->update.fileCheckCodes.value(i, 100) : 50;
                entries += "    {\"Firmware\": " + QByteArray::number(i + 1) + ", \"result_code\": "
                    + QByteArray::number(code) + "},\n";
            }
        }
    }
    return "// file check\n{\n  \"paccheck_result\": \"" + pac + "\",\n  \"fwcheck_result\": [\n" + entries + "  ],\n}\n";
}

QByteArray ChunkedPjctrlUnit::updateStatusJson()
{
    if (m_updateStartMs < 0)
        return "// update status\n{\n  \"update_sts\": [],\n}\n";
    const int n = qBound(1, m_display->update.numComponents, 4);
    // The components share the duration equally. With durationSecs 40, four components and
    // progressSteps 10, 25 s fall in the middle of component 3's slot and give code 50.
    const double slot = qMax(0.001, m_display->update.durationSecs / n);
    const double elapsed = (m_clock->nowMs() - m_updateStartMs) / 1000.0;
    int component = qMin(n, int(elapsed / slot) + 1);
    int code = 0;
    // Finds the first failing component whose slot is over, since the clock alone would move on:
    // with slots of 10 s and component 2 failing, the report at 25 s still names 2.
    for (int c = 1; c <= component; ++c) {
        const int final = m_display->finalResultCode(c);
        if (final != 204 && elapsed >= c * slot) {
            component = c;
            code = final;           // failed: the display stops here
            break;
        }
    }
    if (code == 0) {
        const double within = (elapsed - (component - 1) * slot) / slot;
        if (component == n && within >= 1.0)
            code = 204;
        else if (within >= 0.95)
            code = 202;             // this component done, the next follows
        else
            code = qMin(99, int(within * m_display->update.progressSteps) * 100 / m_display->update.progressSteps);
    }
    // The flag lets the event go out once per update, however often the report is polled. The next
    // start command clears it.
    if ((code == 204 || code > 204) && !m_updateFinished) {
        m_updateFinished = true;
        m_events->updateReported(code == 204, {}, FirmwareMarker::fromHead(m_fileHead));
    }
    return "// update status\n{\n  \"update_sts\": [\n    {\"Firmware\": " + QByteArray::number(component)
        + ", \"result_code\": " + QByteArray::number(code) + "},\n  ],\n}\n";
}

QJsonObject ChunkedPjctrlUnit::state() const
{
    return QJsonObject { { "protocol", QStringLiteral("pjctrlChunked") }, { "uploads", m_uploads },
                         { "expected", double(m_expected) }, { "received", double(m_received) },
                         { "updating", m_updateStartMs >= 0 && !m_updateFinished } };
}
