/*
 * Runs HTTP transfers with libcurl on a few shared threads and reports them to Qt objects by
 * queued calls. start() sets up the easy handle on the caller's thread and gives it to the next
 * Worker in turn; from then on other threads reach the transfer by queueing commands to that
 * worker. The callbacks collect headers and body, and complete() turns libcurl's code, the
 * callbacks' own flags and the HTTP status into one result. A sink without room pauses the
 * transfer until resume() is called.
 */
#include "foundation/HttpTransport.h"

#include "foundation/TlsTrust.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QNetworkProxy>
#include <QThread>
#include <QtDebug>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

constexpr qint64 kProgressIntervalMs = 50;

class Worker;

} // namespace

// The state of one transfer, shared by its handle and its transfer thread.
// Everything but the marked fields belongs to the transfer thread once started.
struct HttpTransfer::Shared
{
    HttpRequest request;
    Worker *worker = nullptr;
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray urlBytes;
    QByteArray proxyBytes;
    QByteArray caBundle;      // kept for the handle's lifetime (libcurl does not copy it)

    HttpResult result;
    qint64 bodyTotal = 0;     // prefix + device + suffix
    qint64 readPos = 0;       // body bytes handed to libcurl
    qint64 headerBytes = 0;
    bool headersTooLarge = false;
    bool invalidStatus = false;
    bool invalidLength = false;
    bool headersDone = false;    // the final response's headers ended with their empty line
    HttpTransport::ReplyHead head; // of the response whose headers are arriving
    bool readFailed = false;
    bool anyReplyByte = false;
    // Whether the easy handle is attached to the multi handle. It can be false while the transfer
    // is still open, when the network part is done and bytes wait for the sink.
    bool inMulti = false;
    bool ended = false;
    bool resent = false;
    int currentStatus = 0;    // of the response whose headers are arriving
    QByteArray pending;       // body bytes the sink had no room for
    bool paused = false;
    int finishCode = -1;      // libcurl's result, once done while bytes were still pending
    QElapsedTimer progressClock;
    qint64 lastReceived = -1;
    qint64 lastSent = -1;

    // Guarded by postLock: whether the handle still wants to hear anything.
    std::mutex postLock;
    HttpTransfer *handle = nullptr;

    // Queues a call to the handle's thread. The lock is held while the event is posted, so
    // detach() cannot return, and the handle cannot be destroyed, in the middle of it. The queued
    // lambda tests again, because the handle may be detached between posting and delivery.
    void post(std::function<void(HttpTransfer *)> what)
    {
        std::lock_guard<std::mutex> lock(postLock);
        if (!handle)
            return;
        HttpTransfer *h = handle;
        QMetaObject::invokeMethod(h, [h, what = std::move(what)] {
            if (h->m_shared && h->m_shared->isAttached())
                what(h);
        }, Qt::QueuedConnection);
    }
    bool isAttached()
    {
        std::lock_guard<std::mutex> lock(postLock);
        return handle != nullptr;
    }
    void detach()
    {
        std::lock_guard<std::mutex> lock(postLock);
        handle = nullptr;
    }

    ~Shared()
    {
        // The easy handle goes first: it still refers to the header list, the error buffer and the
        // CA bundle, and the members are destroyed only after this body.
        if (easy)
            curl_easy_cleanup(easy);
        if (headerList)
            curl_slist_free_all(headerList);
    }
};

namespace {

using Shared = HttpTransfer::Shared;

// The network layer's own texts, in the context Qt's network classes use;
// each call site marks its text for the translation file.
QString trNetwork(const char *text)
{
    return QCoreApplication::translate("QNetworkReply", text);
}

// One transfer thread: a multi handle and the commands other threads queue.
class Worker
{
public:
    explicit Worker(int index)
    {
        m_multi = curl_multi_init();
        // Connections are kept per thread; a fleet of displays must not
        // keep thousands of them open.
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 32L);
        m_thread = std::thread([this] { run(); });
        const QByteArray name = "http " + QByteArray::number(index);
        pthread_setname_np(m_thread.native_handle(), name.constData());
    }

    ~Worker()
    {
        // The flag is set by a command on the transfer thread, so it needs no lock; commands
        // queued before it still run.
        queue([this] { m_stop = true; });
        m_thread.join();
        curl_multi_cleanup(m_multi);
    }

