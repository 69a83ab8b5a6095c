/*
 * Plays the update side of a display over HTTP: it stores firmware uploads, answers short commands
 * and reports check and update results as JSON. open() picks an exchange for a request, and its
 * callback later runs command() or builds a result. Standby, deletion, CM upload, file check, TUM
 * and UM form the usual sequence, tracked by m_phase and the m_file fields. No timer runs here:
 * progress is computed from the clock and stored start times whenever a client asks.
 */
#include "CgiUpdateUnit.h"

#include "DisplayProfile.h"
#include "HttpMessage.h"
#include "UploadExchange.h"
#include "SimClock.h"
#include "UpdateProtocolUnit.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Accepted and refused commands are both sent with HTTP status 200, so a client must read the body
// to tell them apart.
const QByteArray kOk = "OK\r\n";
const QByteArray kRefused = "NG\r\n";

QString phaseName(CgiUpdateUnit::Phase p)
{
    switch (p) {
    case CgiUpdateUnit::Phase::Normal: return QStringLiteral("normal");
    case CgiUpdateUnit::Phase::Standby: return QStringLiteral("standby");
    case CgiUpdateUnit::Phase::UpdateMode: return QStringLiteral("updateMode");
    case CgiUpdateUnit::Phase::Updating: return QStringLiteral("updating");
    case CgiUpdateUnit::Phase::Done: return QStringLiteral("done");
    }
    return QString();
}

// The result is only recorded in the details; a malformed stamp does not make a command fail.
bool stampValid(const QByteArray &stamp)
{
    static const QRegularExpression nineDigits(QStringLiteral("^\\d{9}$"));
    return nineDigits.match(QString::fromLatin1(stamp)).hasMatch();
}

} // namespace

CgiUpdateUnit::CgiUpdateUnit(DisplayProfile *display, DisplayEvents *events, const SimClock *clock,
                             const QString &storeFolder, Dialect dialect)
    : m_display(display)
    , m_events(events)
    , m_clock(clock)
    , m_dialect(dialect)
    , m_storeFolder(storeFolder)
{
}

// Must agree with open(), which returns null for requests turned down here. Queries starting with
// "U=" share the path but belong to another procedure.
bool CgiUpdateUnit::handles(const HttpRequest &r) const
{
    if (m_dialect == Dialect::Pjctrl)
        return r.path == "/pjctrl";
    if (r.path == "/update/FileCheckResult.json" || r.path == "/update/UpdateResult.json")
        return true;
    return r.path == "/cgi-bin/cgictrl" && !r.query.startsWith("U=");
}

