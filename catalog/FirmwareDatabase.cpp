/*
 * Turns the bytes of the firmware catalog into plain records and answers questions about them.
 * Parsing walks from the top JSON object to its info header and then to the release array, through
 * small readers that put a default in place of a missing or mistyped value, so a bad field costs
 * its value and not the document. Releases keep their document order, and lookups hand out copies
 * or positions in that list, so an index holds until the next parse or reset. The version
 * functions work on records already parsed and need no database.
 */
#include "catalog/FirmwareDatabase.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

// Only a JSON number holding a whole value that fits in 32 bits counts;
// strings of digits, booleans, fractions and null give the default.
qint32 readInt(const QJsonObject &object, const char *key, qint32 defaultValue = 0)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return defaultValue;
    const double number = value.toDouble();
    // The range test has to come before the cast, since converting a double outside the target
    // range to an integer is undefined in C++. Doubles hold 32-bit integers exactly, so the limits
    // are sharp: 2147483647 is accepted, 2147483648 gives the default.
    if (!std::isfinite(number) || std::floor(number) != number
        || number < double(std::numeric_limits<qint32>::min())
        || number > double(std::numeric_limits<qint32>::max()))
        return defaultValue;
    return qint32(number);
}

QString readText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// The base text, replaced by its "_ja" variant when the Japanese UI is active
// and the variant is not empty.
QString readLocalizedText(const QJsonObject &object, const char *key, bool japaneseUi)
{
    QString text = readText(object, key);
    if (japaneseUi) {
        // The joined key is a temporary that lives to the end of this statement, long enough for
        // readText to use its characters. For "changeList" the key looked up is "changeList_ja".
        const QString variant = readText(object, (QByteArray(key) + "_ja").constData());
        if (!variant.isEmpty())
            text = variant;
    }
    return text;
}