    void queue(std::function<void()> command)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_commands.push_back(std::move(command));
        }
        // Ends a curl_multi_poll() in progress; without it a command could wait up to the poll's
        // 1000 ms.
        curl_multi_wakeup(m_multi);
    }

    // Runs the command on the transfer thread and waits for it.
    void runAndWait(std::function<void()> command)
    {
        std::mutex doneLock;
        std::condition_variable doneWake;
        bool done = false;
        // Must not be reached on the transfer thread itself: the command could only run after the
        // wait it is meant to end.
        queue([&] {
            command();
            std::lock_guard<std::mutex> lock(doneLock);
            done = true;
            doneWake.notify_all();
        });
        std::unique_lock<std::mutex> lock(doneLock);
        doneWake.wait(lock, [&] { return done; });
    }

    void add(const std::shared_ptr<Shared> &s)
    {
        m_transfers.push_back(s);
        s->inMulti = true;
        curl_multi_add_handle(m_multi, s->easy);
    }

    void remove(const std::shared_ptr<Shared> &s)
    {
        if (s->inMulti) {
            curl_multi_remove_handle(m_multi, s->easy);
            s->inMulti = false;
        }
        s->ended = true;
        m_transfers.erase(std::remove(m_transfers.begin(), m_transfers.end(), s), m_transfers.end());
    }

    // Ends the transfer with libcurl's result once nothing is pending for the sink.
    void complete(const std::shared_ptr<Shared> &s, int code);
    void restart(const std::shared_ptr<Shared> &s);
    void resume(const std::shared_ptr<Shared> &s);

private:
    void run()
    {
        while (!m_stop) {
            std::deque<std::function<void()>> commands;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                commands.swap(m_commands);
            }
            for (auto &command : commands)
                command();
            if (m_stop)
                break;
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int left = 0;
            while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
                if (msg->msg != CURLMSG_DONE)
                    continue;
                for (const auto &s : m_transfers) {
                    if (s->easy == msg->easy_handle) {
                        // complete() may erase s from m_transfers while this loop refers to it, so
                        // a copy keeps the state alive and the loop ends right after.
                        const std::shared_ptr<Shared> keep = s;
                        complete(keep, int(msg->data.result));
                        break;
                    }
                }
            }
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
        for (const auto &s : std::vector<std::shared_ptr<Shared>>(m_transfers))
            remove(s);
    }

    CURLM *m_multi = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_commands;
    std::vector<std::shared_ptr<Shared>> m_transfers;
    bool m_stop = false;
};

class Pool
{
public:
    Pool()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Half the cores, kept between 2 and 4: 2 cores give 1 and so 2 threads, 6 give 3, 16 give
        // 8 and so 4.
        const int count = std::clamp(QThread::idealThreadCount() / 2, 2, 4);
        for (int i = 0; i < count; ++i)
            m_workers.push_back(std::make_unique<Worker>(i));
    }
    ~Pool()
    {
        // The workers must join their threads and free their multi handles before libcurl's global
        // cleanup.
        m_workers.clear();
        curl_global_cleanup();
    }
    Worker *next() { return m_workers[size_t(m_next++ % m_workers.size())].get(); }
    int size() const { return int(m_workers.size()); }

private:
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::atomic<unsigned> m_next{0};
};

Pool &pool()
{
    // Built on first use, so libcurl's global set-up and the threads start with the first transfer
    // or threadCount() call.
    static Pool instance;
    return instance;
}

