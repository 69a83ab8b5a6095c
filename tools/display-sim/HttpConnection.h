#pragma once
// One HTTP/1.1 connection of a simulated web server: reads request heads,
// streams bodies (Content-Length or chunked) into the service's exchange
// without holding them in memory, writes responses, keeps the connection
// alive between requests. Survives any malformed input: bad heads get a 400
// and the connection is closed.

#include "HttpMessage.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QTcpSocket;

class HttpConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpConnection)
public:
    HttpConnection(QTcpSocket *socket, HttpService *service, QObject *parent = nullptr);
    ~HttpConnection() override;
    // The display restarts: the connection ends once written bytes are out.
    void closeForRestart();

private:
    void onReadyRead();
    void process();
    void startBody();
    bool feedChunked();
    bool feedBody(qint64 n);
    void complete();
    void fail(int status);

    enum class State { Head, Body, ChunkSize, ChunkData, ChunkTrailer, Waiting, Closed };
    QPointer<QTcpSocket> m_socket;
    HttpService *m_service;
    QByteArray m_buffer;
    HttpRequest m_request;
    std::unique_ptr<HttpExchange> m_exchange;
    State m_state = State::Head;
    qint64 m_remaining = 0;
};
