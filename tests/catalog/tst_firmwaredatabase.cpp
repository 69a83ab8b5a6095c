// The catalog format: value rules, language variants, results of bad
// documents, lookups and the version arithmetic the matching relies on.

#include "tst_firmwaredatabase.h"

#include "catalog/FirmwareDatabase.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Suits well-formed catalogs only, since QJsonDocument writes valid JSON; tests of damaged or
// oddly written input use raw text.
QByteArray catalogWith(const QJsonObject &info, const QJsonArray &firmware)
{
    return QJsonDocument(QJsonObject{{"info", info}, {"firmware", firmware}}).toJson();
}

// Wraps one release in the smallest catalog the parser accepts. The release stays raw text, so
// that spellings such as 1.2e3 or 80.5 reach the parser unchanged.
FirmwareDefinition parseOne(const QByteArray &releaseJson, bool japanese = false)
{
    FirmwareDatabase db;
    const QByteArray doc = "{\"info\":{},\"firmware\":[" + releaseJson + "]}";
    const int result = db.parseDatabase(doc, japanese);
    // The count is checked as well because first() must not be called on an empty list. qFatal is
    // used since QVERIFY cannot leave a function that returns a value.
    if (result != 0 || db.firmwareCount() != 1)
        qFatal("catalog did not parse: %d", result);
    return db.firmware.first();
}

} // namespace

// A value counts only if it is a JSON number, whole and within 32 bits. Anything else is treated
// like a missing key and gives the default: 0, or 80 for httpUploadPort.
void TestFirmwareDatabase::integerValueRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<int>("updateViaHTTP");
    QTest::addColumn<int>("httpUploadPort");
    QTest::newRow("numbers") << QByteArray(R"({"fileSize":1234,"updateViaHTTP":1,"httpUploadPort":8080})") << 1234 << 1 << 8080;
    QTest::newRow("missing: defaults, port 80") << QByteArray("{}") << 0 << 0 << 80;
    QTest::newRow("true is not 1") << QByteArray(R"({"updateViaHTTP":true})") << 0 << 0 << 80;
    QTest::newRow("digit string is not a number") << QByteArray(R"({"fileSize":"1234"})") << 0 << 0 << 80;
    // Fractions are refused, not rounded: 12.5 gives 0, not 12, and 80.5 gives the default port.
    QTest::newRow("fraction") << QByteArray(R"({"fileSize":12.5,"httpUploadPort":80.5})") << 0 << 0 << 80;
    // The value matters, not the spelling: 1.2e3 is the whole number 1200.
    QTest::newRow("whole number written with exponent") << QByteArray(R"({"fileSize":1.2e3})") << 1200 << 0 << 80;
    QTest::newRow("null") << QByteArray(R"({"fileSize":null,"httpUploadPort":null})") << 0 << 0 << 80;
    // 2147483648 is one more than an int can hold. Only that field falls back to its default;
    // updateViaHTTP beside it is still read.
    QTest::newRow("above 32 bits") << QByteArray(R"({"fileSize":2147483648,"updateViaHTTP":1})") << 0 << 1 << 80;
    // Both ends of the range are valid values. The LL suffix keeps the literal in 64 bits until
    // the sign is applied.
    QTest::newRow("32-bit limits") << QByteArray(R"({"fileSize":2147483647,"updateViaHTTP":-2147483648})") << 2147483647 << int(-2147483648LL) << 80;
    // Converting such a double to int is undefined in C++, so the range has to be checked before
    // the conversion.
    QTest::newRow("huge") << QByteArray(R"({"fileSize":1e300,"httpUploadPort":-1e300})") << 0 << 0 << 80;
    QTest::newRow("object and array") << QByteArray(R"({"fileSize":{},"updateViaHTTP":[1]})") << 0 << 0 << 80;
    // There is no lower bound at zero, so code that uses fileSize cannot assume it is
    // non-negative.
    QTest::newRow("negative") << QByteArray(R"({"fileSize":-5})") << -5 << 0 << 80;
}

void TestFirmwareDatabase::integerValueRules()
{
    QFETCH(QByteArray, json);
    const FirmwareDefinition d = parseOne(json);
    QTEST(d.fileSize, "fileSize");
    QTEST(d.updateViaHTTP, "updateViaHTTP");
    QTEST(d.httpUploadPort, "httpUploadPort");
}