bool hasHeader(const HttpHeaderList &headers, const char *name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Bytes a header value may not carry.
QByteArray headerSafe(QByteArray value)
{
    // A line break inside a value would start another header line. Each such byte becomes one
    // space, so the value keeps its length and stays on one line.
    for (char &c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return value;
}

// Unforced reports are dropped when the last one is under 50 ms old or neither count has changed;
// forced ones, at the end of the headers and of the transfer, go out regardless. The figures are
// copied into the queued call, because the transfer thread goes on changing them.
void postProgress(Shared *s, bool force)
{
    const qint64 received = s->result.bodyBytes;
    const qint64 sent = std::min(s->readPos, s->bodyTotal);
    if (!force && s->progressClock.isValid() && s->progressClock.elapsed() < kProgressIntervalMs)
        return;
    if (!force && received == s->lastReceived && sent == s->lastSent)
        return;
    s->progressClock.start();
    s->lastReceived = received;
    s->lastSent = sent;
    const qint64 total = s->result.contentLength;
    const qint64 sendTotal = s->request.hasBody ? s->bodyTotal : 0;
    s->post([received, total, sent, sendTotal](HttpTransfer *h) { emit h->progress(received, total, sent, sendTotal); });
}

// Takes one header line per call, as libcurl delivers them. Returning 0 makes libcurl abort with a
// write error; the flag set beforehand tells complete() the real cause.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *s = static_cast<Shared *>(user);
    const size_t n = size * count;
    s->anyReplyByte = true;
    s->headerBytes += qint64(n);
    if (s->headerBytes > HttpRequest::kMaxHeaderBytes) {
        s->headersTooLarge = true;
        return 0;
    }
    const QByteArray line(data, qsizetype(n));
    switch (HttpTransport::readReplyHeadLine(line, &s->head)) {
    case HttpTransport::HeadLine::InvalidStatus:
        s->invalidStatus = true;
        return 0;
    case HttpTransport::HeadLine::InvalidLength:
        s->invalidLength = true;
        return 0;
    case HttpTransport::HeadLine::StatusLine:
        // A new response (an interim one, a redirect or the final one).
        s->currentStatus = s->head.status;
        s->result.reason = s->head.reason;
        s->headersDone = false;
        return n;
    case HttpTransport::HeadLine::Field:
        s->result.contentEncoding = s->head.contentEncoding;
        return n;
    case HttpTransport::HeadLine::End:
        break;
    }
    if (s->currentStatus >= 200) {
        curl_off_t length = -1;
        curl_easy_getinfo(s->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const bool redirect = s->request.followRedirects && s->currentStatus >= 300 && s->currentStatus < 400;
        if (!redirect) {
            s->headersDone = true;
            s->result.contentLength = length;
            // The declared length is judged only where it equals what onBody() would count: with a
            // content coding it is the encoded size, while the limit applies to decoded bytes.
            // Error replies under failOnHttpError are left out, as libcurl does not deliver their
            // body.
            if (s->request.maxBodyBytes >= 0 && length > s->request.maxBodyBytes
                && (!s->request.failOnHttpError || s->currentStatus < 400)
                && s->result.contentEncoding.isEmpty()) {
                // Refused before a single body byte is taken.
                s->result.bodyTooLarge = true;
                return 0;
            }
            postProgress(s, true);
        }
    }
    return n;
}

// Hands what is pending to the sink; true when nothing is left.
bool flushPending(Shared *s)
{
    if (s->pending.isEmpty())
        return true;
    // The sink may take only a part: of 6384 pending bytes, 4000 taken leave 2384 at the front for
    // the next attempt, which keeps the order.
    const qint64 taken = s->request.sink->take(s->pending.constData(), s->pending.size());
    if (taken > 0)
        s->pending.remove(0, qsizetype(taken));
    return s->pending.isEmpty();
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *s = static_cast<Shared *>(user);
    const size_t n = size * count;
    s->anyReplyByte = true;
    if (s->request.sink) {
        if (s->result.sinkFailed)
            return 0;
        // Older bytes go first. On a pause libcurl keeps this chunk and delivers it again later,
        // which is why nothing of it has been counted yet.
        if (!flushPending(s)) {
            s->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
    }
    // Checked before the sink or the buffer sees the chunk, so neither gets a byte beyond the
    // limit. A negative limit means none.
    if (s->request.maxBodyBytes >= 0 && s->result.bodyBytes + qint64(n) > s->request.maxBodyBytes) {
        s->result.bodyTooLarge = true;
        return 0;
    }
    s->result.bodyBytes += qint64(n);
    if (s->request.sink) {
        // libcurl wants the whole chunk accepted, so the rest is parked: of 16384 bytes with 10000
        // taken, 6384 go to pending and n is still returned.
        const qint64 taken = s->request.sink->take(data, qint64(n));
        if (taken < qint64(n))
            s->pending.append(data + taken, qsizetype(qint64(n) - taken));
    } else {
        // A negative keepBodyBytes falls back to the body limit, and if that is negative too the
        // whole body is kept. Once enough is stored, further bytes are only counted.
        const qint64 keep = s->request.keepBodyBytes >= 0 ? s->request.keepBodyBytes : s->request.maxBodyBytes;
        if (keep < 0 || s->result.body.size() < keep)
            s->result.body.append(data, qsizetype(n));
    }
    postProgress(s, false);
    return n;
}

// Serves prefix, device and suffix as one stream, with readPos telling which part is next. With
// parts of 100, 1000 and 20 bytes, position 1100 is byte 0 of the suffix. One call can cross from
// part to part; at the total of 1120 it returns 0, which ends the body.
size_t onRead(char *buffer, size_t size, size_t count, void *user)
{
    auto *s = static_cast<Shared *>(user);
    const qint64 room = qint64(size * count);
    qint64 done = 0;
    const qint64 prefix = s->request.bodyPrefix.size();
    // The device is counted with its full size but read from its current position, so it has to be
    // handed over positioned at its start.
    const qint64 deviceSize = s->request.bodyDevice ? s->request.bodyDevice->size() : 0;
    while (done < room && s->readPos < s->bodyTotal) {
        if (s->readPos < prefix) {
            const qint64 n = std::min(room - done, prefix - s->readPos);
            memcpy(buffer + done, s->request.bodyPrefix.constData() + s->readPos, size_t(n));
            done += n;
            s->readPos += n;
        } else if (s->readPos < prefix + deviceSize) {
            const qint64 n = s->request.bodyDevice->read(buffer + done,
                                                         std::min(room - done, prefix + deviceSize - s->readPos));
            // The length has already been announced, so a device that ends early cannot be made
            // good; the upload is aborted and readFailed names the cause.
            if (n <= 0) {
                s->readFailed = true;
                return CURL_READFUNC_ABORT;
            }
            done += n;
            s->readPos += n;
        } else {
            const qint64 at = s->readPos - prefix - deviceSize;
            const qint64 n = std::min(room - done, qint64(s->request.bodySuffix.size()) - at);
            memcpy(buffer + done, s->request.bodySuffix.constData() + at, size_t(n));
            done += n;
            s->readPos += n;
        }
    }
    postProgress(s, false);
    return size_t(done);
}

// libcurl calls this when it has to send the body again, for example after some redirects. Only a
// return to the very start is supported, and the device and readPos have to move together.
int onSeek(void *user, curl_off_t offset, int origin)
{
    auto *s = static_cast<Shared *>(user);
    if (origin != SEEK_SET || offset != 0)
        return CURL_SEEKFUNC_CANTSEEK;
    if (s->request.bodyDevice && !s->request.bodyDevice->seek(0))
        return CURL_SEEKFUNC_FAIL;
    s->readPos = 0;
    return CURL_SEEKFUNC_OK;
}

// Runs on the thread that calls start(), before a worker knows the transfer. False only when
// libcurl gives no handle. The header list, the error buffer and the CA bundle live in Shared
// because libcurl keeps pointers to them instead of copies.
bool prepare(Shared *s)
{
    HttpRequest &r = s->request;
    s->easy = curl_easy_init();
    if (!s->easy)
        return false;
    CURL *e = s->easy;
    s->urlBytes = r.url.toEncoded(QUrl::RemoveFragment);
    curl_easy_setopt(e, CURLOPT_URL, s->urlBytes.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s->errorBuffer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, s);

    // Redirects: only when asked, at most 50, never to another scheme and
    // never from https down to http.
    const bool https = r.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(HttpRequest::kMaxRedirects));
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    // With 0, a POST answered with 301, 302 or 303 is followed by a GET without the body.
    curl_easy_setopt(e, CURLOPT_POSTREDIR, 0L);

    // TLS: one trust for every exchange, host name checked, 1.2 or newer.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    // A plain http request needs the bundle too when it follows redirects, since one may lead to
    // https.
    if (https || r.followRedirects)
        s->caBundle = trustedCaBundle();
    if (!s->caBundle.isEmpty()) {
        curl_blob blob{const_cast<char *>(s->caBundle.constData()), size_t(s->caBundle.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        // The trust may change (tests); the store is built from this bundle.
        curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }

    // Bounds: 60 s (by default) without a byte ends any transfer, connecting
    // and the TLS handshake included.
    const long stall = std::max(1, r.stallSeconds);
    // stall is at least 1, because libcurl reads 0 as no low-speed check and, for connecting, as
    // its own default.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, stall);
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 0L);
    // libcurl decodes every coding it knows; what is announced is the
    // request's own Accept-Encoding header or nothing.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 1L);
    // When set, a status of 400 or above ends with CURLE_HTTP_RETURNED_ERROR and no body, and
    // mapError() then judges by the status. Otherwise such a body is delivered like others.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, r.failOnHttpError ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, r.keepConnection ? 0L : 1L);

    s->proxyBytes = r.proxy.toUtf8();
    if (s->proxyBytes.isEmpty()) {
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        if (proxy.type() == QNetworkProxy::HttpProxy)
            s->proxyBytes = QStringLiteral("http://%1:%2").arg(proxy.hostName()).arg(proxy.port()).toUtf8();
    }
    // An empty proxy turns off the environment's proxy variables too.
    curl_easy_setopt(e, CURLOPT_PROXY, s->proxyBytes.constData());

    // Large bodies move in large pieces: fewer callbacks and system calls.
    if (r.sink)
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (r.bodyDevice)
        curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, s);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, s);

    s->bodyTotal = r.hasBody ? r.bodyPrefix.size() + (r.bodyDevice ? r.bodyDevice->size() : 0) + r.bodySuffix.size() : 0;
    if (r.method == "GET" && !r.hasBody) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (r.hasBody) {
        // A request with a body uses libcurl's POST path, and the custom request below replaces
        // just the word on the request line; a PUT, or a GET with a body, is sent that way.
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(e, CURLOPT_READDATA, s);
        curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, onSeek);
        curl_easy_setopt(e, CURLOPT_SEEKDATA, s);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(s->bodyTotal));
        if (r.method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.constData());
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.constData());
    }

    // The header lines, exactly these and in this order.
    // libcurl puts a Host header of its own (or the request's, moved) right
    // after the request line; where the request lists Host, its own Host
    // is turned off first so that the listed one keeps its place.
    HttpHeaderList lines;
    const bool ownHost = hasHeader(r.headers, "Host");
    if (ownHost)
        s->headerList = curl_slist_append(s->headerList, "Host:");
    bool lengthSent = false;
    for (const auto &h : r.headers) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            if (!r.hasBody || lengthSent)
                continue;
            // Always the body's own length, whatever a caller wrote.
            lines.append({h.first, QByteArray::number(s->bodyTotal)});
            lengthSent = true;
            continue;
        }
        lines.append({h.first, headerSafe(h.second)});
    }
    if (r.hasBody && !lengthSent)
        lines.append({"Content-Length", QByteArray::number(s->bodyTotal)});
    for (const auto &h : lines) {
        // In libcurl's list syntax a name followed by a semicolon sends the header with an empty
        // value, while a name with a bare colon would remove it.
        const QByteArray line = h.second.isEmpty() ? h.first + ';' : h.first + ": " + h.second;
        s->headerList = curl_slist_append(s->headerList, line.constData());
    }
    // Headers libcurl would add on its own: none of them goes out.
    for (const char *own : {"Accept", "Expect", "Content-Type", "Accept-Encoding", "User-Agent", "Connection",
                            "Transfer-Encoding", "Pragma", "Proxy-Connection"}) {
        if (!hasHeader(lines, own))
            s->headerList = curl_slist_append(s->headerList, (QByteArray(own) + ':').constData());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, s->headerList);
    return true;
}

