/*
 * Feeds body chunks to the multipart parser as they arrive and turns its result into one
 * UploadSummary, built by summarize() on either of two exits. finish() is the normal exit and
 * returns the answer callback's response; the destructor is the other, for a connection that
 * closed first. m_finished tells them apart, so a finished exchange is not summarized a second
 * time. Both write the summary through m_details, which must therefore outlive this object.
 */
#include "UploadExchange.h"

#include <QJsonArray>
#include <QJsonObject>

// The parser is built from m_contentType, so that member must stay declared before m_parser in the
// class.
UploadExchange::UploadExchange(const HttpRequest &request, const QString &filePart, QJsonObject *details,
                               const QString &storeFolder, const QString &storePrefix, Answer answer)
    : m_filePart(filePart)
    , m_details(details)
    , m_contentType(request.header("Content-Type"))
    , m_parser(MultipartStreamParser::boundaryFromContentType(m_contentType))
    , m_answer(std::move(answer))
{
    if (!storeFolder.isEmpty())
        m_parser.setStoreFolder(storeFolder, storePrefix);
}

void UploadExchange::bodyData(const char *data, qsizetype size)
{
    m_parser.feed(data, size);
}

UploadExchange::~UploadExchange()
{
    if (m_finished)
        return;
    const UploadSummary s = summarize(false);
    m_details->insert(QStringLiteral("upload"), s.json);
    if (m_onCut)
        m_onCut(s);
}

HttpResponse UploadExchange::finish()
{
    m_finished = true;
    const UploadSummary s = summarize(true);
    m_details->insert(QStringLiteral("upload"), s.json);
    return m_answer(s);
}

UploadSummary UploadExchange::summarize(bool arrived)
{
    UploadSummary s;
    s.complete = arrived;
    // s.complete and the local complete differ on purpose: a body that arrived whole but is
    // malformed gives s.complete true and s.valid false.
    const bool complete = arrived && m_parser.finish();
    s.error = arrived ? m_parser.error() : QStringLiteral("connection closed in the middle of the body");
    const MultipartStreamParser::Part *file = nullptr;
    QJsonArray parts;
    for (const auto &p : m_parser.parts()) {
        parts.append(p.toJson());
        if (p.name == m_filePart && !file)
            file = &p;
        if (p.name == QLatin1String("email"))
            s.emailPart = true;
    }
    // These checks run only after the parser finished well, so its own error is not overwritten.
    // Their order matters too: the later branches dereference file.
    if (complete && !file)
        s.error = QStringLiteral("no \"%1\" part").arg(m_filePart);
    else if (complete && file->fileName.isEmpty())
        s.error = QStringLiteral("the \"%1\" part has no file name").arg(m_filePart);
    else if (complete && file->size == 0)
        s.error = QStringLiteral("the uploaded file is empty");
    s.valid = complete && s.error.isEmpty();
    if (file) {
        s.fileName = file->fileName;
        s.size = file->size;
        s.md5Hex = file->md5Hex;
        s.marker = FirmwareMarker::fromHead(file->head);
    }
    s.json = QJsonObject {
        { "contentType", QString::fromLatin1(m_contentType) },
        { "boundary", QString::fromLatin1(MultipartStreamParser::boundaryFromContentType(m_contentType)) },
        { "bodyBytes", double(m_parser.totalBytes()) },
        { "parts", parts },
        { "emailPart", s.emailPart },
        { "valid", s.valid },
        { "complete", s.complete },
        { "error", s.error },
        { "fileName", s.fileName },
        { "size", double(s.size) },
        { "md5", QString::fromLatin1(s.md5Hex) },
        { "marker", s.marker.toJson() },
    };
    return s;
}