// The element as an object; anything else reads as an object with no keys,
// which gives an entry with all defaults.
QJsonObject asObject(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QJsonArray readArray(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isArray() ? value.toArray() : QJsonArray();
}

VersionChangeEntry readVersionChange(const QJsonObject &object, bool japaneseUi)
{
    VersionChangeEntry entry;
    entry.revision = readText(object, "revision");
    entry.version = readText(object, "version");
    entry.changeList = readLocalizedText(object, "changeList", japaneseUi);
    return entry;
}

QList<AppChangeEntry> readAppChangeList(const QJsonObject &info, const char *key, bool japaneseUi)
{
    QList<AppChangeEntry> list;
    const QJsonArray array = readArray(info, key);
    for (const QJsonValue &element : array) {
        const QJsonObject object = asObject(element);
        AppChangeEntry entry;
        entry.build = readInt(object, "build");
        entry.changeList = readLocalizedText(object, "changeList", japaneseUi);
        list.append(entry);
    }
    return list;
}

QList<DocumentationLink> readDocumentation(const QJsonArray &array, bool japaneseUi)
{
    QList<DocumentationLink> list;
    for (const QJsonValue &element : array) {
        const QJsonObject object = asObject(element);
        DocumentationLink link;
        link.name = readText(object, "name");
        link.url = readText(object, "url");
        // Name and address are replaced independently: a link with name_ja but no url_ja shows the
        // Japanese name and keeps the base address.
        if (japaneseUi) {
            const QString name = readText(object, "name_ja");
            const QString url = readText(object, "url_ja");
            if (!name.isEmpty())
                link.name = name;
            if (!url.isEmpty())
                link.url = url;
        }
        list.append(link);
    }
    return list;
}

// The keys must match the document letter for letter, odd spellings included. A mistyped key
// raises no error here; the field just gets its default.
FirmwareDefinition readDefinition(const QJsonObject &o, bool ja)
{
    FirmwareDefinition d;
    d.version = readText(o, "version");
    d.releaseDate = readText(o, "releaseDate");
    d.downloadLoc = readText(o, "downloadLoc");
    d.seriesName = readText(o, "seriesName");
    d.fileChecksum = readText(o, "fileChecksum");
    d.fileSize = readInt(o, "fileSize");
    d.requiresAppBuild = readInt(o, "requiresAppBuild");
    d.updateViaHTTP = readInt(o, "updateViaHTTP");
    d.updateViaUSB = readInt(o, "updateViaUSB");
    d.powerLEDBinkCodeProgress = readInt(o, "powerLEDBinkCodeProgress");
    d.powerLEDBinkCodeDone = readInt(o, "powerLEDBinkCodeDone");
    d.powerLEDBinkCodeError = readInt(o, "powerLEDBinkCodeError");
    d.manualPowerCycleRequired = readInt(o, "manualPowerCycleRequired");
    d.manualPowerCycleRequiredIfVersionBefore = readText(o, "manualPowerCycleRequiredIfVersionBefore");
    d.updateViaHTTPDurationSecs = readInt(o, "updateViaHTTPDurationSecs");
    d.updateViaHTTPMinimumFirmwareVersion = readText(o, "updateViaHTTPMinimumFirmwareVersion");
    d.numPACComponents = readInt(o, "numPACComponents");
    d.useIP2 = readInt(o, "useIP2");
    d.needPowerOnToUpdateViaHTTP = readInt(o, "needPowerOnToUpdateViaHTTP");
    d.needPowerSaveModeToNormal = readInt(o, "needPowerSaveModeToNormal");
    d.needPowerOnToReadInfo = readInt(o, "needPowerOnToReadInfo");
    // The one number here whose default is not 0: a release without a usable port value gets 80,
    // while a port stated as 0 stays 0.
    d.httpUploadPort = readInt(o, "httpUploadPort", 80);
    d.baseUSBFolderName = readText(o, "baseUSBFolderName");
    d.destinationUSBFileName = readText(o, "destinationUSBFileName");
    d.legacyModel = readInt(o, "legacyModel");
    d.needSNMatchPosition = readInt(o, "needSNMatchPosition");
    d.needSNMatchDigitsList = readText(o, "needSNMatchDigitsList");
    d.updateviaUSBInstructions = readLocalizedText(o, "updateviaUSBInstructions", ja);
    d.needSNMatchListingText = readLocalizedText(o, "needSNMatchListingText", ja);
    d.needSNMatchDetailedDescription = readLocalizedText(o, "needSNMatchDetailedDescription", ja);
    d.needRegionSelectListingText = readLocalizedText(o, "needRegionSelectListingText", ja);
    d.needRegionSelectDescription = readLocalizedText(o, "needRegionSelectDescription", ja);

    for (const QJsonValue &model : readArray(o, "models"))
        d.models.append(model.isString() ? model.toString() : QString());

    d.changes = readVersionChange(asObject(o.value(QLatin1String("changes"))), ja);
    for (const QJsonValue &entry : readArray(o, "previousVersionChangeList"))
        d.previousVersionChangeList.append(readVersionChange(asObject(entry), ja));

    for (const QJsonValue &element : readArray(o, "unpackedFileInfo")) {
        const QJsonObject object = asObject(element);
        UnpackedFileInfo info;
        info.fileName = readText(object, "fileName");
        info.fileSize = readInt(object, "fileSize");
        info.fileChecksum = readText(object, "fileChecksum");
        d.unpackedFileInfo.append(info);
    }

    // The Japanese list, when there is one, stands for the whole list.
    const QJsonValue japaneseDocs = o.value(QLatin1String("documentationList_ja"));
    if (ja && japaneseDocs.isArray())
        d.documentationList = readDocumentation(japaneseDocs.toArray(), ja);
    else
        d.documentationList = readDocumentation(readArray(o, "documentationList"), ja);
    return d;
}

// Gives false without an application object and also when the property is not set, because an
// invalid QVariant converts to false. Parsing then takes the base texts.
bool japaneseUiActive()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->property("japaneseUiActive").toBool();
}

} // namespace

void FirmwareDatabase::reset()
{
    firmware.clear();
    databaseVersion = 0;
    options = 0;
}

