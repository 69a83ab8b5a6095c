#pragma once
// One HTTP request with a file body, written on a socket of its own in large
// blocks: the file is read in blocks of a few hundred KiB straight into the
// socket, with at most a bounded window queued there, and the next block is
// read when the socket has written the last one. The network access manager
// instead pulls a body 16 KiB at a time through the thread that owns the
// reply and writes each piece in a syscall of its own, which holds twenty
// parallel uploads to half the speed of the wire.
//
// What goes on the wire and what the caller sees are those of the network
// access manager for the same request: the same request line and headers in
// the same order (the headers it adds itself included), the same multipart
// framing for a form-data body, the reply read by Content-Length, chunked
// coding or the connection's end, one resend when the peer closes a
// connection without any answer, and the same error codes and texts.
// Redirects are not followed (the update requests never let them be).
// No proxy: the caller uses the manager when the application has one.

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "lanupdate/UpdateRequestSender.h"

class QIODevice;
class QTcpSocket;

class HttpUploadClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpUploadClient)

public:
    // body: open, readable; taken over (deleted with the client). With a
    // formDisposition the body goes as the sole part of a form-data body.
    HttpUploadClient(const QUrl &url, const QByteArray &verb, const HeaderList &headers, QIODevice *body,
                     const QString &formDisposition = QString(), QObject *parent = nullptr);
    ~HttpUploadClient() override;

    void start();
    // Ends the request with OperationCanceledError (finished() still comes).
    void abort();

    // What goes on the wire before the file's bytes: request line, headers
    // and, for a form-data body, the part's head. For tests.
    QByteArray requestHead() const { return m_head + m_bodyPrefix; }
    // The part boundary of a form-data body; empty otherwise.
    QByteArray boundary() const { return m_boundary; }

    // The Accept-Language value the network access manager sends for the
    // system locale.
    static QByteArray defaultAcceptLanguage();

signals:
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void errorOccurred(QNetworkReply::NetworkError code, const QString &errorString);
    void finished(const UpdateReply &reply);

private:
    enum class ReplyPhase { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkTrailer, Done };

    void buildHead(const HeaderList &headers, const QString &formDisposition);
    void connectSocket();
    void onConnected();
    void fillSocket();
    void onBytesWritten(qint64 bytes);
    void reportProgress();
    void onReadyRead();
    void onSocketError();
    void onDisconnected();
    // Parses what has arrived; false on a reply that cannot be read.
    bool parseReply();
    void endWithReply();
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void finish();
    void dropSocket();

    QUrl m_url;
    QByteArray m_verb;
    QIODevice *m_body = nullptr;
    QByteArray m_head;        // request line and headers
    QByteArray m_bodyPrefix;  // form-data part head
    QByteArray m_bodySuffix;  // form-data closing boundary
    QByteArray m_boundary;
    qint64 m_bodyTotal = 0;   // prefix + file + suffix

    QTcpSocket *m_socket = nullptr;
    QByteArray m_block;       // one read from the file
    qint64 m_queued = 0;      // body bytes handed to the socket
    qint64 m_written = 0;     // body bytes the socket has written
    qint64 m_headLeft = 0;    // request head bytes not yet written
    qint64 m_fileRead = 0;
    bool m_suffixQueued = false;
    bool m_resent = false;
    QElapsedTimer m_progressClock;
    QTimer m_progressTimer;   // reports progress held back by the interval

    // The reply.
    ReplyPhase m_phase = ReplyPhase::StatusLine;
    QByteArray m_in;
    bool m_anyReplyBytes = false;
    int m_status = 0;
    QByteArray m_reason;
    QByteArray m_contentEncoding;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    bool m_untilClose = false;
    bool m_serverCloses = false;
    qint64 m_chunkLeft = 0;
    QByteArray m_replyBody;
    bool m_done = false;
};