// Sends the same request once more on the same easy handle. Taking it out of the multi handle and
// adding it back starts a new transfer; the counters and the result are reset so that nothing of
// the first try is added to the second. resent stays set, which limits this to one retry.
void Worker::restart(const std::shared_ptr<Shared> &s)
{
    curl_multi_remove_handle(m_multi, s->easy);
    s->inMulti = false;
    if (s->request.bodyDevice && !s->request.bodyDevice->seek(0)) {
        // resent is already true here, so complete() finishes the transfer instead of restarting
        // it.
        complete(s, CURLE_SEND_ERROR);
        return;
    }
    s->readPos = 0;
    s->result = HttpResult();
    s->headerBytes = 0;
    s->anyReplyByte = false;
    s->currentStatus = 0;
    s->head = HttpTransport::ReplyHead();
    s->headersDone = false;
    s->inMulti = true;
    curl_multi_add_handle(m_multi, s->easy);
}

// Runs after the sink has made room. Bytes still left over keep the transfer waiting for the next
// resume. If the network part was done, only completion remains; otherwise the paused receive goes
// on.
void Worker::resume(const std::shared_ptr<Shared> &s)
{
    if (s->ended || !s->request.sink)
        return;
    if (!flushPending(s.get()))
        return;
    if (s->finishCode >= 0) {
        complete(s, s->finishCode);
        return;
    }
    if (s->paused) {
        // Cleared first, because curl_easy_pause() may call onBody() before it returns, and that
        // can set the flag again.
        s->paused = false;
        curl_easy_pause(s->easy, CURLPAUSE_CONT);
    }
}

