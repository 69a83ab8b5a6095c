#pragma once
// Why "Update firmware via LAN" cannot start for the ticked displays: each
// ticked row that blocks it, with its reason, and one sentence naming them
// ("2 ticked displays cannot be updated via LAN: 10.213.0.14 (no answer), …").

#include <QList>
#include <QString>

#include "discovery/DisplayRecords.h"

namespace LanUpdateReadiness {

struct Blocker
{
    int row = -1;        // display list index
    QString reason;      // "no answer", "update address unreachable", "power is not on", "HTTP server disabled"
};

// Ticked rows that keep the LAN update from starting, in list order.
QList<Blocker> blockers(const DisplayRows &rows, bool enableHttpServerAutomatically);

// The sentence for the tool tip and the status bar; at most `listed` rows are
// named, the rest are counted ("and 5 more"). Empty when nothing blocks.
QString explanation(const DisplayRows &rows, const QList<Blocker> &blockers, int listed = 5);

} // namespace LanUpdateReadiness