int FirmwareDatabase::parseDatabase(const QByteArray &document)
{
    return parseDatabase(document, japaneseUiActive());
}

// Empties the release list before looking at the input and fills it in the last step, so after a
// nonzero return the list is empty. The checks run from the outside in: syntax, top level, info,
// then firmware.
int FirmwareDatabase::parseDatabase(const QByteArray &document, bool japaneseUi)
{
    reset();

    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError)
        return -1;
    if (!json.isObject())
        return -3;
    const QJsonObject top = json.object();
    const QJsonValue infoValue = top.value(QLatin1String("info"));
    if (!infoValue.isObject())
        return -2;

    const QJsonObject info = infoValue.toObject();
    databaseVersion = readInt(info, "databaseVersion");
    options = readInt(info, "options");
    latestAppBuildWindows = readInt(info, "latestAppBuildWindows");
    latestAppBuildMacOS = readInt(info, "latestAppBuildMacOS");
    latestAppdownloadLocWindows = readText(info, "latestAppdownloadLocWindows");
    latestAppdownloadLocMacOS = readText(info, "latestAppdownloadLocMacOS");
    aboutURLs = readText(info, "aboutURLs");
    if (japaneseUi)
        aboutURLs = readText(info, "aboutURLs_ja"); // replaces outright, even when empty
    latestAppVersionStringWindows = readText(info, "latestAppVersionStringWindows");
    latestAppVersionStringMacOS = readText(info, "latestAppVersionStringMacOS");
    previousAppChangeListWindows.append(readAppChangeList(info, "previousAppChangeListWindows", japaneseUi));
    previousAppChangeListMacOS.append(readAppChangeList(info, "previousAppChangeListMacOS", japaneseUi));

    const QJsonValue firmwareValue = top.value(QLatin1String("firmware"));
    if (!firmwareValue.isArray())
        return -3;
    const QJsonArray releases = firmwareValue.toArray();
    firmware.reserve(releases.size());
    // An element that is not an object still adds a release, so the index of a release equals its
    // position in the JSON array.
    for (const QJsonValue &element : releases)
        firmware.append(readDefinition(asObject(element), japaneseUi));
    return 0;
}

// Stops at the first release that lists the model and whose serial-number condition, if it has
// one, holds, so an earlier release hides later ones for the same display. On -1, out keeps its
// old content.
int FirmwareDatabase::findFirmwareForDisplay(const QString &modelName, const QString &serialNumber,
                                             FirmwareDefinition &out) const
{
    for (const FirmwareDefinition &definition : firmware) {
        if (!definition.models.contains(modelName, Qt::CaseInsensitive))
            continue;
        const int position = definition.needSNMatchPosition;
        // The position counts from 1, the string from 0. With position 3, digits "AB" and serial
        // "12a456", at(2) is 'a', which matches because letter case is ignored. The length test
        // comes first since at() needs an index inside the string.
        if (position > 0) {
            if (serialNumber.size() < position)
                continue;
            const QChar digit = serialNumber.at(position - 1);
            if (!definition.needSNMatchDigitsList.contains(digit, Qt::CaseInsensitive))
                continue;
        }
        out = definition;
        return 0;
    }
    return -1;
}

// Looks at the model alone and leaves the serial-number condition aside, so it can return several
// indexes where findFirmwareForDisplay settles on one release. An empty list means that the
// catalog does not know the model.
QList<int> FirmwareDatabase::firmwareIndexesForModel(const QString &modelName) const
{
    QList<int> indexes;
    for (int i = 0; i < firmware.size(); ++i) {
        if (firmware.at(i).models.contains(modelName, Qt::CaseInsensitive))
            indexes.append(i);
    }
    return indexes;
}

int FirmwareDatabase::firmwareCount() const
{
    return int(firmware.size());
}

int FirmwareDatabase::firmwareAt(int index, FirmwareDefinition &out) const
{
    if (index < 0 || index >= firmware.size())
        return -1;
    out = firmware.at(index);
    return 0;
}