// `details` is kept as a pointer by some callbacks and written when they run, so it has to live as
// long as the returned exchange.
HttpExchange *CgiUpdateUnit::open(const HttpRequest &r, QJsonObject *details)
{
    if (m_dialect == Dialect::Pjctrl) {
        if (r.path != "/pjctrl")
            return nullptr;
        const QByteArray name = r.query.left(r.query.indexOf('='));
        details->insert(QStringLiteral("command"), QString::fromLatin1(name));
        if (name == "CIM" || name == "CRM" || name == "URM") {
            // Name and method are copied because the request is only a reference and may be gone
            // when the callback runs. The JSON is built at that moment too, so it shows the state
            // at the time of the answer.
            return new BufferedExchange([this, name, method = r.method](const QByteArray &, qint64) {
                if (method != "GET")
                    return HttpResponse::text(405, "method not allowed\n");
                return HttpResponse::text(200, name == "URM" ? updateResultJson() : fileCheckResultJson(),
                                          "application/json");
            });
        }
    } else if (r.path != "/cgi-bin/cgictrl") {
        if (r.path == "/update/FileCheckResult.json" || r.path == "/update/UpdateResult.json") {
            const bool fileCheck = r.path == "/update/FileCheckResult.json";
            return new BufferedExchange([this, fileCheck, method = r.method](const QByteArray &, qint64) {
                if (method != "GET")
                    return HttpResponse::text(405, "method not allowed\n");
                return HttpResponse::text(200, fileCheck ? fileCheckResultJson() : updateResultJson(),
                                          "application/json");
            });
        }
        return nullptr;
    } else if (r.query.startsWith("U=")) {
        return nullptr; // the multipart-upload procedure of other series
    }
    {
        const QByteArray name = r.query.left(r.query.indexOf('='));
        details->insert(QStringLiteral("command"), QString::fromLatin1(name));
        if (r.method != "POST")
            return new BufferedExchange([](const QByteArray &, qint64) {
                return HttpResponse::text(405, "method not allowed\n");
            });
        if (name == "CM") {
            // Fixed when the request opens. An upload sent during a running update is still
            // received and reported, then answered with NG without touching the stored package.
            const bool accepting = m_phase != Phase::Updating;
            if (accepting)
                uploadStarted();
            // The counter rises for refused uploads as well, so each gets its own prefix: the
            // first is "<address>-upload1", the next ends in 2.
            const QString prefix = QStringLiteral("%1-upload%2").arg(r.localAddress.toString()).arg(++m_uploadCount);
            auto *upload = new UploadExchange(r, QStringLiteral("updatefile"), details, m_storeFolder, prefix,
                                      [this, accepting, details](const UploadSummary &u) {
                                          m_events->fileReceived(QStringLiteral("cgi"), u.json);
                                          if (!accepting) {
                                              details->insert(QStringLiteral("refused"), QStringLiteral("update running"));
                                              return HttpResponse::text(200, kRefused);
                                          }
                                          uploadFinished(u.valid, u.json, u.md5Hex, u.marker);
                                          return HttpResponse::text(200, u.valid ? kOk : kRefused);
                                      });
            // A connection lost mid-body leaves no package (and no upload running).
            upload->setOnCut([this, accepting](const UploadSummary &u) {
                m_events->fileReceived(QStringLiteral("cgi"), u.json);
                // A refused upload did not call uploadStarted(), so it must not end one that did.
                if (accepting)
                    uploadFinished(false, u.json, QByteArray(), FirmwareMarker());
            });
            return upload;
        }
        const QByteArray query = r.query;
        return new BufferedExchange([this, query, details](const QByteArray &body, qint64 total) {
            // Only the first 256 bytes are kept for the record; the full length is noted
            // separately.
            details->insert(QStringLiteral("body"), QString::fromLatin1(body.left(256)));
            details->insert(QStringLiteral("bodyBytes"), double(total));
            return HttpResponse::text(200, command(query, details));
        });
    }
}

// The answer starts as NG and a branch has to earn its OK, so unknown names and commands sent
// during an update are refused without further code.
QByteArray CgiUpdateUnit::command(const QByteArray &query, QJsonObject *details)
{
    const qint64 now = m_clock->nowMs();
    const int eq = query.indexOf('=');
    const QByteArray name = query.left(eq);
    // The search is case-sensitive, so in "UM=00T=1,2,3t=123456789" it skips "T=" and finds the
    // stamp at the end.
    const int stampAt = query.indexOf("t=", eq + 1);
    const QByteArray stamp = stampAt < 0 ? QByteArray() : query.mid(stampAt + 2);
    details->insert(QStringLiteral("stampValid"), stampValid(stamp));
    const bool updating = m_phase == Phase::Updating;
    QByteArray answer = kRefused;
    if (m_dialect == Dialect::Pjctrl && name == "J") {
        if (!updating) {
            m_phase = Phase::Standby;
            // Marks the update area as used, so the next TCM takes its deletion time even if no
            // package is stored.
            m_areaCleared = false;
            answer = kOk;
        }
    } else if (name == "MM" && query.startsWith("MM=00")) {
        if (!updating) {
            m_phase = Phase::Standby;
            m_areaCleared = false;
            answer = kOk;
        }
    } else if (name == "TCM" && query.startsWith("TCM=00")) {
        if (!updating) {
            // Deleting takes time when there is something to delete (a package,
            // or the update area after a standby); a repeated request neither
            // restarts a running deletion nor starts an empty one, so a client
            // that asks again while it waits is not kept waiting for ever.
            const bool deleting = m_deleteUntilMs >= 0 && now < m_deleteUntilMs;
            // With deleteSecs at 5, a request at 0 s sets the end to 5 s and a repeat at 2 s
            // leaves it there. A repeat after 5 s finds nothing to delete and starts no new wait.
            if (!deleting && (m_filePresent || !m_areaCleared))
                m_deleteUntilMs = now + qint64(m_display->update.deleteSecs * 1000);
            m_areaCleared = true;
            m_filePresent = false;
            m_fileValid = false;
            m_fileMd5.clear();
            answer = kOk;
        }
    } else if (name == "TUM" && query.startsWith("TUM=00")) {
        // The phase need not be Standby; what counts is a fully passed file check and no running
        // update.
        if (!updating && fileCheckPassed()) {
            m_phase = Phase::UpdateMode;
            answer = kOk;
        }
    } else if (name == "UM" && query.startsWith("UM=00T=")) {
        // "UM=00T=1,2,3t=<stamp>": the list runs up to the stamp.
        const int listEnd = query.indexOf("t=", 7);
        // The list starts at index 7. In "UM=00T=1,2,3t=..." the stamp begins at 12, so five
        // characters are taken: "1,2,3". Without a stamp the length -1 takes the rest.
        const QByteArray list = query.mid(7, listEnd < 0 ? -1 : listEnd - 7);
        QVector<int> selected;
        bool ok = !list.isEmpty();
        for (const QByteArray &item : list.split(',')) {
            bool numberOk = false;
            const int c = item.toInt(&numberOk);
            // One number that is unreadable, out of range or repeated refuses the whole list. The
            // good ones are still collected, so the details show what was asked for.
            if (!numberOk || c < 1 || c > m_display->update.numComponents || selected.contains(c))
                ok = false;
            else
                selected << c;
        }
        QJsonArray sel;
        for (int c : selected)
            sel << c;
        details->insert(QStringLiteral("components"), sel);
        // In the Pjctrl dialect a passed file check is enough to start, without a TUM before it.
        const bool ready = m_phase == Phase::UpdateMode
            || (m_dialect == Dialect::Pjctrl && !updating && fileCheckPassed());
        if (ok && ready) {
            // The order of the list is kept because updateResultJson() updates the components in
            // that order.
            m_selected = selected;
            m_updateStartMs = now;
            m_phase = Phase::Updating;
            answer = kOk;
        }
    }
    details->insert(QStringLiteral("answer"), QString::fromLatin1(answer.trimmed()));
    return answer;
}

