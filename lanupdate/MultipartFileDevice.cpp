/*
 * Presents head, file and tail as one continuous range of bytes. open() fixes the file's length,
 * and size(), seek() and readData() all work from it and from m_position. readData() copies from
 * whichever part the position is in; file bytes come through readFromFile(), which serves small
 * reads from a 1 MiB block and large ones straight from disk.
 */
#include "lanupdate/MultipartFileDevice.h"

#include <cstring>

namespace {
// One disk read per block instead of one per network chunk; bounded per upload.
constexpr qint64 kReadAheadBytes = 1024 * 1024;
constexpr qint64 kDirectReadBytes = 64 * 1024;
}

MultipartFileDevice::MultipartFileDevice(const QString &filePath, const QByteArray &head,
                                         const QByteArray &tail, QObject *parent)
    : QIODevice(parent), m_file(filePath), m_head(head), m_tail(tail)
{
}

MultipartFileDevice::~MultipartFileDevice() = default;

bool MultipartFileDevice::open(OpenMode mode)
{
    // ReadWrite contains the WriteOnly bit, so it is refused too.
    if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    // Taken once: bytes appended to the file later are not sent, and a file that shrinks makes a
    // read fail.
    m_fileSize = m_file.size();
    m_position = 0;
    m_blockStart = 0;
    m_blockFill = 0;
    // Unbuffered: the network stack reads in chunks of its own; our position is
    // then always the device position.
    return QIODevice::open(ReadOnly | Unbuffered);
}

void MultipartFileDevice::close()
{
    m_file.close();
    m_block = QByteArray();
    m_blockFill = 0;
    QIODevice::close();
}

// Before open() the file counts as 0 bytes, so the total is right only for an opened device.
qint64 MultipartFileDevice::size() const
{
    return m_head.size() + m_fileSize + m_tail.size();
}

bool MultipartFileDevice::seek(qint64 pos)
{
    if (pos < 0 || pos > size() || !QIODevice::seek(pos))
        return false;
    // The read-ahead block stays valid, because it is addressed by file offset; going back inside
    // it needs no disk read.
    m_position = pos;
    return true;
}

bool MultipartFileDevice::atEnd() const
{
    return m_position >= size();
}

// Each pass serves one part at most, and the loop crosses the borders. With a head of 100 bytes, a
// file of 1000 and a tail of 20, a read of 2000 from the start returns 1120 after three passes;
// the next one returns 0.
qint64 MultipartFileDevice::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize && m_position < size()) {
        const qint64 want = maxSize - done;
        qint64 got = 0;
        if (m_position < m_head.size()) {
            got = qMin(want, m_head.size() - m_position);
            std::memcpy(data + done, m_head.constData() + m_position, size_t(got));
        } else if (m_position < m_head.size() + m_fileSize) {
            const qint64 inFile = m_position - m_head.size();
            got = readFromFile(data + done, inFile, qMin(want, m_fileSize - inFile));
            if (got <= 0)
                return -1;
        } else {
            const qint64 inTail = m_position - m_head.size() - m_fileSize;
            got = qMin(want, m_tail.size() - inTail);
            std::memcpy(data + done, m_tail.constData() + inTail, size_t(got));
        }
        done += got;
        m_position += got;
    }
    return done;
}

qint64 MultipartFileDevice::readFromFile(char *data, qint64 inFile, qint64 want)
{
    const bool inBlock = inFile >= m_blockStart && inFile < m_blockStart + m_blockFill;
    if (!inBlock && want >= kDirectReadBytes) {
        // A reader that asks for large pieces reads the file directly: no
        // read-ahead copy, no read-ahead buffer.
        if (m_file.pos() != inFile && !m_file.seek(inFile)) {
            setErrorString(m_file.errorString());
            return -1;
        }
        // This may return less than asked; the loop in readData() then asks for the rest.
        const qint64 n = m_file.read(data, want);
        if (n <= 0) {
            setErrorString(m_file.errorString());
            return -1;
        }
        return n;
    }
    if (!inBlock) {
        if (m_block.size() != kReadAheadBytes)
            m_block.resize(kReadAheadBytes);
        if (m_file.pos() != inFile && !m_file.seek(inFile)) {
            setErrorString(m_file.errorString());
            return -1;
        }
        // The block is marked empty before it is refilled, so a failed read cannot leave old bytes
        // valid under the new offset.
        m_blockStart = inFile;
        m_blockFill = 0;
        const qint64 wanted = qMin(kReadAheadBytes, m_fileSize - inFile);
        while (m_blockFill < wanted) {
            const qint64 n = m_file.read(m_block.data() + m_blockFill, wanted - m_blockFill);
            if (n <= 0) {
                // The file shrank or failed under us: the announced length can
                // no longer be met, so fail the transfer instead of padding it.
                setErrorString(m_file.errorString());
                // Bytes read before the failure are still served; the error surfaces when a later
                // read needs the bytes after them.
                if (m_blockFill == 0)
                    return -1;
                break;
            }
            m_blockFill += n;
        }
    }
    const qint64 offset = inFile - m_blockStart;
    // Near the block's end the answer is short: at offset 1048000 of a full first block, a read of
    // 4096 gets 576 bytes, and the next pass loads the following block.
    const qint64 got = qMin(want, m_blockFill - offset);
    std::memcpy(data, m_block.constData() + offset, size_t(got));
    return got;
}
