/*
 * Answers test clients over HTTP by reading and changing the simulated fleet. Each accepted socket
 * gets a connection object with this endpoint as its service, and open() wraps answer() so that it
 * runs with the request body. answer() tries one path after another and replies in JSON
 * throughout. A known path with a method its case does not take falls through to the 404 at the
 * end.
 */
#include "ControlEndpoint.h"

#include "HttpConnection.h"
#include "SimulatedFleet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

namespace {
HttpResponse json(int status, const QJsonValue &value)
{
    // Anything but an array is written as an object, so a plain number or string would come out as
    // {}.
    const QByteArray body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return HttpResponse::text(status, body, "application/json");
}
HttpResponse error(int status, const QString &message)
{
    return json(status, QJsonObject { { "error", message } });
}
} // namespace

ControlEndpoint::ControlEndpoint(SimulatedFleet *fleet, QObject *parent)
    : QObject(parent)
    , m_fleet(fleet)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection())
            new HttpConnection(s, this, this);
    });
}

bool ControlEndpoint::listen(const QHostAddress &address, quint16 port, QString *errorText)
{
    // Port 0 lets the system pick a free port, which port() then returns.
    if (!m_server->listen(address, port)) {
        if (errorText)
            *errorText = QStringLiteral("control endpoint %1:%2: %3").arg(address.toString()).arg(port).arg(m_server->errorString());
        return false;
    }
    return true;
}

quint16 ControlEndpoint::port() const
{
    return m_server->serverPort();
}

HttpExchange *ControlEndpoint::open(const HttpRequest &request)
{
    // The request is captured by value so that the handler does not depend on the caller's
    // reference lasting until the body is there.
    return new BufferedExchange([this, request](const QByteArray &body, qint64) { return answer(request, body); });
}

HttpResponse ControlEndpoint::answer(const HttpRequest &r, const QByteArray &body)
{
    const QString path = QString::fromLatin1(r.path);
    const QUrlQuery query(QString::fromLatin1(r.query));
    if (path == QLatin1String("/health"))
        return json(200, QJsonObject { { "displays", int(m_fleet->displays().size()) },
                                       { "timeScale", m_fleet->clock()->timeScale() } });
    if (path == QLatin1String("/displays") && r.method == "GET") {
        QJsonArray all;
        for (SimDisplay *d : m_fleet->displays())
            all.append(d->state());
        return json(200, all);
    }
    if (path == QLatin1String("/reports") && r.method == "GET") {
        QJsonArray all;
        for (SimDisplay *d : m_fleet->displays())
            all.append(d->report());
        return json(200, all);
    }
    if (path.startsWith(QLatin1String("/reports/")) && r.method == "GET") {
        // The prefix "/reports/" has 9 characters; what follows it names the display.
        SimDisplay *d = m_fleet->display(path.mid(9));
        if (!d)
            return error(404, QStringLiteral("no display %1").arg(path.mid(9)));
        return json(200, d->report());
    }
    if (path.startsWith(QLatin1String("/displays/"))) {
        SimDisplay *d = m_fleet->display(path.mid(10));
        if (!d)
            return error(404, QStringLiteral("no display %1").arg(path.mid(10)));
        if (r.method == "POST") {
            QJsonParseError pe;
            const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
            QString why;
            // Broken JSON, an array or an empty body ends here, before the display is touched.
            if (!doc.isObject())
                return error(400, QStringLiteral("body is not a JSON object"));
            if (!d->applyChanges(doc.object(), &why))
                return error(400, why);
        }
        return json(200, d->state());
    }
    if (path == QLatin1String("/requests")) {
        // A missing or unreadable number becomes 0.
        const int since = query.queryItemValue(QStringLiteral("since")).toInt();
        const QString display = query.queryItemValue(QStringLiteral("display"));
        return json(200, QJsonObject { { "next", m_fleet->log()->nextSeq() },
                                       { "requests", m_fleet->log()->entries(since, display) } });
    }
    if (path == QLatin1String("/time-scale") && r.method == "POST") {
        // Broken JSON and a missing or non-numeric key all read as 0, so the test below refuses
        // them together with negative values.
        const double scale = QJsonDocument::fromJson(body).object().value("timeScale").toDouble();
        if (scale <= 0)
            return error(400, QStringLiteral("timeScale must be above 0"));
        m_fleet->clock()->setTimeScale(scale);
        // The displays are told after the clock has its new scale, so whatever they work out again
        // is based on it.
        for (SimDisplay *d : m_fleet->displays())
            d->clockChanged();
        return json(200, QJsonObject { { "timeScale", scale } });
    }
    if (path == QLatin1String("/quit") && r.method == "POST") {
        // The delay lets this reply be returned first; emitting here would run directly connected
        // slots before that.
        QTimer::singleShot(50, this, &ControlEndpoint::quitRequested);
        return json(200, QJsonObject { { "quitting", true } });
    }
    return error(404, QStringLiteral("unknown request %1").arg(path));
}