void Worker::complete(const std::shared_ptr<Shared> &s, int code)
{
    if (s->ended)
        return;
    // One resend when the peer closed without a word of answer, as browsers do.
    if ((code == CURLE_GOT_NOTHING || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR) && !s->anyReplyByte
        && !s->resent) {
        s->resent = true;
        restart(s);
        return;
    }
    if (code == CURLE_OK && s->request.sink && !s->pending.isEmpty() && !s->result.sinkFailed) {
        // The last bytes wait for room in the sink.
        s->finishCode = code;
        // The transfer stays in m_transfers, which keeps it alive until resume() or failSink()
        // completes it; the easy handle is kept for the queries below.
        if (s->inMulti) {
            curl_multi_remove_handle(m_multi, s->easy);
            s->inMulti = false;
        }
        if (!flushPending(s.get()))
            return;
    }

    HttpResult &result = s->result;
    long status = 0;
    curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &status);
    result.httpStatus = int(status);
    char *effective = nullptr;
    if (curl_easy_getinfo(s->easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.finalUrl = QUrl::fromEncoded(effective);
    QString detail = QString::fromUtf8(s->errorBuffer);
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        // The target of the refused redirect, made absolute; mapError() reads the scheme from it.
        if (!s->head.location.isEmpty())
            detail = result.finalUrl.resolved(QUrl::fromEncoded(s->head.location)).toString();
        else
            s->invalidStatus = true; // a status line libcurl could not read (taken for HTTP/0.9)
    }
    int mapped = code;
    if (code == CURLE_OK && !s->headersDone)
        mapped = CURLE_PARTIAL_FILE; // the connection ended inside the headers
    // The callbacks' own flags outrank libcurl's code, which for a header or body callback that
    // returned 0 is just CURLE_WRITE_ERROR. The negative numbers cannot collide with CURLcode
    // values; when several flags are set, the first in this order counts.
    if (s->headersTooLarge)
        mapped = -1;
    else if (s->invalidStatus)
        mapped = -2;
    else if (s->invalidLength)
        mapped = -6;
    else if (result.bodyTooLarge)
        mapped = -3;
    else if (s->readFailed)
        mapped = -4;
    else if (result.sinkFailed)
        mapped = -5;
    const HttpTransport::ErrorMapping error =
        HttpTransport::mapError(mapped, result.httpStatus, result.reason, s->request.url, detail);
    result.error = error.error;
    result.errorString = error.text;
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CACERT_BADFILE)
        qInfo().noquote() << "TLS refused for" << s->request.url.host() << ":" << detail;
    if (result.bodyTooLarge)
        qInfo().noquote() << "Reply from" << s->request.url.host() << "ended: body larger than"
                          << s->request.maxBodyBytes << "bytes";
    if (s->headersTooLarge)
        qInfo().noquote() << "Reply from" << s->request.url.host() << "ended: headers larger than"
                          << HttpRequest::kMaxHeaderBytes << "bytes";
    if (s->invalidStatus)
        qInfo().noquote() << "Reply from" << s->request.url.host() << "ended: invalid status line";
    if (s->invalidLength)
        qInfo().noquote() << "Reply from" << s->request.url.host() << "ended: invalid or conflicting Content-Length";

    // Removed before the last reports, so commands arriving later find it ended. Both reports are
    // queued from this thread to the handle's, so the final progress comes before finished.
    remove(s);
    postProgress(s.get(), true);
    const HttpResult copy = result;
    s->post([s, copy](HttpTransfer *h) {
        s->detach();
        emit h->finished(copy);
    });
    // The body device is not read any more.
    s->request.bodyDevice.reset();
}

} // namespace

