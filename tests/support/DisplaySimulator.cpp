/*
 * Starts the display simulator as a child process for a test, waits until it reports itself ready,
 * then asks and steers it over HTTP. start() writes the fleet to a temporary folder, launches the
 * program and takes the control address from its first output line; call() uses that address, and
 * the queries and setters are thin JSON wrappers around call(). start() runs stop() first, so one
 * object can be started again with another fleet. A failed query yields an empty or zero value
 * rather than an error.
 */
#include "DisplaySimulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#ifndef ARBENIX_DISPLAY_SIM_PATH
#define ARBENIX_DISPLAY_SIM_PATH ""
#endif

DisplaySimulator::DisplaySimulator() = default;

// The body runs before the members are destroyed, so the process has been stopped by the time
// m_dir removes the folder with its log.
DisplaySimulator::~DisplaySimulator()
{
    stop();
}

// The environment variable wins over the path compiled in. It is read at each call, so it can be
// set at any time before start().
QString DisplaySimulator::executablePath()
{
    const QString fromEnv = qEnvironmentVariable("ARBENIX_DISPLAY_SIM");
    return fromEnv.isEmpty() ? QStringLiteral(ARBENIX_DISPLAY_SIM_PATH) : fromEnv;
}

// Empty before the first start(). stop() keeps the folder, so the log can still be read
// afterwards, until the next start() replaces it.
QString DisplaySimulator::logPath() const
{
    return m_dir ? m_dir->filePath(QStringLiteral("requests.jsonl")) : QString();
}

bool DisplaySimulator::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool DisplaySimulator::start(const QJsonObject &fleet, int timeoutMs)
{
    stop();
    m_error.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    const QString fleetPath = m_dir->filePath(QStringLiteral("fleet.json"));
    QFile f(fleetPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(fleet).toJson()) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(fleetPath);
        return false;
    }
    // Closing flushes the buffered JSON, which must be complete when the simulator opens the file.
    f.close();

    QStringList args { QStringLiteral("--fleet"), fleetPath, QStringLiteral("--log"), logPath() };
    // Zero, the initial value, leaves the option out.
    if (m_timeScale > 0)
        args << QStringLiteral("--time-scale") << QString::number(m_timeScale);
    args << m_extraArguments;
    m_process = std::make_unique<QProcess>();
    // Its messages go straight to the test's output: a pipe nobody reads
    // would fill up and stall the simulator in the middle of a test.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(executablePath(), args);
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(executablePath(), m_process->errorString());
        m_process.reset();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(timeoutMs);
    // Output may arrive in pieces, so they are gathered until the first line is whole. Waiting in
    // slices of 100 ms lets the loop notice an early exit without using up timeoutMs.
    while (!out.contains('\n')) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired()) {
            // A process that is just ending gets 200 ms to do so; the message can then give its
            // exit code instead of blaming the time-out.
            m_process->waitForFinished(200);
            m_error = m_process->state() == QProcess::Running
                ? QStringLiteral("simulator did not get ready within %1 ms").arg(timeoutMs)
                : QStringLiteral("simulator ended with exit code %1 (its message is in the test output)")
                      .arg(m_process->exitCode());
            // stop() leaves m_error alone, so the reason set above survives.
            stop();
            return false;
        }
        m_process->waitForReadyRead(100);
        out += m_process->readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n'));
    if (!line.startsWith("READY ")) {
        m_error = QStringLiteral("unexpected first line from the simulator: %1").arg(QString::fromLocal8Bit(line));
        stop();
        return false;
    }
    m_controlUrl = QString::fromLatin1(line.mid(6).split(' ').value(0));
    const QUrl url(m_controlUrl);
    m_host = url.host();
    m_port = quint16(url.port());
    return true;
}

void DisplaySimulator::stop()
{
    if (m_process) {
        if (m_process->state() == QProcess::Running) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
        m_process.reset();
    }
    m_controlUrl.clear();
}