FirmwareDatabase FirmwareDatabase::databaseHeader() const
{
    // The copy shares its list data with this object until one of them changes, so copying the
    // releases along costs little, and clearing the copy leaves this list alone.
    FirmwareDatabase header = *this;
    header.firmware.clear();
    return header;
}

int catalogSeriesFromName(const QString &seriesName)
{
    // The place in this table is the code: SERIES_CORVID4 gives 1 and SERIES_SIROCCO 11. Inserting
    // or moving a name shifts the codes of the names after it.
    static const char *const names[] = {
        "SERIES_CORVID4", "SERIES_QUADHD",     "SERIES_CORVID5", "SERIES_MERLIN",
        "SERIES_CORVID5_UHD", "SERIES_CORVID5_UN", "SERIES_STUDIO_B", "SERIES_STUDIO_A",
        "SERIES_RXL",     "SERIES_RXH",        "SERIES_SIROCCO",
    };
    for (int i = 0; i < int(std::size(names)); ++i) {
        if (seriesName.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

// Drops everything but digits and dots, then compares part by part as numbers; the first
// difference decides. "V1.10" against "1.9" finds 1 equal to 1, then 10 above 9, and gives 1,
// where comparing text would say older. "1.2" against "1.2.0" sets error to -1. Look at error
// before reading 0 as equal.
int compareVersions(const QString &a, const QString &b, int &error)
{
    error = 0;
    static const QRegularExpression notVersion(QStringLiteral("[^.0-9]+"));
    QString left = a;
    QString right = b;
    left.remove(notVersion);
    right.remove(notVersion);
    const QStringList leftParts = left.split(QLatin1Char('.'));
    const QStringList rightParts = right.split(QLatin1Char('.'));
    if (leftParts.size() != rightParts.size()) {
        error = -1;
        return 0;
    }
    for (int i = 0; i < leftParts.size(); ++i) {
        bool leftOk = false;
        bool rightOk = false;
        const qint32 l = leftParts.at(i).toInt(&leftOk, 10);
        const qint32 r = rightParts.at(i).toInt(&rightOk, 10);
        if (!leftOk || !rightOk) {
            error = -2;
            return 0;
        }
        if (l != r)
            return l > r ? 1 : -1;
    }
    return 0;
}

// With 1.100 installed, a release at 1.300 and predecessors 1.200 and 1.100, the result holds the
// texts of 1.300 and 1.200, in that order. If the release itself cannot be compared, the list is
// empty and error tells why.
QStringList newerChangeLists(const FirmwareDefinition &definition, const QString &installedVersion,
                             bool useRevision, int &error)
{
    QStringList lists;
    const auto reference = [useRevision](const VersionChangeEntry &entry) {
        return useRevision ? entry.revision : entry.version;
    };
    const int current = compareVersions(installedVersion, reference(definition.changes), error);
    if (error != 0)
        return lists;
    if (current < 0)
        lists.append(definition.changes.changeList);
    for (const VersionChangeEntry &entry : definition.previousVersionChangeList) {
        // The error of a predecessor stays local: an entry that cannot be compared is left out,
        // and the others still count.
        int entryError = 0;
        if (compareVersions(installedVersion, reference(entry), entryError) < 0 && entryError == 0)
            lists.append(entry.changeList);
    }
    return lists;
}

// The version is not part of the key, so releases naming the same download and files share one.
// The separators keep neighbouring fields apart; without them size 1 before file "2.bin" would
// read like size 12 before ".bin".
QString releaseKey(const FirmwareDefinition &release)
{
    QString key = release.downloadLoc + QLatin1Char('\n') + release.fileChecksum + QLatin1Char('\n')
                  + QString::number(release.fileSize);
    for (const UnpackedFileInfo &m : release.unpackedFileInfo)
        key += QLatin1Char('\n') + m.fileName + QLatin1Char('|') + QString::number(m.fileSize)
               + QLatin1Char('|') + m.fileChecksum;
    return key;
}
