#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (log-out, kill, Ctrl+C in a terminal) into
// a Qt signal delivered by the event loop, so the application can close its
// window the ordinary way and keep the settings of this session.

#include <QObject>

class QSocketNotifier;

class TerminationSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the signal handlers could not be installed.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
