/*
 * Splits a multipart body into parts while it arrives in pieces of any size. feed() appends to a
 * buffer and runs a state machine over it: skip to a delimiter, read the part's headers, pass its
 * content on, and repeat until the closing delimiter. beginPart(), partData() and endPart() act on
 * the last entry of the part list and share one hash and one optional file, so they must run in
 * that order. An error is final: further input is ignored and finish() returns false.
 */
#include "MultipartStreamParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace {
// Bounds how far the buffer may grow while the blank line that ends a part's headers has not come.
constexpr int kMaxPartHeaders = 16 * 1024;
constexpr int kKeptHead = 256;

QByteArray dispositionParam(const QByteArray &disposition, const QByteArray &param)
{
    // name="x" or name=x; quoted values may contain ';'.
    const QByteArray key = param + '=';
    int pos = 0;
    while ((pos = disposition.indexOf(key, pos)) >= 0) {
        // Searching for "name=" also hits the tail of "filename="; the character before the match
        // tells them apart. The position has already moved past a rejected match when the loop
        // continues, so the search cannot stall.
        const bool boundaryOk = pos == 0 || disposition.at(pos - 1) == ' ' || disposition.at(pos - 1) == ';';
        pos += key.size();
        if (!boundaryOk)
            continue;
        if (pos < disposition.size() && disposition.at(pos) == '"') {
            const int end = disposition.indexOf('"', pos + 1);
            // A missing closing quote takes the rest of the value.
            return end < 0 ? disposition.mid(pos + 1) : disposition.mid(pos + 1, end - pos - 1);
        }
        const int end = disposition.indexOf(';', pos);
        return (end < 0 ? disposition.mid(pos) : disposition.mid(pos, end - pos)).trimmed();
    }
    return QByteArray();
}
} // namespace

// Only parts without a file name show content, and that is the kept head, at most kKeptHead bytes,
// not the whole value.
QJsonObject MultipartStreamParser::Part::toJson() const
{
    QJsonArray hs;
    for (const auto &h : headers)
        hs.append(QJsonArray { QString::fromLatin1(h.first), QString::fromLatin1(h.second) });
    QJsonObject o { { "name", name }, { "fileName", fileName }, { "size", double(size) },
                    { "md5", QString::fromLatin1(md5Hex) }, { "headers", hs },
                    { "transferEncoding", QString::fromLatin1(transferEncoding) } };
    if (fileName.isEmpty())
        o.insert("content", QString::fromUtf8(head));
    if (!storedPath.isEmpty())
        o.insert("storedPath", storedPath);
    return o;
}

MultipartStreamParser::MultipartStreamParser(const QByteArray &boundary)
    : m_delimiter("\r\n--" + boundary)
    , m_buffer("\r\n") // lets the first boundary line match the same delimiter
{
    // 70 characters is the longest boundary the MIME standard allows. The parser then starts in
    // the error state and feed() does nothing.
    if (boundary.isEmpty() || boundary.size() > 70)
        setError(QStringLiteral("missing or invalid multipart boundary"));
}

MultipartStreamParser::~MultipartStreamParser() = default;

QByteArray MultipartStreamParser::boundaryFromContentType(const QByteArray &contentType)
{
    const QByteArray lower = contentType.toLower();
    if (!lower.startsWith("multipart/form-data"))
        return QByteArray();
    // The lower-case copy serves to find the keyword; the value is cut from the original because
    // boundaries are case-sensitive.
    const int pos = lower.indexOf("boundary=");
    if (pos < 0)
        return QByteArray();
    QByteArray b = contentType.mid(pos + 9);
    const int end = b.indexOf(';');
    if (end >= 0)
        b.truncate(end);
    b = b.trimmed();
    if (b.startsWith('"') && b.endsWith('"') && b.size() >= 2)
        b = b.mid(1, b.size() - 2);
    return b;
}

void MultipartStreamParser::setStoreFolder(const QString &folder, const QString &prefix)
{
    m_storeFolder = folder;
    m_storePrefix = prefix;
}

// The first message is kept, since later ones would be consequences. A file still being written is
// deleted; files of parts already ended were released by endPart() and stay.
void MultipartStreamParser::setError(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    m_state = State::Error;
    m_buffer.clear();
    if (m_file)
        m_file->remove();
    m_file.reset();
}

