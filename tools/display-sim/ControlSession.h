#pragma once
// One TCP connection to a display's control port (7142): takes frames out of
// the byte stream (resynchronising after garbage), answers each in a single
// write, and applies the display's control-protocol faults.

#include <QObject>
#include <QPointer>

class QTcpSocket;
class SimDisplay;

class ControlSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlSession)
public:
    ControlSession(QTcpSocket *socket, SimDisplay *display);
    // The display restarts: the connection ends once written bytes are out.
    void closeForRestart();

private:
    void onReadyRead();
    void handleFrame(char type, const QByteArray &body, const QByteArray &raw);

    QPointer<QTcpSocket> m_socket;
    SimDisplay *m_display;
    QByteArray m_buffer;
};
