#pragma once
// A firmware upload as a multipart/form-data POST: the body streams through
// MultipartStreamParser (MD5 on the fly, nothing buffered), then the
// summary (parts, file name, size, MD5, whether it was well formed) is
// added to the request's log details and handed to the unit's answer.

#include "FirmwareMarker.h"
#include "HttpMessage.h"
#include "MultipartStreamParser.h"

#include <QJsonObject>
#include <functional>

struct UploadSummary
{
    bool valid = false;
    QString error;
    QString fileName;
    qint64 size = 0;
    QByteArray md5Hex;
    bool emailPart = false;
    bool complete = false;          // false: the connection ended in the middle of the body
    FirmwareMarker marker;          // from the file's first bytes
    QJsonObject json;
};

class UploadExchange final : public HttpExchange
{
public:
    using Answer = std::function<HttpResponse(const UploadSummary &)>;
    // `filePart` is the form field that carries the file ("updatefile", "file").
    UploadExchange(const HttpRequest &request, const QString &filePart, QJsonObject *details,
                   const QString &storeFolder, const QString &storePrefix, Answer answer);
    ~UploadExchange() override;
    void bodyData(const char *data, qsizetype size) override;
    HttpResponse finish() override;
    bool isUpload() const override { return true; }
    // Called instead of the answer when the connection ends mid-body.
    void setOnCut(std::function<void(const UploadSummary &)> onCut) { m_onCut = std::move(onCut); }

private:
    UploadSummary summarize(bool complete);

    QString m_filePart;
    QJsonObject *m_details;
    QByteArray m_contentType;
    MultipartStreamParser m_parser;
    Answer m_answer;
    std::function<void(const UploadSummary &)> m_onCut;
    bool m_finished = false;
};
