/*
 * Answers the model search's questions by scanning the catalog: which names to offer, which
 * variants to ask about, and which release the answers select. modelVariantsFor supplies the
 * indexes that modelVariantsForRegion narrows down, while resolveModelChoice looks the name up
 * afresh and needs no earlier call. An index for which firmwareAt returns nonzero is skipped in
 * the loops.
 */
#include "usb/ModelChoice.h"

namespace {

// Keeps the first spelling met: after "M1", a later "m1" is not added.
void appendOnce(QStringList &list, const QString &text)
{
    if (!list.contains(text, Qt::CaseInsensitive))
        list.append(text);
}

} // namespace

QStringList usbModelCompletionList(const FirmwareDatabase &catalog, int appBuild)
{
    QStringList names;
    for (const FirmwareDefinition &definition : catalog.firmware) {
        // An updateViaUSB of 0 means that no file system is accepted, so there is no USB
        // installation to offer.
        if (definition.updateViaUSB == 0 || definition.requiresAppBuild > appBuild)
            continue;
        for (const QString &model : definition.models)
            appendOnce(names, model);
    }
    return names;
}

ModelVariants modelVariantsFor(const FirmwareDatabase &catalog, const QString &modelName)
{
    ModelVariants variants;
    variants.indexes = catalog.firmwareIndexesForModel(modelName);
    for (int index : variants.indexes) {
        FirmwareDefinition definition;
        if (catalog.firmwareAt(index, definition) != 0)
            continue;
        // The listing text counts as a variant only when the release has a serial number position
        // to match.
        if (definition.needSNMatchPosition > 0)
            appendOnce(variants.modelVariants, definition.needSNMatchListingText);
        if (!definition.needRegionSelectListingText.isEmpty())
            appendOnce(variants.regionVariants, definition.needRegionSelectListingText);
    }
    return variants;
}

QStringList modelVariantsForRegion(const FirmwareDatabase &catalog, const QList<int> &indexes, const QString &region)
{
    QStringList variants;
    for (int index : indexes) {
        FirmwareDefinition definition;
        if (catalog.firmwareAt(index, definition) == 0 && definition.needRegionSelectListingText == region)
            variants.append(definition.needSNMatchListingText);
    }
    return variants;
}

int resolveModelChoice(const FirmwareDatabase &catalog, const QString &modelName, const QString &region,
                       const QString &modelVariant, FirmwareDefinition &out)
{
    const QList<int> indexes = catalog.firmwareIndexesForModel(modelName);
    if (indexes.isEmpty())
        return -1;
    // With a single release there is nothing to tell apart, so region and variant are not
    // compared.
    if (indexes.size() == 1)
        return catalog.firmwareAt(indexes.first(), out);
    for (int index : indexes) {
        FirmwareDefinition definition;
        if (catalog.firmwareAt(index, definition) != 0)
            continue;
        // An empty choice matches every release; among several that fit, the first in catalog
        // order wins.
        if (!region.isEmpty() && definition.needRegionSelectListingText != region)
            continue;
        if (!modelVariant.isEmpty() && definition.needSNMatchListingText != modelVariant)
            continue;
        out = definition;
        return 0;
    }
    // A release of another region or serial-number range than the one chosen
    // would be the wrong firmware for the display: no release rather than a guess.
    return -1;
}
