#include "foundation/FileDownloader.h"

#include "foundation/DirectFileGet.h"
#include "foundation/HashingFileWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

#include <limits>

namespace {

// What the network thread may read ahead of this thread: bounds memory
// when writing and hashing fall behind a fast link (the writer adds its
// own few blocks).
constexpr qint64 kReadAheadBytes = 8 * 1024 * 1024;

QThreadStorage<QNetworkAccessManager *> &sharedManagers()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    return managers;
}

QString &sharedAgentText()
{
    static QString text;
    return text;
}

QString partialFileName(const QString &fileName)
{
    return fileName + QStringLiteral(".part");
}

} // namespace

FileDownloader::FileDownloader(int instance, bool useReplyTimer, const QUrl &url,
                               const QString &agentDetails, const QString &fileName,
                               const QByteArray &expectedDigest, QObject *parent)
    : QObject(parent)
    , m_instance(instance)
    , m_useReplyTimer(useReplyTimer)
    , m_url(url)
    , m_agentDetails(agentDetails)
    , m_fileName(fileName)
    , m_expectedDigest(expectedDigest)
    , m_memoryOnly(fileName.isEmpty())
    , m_manager(fileName.isEmpty() ? sharedManager() : new QNetworkAccessManager(this))
{
    // An empty proxy of the default type: the application-wide proxy applies.
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    if (m_useReplyTimer) {
        m_replyTimer = new QTimer(this);
        m_replyTimer->setSingleShot(true);
        m_replyTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
        m_replyTimer->setInterval(kDefaultReplyTimeoutMs);
        connect(m_replyTimer, &QTimer::timeout, this, &FileDownloader::onReplyTimeout);
    }
}

FileDownloader::~FileDownloader()
{
    releaseReply();
    closeAndRemoveOutputFile();
}

void FileDownloader::setSharedAgentDetails(const QString &details)
{
    sharedAgentText() = details;
}

QString FileDownloader::sharedAgentDetails()
{
    return sharedAgentText();
}

QNetworkAccessManager *FileDownloader::sharedManager()
{
    QThreadStorage<QNetworkAccessManager *> &managers = sharedManagers();
    if (!managers.hasLocalData()) {
        auto *manager = new QNetworkAccessManager;
        manager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        // The storage deletes it when the thread ends. The main thread's goes
        // at the start of the application object's destruction (replacing it
        // deletes it): its network thread closes the kept-alive HTTPS
        // connections while the application is still there, not after.
        if (QCoreApplication *app = QCoreApplication::instance(); app && app->thread() == QThread::currentThread())
            qAddPostRoutine([] { sharedManagers().setLocalData(nullptr); });
        managers.setLocalData(manager);
    }
    return managers.localData();
}

QString FileDownloader::speedText(double bytesPerSecond)
{
    QString unit;
    double speed = bytesPerSecond;
    if (speed < 1024) {
        unit = tr("bytes/sec", "download speed");
    } else if (speed < 1024 * 1024) {
        speed /= 1024;
        unit = tr("kB/s", "download speed");
    } else {
        speed /= 1024 * 1024;
        unit = tr("MB/s", "download speed");
    }
    return tr("%1 %2", "1=download speed 2=speed units").arg(speed, 3, 'f', 1).arg(unit);
}

QByteArray FileDownloader::downloadedData() const
{
    return m_memoryBuffer;
}

void FileDownloader::setReplyTimeoutMs(int ms)
{
    if (m_replyTimer)
        m_replyTimer->setInterval(ms);
}

