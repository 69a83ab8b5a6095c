#pragma once
// Merging what the search hears into the display list: a discovery answer
// adds or refreshes a row, a finished control query fills in the fields its
// request asked for.

#include <QPair>

#include "discovery/DisplayRecords.h"

// The row's power state for the power code a display reports: 1 on,
// 2 standby (standby and off both read as standby), 3 suspend, -1 otherwise.
int rowPowerStateFromDisplayCode(int code);

// Merges one accepted discovery answer into the list: replaces the row with the
// same main address in place (keeping its control-link values) or appends a
// new one. Returns the row index and whether the row is new.
QPair<int, bool> mergeUdpResult(DisplayRows &rows, const DiscoveryAnswer &info);

// Merges one finished control query into the row with its main address, copying
// the fields its request bits asked for, and releases the row's query client.
// Returns the row index, or -1 when no row has that address.
int mergeTcpResult(DisplayRows &rows, const DisplayQueryReply &reply);
