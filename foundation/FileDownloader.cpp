/*
 * Fetches one URL through HttpTransport, either into memory or through a HashingFileWriter into a
 * ".part" file that gets its real name once complete. start() wires writer, sink and transfer
 * together; body bytes then flow through WriterSink, while progress and the result come back to
 * FileDownloader. An attempt ends in transferFinished(), fail(), onReplyTimeout() or cancel(),
 * which give up m_transfer and emit a status. A null m_transfer therefore means that nothing is
 * running, and late callbacks test for it. Teardown has a fixed order: releaseTransfer() stops the
 * producer before closeAndRemoveOutputFile() deletes the writer and the sink.
 */
#include "foundation/FileDownloader.h"

#include "foundation/HashingFileWriter.h"
#include "foundation/HttpTransport.h"

#include <QFile>
#include <QTimer>
#include <QtDebug>

#include <cstring>
#include <limits>
#include <mutex>

namespace {

QString &sharedAgentText()
{
    static QString text;
    return text;
}

// Opening, renaming and removing must agree on this name. Only a suffix is added, so the final
// rename stays within one directory.
QString partialFileName(const QString &fileName)
{
    return fileName + QStringLiteral(".part");
}

} // namespace

// Copies the body from libcurl's buffer straight into the writer's blocks on
// the transfer thread; when every block is in flight the transfer pauses
// until the writer frees one.
class FileDownloader::WriterSink final : public HttpBodySink
{
public:
    // The writer is borrowed: FileDownloader deletes it and drops the sink right afterwards.
    explicit WriterSink(HashingFileWriter *writer) : m_writer(writer) {}

    // Returns how many bytes were accepted, which is less than size when the writer has no block
    // to give. For 16384 bytes with 10000 left in the block, the first pass copies 10000; the
    // second copies 6384 if writePointer() yields more space, otherwise 10000 is returned.
    qint64 take(const char *data, qint64 size) override
    {
        qint64 taken = 0;
        while (taken < size) {
            qint64 space = 0;
            char *to = m_writer->writePointer(&space);
            if (!to)
                break;
            const qint64 n = std::min(space, size - taken);
            memcpy(to, data + taken, size_t(n));
            m_writer->commit(n);
            taken += n;
        }
        return taken;
    }

    // The resumer comes from the running transfer, so it can only be set after the sink was handed
    // over. Until then wake() finds an empty function and does nothing.
    void setResumer(std::function<void()> resume)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_resume = std::move(resume);
    }
    // A block is free (any thread).
    void wake()
    {
        // Copied under the lock but called outside it, so the callback never runs with m_mutex
        // held and cannot deadlock on it.
        std::function<void()> resume;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            resume = m_resume;
        }
        if (resume)
            resume();
    }

