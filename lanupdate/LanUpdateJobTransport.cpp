#include "lanupdate/LanUpdateJobTransport.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QHash>
#include <QThread>
#include <utility>

#include "lanupdate/HttpUploadClient.h"

namespace {
// File bodies go on a socket of their own, in large writes. Where the
// manager would go through a proxy (one the application set, or the system's
// for this address), they go through the manager.
bool usesOwnSocket(const TransportRequest &r)
{
    if (!r.formFile && !r.bodyDevice)
        return false;
    const QUrl url = r.request.url();
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    const QNetworkProxy::ProxyType proxy = proxies.isEmpty() ? QNetworkProxy::NoProxy : proxies.first().type();
    return proxy == QNetworkProxy::NoProxy || proxy == QNetworkProxy::DefaultProxy;
}
} // namespace

// Lives on the transport's thread; everything it owns is created there.
class LanUpdateJobTransport::Worker final : public QObject
{
public:
    explicit Worker(LanUpdateJobTransport *owner) : m_owner(owner) {}

    void start(quint64 id, const TransportRequest &r)
    {
        if (usesOwnSocket(r)) {
            startUpload(id, r);
            return;
        }
        if (!m_manager) {
            m_manager = new QNetworkAccessManager(this);
            m_manager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        }
        QNetworkReply *reply = nullptr;
        if (r.formFile) {
            auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, r.formDisposition);
            part.setBodyDevice(r.formFile);
            r.formFile->setParent(multiPart);
            multiPart->append(part);
            reply = m_manager->post(r.request, multiPart);
            multiPart->setParent(reply);
        } else if (r.verb == "GET") {
            reply = m_manager->get(r.request);
        } else if (r.bodyDevice) {
            reply = m_manager->sendCustomRequest(r.request, r.verb, r.bodyDevice);
            r.bodyDevice->setParent(reply);
        } else {
            reply = m_manager->sendCustomRequest(r.request, r.verb, r.body);
        }
        m_replies.insert(id, reply);
        LanUpdateJobTransport *owner = m_owner;
        if (r.formFile || r.bodyDevice) {
            connect(reply, &QNetworkReply::uploadProgress, this, [owner, id](qint64 sent, qint64 total) {
                QMetaObject::invokeMethod(owner, [owner, id, sent, total] { emit owner->uploadProgress(id, sent, total); },
                                          Qt::QueuedConnection);
            });
            connect(reply, &QNetworkReply::errorOccurred, this, [owner, id, reply](QNetworkReply::NetworkError code) {
                const QString text = reply->errorString();
                QMetaObject::invokeMethod(owner, [owner, id, code, text] { emit owner->uploadFailed(id, code, text); },
                                          Qt::QueuedConnection);
            });
        }
        connect(reply, &QNetworkReply::finished, this, [this, owner, id, reply] {
            UpdateReply result;
            result.error = reply->error();
            result.errorString = reply->errorString();
            result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.contentEncoding = reply->rawHeader("Content-Encoding");
            if (reply->isOpen()) // not after an abort
                result.body = reply->readAll();
            m_replies.remove(id);
            reply->deleteLater();
            QMetaObject::invokeMethod(owner, [owner, id, result] { emit owner->finished(id, result); },
                                      Qt::QueuedConnection);
        });
    }

    void startUpload(quint64 id, const TransportRequest &r)
    {
        // The manager would have sent the upload on its idle connection to the
        // display; it closes instead, so that the display never holds more
        // connections from the job than before.
        if (m_manager)
            m_manager->clearConnectionCache();
        HeaderList headers;
        for (const QByteArray &name : r.request.rawHeaderList())
            headers.append({name, r.request.rawHeader(name)});
        QIODevice *body = r.formFile ? r.formFile : r.bodyDevice;
        auto *upload = new HttpUploadClient(r.request.url(), r.verb, headers, body,
                                            r.formFile ? r.formDisposition : QString(), this);
        m_uploads.insert(id, upload);
        LanUpdateJobTransport *owner = m_owner;
        connect(upload, &HttpUploadClient::uploadProgress, this, [owner, id](qint64 sent, qint64 total) {
            QMetaObject::invokeMethod(owner, [owner, id, sent, total] { emit owner->uploadProgress(id, sent, total); },
                                      Qt::QueuedConnection);
        });
        connect(upload, &HttpUploadClient::errorOccurred, this,
                [owner, id](QNetworkReply::NetworkError code, const QString &text) {
                    QMetaObject::invokeMethod(owner, [owner, id, code, text] { emit owner->uploadFailed(id, code, text); },
                                              Qt::QueuedConnection);
                });
        connect(upload, &HttpUploadClient::finished, this, [this, owner, id, upload](const UpdateReply &result) {
            m_uploads.remove(id);
            upload->deleteLater();
            QMetaObject::invokeMethod(owner, [owner, id, result] { emit owner->finished(id, result); },
                                      Qt::QueuedConnection);
        });
        upload->start();
    }

    void abort(quint64 id)
    {
        if (QNetworkReply *reply = m_replies.take(id))
            reply->abort(); // finished() still runs and deletes it later
        if (HttpUploadClient *upload = m_uploads.take(id))
            upload->abort(); // reports its end, then goes
    }

    // Runs last on the thread: nothing may outlive it there.
    void shutdown()
    {
        const auto replies = std::exchange(m_replies, {});
        for (QNetworkReply *reply : replies)
            reply->abort();
        const auto uploads = std::exchange(m_uploads, {});
        for (HttpUploadClient *upload : uploads)
            delete upload; // closes its connection; reports nothing more
        delete m_manager; // deletes its replies and their bodies
        m_manager = nullptr;
    }

private:
    LanUpdateJobTransport *m_owner;
    QNetworkAccessManager *m_manager = nullptr;
    QHash<quint64, QNetworkReply *> m_replies; // in flight, by id
    QHash<quint64, HttpUploadClient *> m_uploads; // file bodies in flight, by id
};

LanUpdateJobTransport::LanUpdateJobTransport(QObject *parent) : QObject(parent) {}

LanUpdateJobTransport::~LanUpdateJobTransport()
{
    if (!m_thread)
        return;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker; // its thread has ended; it owns nothing any more
    delete m_thread;
}

void LanUpdateJobTransport::ensureThread()
{
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("update transfer"));
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

quint64 LanUpdateJobTransport::send(TransportRequest &&request)
{
    ensureThread();
    const quint64 id = ++m_lastId;
    // Bodies are read on the transport's thread from now on.
    if (request.bodyDevice)
        request.bodyDevice->moveToThread(m_thread);
    if (request.formFile)
        request.formFile->moveToThread(m_thread);
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id, r = std::move(request)] { worker->start(id, r); }, Qt::QueuedConnection);
    return id;
}

void LanUpdateJobTransport::abort(quint64 id)
{
    if (!m_thread)
        return;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, id] { worker->abort(id); }, Qt::QueuedConnection);
}
