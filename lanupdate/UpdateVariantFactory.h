#pragma once
// Chooses the update protocol of a display series.

#include <memory>

class UpdateRequestSender;
class UpdateVariant;
struct UpdateJobState;

// The variant for a series, or null for series without LAN update protocol.
std::unique_ptr<UpdateVariant> createUpdateVariant(int seriesCode, UpdateJobState &state,
                                                   UpdateRequestSender &sender);
