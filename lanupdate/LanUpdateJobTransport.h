#pragma once
// The HTTP side of one update job, run on a thread of its own. Requests that
// carry a file go out on a socket of the job's own in large writes
// (HttpUploadClient); the others go through a network access manager there.
// A large upload never waits for the GUI thread, and several jobs upload side
// by side. The job stays on its own thread and sees only
// what this object reports there: upload progress, upload errors and the
// finished reply copied out of the network stack.

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include "lanupdate/UpdateRequestSender.h"

class QIODevice;
class QThread;

// What goes on the wire for one request.
struct TransportRequest
{
    QNetworkRequest request;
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
    // Aborts what is in flight and ends the thread before returning.
    ~LanUpdateJobTransport() override;

    // Starts the request on the transport's thread (started on first use);
    // the body devices move there. Returns the request's id; what is reported
    // for an earlier id after a later send or an abort is stale.
    quint64 send(TransportRequest &&request);
    // Drops the request with that id if it is still in flight.
    void abort(quint64 id);

signals:
    void uploadProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal);
    void uploadFailed(quint64 id, QNetworkReply::NetworkError code, const QString &errorString);
    void finished(quint64 id, const UpdateReply &reply);

private:
    class Worker;
    void ensureThread();

    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    quint64 m_lastId = 0;
};