// Reads with the socket's blocking waits, so the caller's event loop does not run meanwhile. The
// path goes into the request line as given and must already be valid there. A status of 0 means
// that no complete reply head came, which tells a failed call from a reply with an empty body.
QByteArray DisplaySimulator::call(const QByteArray &method, const QString &path, const QByteArray &body, int *status)
{
    if (status)
        *status = 0;
    if (!isRunning())
        return QByteArray();
    QTcpSocket s;
    s.connectToHost(m_host, m_port);
    if (!s.waitForConnected(3000))
        return QByteArray();
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: " + m_host.toLatin1()
        + "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    s.write(request);
    QByteArray response;
    const QDeadlineTimer deadline(10000);
    // The request asks for Connection: close, so the end of the connection marks the end of the
    // reply; the deadline bounds the wait if the other side keeps it open.
    while (s.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (s.waitForReadyRead(200))
            response += s.readAll();
    }
    response += s.readAll();
    const int headEnd = response.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return QByteArray();
    // In "HTTP/1.1 200 OK" the code is the three characters from index 9.
    if (status)
        *status = response.mid(9, 3).toInt();
    return response.mid(headEnd + 4);
}

QJsonArray DisplaySimulator::requests(const QString &display, int since)
{
    QString path = QStringLiteral("/requests?since=%1").arg(since);
    if (!display.isEmpty())
        path += QStringLiteral("&display=") + display;
    return QJsonDocument::fromJson(call("GET", path)).object().value(QStringLiteral("requests")).toArray();
}

int DisplaySimulator::nextRequestSeq()
{
    return QJsonDocument::fromJson(call("GET", QStringLiteral("/requests?since=999999999")))
        .object().value(QStringLiteral("next")).toInt();
}

QJsonObject DisplaySimulator::display(const QString &address)
{
    return QJsonDocument::fromJson(call("GET", QStringLiteral("/displays/") + address)).object();
}

QJsonArray DisplaySimulator::displays()
{
    return QJsonDocument::fromJson(call("GET", QStringLiteral("/displays"))).array();
}

QJsonObject DisplaySimulator::report(const QString &address)
{
    return QJsonDocument::fromJson(call("GET", QStringLiteral("/reports/") + address)).object();
}

QJsonArray DisplaySimulator::reports()
{
    return QJsonDocument::fromJson(call("GET", QStringLiteral("/reports"))).array();
}

bool DisplaySimulator::setDisplay(const QString &address, const QJsonObject &changes)
{
    int status = 0;
    const QByteArray body = call("POST", QStringLiteral("/displays/") + address,
                                 QJsonDocument(changes).toJson(QJsonDocument::Compact), &status);
    // The reply body becomes the error text; it is empty when no reply came.
    if (status != 200)
        m_error = QString::fromUtf8(body);
    return status == 200;
}

// Affects only the running simulator: m_timeScale is left as it is, so a later start() goes back
// to the value from setTimeScale().
bool DisplaySimulator::setRunningTimeScale(double scale)
{
    int status = 0;
    call("POST", QStringLiteral("/time-scale"),
         QJsonDocument(QJsonObject { { "timeScale", scale } }).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

// Returns the first match, or an empty object on time-out or when the simulator has ended. The
// deadline is checked after a poll, so even a timeoutMs of 0 looks once, and a slow call() can
// stretch the wait beyond timeoutMs.
QJsonObject DisplaySimulator::waitForRequest(const std::function<bool(const QJsonObject &)> &predicate, int timeoutMs,
                                             int since, const QString &display)
{
    const QDeadlineTimer deadline(timeoutMs);
    int from = since;
    for (;;) {
        const QJsonArray got = requests(display, from);
        for (const QJsonValue &v : got) {
            const QJsonObject o = v.toObject();
            // Moves past the requests already seen, so the next poll asks only for newer ones:
            // after seq 7 and 8 it asks from 9.
            from = qMax(from, o.value(QStringLiteral("seq")).toInt() + 1);
            if (predicate(o))
                return o;
        }
        if (deadline.hasExpired() || !isRunning())
            return QJsonObject();
        // Code under test in this thread needs its events handled to send anything; the sleep
        // below keeps the polling from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}
