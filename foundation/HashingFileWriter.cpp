#include "foundation/HashingFileWriter.h"

#include <QCryptographicHash>

HashingFileWriter::HashingFileWriter(qsizetype blockBytes, int blocks, QObject *parent)
    : QObject(parent)
    , m_blockBytes(qMax<qsizetype>(blockBytes, 1))
    , m_blockLimit(qMax(blocks, 2))
{
}

HashingFileWriter::~HashingFileWriter()
{
    abort();
}

bool HashingFileWriter::open(const QString &path)
{
    abort();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        return false;
    }
    m_error.clear();
    m_digest.clear();
    m_committed = 0;
    m_fill = 0;
    m_current.reset();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        m_stop = false;
        m_drain = false;
        m_writeFailed = false;
        m_workerError.clear();
    }
    m_worker = std::thread([this] { run(); });
    return true;
}

char *HashingFileWriter::writePointer(qint64 *space)
{
    *space = 0;
    if (!isOpen() || failed())
        return nullptr;
    if (!m_current) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            m_current = std::move(m_free.back());
            m_free.pop_back();
        } else if (m_allocated < m_blockLimit) {
            m_current = std::make_shared<QByteArray>(m_blockBytes, Qt::Uninitialized);
            ++m_allocated;
        } else {
            return nullptr;
        }
        m_fill = 0;
    }
    *space = m_current->size() - m_fill;
    return m_current->data() + m_fill;
}

void HashingFileWriter::commit(qint64 n)
{
    if (!m_current || n <= 0)
        return;
    m_fill += n;
    m_committed += n;
    if (m_fill >= m_current->size())
        submitCurrent();
}

void HashingFileWriter::submitCurrent()
{
    if (!m_current)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fill > 0)
            m_queue.emplace_back(std::move(m_current), m_fill);
        else
            m_free.push_back(std::move(m_current));
    }
    m_current.reset();
    m_fill = 0;
    m_wake.notify_one();
}

bool HashingFileWriter::finish()
{
    if (!isOpen())
        return false;
    submitCurrent();
    stopWorker(true);
    bool ok = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ok = !m_writeFailed;
        if (!ok)
            m_error = m_workerError;
    }
    if (ok && !m_file.flush()) {
        m_error = m_file.errorString();
        ok = false;
    }
    m_file.close();
    return ok;
}

void HashingFileWriter::abort()
{
    if (isOpen())
        stopWorker(false);
    m_current.reset();
    m_fill = 0;
    if (m_file.isOpen())
        m_file.close();
}

bool HashingFileWriter::failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writeFailed;
}

void HashingFileWriter::stopWorker(bool drain)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_drain = drain;
        if (!drain) {
            for (auto &item : m_queue)
                m_free.push_back(std::move(item.first));
            m_queue.clear();
        }
    }
    m_wake.notify_one();
    m_worker.join();
}

void HashingFileWriter::run()
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        std::shared_ptr<QByteArray> block;
        qint64 length = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_stop; });
            if (m_queue.empty() || (m_stop && !m_drain))
                break;
            block = std::move(m_queue.front().first);
            length = m_queue.front().second;
            m_queue.pop_front();
        }
        bool ok = true;
        QString error;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ok = !m_writeFailed;
        }
        if (ok) {
            // The digest covers what is handed over, written or not: a failed
            // write fails the whole transfer anyway.
            hash.addData(QByteArrayView(block->constData(), length));
            qint64 done = 0;
            while (done < length) {
                const qint64 n = m_file.write(block->constData() + done, length - done);
                if (n <= 0) {
                    ok = false;
                    error = m_file.errorString();
                    break;
                }
                done += n;
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!ok && !m_writeFailed) {
                m_writeFailed = true;
                m_workerError = error;
            }
            m_free.push_back(std::move(block));
        }
        emit blockFreed();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_drain)
        m_digest = hash.result();
}
