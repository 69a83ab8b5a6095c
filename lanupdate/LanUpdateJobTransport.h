#pragma once
// The HTTP side of one update job, on the application's HTTP transport:
// every request (small forms, polls, file uploads) goes out with exactly the
// headers the variant built, in their order, and its reply comes back
// decoded and bounded (a display's answers are short). File bodies are read
// from disk on a transfer thread, so a large upload never waits for the
// thread the job runs on, and several jobs upload side by side on the
// transport's few threads. Redirects are never followed.

#include <QByteArray>
#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include "lanupdate/UpdateRequestSender.h"

class HttpTransfer;
class QIODevice;

// What goes on the wire for one request.
struct TransportRequest
{
    QNetworkRequest request;         // the URL and the raw headers, in order
    QByteArray verb;
    QByteArray body;                 // small bodies
    QIODevice *bodyDevice = nullptr; // open, no parent: streamed body, taken over
    QIODevice *formFile = nullptr;   // open, no parent: sole part of a form-data body, taken over
    QString formDisposition;         // Content-Disposition of that part
};

class LanUpdateJobTransport final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanUpdateJobTransport)

public:
    explicit LanUpdateJobTransport(QObject *parent = nullptr);
    // Ends what is in flight before returning.
    ~LanUpdateJobTransport() override;

    // Starts the request; the body devices are taken over. Returns the
    // request's id; what is reported for an earlier id after a later send or
    // an abort is stale.
    quint64 send(TransportRequest &&request);
    // Ends the request with that id if it is still in flight: it reports
    // OperationCanceledError.
    void abort(quint64 id);

    // Tests shorten the 60 s without a byte that ends a request.
    void setStallSeconds(int seconds) { m_stallSeconds = seconds; }

    // The head of a form-data part and the closing boundary, for a boundary.
    static QByteArray formPartHead(const QByteArray &boundary, const QString &disposition);
    static QByteArray formTail(const QByteArray &boundary);

signals:
    void uploadProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal);
    void uploadFailed(quint64 id, QNetworkReply::NetworkError code, const QString &errorString);
    void finished(quint64 id, const UpdateReply &reply);

private:
    struct InFlight
    {
        HttpTransfer *transfer = nullptr;
        bool hasBody = false;
    };
    void report(quint64 id, bool hasBody, const UpdateReply &reply);

    QHash<quint64, InFlight> m_inFlight;
    quint64 m_lastId = 0;
    int m_stallSeconds = 60;
};