// Feeds fields the wrong JSON type. Text fields turn empty, a list given as something else turns
// into an empty list, and a bad element inside a list keeps its place with default values.
void TestFirmwareDatabase::textAndListRules()
{
    const FirmwareDefinition d = parseOne(R"({
        "version": 5, "releaseDate": false, "downloadLoc": "https://h/f/CV5.zip",
        "seriesName": ["x"], "fileChecksum": "0123456789abcdef0123456789abcdef",
        "models": ["CV-5500", 7, null, "cv-6500"],
        "changes": "not an object",
        "previousVersionChangeList": [{"version":"1.0","revision":"r1","changeList":"a|b"}, 3],
        "unpackedFileInfo": {"fileName": "not a list"},
        "documentationList": [{"name":"Manual","url":"https://h/m.pdf"}, "x"]
    })");
    QCOMPARE(d.version, QString());
    QCOMPARE(d.releaseDate, QString());
    QCOMPARE(d.downloadLoc, QStringLiteral("https://h/f/CV5.zip"));
    QCOMPARE(d.seriesName, QString());
    QCOMPARE(d.fileChecksum, QStringLiteral("0123456789abcdef0123456789abcdef"));
    // The 7 and the null become empty strings instead of being dropped: four elements in, four
    // out, with their positions kept.
    QCOMPARE(d.models, QStringList({"CV-5500", "", "", "cv-6500"}));
    QCOMPARE(d.changes.version, QString());
    QCOMPARE(d.previousVersionChangeList.size(), 2);
    QCOMPARE(d.previousVersionChangeList.at(0).revision, QStringLiteral("r1"));
    QCOMPARE(d.previousVersionChangeList.at(0).changeList, QStringLiteral("a|b"));
    // The bare 3 is still counted as an entry, but with empty fields.
    QCOMPARE(d.previousVersionChangeList.at(1).version, QString());
    // Here the value itself is an object, not a list, so there is no element to keep and the list
    // is empty.
    QVERIFY(d.unpackedFileInfo.isEmpty());
    QCOMPARE(d.documentationList.size(), 2);
    QCOMPARE(d.documentationList.at(0).url, QStringLiteral("https://h/m.pdf"));
    QCOMPARE(d.documentationList.at(1).name, QString());
}