void MultipartStreamParser::feed(const char *data, qsizetype size)
{
    if (m_state == State::Error)
        return;
    // Bytes after the closing delimiter still count towards the total, though they are not
    // examined.
    m_total += size;
    if (m_state == State::Epilogue)
        return;
    m_buffer.append(data, size);
    // The longest piece of a delimiter that can sit at the buffer's end without being found yet.
    // With boundary "abc" the delimiter has 7 bytes, so 6 are held back.
    const int keep = int(m_delimiter.size()) - 1;
    for (;;) {
        switch (m_state) {
        case State::Preamble: {
            const int pos = m_buffer.indexOf(m_delimiter);
            if (pos < 0) {
                if (m_buffer.size() > keep)
                    m_buffer.remove(0, m_buffer.size() - keep);
                return;
            }
            m_buffer.remove(0, pos + m_delimiter.size());
            m_state = State::AfterDelimiter;
            break;
        }
        case State::AfterDelimiter: {
            // Two bytes are needed to tell the closing "--" from the line end.
            if (m_buffer.size() < 2)
                return;
            if (m_buffer.startsWith("--")) {
                m_state = State::Epilogue;
                m_buffer.clear();
                return;
            }
            // Transport padding (spaces, tabs) may follow the boundary.
            int i = 0;
            while (i < m_buffer.size() && (m_buffer.at(i) == ' ' || m_buffer.at(i) == '\t'))
                ++i;
            if (m_buffer.size() - i < 2)
                return;
            if (m_buffer.mid(i, 2) != "\r\n") {
                setError(QStringLiteral("boundary line not followed by CR LF"));
                return;
            }
            m_buffer.remove(0, i + 2);
            m_state = State::Headers;
            break;
        }
        case State::Headers: {
            int end = -1;
            int skip = 0;
            // A part without headers starts with the blank line itself. beginPart() then gets an
            // empty block and rejects it for lacking a disposition.
            if (m_buffer.startsWith("\r\n")) {
                end = 0;
                skip = 2;
            } else {
                end = m_buffer.indexOf("\r\n\r\n");
                skip = 4;
            }
            if (end < 0) {
                if (m_buffer.size() > kMaxPartHeaders)
                    setError(QStringLiteral("part headers too long"));
                return;
            }
            beginPart(m_buffer.left(end));
            m_buffer.remove(0, end + skip);
            // beginPart() may have failed; its error state must not be overwritten.
            if (m_state != State::Error)
                m_state = State::Body;
            break;
        }
        case State::Body: {
            const int pos = m_buffer.indexOf(m_delimiter);
            if (pos < 0) {
                // With a 7-byte delimiter and 100 bytes buffered, 94 go to the part and 6 wait, as
                // they may be the start of a delimiter.
                const int flushable = int(m_buffer.size()) - keep;
                if (flushable > 0) {
                    partData(m_buffer.constData(), flushable);
                    m_buffer.remove(0, flushable);
                }
                return;
            }
            // The data pointer leads into the buffer, so the bytes are removed after the part has
            // taken them.
            partData(m_buffer.constData(), pos);
            endPart();
            m_buffer.remove(0, pos + m_delimiter.size());
            m_state = State::AfterDelimiter;
            break;
        }
        case State::Epilogue:
        case State::Error:
            return;
        }
        if (m_state == State::Error)
            return;
    }
}

// Reads the headers into a local Part and appends it once they are valid, so a rejected part never
// appears in parts(). If Content-Disposition is repeated, the last one counts.
void MultipartStreamParser::beginPart(const QByteArray &headerBlock)
{
    Part p;
    for (const QByteArray &raw : headerBlock.split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            setError(QStringLiteral("malformed part header line"));
            return;
        }
        p.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    QByteArray disposition;
    for (const auto &h : p.headers) {
        if (h.first.compare("Content-Disposition", Qt::CaseInsensitive) == 0)
            disposition = h.second;
        else if (h.first.compare("Content-Transfer-Encoding", Qt::CaseInsensitive) == 0)
            p.transferEncoding = h.second;
    }
    if (!disposition.toLower().startsWith("form-data")) {
        setError(QStringLiteral("part without Content-Disposition: form-data"));
        return;
    }
    p.name = QString::fromUtf8(dispositionParam(disposition, "name"));
    p.fileName = QString::fromUtf8(dispositionParam(disposition, "filename"));
    m_parts.append(p);
    m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
    if (!m_storeFolder.isEmpty() && !p.fileName.isEmpty()) {
        QDir().mkpath(m_storeFolder);
        // fileName() drops folders from the sent name: "a/b.bin" with prefix "p" is stored as
        // "p-b.bin".
        const QString path = QDir(m_storeFolder).filePath(
            QStringLiteral("%1-%2").arg(m_storePrefix, QFileInfo(p.fileName).fileName()));
        m_file = std::make_unique<QFile>(path);
        // Failing to open the file is no parse error: the part is still hashed and counted, and
        // its storedPath stays empty.
        if (m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            m_parts.last().storedPath = path;
        else
            m_file.reset();
    }
}

void MultipartStreamParser::partData(const char *data, qsizetype size)
{
    // A delimiter right at the buffer's start calls this with size 0.
    if (m_parts.isEmpty() || size <= 0)
        return;
    Part &p = m_parts.last();
    if (p.head.size() < kKeptHead)
        p.head.append(data, qMin<qsizetype>(size, kKeptHead - p.head.size()));
    p.size += size;
    m_hash->addData(QByteArrayView(data, size));
    if (m_file)
        m_file->write(data, size);
}

void MultipartStreamParser::endPart()
{
    if (m_parts.isEmpty())
        return;
    m_parts.last().md5Hex = m_hash->result().toHex();
    m_hash.reset();
    if (m_file)
        m_file->close();
    m_file.reset();
}

// Call it after the last feed(). Any state but Epilogue means the body was cut short or malformed;
// setError() then also deletes a half-written file.
bool MultipartStreamParser::finish()
{
    if (m_state == State::Epilogue)
        return true;
    if (m_state != State::Error)
        setError(m_parts.isEmpty() ? QStringLiteral("no multipart boundary found in the body")
                                   : QStringLiteral("body ended before the closing boundary"));
    return false;
}
