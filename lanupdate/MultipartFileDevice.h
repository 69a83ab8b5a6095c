#pragma once
// A read-only, seekable device that yields head bytes, then a file's content
// streamed from disk, then tail bytes. Uploads of large firmware files go
// through it so no job ever holds a whole file in memory.

#include <QByteArray>
#include <QFile>
#include <QIODevice>

class MultipartFileDevice final : public QIODevice
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MultipartFileDevice)

public:
    MultipartFileDevice(const QString &filePath, const QByteArray &head, const QByteArray &tail,
                        QObject *parent = nullptr);
    ~MultipartFileDevice() override;

    // Opens the file; false (with errorString()) when it cannot be read.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Serves [m_position, ...) of the file from the read-ahead block, reading
    // the next block from disk when needed; returns bytes copied or -1.
    qint64 readFromFile(char *data, qint64 inFile, qint64 want);

    QFile m_file;
    QByteArray m_block;      // read-ahead for readers that ask for small pieces
    qint64 m_blockStart = 0; // file offset of m_block
    qint64 m_blockFill = 0;  // valid bytes in m_block
    QByteArray m_head;
    QByteArray m_tail;
    qint64 m_fileSize = 0;
    qint64 m_position = 0;
};