// Gives nearly every field a value of its own, so that a key read into the wrong member shows up
// as a wrong value. Keys must match in spelling and case, as in updateviaUSBInstructions.
void TestFirmwareDatabase::everyFieldIsRead()
{
    const FirmwareDefinition d = parseOne(R"({
        "version":"R2.10","releaseDate":"2026-06-01","downloadLoc":"u","seriesName":"SERIES_RXL",
        "fileChecksum":"c","fileSize":1,"requiresAppBuild":2,"updateViaHTTP":3,"updateViaUSB":4,
        "powerLEDBinkCodeProgress":5,"powerLEDBinkCodeDone":6,"powerLEDBinkCodeError":7,
        "manualPowerCycleRequired":3,"manualPowerCycleRequiredIfVersionBefore":"1.5",
        "updateViaHTTPDurationSecs":8,"updateViaHTTPMinimumFirmwareVersion":"1.0",
        "numPACComponents":9,"useIP2":10,"needPowerOnToUpdateViaHTTP":11,"needPowerSaveModeToNormal":12,
        "needPowerOnToReadInfo":13,"httpUploadPort":14,"baseUSBFolderName":"B","destinationUSBFileName":"D",
        "legacyModel":15,"needSNMatchPosition":16,"needSNMatchDigitsList":"AB",
        "updateviaUSBInstructions":"I","needSNMatchListingText":"L","needSNMatchDetailedDescription":"DD",
        "needRegionSelectListingText":"RL","needRegionSelectDescription":"RD",
        "changes":{"revision":"r","version":"2.10","changeList":"x|y"},
        "unpackedFileInfo":[{"fileName":"a.pac","fileSize":17,"fileChecksum":"cc"}]
    })");
    QCOMPARE(d.version, QStringLiteral("R2.10"));
    QCOMPARE(d.releaseDate, QStringLiteral("2026-06-01"));
    QCOMPARE(d.seriesName, QStringLiteral("SERIES_RXL"));
    // The order here has to match the expected list below; a new integer field needs an entry at
    // the same place in both. The value 3 occurs twice, for updateViaHTTP and
    // manualPowerCycleRequired.
    const QList<int> ints{d.fileSize, d.requiresAppBuild, d.updateViaHTTP, d.updateViaUSB,
                          d.powerLEDBinkCodeProgress, d.powerLEDBinkCodeDone, d.powerLEDBinkCodeError,
                          d.manualPowerCycleRequired, d.updateViaHTTPDurationSecs, d.numPACComponents,
                          d.useIP2, d.needPowerOnToUpdateViaHTTP, d.needPowerSaveModeToNormal,
                          d.needPowerOnToReadInfo, d.httpUploadPort, d.legacyModel, d.needSNMatchPosition};
    QCOMPARE(ints, QList<int>({1, 2, 3, 4, 5, 6, 7, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    const QStringList texts{d.manualPowerCycleRequiredIfVersionBefore, d.updateViaHTTPMinimumFirmwareVersion,
                            d.baseUSBFolderName, d.destinationUSBFileName, d.needSNMatchDigitsList,
                            d.updateviaUSBInstructions, d.needSNMatchListingText,
                            d.needSNMatchDetailedDescription, d.needRegionSelectListingText,
                            d.needRegionSelectDescription, d.changes.revision, d.changes.version,
                            d.changes.changeList};
    QCOMPARE(texts, QStringList({"1.5", "1.0", "B", "D", "AB", "I", "L", "DD", "RL", "RD", "r", "2.10", "x|y"}));
    QCOMPARE(d.unpackedFileInfo.size(), 1);
    QCOMPARE(d.unpackedFileInfo.at(0).fileName, QStringLiteral("a.pac"));
    QCOMPARE(d.unpackedFileInfo.at(0).fileSize, 17);
    QCOMPARE(d.unpackedFileInfo.at(0).fileChecksum, QStringLiteral("cc"));
}

void TestFirmwareDatabase::japaneseVariants_data()
{
    QTest::addColumn<bool>("japanese");
    QTest::newRow("english") << false;
    QTest::newRow("japanese") << true;
}

// Parses the same catalog with the flag off and on. In general a _ja text replaces the English one
// only if the flag is on and the variant is a non-empty string.
void TestFirmwareDatabase::japaneseVariants()
{
    QFETCH(bool, japanese);
    // The first release has a usable documentationList_ja, the second a string in its place, so
    // that both ways of choosing the list are covered.
    const QByteArray doc = R"({
        "info": {"aboutURLs": "About", "aboutURLs_ja": "",
                 "previousAppChangeListWindows": [{"build": 5, "changeList": "en", "changeList_ja": "ja"},
                                                  {"build": 6, "changeList": "en6", "changeList_ja": ""}]},
        "firmware": [{
            "updateviaUSBInstructions": "usb", "updateviaUSBInstructions_ja": "usb-ja",
            "needSNMatchListingText": "sn", "needSNMatchListingText_ja": "",
            "needRegionSelectDescription": "rd", "needRegionSelectDescription_ja": 5,
            "changes": {"version": "1.0", "changeList": "c", "changeList_ja": ""},
            "previousVersionChangeList": [{"changeList": "p", "changeList_ja": "p-ja"}],
            "documentationList": [{"name": "Manual", "url": "en.pdf", "name_ja": "Manual-ja"}],
            "documentationList_ja": [{"name": "JA", "url": "ja.pdf", "url_ja": "ja2.pdf"}]
        }, {
            "documentationList": [{"name": "Manual", "url": "en.pdf", "name_ja": "N-ja", "url_ja": "U-ja"}],
            "documentationList_ja": "not a list"
        }]})";
    FirmwareDatabase db;
    QCOMPARE(db.parseDatabase(doc, japanese), 0);
    const FirmwareDefinition &a = db.firmware.at(0);
    const FirmwareDefinition &b = db.firmware.at(1);
    // An empty aboutURLs_ja empties the text; other empty variants keep English.
    QCOMPARE(db.aboutURLs, japanese ? QString() : QStringLiteral("About"));
    QCOMPARE(db.previousAppChangeListWindows.at(0).changeList, japanese ? QStringLiteral("ja") : QStringLiteral("en"));
    // The variant of build 6 is empty, so the English text stays under both flags, although build
    // 5 in the same list switches.
    QCOMPARE(db.previousAppChangeListWindows.at(1).changeList, QStringLiteral("en6"));
    QCOMPARE(a.updateviaUSBInstructions, japanese ? QStringLiteral("usb-ja") : QStringLiteral("usb"));
    QCOMPARE(a.needSNMatchListingText, QStringLiteral("sn"));
    // The variant is the number 5, which is not text and so counts as missing.
    QCOMPARE(a.needRegionSelectDescription, QStringLiteral("rd"));
    QCOMPARE(a.changes.changeList, QStringLiteral("c"));
    QCOMPARE(a.previousVersionChangeList.at(0).changeList, japanese ? QStringLiteral("p-ja") : QStringLiteral("p"));
    // The Japanese list replaces the English one as a whole, and only under the flag.
    QCOMPARE(a.documentationList.size(), 1);
    QCOMPARE(a.documentationList.at(0).name, japanese ? QStringLiteral("JA") : QStringLiteral("Manual"));
    // Two steps under the flag: the Japanese list is taken first, then url_ja inside its entry
    // replaces "ja.pdf" with "ja2.pdf". The entry has no name_ja, so its name stays "JA".
    QCOMPARE(a.documentationList.at(0).url, japanese ? QStringLiteral("ja2.pdf") : QStringLiteral("en.pdf"));
    // documentationList_ja is not a list here, so the English list is kept, and the _ja fields
    // inside its entries are applied instead.
    QCOMPARE(b.documentationList.at(0).name, japanese ? QStringLiteral("N-ja") : QStringLiteral("Manual"));
    QCOMPARE(b.documentationList.at(0).url, japanese ? QStringLiteral("U-ja") : QStringLiteral("en.pdf"));
}

