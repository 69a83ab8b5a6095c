#include "lanupdate/UpdateVariant.h"

#include "lanupdate/CgiUpdateVariant.h"

std::unique_ptr<UpdateVariant> createUpdateVariant(int seriesCode, UpdateJobState &state,
                                                   UpdateRequestSender &sender)
{
    switch (seriesCode) {
    case 3:
    case 4:
    case 5:
    case 6:
        return std::make_unique<CgiUpdateVariant>(state, sender);
    default:
        return nullptr;
    }
}
