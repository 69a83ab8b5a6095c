/*
 * Passes a byte stream through a small set of reused blocks to two threads, one writing it and one
 * computing its MD5. The producer fills the current block through writePointer() and commit(); a
 * full block enters both queues and returns to m_free when both threads have released it. One
 * mutex guards the queues, the block lists and the flags, while the current block and its fill
 * belong to the producer. A run goes from open() to finish() or abort(), both of which join the
 * threads.
 */
#include "foundation/HashingFileWriter.h"

#include <QCryptographicHash>

#include <pthread.h>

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
    // Joins the threads of an earlier run first, since assigning to a std::thread that is still
    // joinable ends the program. m_free and m_allocated stay, so a second file reuses the blocks.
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
        m_writeQueue.clear();
        m_hashQueue.clear();
        m_inUse.clear();
        m_stop = false;
        m_drain = false;
        m_writeFailed = false;
        m_workerError.clear();
    }
    m_worker = std::thread([this] { runWriter(); });
    m_hasher = std::thread([this] { runHasher(); });
    // Names that profilers and debuggers show.
    pthread_setname_np(m_worker.native_handle(), "file write");
    pthread_setname_np(m_hasher.native_handle(), "file digest");
    return true;
}

char *HashingFileWriter::writePointer(qint64 *space)
{
    *space = 0;
    // failed() locks m_mutex itself, so it has to run before the lock below is taken; the mutex is
    // not recursive.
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

bool HashingFileWriter::waitForRoom(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto hasRoom = [this] { return m_current || !m_free.empty() || m_allocated < m_blockLimit || m_writeFailed; };
    m_roomFreed.wait_for(lock, std::chrono::milliseconds(qMax(timeoutMs, 0)), hasRoom);
    return hasRoom() && !m_writeFailed;
}

void HashingFileWriter::commit(qint64 n)
{
    if (!m_current || n <= 0)
        return;
    // With blocks of 4096 bytes, commits of 3000 and 1096 fill one block and submit it. n must not
    // exceed the space writePointer() reported.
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
        if (m_fill > 0) {
            // Both queues share the block without a copy, and the count of 2 stands for writer and
            // hasher. A partly filled block goes out with m_fill as its length.
            m_writeQueue.emplace_back(m_current, m_fill);
            m_hashQueue.emplace_back(m_current, m_fill);
            m_inUse.emplace_back(m_current, 2);
        } else {
            m_free.push_back(m_current);
        }
    }
    m_current.reset();
    m_fill = 0;
    m_wake.notify_all();
}

bool HashingFileWriter::finish()
{
    if (!isOpen())
        return false;
    // The partly filled block must be queued before the stop flag is set, as draining ends once
    // the queues are empty.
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
    }
    m_wake.notify_all();
    m_worker.join();
    m_hasher.join();
    // Both threads are gone: every block is free again.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Blocks dropped without draining are still listed here; if not put back, they would count in
    // m_allocated yet be lost to later runs.
    for (auto &item : m_inUse)
        m_free.push_back(std::move(item.first));
    m_inUse.clear();
    m_writeQueue.clear();
    m_hashQueue.clear();
}

bool HashingFileWriter::takeNext(Queue &queue, Block *block, qint64 *length)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this, &queue] { return !queue.empty() || m_stop; });
    // When draining, m_stop alone does not end the loop: the queue is emptied first.
    if (queue.empty() || (m_stop && !m_drain))
        return false;
    *block = std::move(queue.front().first);
    *length = queue.front().second;
    queue.pop_front();
    return true;
}

void HashingFileWriter::release(const Block &block)
{
    bool freed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_inUse.begin(); it != m_inUse.end(); ++it) {
            if (it->first == block) {
                if (--it->second == 0) {
                    m_free.push_back(std::move(it->first));
                    m_inUse.erase(it);
                    freed = true;
                }
                break;
            }
        }
    }
    if (freed) {
        // Signalled after the mutex is released, so a directly connected slot can take it without
        // a deadlock.
        m_roomFreed.notify_all();
        emit blockFreed();
    }
}

void HashingFileWriter::runWriter()
{
    Block block;
    qint64 length = 0;
    while (takeNext(m_writeQueue, &block, &length)) {
        bool ok = true;
        QString error;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // After a failure the loop goes on taking and releasing blocks without writing, so the
            // queue still empties and the thread can be joined.
            ok = !m_writeFailed;
        }
        qint64 done = 0;
        while (ok && done < length) {
            const qint64 n = m_file.write(block->constData() + done, length - done);
            if (n <= 0) {
                ok = false;
                error = m_file.errorString();
                break;
            }
            done += n;
        }
        if (!ok) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_writeFailed && !error.isEmpty()) {
                m_writeFailed = true;
                m_workerError = error;
            }
            m_roomFreed.notify_all();
        }
        release(block);
        block.reset();
    }
}

void HashingFileWriter::runHasher()
{
    // The digest covers what is handed over, written or not: a failed write
    // fails the whole transfer anyway.
    QCryptographicHash hash(QCryptographicHash::Md5);
    Block block;
    qint64 length = 0;
    while (takeNext(m_hashQueue, &block, &length)) {
        hash.addData(QByteArrayView(block->constData(), length));
        release(block);
        block.reset();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_drain)
        m_digest = hash.result();
}
