/*
 * Picks the protocol class for a display series, several series sharing one class. The variant
 * belongs to the caller but keeps references to the state and the sender, so both must outlive it.
 */
#include "lanupdate/UpdateVariantFactory.h"

#include "discovery/DisplayRecords.h"
#include "lanupdate/CgiUpdateVariant.h"
#include "lanupdate/ChunkedPjctrlVariant.h"
#include "lanupdate/MultipartUploadVariant.h"
#include "lanupdate/PjctrlUpdateVariant.h"
#include "lanupdate/UploadApiVariant.h"

std::unique_ptr<UpdateVariant> createUpdateVariant(int seriesCode, UpdateJobState &state,
                                                   UpdateRequestSender &sender)
{
    switch (seriesCode) {
    case SERIES_1:
    case SERIES_2:
        return std::make_unique<MultipartUploadVariant>(state, sender);
    case SERIES_3:
    case SERIES_4:
    case SERIES_5:
    case SERIES_6:
        return std::make_unique<CgiUpdateVariant>(state, sender);
    case SERIES_9:
        return std::make_unique<ChunkedPjctrlVariant>(state, sender);
    case SERIES_10:
        return std::make_unique<PjctrlUpdateVariant>(state, sender);
    case SERIES_11:
        return std::make_unique<UploadApiVariant>(state, sender);
    default:
        // Callers have to test for null before using the result, since a series code not listed
        // above ends here.
        return nullptr;
    }
}