HttpTransfer::HttpTransfer(QObject *parent) : QObject(parent) {}

HttpTransfer::~HttpTransfer()
{
    cancel();
}

// Blocks until the transfer thread has removed the transfer, so after the return no callback uses
// the sink or the device any more. Detaching comes first, so that even reports already queued are
// dropped. Not to be called on the transfer thread, such as from inside a sink's take(), as
// runAndWait() would wait for itself.
void HttpTransfer::cancel()
{
    if (!m_shared)
        return;
    std::shared_ptr<Shared> s = m_shared;
    s->detach();
    if (s->worker) {
        s->worker->runAndWait([w = s->worker, s] {
            if (!s->ended)
                w->remove(s);
            s->request.bodyDevice.reset();
        });
    }
}

void HttpTransfer::resume()
{
    std::shared_ptr<Shared> s = m_shared;
    if (s && s->worker)
        s->worker->queue([w = s->worker, s] { w->resume(s); });
}

// The returned function holds the shared state and not the handle, so it can outlive the handle
// and need not run on its thread; for an ended transfer Worker::resume() returns at once.
std::function<void()> HttpTransfer::resumer() const
{
    std::shared_ptr<Shared> s = m_shared;
    return [s] {
        if (s && s->worker)
            s->worker->queue([w = s->worker, s] { w->resume(s); });
    };
}

