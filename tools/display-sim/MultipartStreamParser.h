#pragma once
// Incremental multipart/form-data parser for firmware uploads. The body is
// fed in pieces as it arrives; file parts are hashed (MD5) and counted on the
// fly and never held in memory, so a 256 MiB upload costs a few kilobytes.
// Small parts (form fields) keep their first bytes for inspection.

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>
#include <memory>

class QFile;

class MultipartStreamParser final
{
    Q_DISABLE_COPY_MOVE(MultipartStreamParser)
public:
    struct Part
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        QString name;
        QString fileName;
        QByteArray transferEncoding;
        qint64 size = 0;
        QByteArray md5Hex;
        QByteArray head;            // first bytes of the content
        QString storedPath;         // when parts are kept on disk
        QJsonObject toJson() const;
    };

    explicit MultipartStreamParser(const QByteArray &boundary);
    ~MultipartStreamParser();

    // Boundary from a Content-Type value: both "multipart/form-data, boundary=x"
    // and "multipart/form-data; boundary=x" are seen on the wire.
    static QByteArray boundaryFromContentType(const QByteArray &contentType);

    // Keep file parts under this folder (empty: only hash them).
    void setStoreFolder(const QString &folder, const QString &prefix);

    void feed(const char *data, qsizetype size);
    // True when the closing delimiter was seen and every part was well formed.
    bool finish();
    QString error() const { return m_error; }
    const QVector<Part> &parts() const { return m_parts; }
    qint64 totalBytes() const { return m_total; }

private:
    enum class State { Preamble, AfterDelimiter, Headers, Body, Epilogue, Error };
    void beginPart(const QByteArray &headerBlock);
    void partData(const char *data, qsizetype size);
    void endPart();
    void setError(const QString &error);

    QByteArray m_delimiter;
    QByteArray m_buffer;
    State m_state = State::Preamble;
    QVector<Part> m_parts;
    std::unique_ptr<QCryptographicHash> m_hash;
    std::unique_ptr<QFile> m_file;
    QString m_storeFolder;
    QString m_storePrefix;
    QString m_error;
    qint64 m_total = 0;
};