// Called without a flag, parseDatabase() takes the language from a property of the application
// object, and reads it anew at each parse.
void TestFirmwareDatabase::japaneseFlagComesFromTheApplication()
{
    const QByteArray doc = R"({"info":{"aboutURLs":"en","aboutURLs_ja":"ja"},"firmware":[]})";
    FirmwareDatabase db;
    qApp->setProperty("japaneseUiActive", true);
    QCOMPARE(db.parseDatabase(doc), 0);
    QCOMPARE(db.aboutURLs, QStringLiteral("ja"));
    // The application object outlives this test, so the property also has to be off again for
    // tests that follow.
    qApp->setProperty("japaneseUiActive", false);
    QCOMPARE(db.parseDatabase(doc), 0);
    QCOMPARE(db.aboutURLs, QStringLiteral("en"));
}

// Result -1 means the text is not JSON, -2 that "info" is missing or not an object, -3 that the
// top level is not an object or "firmware" is missing or not a list. 0 is success.
void TestFirmwareDatabase::documentResults_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("databaseVersion");
    QTest::addColumn<int>("count");
    QTest::newRow("not json") << QByteArray("<html>") << -1 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << -1 << 0 << 0;
    // The header is complete in the text, yet databaseVersion is 0: nothing is taken over until
    // the whole text has parsed as JSON.
    QTest::newRow("truncated") << QByteArray(R"({"info":{"databaseVersion":3},"firmware":[{})") << -1 << 0 << 0;
    QTest::newRow("top-level array") << QByteArray("[1,2]") << -3 << 0 << 0;
    QTest::newRow("no info") << QByteArray(R"({"firmware":[]})") << -2 << 0 << 0;
    QTest::newRow("info not an object") << QByteArray(R"({"info":[],"firmware":[]})") << -2 << 0 << 0;
    // An empty "info" is enough to get past -2; the missing "firmware" then gives -3.
    QTest::newRow("only empty info") << QByteArray(R"({"info":{}})") << -3 << 0 << 0;
    // The header is read before the release list is checked, so version 9 remains although the
    // parse failed. Callers must go by the result, not by the version.
    QTest::newRow("firmware not an array: header stays") << QByteArray(R"({"info":{"databaseVersion":9},"firmware":{}})") << -3 << 9 << 0;
    QTest::newRow("empty list") << QByteArray(R"({"info":{"databaseVersion":4},"firmware":[]})") << 0 << 4 << 0;
    // The list length counts, not the type of its elements: 42 becomes a release with default
    // values.
    QTest::newRow("number in list") << QByteArray(R"({"info":{},"firmware":[42]})") << 0 << 0 << 1;
    QTest::newRow("other keys ignored") << QByteArray(R"({"x":1,"info":{"databaseVersion":2},"firmware":[{},{}]})") << 0 << 2 << 2;
}

