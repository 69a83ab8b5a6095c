#pragma once
// Writes a stream of bytes to a file and digests it (MD5), each on a worker
// thread of its own, so that the thread receiving the bytes only copies them
// into blocks and the write does not wait for the digest. At most
// a fixed number of blocks are in flight; when all are taken the producer
// waits for blockFreed() before it hands over more. The blocks are reused, so
// a long download allocates them once.

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class HashingFileWriter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HashingFileWriter)

public:
    static constexpr qsizetype kDefaultBlockBytes = 4 * 1024 * 1024;
    static constexpr int kDefaultBlocks = 4;

    explicit HashingFileWriter(qsizetype blockBytes = kDefaultBlockBytes, int blocks = kDefaultBlocks,
                               QObject *parent = nullptr);
    ~HashingFileWriter() override; // abandons the work and keeps the file as it is

    // Creates (truncates) the file and starts the worker; false with errorString().
    bool open(const QString &path);
    bool isOpen() const { return m_worker.joinable(); }

    // Room to copy the next bytes into; nullptr when every block is in flight
    // (wait for blockFreed) or after a write failure.
    char *writePointer(qint64 *space);
    // For a producer on a thread without an event loop: waits up to timeoutMs
    // until writePointer() has room again; false on time-out or after a write
    // failure.
    bool waitForRoom(int timeoutMs);
    // The caller copied n bytes to writePointer(); a full block goes to the worker.
    void commit(qint64 n);

    // Hands over the rest, waits for the worker and closes the file. True when
    // every byte reached the file; digest() is valid afterwards.
    bool finish();
    // Stops the worker, drops what is queued and closes the file (not removed).
    void abort();

    bool failed() const;
    QByteArray digest() const { return m_digest; }
    QString errorString() const { return m_error; }
    qint64 bytesCommitted() const { return m_committed; }

signals:
    // A block is free again (emitted from a worker thread).
    void blockFreed();

private:
    using Block = std::shared_ptr<QByteArray>;
    using Queue = std::deque<std::pair<Block, qint64>>;
    void runWriter();
    void runHasher();
    // Waits for the next block of the queue; false when the thread is to end.
    bool takeNext(Queue &queue, Block *block, qint64 *length);
    // One of the two threads is done with the block.
    void release(const Block &block);
    void submitCurrent();
    void stopWorker(bool drain);

    const qsizetype m_blockBytes;
    const int m_blockLimit;
    QFile m_file;
    std::thread m_worker; // writes
    std::thread m_hasher; // digests

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_roomFreed;
    Queue m_writeQueue;                                                  // guarded
    Queue m_hashQueue;                                                   // guarded
    std::vector<std::pair<Block, int>> m_inUse; // threads still using a block; guarded
    std::vector<Block> m_free;                                           // guarded
    bool m_stop = false;                                                 // guarded
    bool m_drain = false;                                                // guarded
    bool m_writeFailed = false;                                          // guarded
    QString m_workerError;                                               // guarded

    int m_allocated = 0;
    std::shared_ptr<QByteArray> m_current;
    qint64 m_fill = 0;
    qint64 m_committed = 0;
    QByteArray m_digest;
    QString m_error;
};
