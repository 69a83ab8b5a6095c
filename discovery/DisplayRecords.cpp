/*
 * Makes both records known to Qt's run-time type system; call it before queued connections carry
 * them.
 */
#include "discovery/DisplayRecords.h"

void registerDisplayRecordTypes()
{
    qRegisterMetaType<DiscoveryAnswer>("DiscoveryAnswer");
    qRegisterMetaType<DisplayQueryReply>("DisplayQueryReply");
}