void TestFirmwareDatabase::documentResults()
{
    QFETCH(QByteArray, doc);
    FirmwareDatabase db;
    // -1 marks an object that was never parsed; any parse, even a failed one, moves it to 0 or to
    // the catalog's own number.
    QCOMPARE(db.databaseVersion, -1);
    // Leftovers planted on purpose. Parsing has to clear them first, also when it fails, or a bad
    // document would leave the releases of the previous catalog in place.
    db.options = 99;
    db.firmware.append(FirmwareDefinition());
    QTEST(db.parseDatabase(doc, false), "result");
    QTEST(db.databaseVersion, "databaseVersion");
    QTEST(db.firmwareCount(), "count");
    QCOMPARE(db.options, 0);
}

void TestFirmwareDatabase::elementThatIsNotAnObjectHasDefaults()
{
    FirmwareDatabase db;
    QCOMPARE(db.parseDatabase(R"({"info":{},"firmware":[42]})", false), 0);
    const FirmwareDefinition &d = db.firmware.first();
    QVERIFY(d.version.isEmpty() && d.downloadLoc.isEmpty() && d.models.isEmpty());
    QCOMPARE(d.fileSize, 0);
    QCOMPARE(d.updateViaHTTP, 0);
    // The element is treated like an empty object, so the port gets its default of 80 and not a
    // plain 0.
    QCOMPARE(d.httpUploadPort, 80);
}

// One catalog goes through reading, access by index, the header copy and reset() in turn; the
// later checks depend on the object the earlier ones left.
void TestFirmwareDatabase::headerAndAccessors()
{
    const QByteArray doc = catalogWith(
        QJsonObject{{"databaseVersion", 12}, {"options", 24}, {"latestAppBuildWindows", 260900},
                    {"latestAppBuildMacOS", 260901}, {"latestAppdownloadLocWindows", "https://w"},
                    {"latestAppdownloadLocMacOS", "https://m"}, {"latestAppVersionStringWindows", "1.4"},
                    {"latestAppVersionStringMacOS", "1.4m"},
                    {"previousAppChangeListMacOS", QJsonArray{QJsonObject{{"build", 3}, {"changeList", "m"}}}}},
        QJsonArray{QJsonObject{{"version", "a"}}, QJsonObject{{"version", "b"}}});
    FirmwareDatabase db;
    QCOMPARE(db.parseDatabase(doc, false), 0);
    QCOMPARE(db.options, 24);
    QCOMPARE(db.firmwareCount(), 2);
    FirmwareDefinition d;
    QCOMPARE(db.firmwareAt(1, d), 0);
    QCOMPARE(d.version, QStringLiteral("b"));
    // With two releases the valid indexes are 0 and 1. Both 2 and -1 are refused with -1, so
    // callers need no range check of their own but must look at the result.
    QCOMPARE(db.firmwareAt(2, d), -1);
    QCOMPARE(db.firmwareAt(-1, d), -1);

    // The header is a separate FirmwareDatabase without releases; the count checked below shows
    // that db still has its two.
    const FirmwareDatabase header = db.databaseHeader();
    QCOMPARE(header.firmwareCount(), 0);
    QCOMPARE(header.databaseVersion, 12);
    QCOMPARE(header.latestAppBuildWindows, 260900);
    QCOMPARE(header.latestAppBuildMacOS, 260901);
    QCOMPARE(header.latestAppdownloadLocMacOS, QStringLiteral("https://m"));
    QCOMPARE(header.latestAppVersionStringWindows, QStringLiteral("1.4"));
    QCOMPARE(header.previousAppChangeListMacOS.at(0).build, 3);
    QCOMPARE(db.firmwareCount(), 2);

    db.reset();
    QCOMPARE(db.firmwareCount(), 0);
    // After reset() the version is 0, not the -1 of a new object, so -1 cannot be used to ask
    // whether a database is empty.
    QCOMPARE(db.databaseVersion, 0);
    QCOMPARE(db.options, 0);
}