void FileDownloader::start()
{
    m_hash.reset();
    m_memoryBuffer.clear();
    releaseReply();
    m_networkError = 0;
    m_bytesReceived = 0;
    m_bodyBytes = 0;
    m_bytesTotal = 0;
    m_progressMessage.clear();

    if (!m_memoryOnly) {
        closeAndRemoveOutputFile();
        // The body is written under a temporary name and renamed into place
        // when complete, so a half-written file never carries the real name.
        QFile::remove(partialFileName(m_fileName));
        if (QFile::exists(m_fileName) && !QFile::remove(m_fileName)) {
            m_status = DOWNLOAD_OLD_FILE_NOT_DELETABLE;
            emit statusChanged(m_instance, m_status);
            return;
        }
        m_writer = new HashingFileWriter(HashingFileWriter::kDefaultBlockBytes, HashingFileWriter::kDefaultBlocks, this);
        connect(m_writer, &HashingFileWriter::blockFreed, this, &FileDownloader::onWriterBlockFreed);
        if (!m_writer->open(partialFileName(m_fileName))) {
            delete m_writer;
            m_writer = nullptr;
            m_status = DOWNLOAD_FILE_NOT_WRITABLE;
            emit statusChanged(m_instance, m_status);
            return;
        }
    }

    QNetworkRequest request(m_url);
    QByteArray userAgent;
    if (!m_agentDetails.isEmpty()) {
        m_agentDetails.remove(QLatin1Char('"'));
        // A header value must not carry line breaks.
        QString agent = m_agentDetails;
        for (QChar &c : agent) {
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        }
        userAgent = QStringLiteral("Mozilla/5.0 (%1)").arg(agent.trimmed()).toLocal8Bit();
        request.setRawHeader("User-Agent", userAgent);
    }

    m_finishPending = false;
    if (!m_memoryOnly && DirectFileGet::canHandle(m_url)) {
        // Files are received on a thread of their own straight into the
        // writer's blocks: over TLS the network access manager's hand-over
        // between threads costs more than the transfer itself.
        m_status = DOWNLOAD_OK;
        m_direct = new DirectFileGet(m_url, userAgent, m_writer, this);
        const quint64 serial = ++m_directSerial;
        connect(m_direct, &DirectFileGet::progress, this, [this, serial](qint64 received, qint64 total) {
            if (serial == m_directSerial && m_direct)
                downloadProgress(received, total);
        });
        connect(m_direct, &DirectFileGet::finished, this,
                [this, serial](int networkError, bool writeFailed, qint64 bodyBytes) {
                    if (serial == m_directSerial && m_direct)
                        directFinished(networkError, writeFailed, bodyBytes);
                });
        m_elapsed.start();
        if (m_replyTimer)
            m_replyTimer->start();
        m_direct->start();
        return;
    }

    if (m_memoryOnly) {
        // Probes go to a thousand hosts through one shared manager: no idle
        // connection is kept to each of them.
        request.setRawHeader("Connection", "close");
    }

    m_status = DOWNLOAD_OK;
    m_reply = m_manager->get(request);
    if (!m_memoryOnly)
        m_reply->setReadBufferSize(kReadAheadBytes);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &FileDownloader::downloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownloader::downloadFinished);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownloader::downloadReadyRead);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &FileDownloader::downloadError);
    m_elapsed.start();
    if (m_replyTimer)
        m_replyTimer->start();
}

void FileDownloader::cancel()
{
    if (!m_reply && !m_direct) {
        closeAndRemoveOutputFile();
        return;
    }
    // Ends the transfer here and now: exactly one final status, 10003.
    releaseReply();
    closeAndRemoveOutputFile();
    if (m_networkError == 0)
        m_networkError = QNetworkReply::OperationCanceledError;
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_progressMessage.clear();
    m_status = DOWNLOAD_NETWORK_FAILURE;
    emit statusChanged(m_instance, m_status);
}

void FileDownloader::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (m_replyTimer)
        m_replyTimer->stop();

    // The signal carries 32-bit values: bodies beyond 2 GiB are reported in
    // larger units, the same for both values, so percentages stay right.
    qint64 value = bytesReceived;
    qint64 total = bytesTotal;
    while (value > std::numeric_limits<int>::max() || total > std::numeric_limits<int>::max()) {
        value >>= 1;
        total >>= 1;
    }
    m_bytesReceived = int(value);
    m_bytesTotal = int(total);

    const qint64 ms = m_elapsed.isValid() ? m_elapsed.elapsed() : 0;
    if (ms > 0)
        m_progressMessage = speedText(double(bytesReceived) * 1000.0 / double(ms));
    emit progressChanged(m_instance, m_bytesReceived, m_bytesTotal, m_progressMessage);
}

void FileDownloader::downloadReadyRead()
{
    if (m_replyTimer)
        m_replyTimer->stop();
    if (!m_reply)
        return;

    if (m_memoryOnly) {
        const QByteArray chunk = m_reply->readAll();
        if (m_memoryBuffer.size() >= kMemoryLimitBytes)
            return;
        m_memoryBuffer.append(chunk);
        m_hash.addData(chunk);
        return;
    }

    if (!m_writer) {
        // The output was already dropped after an error; just drain.
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    // Only copying happens here; the writer's thread digests and writes.
    // With every block in flight the rest waits in the reply, whose bounded
    // buffer then holds the network thread back too.
    for (;;) {
        qint64 space = 0;
        char *to = m_writer->writePointer(&space);
        if (!to) {
            if (m_writer->failed())
                fail(DOWNLOAD_FILE_NOT_WRITABLE);
            return;
        }
        const qint64 n = m_reply->read(to, space);
        if (n <= 0)
            break;
        m_writer->commit(n);
        m_bodyBytes += n;
    }
}

void FileDownloader::onWriterBlockFreed()
{
    if (!m_reply || !m_writer)
        return;
    if (m_writer->failed()) {
        fail(DOWNLOAD_FILE_NOT_WRITABLE);
        return;
    }
    if (m_reply->bytesAvailable() > 0)
        downloadReadyRead();
    if (m_finishPending && m_reply && m_reply->bytesAvailable() == 0)
        completeDownload();
}

void FileDownloader::downloadError(QNetworkReply::NetworkError error)
{
    // The first error wins: an abort after the time-out must keep code 4.
    if (m_networkError == 0)
        m_networkError = int(error);
    if (m_replyTimer)
        m_replyTimer->stop();
    closeAndRemoveOutputFile();
}

void FileDownloader::downloadFinished()
{
    if (!m_reply)
        return;
    // Anything still buffered in the reply belongs to the body.
    if (m_reply->bytesAvailable() > 0)
        downloadReadyRead();
    if (!m_reply)
        return; // a write failure has already been reported
    if (m_writer && m_reply->bytesAvailable() > 0 && m_reply->error() == QNetworkReply::NoError) {
        // Every write block is in flight: the rest follows when one is free.
        m_finishPending = true;
        return;
    }
    completeDownload();
}

void FileDownloader::completeDownload()
{
    if (!m_reply)
        return;
    m_finishPending = false;
    m_status = DOWNLOAD_OK;
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_progressMessage.clear();
    if (m_replyTimer)
        m_replyTimer->stop();

    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    if (m_networkError == 0 && reply->error() != QNetworkReply::NoError)
        m_networkError = int(reply->error());
    // A body shorter (or longer) than announced is never a complete file,
    // whatever the network layer made of the closed connection.
    if (m_networkError == 0 && !m_memoryOnly && m_writer) {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && reply->rawHeader("Content-Encoding").isEmpty() && announced != m_bodyBytes) {
            qInfo().noquote() << "Download" << m_url.toString() << "ended after" << m_bodyBytes << "of" << announced
                              << "bytes.";
            m_networkError = QNetworkReply::RemoteHostClosedError;
        }
    }

    deliverResult();
}

