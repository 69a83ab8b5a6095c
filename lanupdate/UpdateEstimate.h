#pragma once
// Time estimates of a LAN update run: the expected durations packed greedily
// into the simultaneous-update slots.

#include "discovery/DisplayRecords.h"

namespace UpdateEstimate {

// Seconds until the queue is done: running rows' remainders first, then the
// queued rows into the least-loaded slot. Never negative.
int remainingEstimate(const DisplayRows &rows, int simultaneousUpdateLimit);

// The same for a run none of whose rows has started (the confirmation).
int confirmationEstimate(const DisplayRows &rows, int simultaneousUpdateLimit);

} // namespace UpdateEstimate