// A release may be limited to serial numbers with certain characters at one position. The position
// counts from 1, so 3 means the third character.
void TestFirmwareDatabase::findFirmwareForDisplay_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("version");
    // The third character is "b" and the list is "AB", so it matches: case is ignored.
    QTest::newRow("third char lowercase b") << "CV-5500" << "12b45" << 0 << "restricted";
    QTest::newRow("third char A") << "CV-5500" << "12A" << 0 << "restricted";
    QTest::newRow("third char C") << "CV-5500" << "12C45" << 0 << "general";
    // There is no third character to test. The restricted release is passed over and the search
    // goes on to the general one.
    QTest::newRow("serial too short") << "CV-5500" << "12" << 0 << "general";
    QTest::newRow("empty serial") << "CV-5500" << "" << 0 << "general";
    QTest::newRow("model case differs") << "cv-5500" << "xxa" << 0 << "restricted";
    QTest::newRow("second model of a release") << "CV-6500" << "" << 0 << "general";
    QTest::newRow("unknown model") << "CV-9999" << "12A" << -1 << "";
    // "D" is not in the list of the only release for this model, so the display is treated like an
    // unknown model instead of getting a release it does not qualify for.
    QTest::newRow("only restricted, no match") << "RX-1" << "12D" << -1 << "";
    QTest::newRow("only restricted, match") << "RX-1" << "12c" << 0 << "rx";
}

void TestFirmwareDatabase::findFirmwareForDisplay()
{
    QFETCH(QString, model);
    QFETCH(QString, serial);
    FirmwareDatabase db;
    // File order matters: the restricted release stands before the general one, and of the two
    // unrestricted releases for CV-5500 the earlier one wins, so "later duplicate" is not
    // returned.
    QCOMPARE(db.parseDatabase(R"({"info":{},"firmware":[
        {"version":"restricted","models":["CV-5500"],"needSNMatchPosition":3,"needSNMatchDigitsList":"AB"},
        {"version":"general","models":["CV-5500","CV-6500"],"needSNMatchPosition":0},
        {"version":"later duplicate","models":["CV-5500"]},
        {"version":"rx","models":["RX-1"],"needSNMatchPosition":3,"needSNMatchDigitsList":"c"}]})", false), 0);
    FirmwareDefinition found;
    QTEST(db.findFirmwareForDisplay(model, serial, found), "result");
    // For the rows with result -1 the expected version is empty: a failed search leaves the
    // freshly made definition as it was.
    QTEST(found.version, "version");

    QCOMPARE(FirmwareDatabase().findFirmwareForDisplay(model, serial, found), -1);
}

// Unlike findFirmwareForDisplay(), this lists all releases for a model and ignores serial limits:
// release 0 is limited to "X" but is still listed for "A". Indexes come in file order and model
// names match in any case.
void TestFirmwareDatabase::firmwareIndexesForModel()
{
    FirmwareDatabase db;
    QCOMPARE(db.parseDatabase(R"({"info":{},"firmware":[
        {"models":["A"],"needSNMatchPosition":3,"needSNMatchDigitsList":"X"},{"models":["B"]},{"models":["a","B"]}]})", false), 0);
    QCOMPARE(db.firmwareIndexesForModel("A"), QList<int>({0, 2}));
    QCOMPARE(db.firmwareIndexesForModel("b"), QList<int>({1, 2}));
    QCOMPARE(db.firmwareIndexesForModel("C"), QList<int>());
}