void FileDownloader::directFinished(int networkError, bool writeFailed, qint64 bodyBytes)
{
    stopDirect();
    if (m_replyTimer)
        m_replyTimer->stop();
    m_bodyBytes = bodyBytes;
    if (writeFailed) {
        fail(DOWNLOAD_FILE_NOT_WRITABLE);
        return;
    }
    if (m_networkError == 0)
        m_networkError = networkError;
    if (m_networkError == 0)
        downloadProgress(bodyBytes, bodyBytes);
    m_status = DOWNLOAD_OK;
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_progressMessage.clear();
    deliverResult();
}

void FileDownloader::stopDirect()
{
    if (!m_direct)
        return;
    DirectFileGet *direct = m_direct;
    m_direct = nullptr;
    ++m_directSerial;
    direct->disconnect(this);
    direct->cancel(); // waits for its thread: the writer has no other producer after this
    direct->deleteLater();
}

void FileDownloader::deliverResult()
{
    QByteArray digest;
    if (!m_memoryOnly && m_writer) {
        if (m_networkError != 0) {
            closeAndRemoveOutputFile();
        } else {
            // Waits for at most the few blocks still in flight.
            if (!m_writer->finish()) {
                closeAndRemoveOutputFile();
                m_status = DOWNLOAD_FILE_NOT_WRITABLE;
                emit statusChanged(m_instance, m_status);
                return;
            }
            digest = m_writer->digest();
            // Complete: give it its real name (kept even on a digest mismatch,
            // the caller decides; it never passes a digest test then).
            QFile::remove(m_fileName);
            if (!QFile::rename(partialFileName(m_fileName), m_fileName)) {
                closeAndRemoveOutputFile();
                m_status = DOWNLOAD_FILE_NOT_WRITABLE;
                emit statusChanged(m_instance, m_status);
                return;
            }
            delete m_writer;
            m_writer = nullptr;
        }
    } else {
        digest = m_hash.result();
    }

    if (m_networkError != 0)
        m_status = DOWNLOAD_NETWORK_FAILURE;
    else if (!m_expectedDigest.isEmpty() && digest != m_expectedDigest)
        m_status = DOWNLOAD_CHECKSUM_FAILED;
    emit statusChanged(m_instance, m_status);
}

void FileDownloader::onReplyTimeout()
{
    if (m_direct) {
        stopDirect();
        m_networkError = QNetworkReply::TimeoutError;
        closeAndRemoveOutputFile();
        m_status = DOWNLOAD_NETWORK_FAILURE;
        emit statusChanged(m_instance, m_status);
        return;
    }
    if (!m_reply)
        return;
    m_networkError = QNetworkReply::TimeoutError;
    closeAndRemoveOutputFile();
    m_reply->abort(); // its error and finished notifications report 10003
}

void FileDownloader::fail(int status)
{
    releaseReply();
    closeAndRemoveOutputFile();
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_progressMessage.clear();
    m_status = status;
    emit statusChanged(m_instance, m_status);
}

void FileDownloader::releaseReply()
{
    if (m_replyTimer)
        m_replyTimer->stop();
    stopDirect();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void FileDownloader::closeAndRemoveOutputFile()
{
    m_finishPending = false;
    if (!m_writer)
        return;
    m_writer->abort();
    m_writer->disconnect(this);
    delete m_writer;
    m_writer = nullptr;
    QFile::remove(partialFileName(m_fileName));
}
