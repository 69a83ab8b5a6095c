#pragma once
// The firmware catalog "pd_firmware_releases.json": its records, the parser and
// the lookups. Plain values, copied freely; no Qt object involved, so the parser
// can be fed any bytes (fuzzing) without an application object.

#include <QList>
#include <QString>
#include <QStringList>

class QByteArray;

struct VersionChangeEntry
{
    QString revision;
    QString version;      // the version display versions are compared with
    QString changeList;   // items separated by vertical bars
};

struct UnpackedFileInfo
{
    QString fileName;
    qint32 fileSize = 0;
    QString fileChecksum; // MD5, lowercase hex
};

struct DocumentationLink
{
    QString name;
    QString url;
};

struct AppChangeEntry
{
    qint32 build = 0;
    QString changeList;   // items separated by vertical bars
};

// One firmware release of the catalog.
struct FirmwareDefinition
{
    QString version;
    QString releaseDate;
    QString downloadLoc;
    QString seriesName;
    QString fileChecksum;          // MD5, lowercase hex; empty: no digest test

    qint32 fileSize = 0;           // 0 or less: no size test
    qint32 requiresAppBuild = 0;
    qint32 updateViaHTTP = 0;
    qint32 updateViaUSB = 0;       // bits: 1 FAT16, 2 FAT32, 4 NTFS
    qint32 updateViaHTTPDurationSecs = 0;

    QString updateViaHTTPMinimumFirmwareVersion;

    qint32 manualPowerCycleRequired = 0; // 0 not stated, 1 no, 2 yes, 3 yes if older than ...IfVersionBefore
    qint32 powerLEDBinkCodeProgress = 0;
    qint32 powerLEDBinkCodeDone = 0;
    qint32 powerLEDBinkCodeError = 0;
    qint32 numPACComponents = 0;
    qint32 useIP2 = 0;
    qint32 needPowerOnToUpdateViaHTTP = 0;
    qint32 needPowerSaveModeToNormal = 0;
    qint32 needPowerOnToReadInfo = 0;    // bit 1: only when on; bit 2: only with K-Format
    qint32 httpUploadPort = 80;
    qint32 needSNMatchPosition = 0;      // 1-based; 0 or less: no serial-number condition

    QString needSNMatchDigitsList;
    QString needSNMatchListingText;
    QString needSNMatchDetailedDescription;
    QString needRegionSelectListingText;
    QString needRegionSelectDescription;
    QString updateviaUSBInstructions;
    QString manualPowerCycleRequiredIfVersionBefore;

    VersionChangeEntry changes;

    QStringList models;
    QList<VersionChangeEntry> previousVersionChangeList;
    QList<UnpackedFileInfo> unpackedFileInfo; // empty: the release file is not an archive
    QList<DocumentationLink> documentationList;

    qint32 legacyModel = 0;
    QString baseUSBFolderName;
    QString destinationUSBFileName;
};

// The installed catalog: header fields plus the releases in document order
// (lookups return the first match, so the order matters).
struct FirmwareDatabase
{
    qint32 databaseVersion = -1;   // -1 never filled; 0 after reset() or a failed parse
    qint32 latestAppBuildWindows = 0;
    qint32 latestAppBuildMacOS = 0;
    QString latestAppdownloadLocWindows;
    QString latestAppdownloadLocMacOS;
    QString latestAppVersionStringWindows;
    QString latestAppVersionStringMacOS;
    QString aboutURLs;
    QList<AppChangeEntry> previousAppChangeListWindows;
    QList<AppChangeEntry> previousAppChangeListMacOS;
    qint32 options = 0;            // 8: enableHttpServerAutomatically, 16: switchPowerSaveToNormal
    QList<FirmwareDefinition> firmware;

    // Empties the release list and sets databaseVersion and options to 0.
    void reset();

    // Fills this database from the document bytes, with the Japanese text
    // variants taken when the application property "japaneseUiActive" is set.
    // Returns 0 on success, -1 not JSON, -2 no "info" object,
    // -3 top level not an object or no "firmware" array.
    int parseDatabase(const QByteArray &document);
    // Same, with the language choice given explicitly (tests, fuzzing).
    int parseDatabase(const QByteArray &document, bool japaneseUi);

    // 0 and a copy of the first release for the display, -1 when none matches.
    int findFirmwareForDisplay(const QString &modelName, const QString &serialNumber,
                               FirmwareDefinition &out) const;
    // Indexes of every release listing the model (letter case ignored), catalog order.
    QList<int> firmwareIndexesForModel(const QString &modelName) const;
    int firmwareCount() const;
    // 0 and a copy of the release at index, -1 when index is out of range.
    int firmwareAt(int index, FirmwareDefinition &out) const;
    // The header fields without the release list.
    FirmwareDatabase databaseHeader() const;
};

// Series code (CatalogSeries) of a catalog series name, letter case ignored; 0 when unknown.
int catalogSeriesFromName(const QString &seriesName);

// What identifies a release in the firmware cache: its download, size and
// digest and those of the files it unpacks to. Equal keys, same files.
QString releaseKey(const FirmwareDefinition &release);

// Dotted version comparison: 1 when a is newer, -1 when older, 0 when equal or
// not comparable. error: 0, -1 different number of parts, -2 a part is not a number.
int compareVersions(const QString &a, const QString &b, int &error);

// Change lists of the release and its predecessors that are newer than the
// installed version (revisions instead of versions when useRevision is set).
QStringList newerChangeLists(const FirmwareDefinition &definition, const QString &installedVersion,
                             bool useRevision, int &error);
