#pragma once
// Before a LAN update starts, displays of series 1 and 2 in Auto Power Save or
// Auto Standby get their power-save setting switched off over the control
// link; the queue starts once every such request has answered. A display
// whose request fails is deselected and left out of this run.

#include <QObject>

#include "discovery/DisplayRecords.h"
#include "discovery/PendingQueryCounter.h"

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
    // Counts its requests on the window's counter of outstanding control
    // queries (shared with the search side); without one it keeps its own.
    void setQueryCounter(PendingQueryCounter *counter) { m_pending = counter ? counter : &m_ownCounter; }
    // Control queries still without answer, on the counter in use.
    int pendingTcpQueries() const { return m_pending->count(); }
    bool powerSaveChangePending() const { return m_changePending; }

public slots:
    void onCommandResult(DisplayQueryReply queryReply);

signals:
    void rowChanged(int row);
    void controlsChanged(bool updateDescription);
    void queueRequested();
    // One of its requests was answered and counted down.
    void queryAnswered();

private:
    DisplayRows *m_rows;
    quint16 m_port = kControlPort;
    PendingQueryCounter m_ownCounter;
    PendingQueryCounter *m_pending = &m_ownCounter;
    bool m_changePending = false;
};