void HttpTransfer::failSink()
{
    std::shared_ptr<Shared> s = m_shared;
    if (!s || !s->worker)
        return;
    // Pending bytes are dropped and finishCode is reset, since there is nowhere left to put them.
    // While the transfer is attached to libcurl, onBody() ends it by returning 0 once sinkFailed
    // is set.
    s->worker->queue([w = s->worker, s] {
        if (s->ended)
            return;
        s->result.sinkFailed = true;
        s->pending.clear();
        s->finishCode = -1;
        if (s->paused) {
            s->paused = false;
            curl_easy_pause(s->easy, CURLPAUSE_CONT); // the next body byte ends it
        }
        // The network part is already over, so no callback will come to end it.
        if (!s->inMulti)
            w->complete(s, CURLE_WRITE_ERROR);
    });
}

namespace HttpTransport {

// Returns a handle even when prepare() fails: that failure too arrives as a queued finished
// signal, so the caller can connect after this call. The handle's thread needs an event loop for
// the delivery.
HttpTransfer *start(HttpRequest &&request, QObject *parent)
{
    auto *handle = new HttpTransfer(parent);
    auto s = std::make_shared<Shared>();
    s->request = std::move(request);
    s->handle = handle;
    handle->m_shared = s;
    if (!prepare(s.get())) {
        const HttpResult failed{QNetworkReply::UnknownNetworkError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Unknown error"))};
        s->post([s, failed](HttpTransfer *h) {
            s->detach();
            emit h->finished(failed);
        });
        return handle;
    }
    Worker *worker = pool().next();
    s->worker = worker;
    worker->queue([worker, s] { worker->add(s); });
    return handle;
}

// Reads one line into head, which carries over from line to line and is cleared at each status
// line. Fields of no interest and lines without a name before a colon are passed over as Field.
HeadLine readReplyHeadLine(const QByteArray &rawLine, ReplyHead *head)
{
    const QByteArray line = rawLine.trimmed();
    if (line.startsWith("HTTP/")) {
        *head = ReplyHead();
        const QList<QByteArray> parts = line.split(' ');
        bool ok = false;
        const QByteArray code = parts.value(1);
        // Exactly three characters giving 100 to 599: codes of 20 or 2000 are invalid, and so is a
        // double space before the code, which makes the second part empty.
        head->status = code.size() == 3 ? code.toInt(&ok) : 0;
        if (!ok || head->status < 100 || head->status > 599)
            return HeadLine::InvalidStatus;
        // Cut from the line and not from parts, to keep its spaces: in HTTP/1.1 404 Not Found the
        // second space is at index 12, so the reason starts at 13.
        if (parts.size() >= 3)
            head->reason = line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1);
        return HeadLine::StatusLine;
    }
    if (line.isEmpty())
        return HeadLine::End;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return HeadLine::Field;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0) {
        head->contentEncoding = value;
    } else if (name.compare("Location", Qt::CaseInsensitive) == 0) {
        head->location = value;
    } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        // Digits only, within range, and every copy the same: anything else
        // leaves the body's end unknown.
        const qint64 length = parseContentLength(value);
        if (length < 0 || (head->contentLength >= 0 && head->contentLength != length))
            return HeadLine::InvalidLength;
        head->contentLength = length;
    }
    return HeadLine::Field;
}

// Takes at most 18 digits, because 999999999999999999 still fits a qint64 and the sum cannot
// overflow. The text 120 runs through 1, 12 and 120; signs, spaces and commas give -1.
qint64 parseContentLength(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 18)
        return -1;
    qint64 length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

int threadCount()
{
    return pool().size();
}

