#include "lanupdate/UpdateVariantFactory.h"

#include "lanupdate/CgiUpdateVariant.h"
#include "lanupdate/ChunkedPjctrlVariant.h"
#include "lanupdate/MultipartUploadVariant.h"
#include "lanupdate/PjctrlUpdateVariant.h"
#include "lanupdate/UploadApiVariant.h"

std::unique_ptr<UpdateVariant> createUpdateVariant(int seriesCode, UpdateJobState &state,
                                                   UpdateRequestSender &sender)
{
    switch (seriesCode) {
    case 1:
    case 2:
        return std::make_unique<MultipartUploadVariant>(state, sender);
    case 3:
    case 4:
    case 5:
    case 6:
        return std::make_unique<CgiUpdateVariant>(state, sender);
    case 9:
        return std::make_unique<ChunkedPjctrlVariant>(state, sender);
    case 10:
        return std::make_unique<PjctrlUpdateVariant>(state, sender);
    case 11:
        return std::make_unique<UploadApiVariant>(state, sender);
    default:
        return nullptr;
    }
}
