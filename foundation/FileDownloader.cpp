#include "foundation/FileDownloader.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QTimer>

#include <limits>

namespace {

// Large blocks keep the number of write calls low on fast links.
constexpr qsizetype kWriteBlockBytes = 4 * 1024 * 1024;
// What the network thread may read ahead of the GUI thread: bounds memory
// when writing and hashing fall behind a fast link.
constexpr qint64 kReadAheadBytes = 8 * 1024 * 1024;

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
    , m_manager(new QNetworkAccessManager(this))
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
        m_file = new QFile(partialFileName(m_fileName), this);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            delete m_file;
            m_file = nullptr;
            m_status = DOWNLOAD_FILE_NOT_WRITABLE;
            emit statusChanged(m_instance, m_status);
            return;
        }
        m_chunk.resize(kWriteBlockBytes);
    }

    QNetworkRequest request(m_url);
    if (!m_agentDetails.isEmpty()) {
        m_agentDetails.remove(QLatin1Char('"'));
        // A header value must not carry line breaks.
        QString agent = m_agentDetails;
        for (QChar &c : agent) {
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        }
        request.setRawHeader("User-Agent",
                             QStringLiteral("Mozilla/5.0 (%1)").arg(agent.trimmed()).toLocal8Bit());
    }

    m_status = DOWNLOAD_OK;
    m_fill = 0;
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
    if (!m_reply) {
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

    if (!m_file) {
        // The output was already dropped after an error; just drain.
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    for (;;) {
        const qint64 room = m_chunk.size() - m_fill;
        const qint64 n = m_reply->read(m_chunk.data() + m_fill, room);
        if (n <= 0)
            break;
        m_hash.addData(QByteArrayView(m_chunk.constData() + m_fill, n));
        m_fill += n;
        if (m_fill == m_chunk.size() && !flushChunk()) {
            fail(DOWNLOAD_FILE_NOT_WRITABLE);
            return;
        }
    }
}

bool FileDownloader::flushChunk()
{
    if (m_fill == 0 || !m_file)
        return true;
    const qint64 written = m_file->write(m_chunk.constData(), m_fill);
    const bool ok = written == m_fill;
    m_fill = 0;
    return ok;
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

    if (!m_memoryOnly && m_file) {
        const bool flushed = flushChunk();
        const bool closed = flushed && m_file->flush();
        m_file->close();
        if (m_networkError == 0 && (!flushed || !closed)) {
            closeAndRemoveOutputFile();
            m_status = DOWNLOAD_FILE_NOT_WRITABLE;
            emit statusChanged(m_instance, m_status);
            return;
        }
        if (m_networkError == 0) {
            // Complete: give it its real name (kept even on a digest mismatch,
            // the caller decides; it never passes a digest test then).
            QFile::remove(m_fileName);
            if (!m_file->rename(m_fileName)) {
                closeAndRemoveOutputFile();
                m_status = DOWNLOAD_FILE_NOT_WRITABLE;
                emit statusChanged(m_instance, m_status);
                return;
            }
            delete m_file;
            m_file = nullptr;
        } else {
            closeAndRemoveOutputFile();
        }
    }

    if (m_networkError != 0)
        m_status = DOWNLOAD_NETWORK_FAILURE;
    else if (!m_expectedDigest.isEmpty() && m_hash.result() != m_expectedDigest)
        m_status = DOWNLOAD_CHECKSUM_FAILED;
    emit statusChanged(m_instance, m_status);
}

void FileDownloader::onReplyTimeout()
{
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
    m_fill = 0;
    if (!m_file)
        return;
    m_file->close();
    m_file->remove();
    delete m_file;
    m_file = nullptr;
}