// The old package is given up as soon as a new upload begins, so a failed upload leaves none
// behind.
void CgiUpdateUnit::uploadStarted()
{
    m_uploading = true;
    m_filePresent = false;
    m_fileValid = false;
}

void CgiUpdateUnit::uploadFinished(bool valid, const QJsonObject &upload, const QByteArray &md5,
                                   const FirmwareMarker &marker)
{
    m_uploading = false;
    m_uploads.append(upload);
    if (!valid)
        return;
    m_filePresent = true;
    m_fileMd5 = md5;
    m_fileMarker = marker;
    // An empty expectation accepts every package. With another digest the package still counts as
    // present, but its check later ends in 255.
    const QString expected = m_display->update.expectMd5;
    m_fileValid = expected.isEmpty() || expected == QString::fromLatin1(md5);
    m_uploadedAtMs = m_clock->nowMs();
}

// Counts components from 0, while finalResultCode() is called with numbers from 1. Components
// without a configured code pass with 100.
int CgiUpdateUnit::componentFileCheckCode(int component) const
{
    const QVector<int> &codes = m_display->update.fileCheckCodes;
    return component < codes.size() ? codes.at(component) : 100;
}

int CgiUpdateUnit::finalResultCode(int component) const
{
    return m_display->finalResultCode(component);
}

QByteArray CgiUpdateUnit::fileCheckResultJson()
{
    const qint64 now = m_clock->nowMs();
    const int n = m_display->update.numComponents;
    int upload = 1;
    int pac = 0;
    QJsonArray entries;
    // Busy states come first: 0 is reported while uploading, deleting or updating even if a
    // package is stored. Otherwise 2 means a package is present and 1 that there is none.
    if (m_uploading || (m_deleteUntilMs >= 0 && now < m_deleteUntilMs) || m_phase == Phase::Updating) {
        upload = 0;
    } else if (m_filePresent) {
        upload = 2;
        // Half the time goes to the package and half to its components. With fileCheckSecs at 10
        // and two components, the package shows 40 after 2 s, and the components appear at 7.5 s
        // and 10 s. The lower bound avoids dividing by zero.
        const double half = qMax(0.001, m_display->update.fileCheckSecs / 2.0);
        const double elapsed = (now - m_uploadedAtMs) / 1000.0;
        if (elapsed < half) {
            // Capped at 99 because 100 means the package has passed.
            pac = qMin(99, int(elapsed / half * 100));
        } else {
            pac = m_fileValid ? m_display->update.packageCheckCode : 255;
            if (pac == 100) {
                for (int i = 0; i < n; ++i) {
                    if (elapsed < half + half * (i + 1) / n)
                        break;
                    entries.append(QJsonObject { { "fw_no", i + 1 }, { "result_code", componentFileCheckCode(i) } });
                }
            }
        }
    }
    // Keys in this order on purpose: the display writes "upload" first.
    QByteArray json = "{\"upload\":" + QByteArray::number(upload) + ",\"paccheck_result\":" + QByteArray::number(pac)
        + ",\"fwcheck_result\":" + QJsonDocument(entries).toJson(QJsonDocument::Compact) + "}";
    return json;
}