private:
    HashingFileWriter *m_writer;
    std::mutex m_mutex;
    std::function<void()> m_resume;
};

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
{
    // Without this flag m_replyTimer stays null for the object's whole life, which is why its
    // users test it first.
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
    releaseTransfer();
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

// Steps are 1024-based and end at MB/s: 1023 stays in bytes/sec, 1536 gives 1.5 kB/s, and 2 GiB
// per second shows as 2048.0 MB/s.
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

// Stays empty in file mode. In memory mode it is filled when the result arrives, even a failed
// one, so check status() before using it.
QByteArray FileDownloader::downloadedData() const
{
    return m_memoryBuffer;
}

void FileDownloader::setReplyTimeoutMs(int ms)
{
    if (m_replyTimer)
        m_replyTimer->setInterval(ms);
}

// May be called again on the same object. A transfer still running is then dropped without a
// status of its own.
void FileDownloader::start()
{
    m_memoryBuffer.clear();
    releaseTransfer();
    // Must be cleared here: transferFinished() sets it only on an error and then decides the
    // outcome by it, so an old value would fail the new attempt.
    m_networkError = 0;
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_progressMessage.clear();

    if (!m_memoryOnly) {
        closeAndRemoveOutputFile();
        // The body is written under a temporary name and renamed into place
        // when complete, so a half-written file never carries the real name.
        QFile::remove(partialFileName(m_fileName));
        // The old file goes before the transfer begins, so a failed download leaves neither the
        // old nor a new one.
        if (QFile::exists(m_fileName) && !QFile::remove(m_fileName)) {
            m_status = DOWNLOAD_OLD_FILE_NOT_DELETABLE;
            emit statusChanged(m_instance, m_status);
            return;
        }
        m_writer = new HashingFileWriter(HashingFileWriter::kDefaultBlockBytes, HashingFileWriter::kDefaultBlocks, this);
        if (!m_writer->open(partialFileName(m_fileName))) {
            delete m_writer;
            m_writer = nullptr;
            m_status = DOWNLOAD_FILE_NOT_WRITABLE;
            emit statusChanged(m_instance, m_status);
            return;
        }
        m_sink = std::make_unique<WriterSink>(m_writer);
        WriterSink *sink = m_sink.get();
        // From the writer's threads: the transfer goes on at once, and a
        // failed write is reported here.
        connect(m_writer, &HashingFileWriter::blockFreed, this, [sink] { sink->wake(); }, Qt::DirectConnection);
        // Queued so that it runs on this object's thread: fail() deletes the writer, which must
        // not happen inside a call from one of the writer's own threads.
        connect(m_writer, &HashingFileWriter::blockFreed, this, &FileDownloader::onWriterBlockFreed,
                Qt::QueuedConnection);
    }

    HttpRequest request;
    request.url = m_url;
    if (!m_agentDetails.isEmpty()) {
        m_agentDetails.remove(QLatin1Char('"'));
        // A header value must not carry line breaks.
        QString agent = m_agentDetails;
        // Only the copy is changed here, whereas the quotes above are removed from the member
        // itself. "Linux", a line feed and "x64" become "Mozilla/5.0 (Linux x64)".
        for (QChar &c : agent) {
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        }
        request.headers.append({"User-Agent", QStringLiteral("Mozilla/5.0 (%1)").arg(agent.trimmed()).toLocal8Bit()});
    }
    request.followRedirects = true;
    request.failOnHttpError = true;
    request.stallSeconds = m_stallSeconds;
    if (m_memoryOnly) {
        // Zero counts as a real bound; only a negative value selects the default.
        request.maxBodyBytes = m_maxBodyBytes >= 0 ? m_maxBodyBytes : kMemoryReadLimitBytes;
        request.keepBodyBytes = kMemoryLimitBytes;
        // Probes go to a thousand hosts: no idle connection is kept to each.
        request.keepConnection = false;
    } else {
        request.maxBodyBytes = m_maxBodyBytes;
        request.sink = m_sink.get();
    }

    m_status = DOWNLOAD_OK;
    m_transfer = HttpTransport::start(std::move(request), this);
    if (m_sink)
        m_sink->setResumer(m_transfer->resumer());
    connect(m_transfer, &HttpTransfer::progress, this,
            [this](qint64 received, qint64 total, qint64, qint64) { downloadProgress(received, total); });
    connect(m_transfer, &HttpTransfer::finished, this, &FileDownloader::transferFinished);
    m_elapsed.start();
    // Limits the wait for the first progress report, not the whole download, since
    // downloadProgress() stops it.
    if (m_replyTimer)
        m_replyTimer->start();
}

void FileDownloader::cancel()
{
    // Without a transfer no status is emitted. A finished file is not touched either, because its
    // writer is already gone.
    if (!m_transfer) {
        closeAndRemoveOutputFile();
        return;
    }
    // Ends the transfer here and now: exactly one final status, 10003.
    releaseTransfer();
    closeAndRemoveOutputFile();
    // The status is the same as for a network failure, so networkError() is what tells a cancel
    // apart.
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
    // With 1 GiB of 3 GiB received, one halving gives 536870912 of 1610612736, still a third.
    while (value > std::numeric_limits<int>::max() || total > std::numeric_limits<int>::max()) {
        value >>= 1;
        total >>= 1;
    }
    m_bytesReceived = int(value);
    m_bytesTotal = int(total);

    // An average since start(), taken from the unscaled byte count: 3000000 bytes in 2000 ms give
    // 1.4 MB/s. At 0 ms the previous text stays, which avoids dividing by zero.
    const qint64 ms = m_elapsed.isValid() ? m_elapsed.elapsed() : 0;
    if (ms > 0)
        m_progressMessage = speedText(double(bytesReceived) * 1000.0 / double(ms));
    emit progressChanged(m_instance, m_bytesReceived, m_bytesTotal, m_progressMessage);
}

// Runs for successful blocks too. Being queued, it may arrive after the attempt has ended, hence
// the tests of both pointers.
void FileDownloader::onWriterBlockFreed()
{
    if (m_transfer && m_writer && m_writer->failed())
        fail(DOWNLOAD_FILE_NOT_WRITABLE);
}

void FileDownloader::transferFinished(const HttpResult &result)
{
    if (!m_transfer)
        return;
    // The transfer is the sender of the signal being handled, so it must outlive this call.
    m_transfer->deleteLater();
    m_transfer = nullptr;
    if (m_replyTimer)
        m_replyTimer->stop();
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_progressMessage.clear();
    m_status = DOWNLOAD_OK;

    // Tested before result.error, so that an overlong file ends as 10000 whatever error comes with
    // it. Memory mode falls through to the general error path.
    if (!m_memoryOnly && result.bodyTooLarge) {
        // Longer than the catalog says the file is: corrupt, and nothing of it stays.
        qInfo().noquote() << "Download" << m_url.toString() << "is larger than the expected" << m_maxBodyBytes
                          << "bytes; stopped.";
        closeAndRemoveOutputFile();
        m_status = DOWNLOAD_CHECKSUM_FAILED;
        emit statusChanged(m_instance, m_status);
        return;
    }
    // Catches a write failure whose queued report has not arrived yet. fail() copes with
    // m_transfer already being null.
    if (result.sinkFailed || (m_writer && m_writer->failed())) {
        fail(DOWNLOAD_FILE_NOT_WRITABLE);
        return;
    }
    // No return here: file mode still has to discard its partial file, and memory mode still takes
    // over the body.
    if (result.error != QNetworkReply::NoError) {
        m_networkError = int(result.error);
        qInfo().noquote() << "Download" << m_url.toString() << "failed:" << result.errorString;
    }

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
            // QFile::rename() does not overwrite, so the name is cleared once more in case a file
            // appeared there since start().
            if (!QFile::rename(partialFileName(m_fileName), m_fileName)) {
                closeAndRemoveOutputFile();
                m_status = DOWNLOAD_FILE_NOT_WRITABLE;
                emit statusChanged(m_instance, m_status);
                return;
            }
            // closeAndRemoveOutputFile() is not used on success, as it would abort the writer. The
            // sink goes last because the direct blockFreed connection calls into it.
            m_writer->disconnect(this);
            delete m_writer;
            m_writer = nullptr;
            m_sink.reset();
        }
    } else if (m_memoryOnly) {
        // Only what was kept is digested: the chunks past the limit are left out.
        m_memoryBuffer = result.body;
        digest = QCryptographicHash::hash(m_memoryBuffer, QCryptographicHash::Md5);
    }

    // A network error outranks a digest mismatch. The digest is compared as raw bytes, so a hex
    // string would never match.
    if (m_networkError != 0)
        m_status = DOWNLOAD_NETWORK_FAILURE;
    else if (!m_expectedDigest.isEmpty() && digest != m_expectedDigest)
        m_status = DOWNLOAD_CHECKSUM_FAILED;
    emit statusChanged(m_instance, m_status);
}