void TestFirmwareDatabase::catalogSeriesFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    // The position in this array defines the expected code, which is the index plus one; 0 is left
    // for unknown names. Reordering the names would change the codes the test demands.
    const char *names[] = {"SERIES_CORVID4", "SERIES_QUADHD", "SERIES_CORVID5", "SERIES_MERLIN",
                           "SERIES_CORVID5_UHD", "SERIES_CORVID5_UN", "SERIES_STUDIO_B", "SERIES_STUDIO_A",
                           "SERIES_RXL", "SERIES_RXH", "SERIES_SIROCCO"};
    for (int i = 0; i < 11; ++i)
        QTest::newRow(names[i]) << QString::fromLatin1(names[i]) << i + 1;
    // Must give 5 and not 3, the code of SERIES_CORVID5, which is a prefix of this name. Case is
    // ignored.
    QTest::newRow("lower case") << "series_corvid5_uhd" << 5;
    QTest::newRow("unknown") << "SERIES_CORVID6" << 0;
    // Names have to match whole; the common beginning of several names is not enough.
    QTest::newRow("prefix only") << "SERIES_CORVID" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestFirmwareDatabase::catalogSeriesFromName()
{
    QFETCH(QString, name);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside the class.
    QTEST(::catalogSeriesFromName(name), "code");
}

// Versions are split at the dots, everything but digits is removed from each part, and the parts
// are compared as numbers from the left. Error -1 means a different number of parts, -2 a part
// that is not a usable number; the result is then 0, so callers must check the error before
// reading 0 as equal.
void TestFirmwareDatabase::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error");
    // Parts are numbers, not decimals: 10 is more than 9, so 1.10 is the newer one.
    QTest::newRow("1.10 > 1.9") << "1.10" << "1.9" << 1 << 0;
    QTest::newRow("1.9 < 1.10") << "1.9" << "1.10" << -1 << 0;
    QTest::newRow("1.05 == 1.5") << "1.05" << "1.5" << 0 << 0;
    QTest::newRow("prefix letters R1.20 == 1.20") << "R1.20" << "1.20" << 0 << 0;
    // Digits after the number join it: the second part "10 (build 5)" becomes 105, and so equals
    // that of 2.105.
    QTest::newRow("V2.10 (build 5) is 2.105") << "V2.10 (build 5)" << "2.105" << 0 << 0;
    QTest::newRow("V2.10 (build 5) > 2.104") << "V2.10 (build 5)" << "2.104" << 1 << 0;
    // 1 against 2 already decides, so the parts without digits are never looked at and there is no
    // error.
    QTest::newRow("1.x vs 2.y stops at first part") << "1.x" << "2.y" << -1 << 0;
    // The first parts are equal, so the second ones are needed; both are empty once the letters
    // are gone, which gives -2.
    QTest::newRow("1.x vs 1.y empty parts") << "1.x" << "1.y" << 0 << -2;
    QTest::newRow("1.2 vs 1.2.0 part count") << "1.2" << "1.2.0" << 0 << -1;
    QTest::newRow("1..2 vs 1.0.2") << "1..2" << "1.0.2" << 0 << -2;
    // Empty text splits into one empty part. The count matches "3", so the part itself is the
    // problem: -2.
    QTest::newRow("empty vs one part") << "" << "3" << 0 << -2;
    // One part against two: the count is checked before any part is read, so the error is -1 here.
    QTest::newRow("empty vs two parts") << "" << "3.1" << 0 << -1;
    QTest::newRow("out of 32 bits") << "1.99999999999" << "1.2" << 0 << -2;
    // The second part is too large for 32 bits but is not reached, since 2 against 1 has decided;
    // compare the row above, where the first parts are equal.
    QTest::newRow("difference before bad part") << "2.99999999999" << "1.2" << 1 << 0;
    QTest::newRow("equal") << "3.1.4" << "3.1.4" << 0 << 0;
    QTest::newRow("last part decides") << "3.1.4" << "3.1.5" << -1 << 0;
    QTest::newRow("only letters") << "abc" << "def" << 0 << -2;
    // The minus is removed like any other character that is not a digit, so there are no negative
    // versions.
    QTest::newRow("negative sign removed") << "-1.2" << "1.2" << 0 << 0;
}

void TestFirmwareDatabase::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    // A value the function does not use, so that the check also proves error is written on
    // success.
    int error = 42;
    QTEST(::compareVersions(a, b, error), "result");
    QTEST(error, "error");
}

