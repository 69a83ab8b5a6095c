#pragma once
// Before a LAN update starts, displays of series 1 and 2 in Auto Power Save or
// Auto Standby get their power-save setting switched off over the control
// link; the queue starts once every such request has answered. A display
// whose request fails is deselected and left out of this run.

#include <QObject>

#include "discovery/DisplayRecords.h"

class PowerSaveChanger final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PowerSaveChanger)

public:
    static constexpr quint32 kPowerSaveOffBits = 0x4000;
    static constexpr quint16 kControlPort = 7142;

    // rows belong to the caller and outlive this object.
    explicit PowerSaveChanger(DisplayRows *rows, QObject *parent = nullptr);

    // Port of the control link; the product uses 7142 (tests may change it).
    void setControlPort(quint16 port) { m_port = port; }

    // Starts the requests; emits queueRequested() at once when none is needed.
    void startPowerSaveChanges();
    // Power-save requests still without answer.
    int pendingTcpQueries() const { return m_pending; }
    bool powerSaveChangePending() const { return m_changePending; }

public slots:
    void onCommandResult(DisplayQueryReply queryReply);

signals:
    void rowChanged(int row);
    void controlsChanged(bool updateDescription);
    void queueRequested();

private:
    DisplayRows *m_rows;
    quint16 m_port = kControlPort;
    int m_pending = 0;
    bool m_changePending = false;
};
