#pragma once
// Runs arbenix-display-sim for a test.
//
//   DisplaySimulator sim;
//   QJsonObject fleet { { "displays", QJsonArray { QJsonObject {
//       { "address", "127.0.0.2" }, { "modelName", "CV5-650" }, { "seriesByUdp", 3 },
//       { "catalogSeries", 3 }, { "revision", "3.40" } } } } };
//   QVERIFY2(sim.start(fleet), qPrintable(sim.errorString()));
//   ... drive the code under test against 127.0.0.2 (UDP 5320, TCP 7142, HTTP 80) ...
//   const QJsonArray got = sim.requests("127.0.0.2");         // what the display received
//   const QJsonObject state = sim.display("127.0.0.2");       // power, settings, uploads with MD5s
//   const QJsonObject seen = sim.report("127.0.0.2");         // versions, restarts, files received
//   sim.setDisplay("127.0.0.2", { { "powerState", 4 } });     // change state or faults while running
//   sim.stop();                                               // also done by the destructor
//
// Fixed ports on 127.0.0.x need the test to run in its own network namespace:
// register it with arbenix_add_test(... NETNS). The application's socket on
// UDP 5320 must be bound with ShareAddress | ReuseAddressHint to live beside
// the displays on loopback. start() waits until every display listens;
// the queries block briefly (the simulator is another process) and are meant
// for checks between steps, not for tight loops.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class DisplaySimulator final
{
    Q_DISABLE_COPY_MOVE(DisplaySimulator)
public:
    DisplaySimulator();
    ~DisplaySimulator();

    // Extra command-line options (for instance "--udp-reply-port", "0").
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    // Simulated durations are multiplied by this (see README of the simulator).
    void setTimeScale(double scale) { m_timeScale = scale; }

    bool start(const QJsonObject &fleet, int timeoutMs = 15000);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }
    QString controlUrl() const { return m_controlUrl; }
    QString logPath() const;     // JSON lines of every request received

    // Requests received (all displays when `display` is empty), from seq `since` on.
    QJsonArray requests(const QString &display = QString(), int since = 0);
    int nextRequestSeq();
    QJsonObject display(const QString &address);
    QJsonArray displays();
    // Versions reported now, restart count, web server and power-save state,
    // and every firmware file received (name, size, MD5) with its result.
    QJsonObject report(const QString &address);
    QJsonArray reports();
    bool setDisplay(const QString &address, const QJsonObject &changes);
    bool setRunningTimeScale(double scale);

    // Keeps the caller's event loop running until a request matching
    // `predicate` has arrived (from seq `since` on) or `timeoutMs` passed.
    QJsonObject waitForRequest(const std::function<bool(const QJsonObject &)> &predicate, int timeoutMs,
                               int since = 0, const QString &display = QString());

    // Blocking HTTP to the control endpoint; returns the body, status in `status`.
    QByteArray call(const QByteArray &method, const QString &path, const QByteArray &body = QByteArray(),
                    int *status = nullptr);

    static QString executablePath();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QStringList m_extraArguments;
    double m_timeScale = 0;
    QString m_controlUrl;
    QString m_host;
    quint16 m_port = 0;
    QString m_error;
};