// Change lists come newest first, starting with the one in "changes", and only those strictly
// newer than the installed version are returned. An entry whose version cannot be compared is
// skipped and the search goes on.
void TestFirmwareDatabase::newerChangeLists()
{
    FirmwareDatabase db;
    QCOMPARE(db.parseDatabase(R"({"info":{},"firmware":[{
        "changes":{"version":"1.30","revision":"R30","changeList":"c130"},
        "previousVersionChangeList":[{"version":"1.20","revision":"R20","changeList":"c120"},
                                     {"version":"bad..","revision":"R1.5","changeList":"cbad"},
                                     {"version":"1.10","revision":"R10","changeList":"c110"}]}]})", false), 0);
    const FirmwareDefinition d = db.firmware.first();
    int error = 0;
    // 1.10 itself is not included: the display already has those changes.
    QCOMPARE(::newerChangeLists(d, "1.10", false, error), QStringList({"c130", "c120"}));
    QCOMPARE(error, 0);
    // 05 counts as 5, so 1.10 is newer as well. It stands after the unreadable "bad..", which
    // shows that such an entry does not end the search.
    QCOMPARE(::newerChangeLists(d, "1.05", false, error), QStringList({"c130", "c120", "c110"}));
    QCOMPARE(::newerChangeLists(d, "1.30", false, error), QStringList());
    QCOMPARE(::newerChangeLists(d, "1.2.3", false, error), QStringList());
    // Three parts against two in "1.30": the list is empty because nothing could be compared, not
    // because the display is up to date. Only the error tells this from the case before.
    QCOMPARE(error, -1);
    // Revisions: "R30" is 30, so an installed 25 misses only the newest.
    QCOMPARE(::newerChangeLists(d, "25", true, error), QStringList({"c130"}));
    QCOMPARE(error, 0);
}

// The parser takes any bytes: mutated catalogs never crash it and always
// give one of the specified results.
void TestFirmwareDatabase::mutatedDocumentsNeverCrash()
{
    // Starts from a valid catalog with text, numbers and nested lists, so that a few edits often
    // leave documents that still parse in part or have fields of the wrong type.
    const QByteArray seed = R"({"info":{"databaseVersion":3,"options":8,"previousAppChangeListWindows":[{"build":1,"changeList":"a|b"}]},
        "firmware":[{"version":"R1.0","models":["A","B"],"fileSize":100,"changes":{"version":"1.0"},
        "unpackedFileInfo":[{"fileName":"x","fileSize":1}],"documentationList":[{"name":"n"}]}]})";
    // A fixed seed makes each run produce the same documents, so a failure can be repeated.
    QRandomGenerator random(20260807);
    const QByteArray alphabet = "{}[]\":,0123456789.-eE truefalsnul\\\x00\xff";
    for (int round = 0; round < 3000; ++round) {
        QByteArray doc = seed;
        const int edits = 1 + random.bounded(8);
        for (int e = 0; e < edits; ++e) {
            // bounded() excludes its limit, so at runs from 0 to the size itself. That last value
            // is a valid place to insert, but there is no byte to remove or overwrite there, hence
            // the tests in the other two cases.
            const int at = random.bounded(doc.size() + 1);
            const char c = alphabet.at(random.bounded(alphabet.size()));
            switch (random.bounded(3)) {
            case 0: doc.insert(at, c); break;
            case 1: if (at < doc.size()) doc.remove(at, 1); break;
            default: if (at < doc.size()) doc[at] = c; break;
            }
        }
        FirmwareDatabase db;
        // Odd rounds use the Japanese flag, so that choosing between language variants also meets
        // damaged input.
        const int result = db.parseDatabase(doc, round % 2 == 1);
        QVERIFY2(result == 0 || result == -1 || result == -2 || result == -3, doc.constData());
        FirmwareDefinition found;
        // The result does not matter; the lookup just has to cope with whatever the parser left,
        // also after a failed parse.
        db.findFirmwareForDisplay("A", "12345", found);
    }
}

// The QCoreApplication created here is also the qApp whose property
// japaneseFlagComesFromTheApplication() sets.
QTEST_GUILESS_MAIN(TestFirmwareDatabase)