// Reads the same JSON a client gets, so a command is accepted only once a client could have seen
// the check pass. Fewer entries than components means it is still running.
bool CgiUpdateUnit::fileCheckPassed()
{
    const QJsonDocument doc = QJsonDocument::fromJson(fileCheckResultJson());
    const QJsonObject o = doc.object();
    if (o.value("upload").toInt() != 2 || o.value("paccheck_result").toInt() != 100)
        return false;
    const QJsonArray entries = o.value("fwcheck_result").toArray();
    if (entries.size() < m_display->update.numComponents)
        return false;
    for (const QJsonValue &e : entries)
        if (e.toObject().value("result_code").toInt() != 100)
            return false;
    return true;
}

QByteArray CgiUpdateUnit::updateResultJson()
{
    const qint64 now = m_clock->nowMs();
    const int n = m_display->update.numComponents;
    QJsonArray entries;
    const bool running = m_phase == Phase::Updating || m_phase == Phase::Done;
    // The duration is shared equally among the selected components. With 10 s, a selection of 2,1
    // and 10 steps, at 7 s component 2 has its final code and component 1 shows 40.
    const double slot = m_selected.isEmpty() ? 1 : qMax(0.001, m_display->update.durationSecs / m_selected.size());
    const double elapsed = (now - m_updateStartMs) / 1000.0;
    const int steps = m_display->update.progressSteps;
    bool allDone = running;
    for (int c = 1; c <= n; ++c) {
        // 202 stands for a component that has not started; unselected ones get 204 during and
        // after an update.
        int code = 202;
        const int position = m_selected.indexOf(c);
        if (running && position < 0) {
            code = 204;
        } else if (running) {
            const double start = position * slot;
            if (m_phase == Phase::Done || elapsed >= start + slot)
                code = finalResultCode(c);
            else if (elapsed >= start)
                code = qMin(99, int((elapsed - start) / slot * steps) * 100 / steps);
            if (code < 100 || code == 202)
                allDone = false;
        }
        entries.append(QJsonObject { { "fw_no", c }, { "result_code", code } });
    }
    // The update ends only when a client asks for this result after the time has run out; until
    // then the phase stays Updating and commands are refused. The phase test makes the completion
    // count once.
    if (allDone && m_phase == Phase::Updating)
        finishUpdateIfDone();
    return "{\"update_sts\":" + QJsonDocument(entries).toJson(QJsonDocument::Compact) + "}";
}

// Makes no check of its own, so the caller must have seen all components finished. The update
// counts as successful if each selected one ends with 204.
void CgiUpdateUnit::finishUpdateIfDone()
{
    m_phase = Phase::Done;
    ++m_updatesCompleted;
    bool allOk = true;
    for (int c : m_selected)
        allOk = allOk && finalResultCode(c) == 204;
    // The display consumed the package.
    m_filePresent = false;
    m_fileValid = false;
    m_events->updateReported(allOk, m_selected, m_fileMarker);
}

// The selected components and start time are left alone, as the result of a finished update is
// still computed from them. The upload list and the counters also survive a restart.
void CgiUpdateUnit::restarted()
{
    // The result of the last update stays readable; anything else starts afresh.
    if (m_phase != Phase::Done)
        m_phase = Phase::Normal;
    m_uploading = false;
    m_filePresent = false;
    m_fileValid = false;
    m_fileMd5.clear();
    // A negative value means that no deletion is pending.
    m_deleteUntilMs = -1;
    m_areaCleared = false;
}

// A plain snapshot that does not move the phase on: it can still say "updating" after the time has
// run out, until updateResultJson() is called.
QJsonObject CgiUpdateUnit::state() const
{
    QJsonArray sel;
    for (int c : m_selected)
        sel << c;
    return QJsonObject {
        { "protocol", QStringLiteral("cgi") },
        { "phase", phaseName(m_phase) },
        { "uploading", m_uploading },
        { "filePresent", m_filePresent },
        { "fileValid", m_fileValid },
        { "fileMd5", QString::fromLatin1(m_fileMd5) },
        { "selectedComponents", sel },
        { "uploads", m_uploads },
        { "updatesCompleted", m_updatesCompleted },
    };
}
