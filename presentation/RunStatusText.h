#pragma once
// The status bar's account of a LAN update run, from the rows themselves:
// displays writing firmware, queued, restarting or being read again. The run
// has ended only when the last display has been read again, so "Update
// finished" waits for that too. Widget-free: the window and its tests read
// the same words.

#include "discovery/DisplayRecords.h"

#include <QString>

namespace RunStatusText {

struct Counts
{
    int running = 0;    // writing firmware (updateState 2)
    int queued = 0;     // waiting for a free slot (updateState 1)
    int restarting = 0; // update sent, waiting for the display's restart
    int reading = 0;    // restarted, its firmware version being read again

    int waitingForReRead() const { return restarting + reading; }
    bool anyLeft() const { return running + queued + restarting + reading > 0; }
};

Counts count(const DisplayRows &rows);

// "Updating firmware on 2 displays via LAN. 1 display is queued. 3 displays
// are waiting for their restart and re-read. Total estimated time remaining:
// 05:00"; without running or queued displays only the restart part.
QString during(const Counts &counts, int remainingSecs);

// "Update finished: 3 updated and verified, 1 failed".
QString finished(const QString &summary);

} // namespace RunStatusText
