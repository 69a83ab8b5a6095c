#pragma once
// The simulator's own small HTTP interface for tests (loopback or lab only):
//   GET  /health                         {"displays": n}
//   GET  /displays                       every display's state
//   GET  /displays/<address>             one display's state (uploads and MD5s under web.units)
//   POST /displays/<address>             change settings or faults (JSON keys of the fleet file)
//   GET  /requests?since=<n>&display=<a> requests received, {"next": m, "requests": [...]}
//   POST /time-scale                     {"timeScale": x}
//   POST /quit                           ends the simulator

#include "HttpMessage.h"

#include <QObject>

class QTcpServer;
class SimulatedFleet;

class ControlEndpoint final : public QObject, public HttpService
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlEndpoint)
public:
    ControlEndpoint(SimulatedFleet *fleet, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;

    HttpExchange *open(const HttpRequest &request) override;

signals:
    void quitRequested();

private:
    HttpResponse answer(const HttpRequest &request, const QByteArray &body);

    SimulatedFleet *m_fleet;
    QTcpServer *m_server;
};
