#pragma once
// The services a protocol variant needs from its job: sending the one request
// in flight, the activity clock, the upload wait. The job implements it.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>

struct UpdateTimings;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request of an update, headers in the order they go on the wire.
struct UpdateRequest
{
    QByteArray verb;                        // "GET" or "POST"
    QUrl url;
    HeaderList headers;
    QByteArray body;                        // small bodies
    std::unique_ptr<QIODevice> bodyDevice;  // streamed uploads (takes precedence over body)
    // Upload-API body: one form-data part streamed from this open file with
    // this Content-Disposition; its progress and errors go to the variant.
    std::unique_ptr<QIODevice> formFile;
    QString formDisposition;
};

// A finished request as the job sees it.
struct UpdateReply
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int httpStatus = 0;             // 0: no answer from the server
    QByteArray body;                // the body, decoded
};

class DisplayQuery;

class UpdateRequestSender
{
public:
    virtual ~UpdateRequestSender() = default;
    // Sends the request as the one in flight and restarts the activity timer.
    // False when it could not be sent at all.
    virtual bool send(UpdateRequest &&request) = 0;
    virtual void restartActivityTimer() = 0;
    virtual qint64 activityElapsedMs() const = 0;
    virtual void startWaitTimer() = 0;
    // One-shot waits of the pjctrl protocol; the job calls the variant's
    // delayedStep() with the same kind when they end.
    enum class Wait { ModeChange, UpdateExecute };
    virtual void startDelayedStep(Wait kind) = 0;
    // The job's control-link client; its answers reach the variant's controlResult().
    virtual DisplayQuery *controlClient() = 0;
    virtual const UpdateTimings &timings() const = 0;
};