// Takes a libcurl code or one of complete()'s negative ones. CURLE_OK and
// CURLE_HTTP_RETURNED_ERROR go on to the status, so a 404 gives the same error whether or not
// failOnHttpError is set. For CURLE_UNSUPPORTED_PROTOCOL detail has to be the redirect's target
// URL; elsewhere it is only text to append.
ErrorMapping mapError(int code, int httpStatus, const QByteArray &reason, const QUrl &url, const QString &detail)
{
    using E = QNetworkReply::NetworkError;
    const auto withDetail = [&detail](const QString &text) {
        return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
    };
    switch (code) {
    case CURLE_OK:
    case CURLE_HTTP_RETURNED_ERROR:
        break; // judged by the status below
    case -1: return {E::ProtocolFailure, QStringLiteral("Reply headers too large")};
    case -2: return {E::ProtocolFailure, QStringLiteral("Invalid HTTP status line")};
    case -3: return {E::ProtocolFailure, QStringLiteral("Reply body too large")};
    case -4: return {E::UnknownNetworkError, QStringLiteral("Unable to read the data to send")};
    case -5: return {E::UnknownNetworkError, QStringLiteral("Unable to write the received data")};
    case -6: return {E::ProtocolFailure, QStringLiteral("Invalid or conflicting Content-Length")};
    case CURLE_COULDNT_CONNECT: return {E::ConnectionRefusedError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Connection refused"))};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {E::HostNotFoundError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Host %1 not found")).arg(url.host())};
    case CURLE_COULDNT_RESOLVE_PROXY: return {E::ProxyNotFoundError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Proxy not found"))};
    case CURLE_OPERATION_TIMEDOUT: return {E::TimeoutError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Socket operation timed out"))};
    case CURLE_ABORTED_BY_CALLBACK: return {E::OperationCanceledError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Operation canceled"))};
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return {E::RemoteHostClosedError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Connection closed"))};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return {E::SslHandshakeFailedError, withDetail(trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "SSL handshake failed")))};
    case CURLE_TOO_MANY_REDIRECTS: return {E::TooManyRedirectsError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Too many redirects"))};
    case CURLE_UNSUPPORTED_PROTOCOL: {
        const QUrl target(detail);
        if (url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http"))
            return {E::InsecureRedirectError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Insecure redirect"))};
        return {E::ProtocolUnknownError, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Protocol \"%1\" is unknown")).arg(target.scheme())};
    }
    case CURLE_URL_MALFORMAT: return {E::ProtocolUnknownError, withDetail(QStringLiteral("Invalid URL"))};
    case CURLE_BAD_CONTENT_ENCODING:
        return {E::ProtocolFailure, QStringLiteral("Reply body could not be decoded")};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return {E::ProtocolFailure, withDetail(QStringLiteral("Invalid reply"))};
    case CURLE_WRITE_ERROR: return {E::UnknownNetworkError, QStringLiteral("Unable to write the received data")};
    case CURLE_READ_ERROR:
        return {E::UnknownNetworkError, QStringLiteral("Unable to read the data to send")};
    default:
        return {E::UnknownNetworkError,
                withDetail(QString::fromUtf8(curl_easy_strerror(CURLcode(code))))};
    }
    // A redirect that was not followed, such as 302, counts as success here.
    if (httpStatus < 400)
        return {E::NoError, QString()};
    // The class of the status gives the default: 502 stays UnknownServerError and 422
    // UnknownContentError, while the codes listed below get their own.
    E error = httpStatus >= 500 ? E::UnknownServerError : E::UnknownContentError;
    switch (httpStatus) {
    case 400:
    case 418: error = E::ProtocolInvalidOperationError; break;
    case 401: error = E::AuthenticationRequiredError; break;
    case 403: error = E::ContentAccessDenied; break;
    case 404: error = E::ContentNotFoundError; break;
    case 405: error = E::ContentOperationNotPermittedError; break;
    case 407: error = E::ProxyAuthenticationRequiredError; break;
    case 409: error = E::ContentConflictError; break;
    case 410: error = E::ContentGoneError; break;
    case 500: error = E::InternalServerError; break;
    case 501: error = E::OperationNotImplementedError; break;
    case 503: error = E::ServiceUnavailableError; break;
    default: break;
    }
    return {error, trNetwork(QT_TRANSLATE_NOOP("QNetworkReply", "Error transferring %1 - server replied: %2"))
                       .arg(url.toString(), QString::fromLatin1(reason))};
}

} // namespace HttpTransport
