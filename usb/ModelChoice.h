#pragma once
// The catalog side of choosing a firmware release by model name: the names
// offered for completion, the variants that tell a model's releases apart,
// and the release an operator's choice resolves to.

#include "catalog/FirmwareDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

// Model names of the releases installable by USB with this application build,
// each once (letter case ignored), in catalog order.
QStringList usbModelCompletionList(const FirmwareDatabase &catalog, int appBuild);

struct ModelVariants
{
    QList<int> indexes;          // the releases listing the model, catalog order
    QStringList regionVariants;  // needRegionSelectListingText, each once
    QStringList modelVariants;   // needSNMatchListingText where needSNMatchPosition > 0, each once
};
ModelVariants modelVariantsFor(const FirmwareDatabase &catalog, const QString &modelName);

// The model variants offered once a region is chosen: those of the releases
// of that region, in catalog order.
QStringList modelVariantsForRegion(const FirmwareDatabase &catalog, const QList<int> &indexes,
                                   const QString &region);

// 0 with the release for the typed name and the chosen region and model
// variant (empty: not chosen); -1 when no release lists the name, or when a
// choice was made that no release of the name fits.
int resolveModelChoice(const FirmwareDatabase &catalog, const QString &modelName, const QString &region,
                       const QString &modelVariant, FirmwareDefinition &out);