// Does not go through fail(), which leaves m_networkError alone; here it has to say that time ran
// out.
void FileDownloader::onReplyTimeout()
{
    if (!m_transfer)
        return;
    releaseTransfer();
    m_networkError = QNetworkReply::TimeoutError;
    closeAndRemoveOutputFile();
    m_status = DOWNLOAD_NETWORK_FAILURE;
    emit statusChanged(m_instance, m_status);
}

void FileDownloader::fail(int status)
{
    releaseTransfer();
    closeAndRemoveOutputFile();
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_progressMessage.clear();
    m_status = status;
    emit statusChanged(m_instance, m_status);
}

// Clearing the pointer and disconnecting come before cancel(), so nothing emitted while cancelling
// can reach transferFinished() and produce a second status.
void FileDownloader::releaseTransfer()
{
    if (m_replyTimer)
        m_replyTimer->stop();
    if (!m_transfer)
        return;
    HttpTransfer *transfer = m_transfer;
    m_transfer = nullptr;
    transfer->disconnect(this);
    transfer->cancel(); // the writer has no other producer after this
    transfer->deleteLater();
}

// Does nothing without a writer, which keeps a completed download on disk.
void FileDownloader::closeAndRemoveOutputFile()
{
    if (!m_writer)
        return;
    m_writer->abort();
    m_writer->disconnect(this);
    delete m_writer;
    m_writer = nullptr;
    m_sink.reset();
    // Removed only after the writer is gone, since some platforms refuse to delete a file that is
    // still open.
    QFile::remove(partialFileName(m_fileName));
}
