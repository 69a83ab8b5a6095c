// Choosing a release by model name: the completion list and how the typed
// name, region and model variant resolve to one release.

#include "usb/ModelChoice.h"

#include <QtTest>

namespace {

// Builds a release with just the fields the choice looks at. The version doubles as a label by
// which the tests recognise the chosen release.
FirmwareDefinition release(const QString &version, const QStringList &models, const QString &region = {},
                           const QString &variant = {}, int usb = 2, int appBuild = 0)
{
    FirmwareDefinition d;
    d.version = version;
    d.models = models;
    d.needRegionSelectListingText = region;
    d.needSNMatchListingText = variant;
    // A variant text comes with a non-zero position, and without one the position is 0.
    d.needSNMatchPosition = variant.isEmpty() ? 0 : 3;
    d.updateViaUSB = usb;
    d.requiresAppBuild = appBuild;
    d.downloadLoc = QStringLiteral("https://host/%1.zip").arg(version);
    return d;
}

// The order matters: tests name releases by index (M651 is 1, 2 and 3) and expect the first match
// to win. When adding a release, append it, or those indexes shift.
FirmwareDatabase catalog()
{
    FirmwareDatabase db;
    db.firmware = {
        release("1.0", {"P404", "P484"}),
        release("2.0-eu-a", {"M651"}, "Europe", "Serial 1xxxxx"),
        release("2.0-eu-b", {"M651"}, "Europe", "Serial 2xxxxx"),
        release("2.0-us", {"M651"}, "North America", "Serial 1xxxxx"),
        release("3.0-eu", {"X981"}, "Europe"),
        release("3.0-ap", {"X981"}, "Asia"),
        release("4.0", {"LAN-ONLY"}, {}, {}, 0),
        release("5.0", {"FUTURE", "p404"}, {}, {}, 2, 260808),
        release("6.0-a", {"V554"}, {}, "Early units"),
        release("6.0-b", {"V554"}, {}, "Late units"),
    };
    return db;
}

} // namespace

class tst_ModelChoice : public QObject
{
    Q_OBJECT

private slots:
    void completionListHoldsUsbModelsForThisBuildOnce()
    {
        FirmwareDatabase db = catalog();
        // Another spelling of P484, which must not appear a second time; the spelling met first is
        // kept.
        db.firmware.append(release("1.1", {"p484"}));
        // The build is one below the 260808 that release 5.0 requires, so FUTURE is left out.
        // LAN-ONLY is missing because its USB value is 0.
        QCOMPARE(usbModelCompletionList(db, 260807),
                 (QStringList{"P404", "P484", "M651", "X981", "V554"}));
    }

    void variantsOfTheTypedModel()
    {
        const FirmwareDatabase db = catalog();
        ModelVariants v = modelVariantsFor(db, "m651");
        QCOMPARE(v.indexes, (QList<int>{1, 2, 3}));
        // Each text is listed once, in order of first appearance, though Europe occurs in two of
        // the three releases.
        QCOMPARE(v.regionVariants, (QStringList{"Europe", "North America"}));
        QCOMPARE(v.modelVariants, (QStringList{"Serial 1xxxxx", "Serial 2xxxxx"}));
        QCOMPARE(modelVariantsForRegion(db, v.indexes, "Europe"), (QStringList{"Serial 1xxxxx", "Serial 2xxxxx"}));
        // Narrowing by region drops "Serial 2xxxxx", which only a European release has.
        QCOMPARE(modelVariantsForRegion(db, v.indexes, "North America"), QStringList{"Serial 1xxxxx"});

        v = modelVariantsFor(db, "P404");
        QVERIFY(v.regionVariants.isEmpty() && v.modelVariants.isEmpty());
        // Releases 1.0 and 5.0: the name matches without regard to case, and this lookup takes no
        // build number, so the later release counts too.
        QCOMPARE(v.indexes.size(), 2);
        QVERIFY(modelVariantsFor(db, "nothing").indexes.isEmpty());
    }

    void choiceResolves_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("version"); // empty: no release
        QTest::newRow("unknown model") << "Q999" << "" << "" << "";
        QTest::newRow("single release") << "P484" << "" << "" << "1.0";
        // Matches 1.0 and 5.0, neither with a region or variant to tell them apart, so the earlier
        // one in the catalogue is taken.
        QTest::newRow("several, no variants: first") << "p404" << "" << "" << "1.0";
        QTest::newRow("region only") << "X981" << "Asia" << "" << "3.0-ap";
        QTest::newRow("region and variant") << "M651" << "Europe" << "Serial 2xxxxx" << "2.0-eu-b";
        QTest::newRow("same variant, other region") << "M651" << "North America" << "Serial 1xxxxx" << "2.0-us";
        QTest::newRow("variant only") << "V554" << "" << "Late units" << "6.0-b";
        // Region and variant both exist for M651 but not in the same release, so the result is -1
        // and not a near match.
        QTest::newRow("choice no release fits") << "M651" << "North America" << "Serial 2xxxxx" << "";
    }
    void choiceResolves()
    {
        QFETCH(QString, model);
        QFETCH(QString, region);
        QFETCH(QString, variant);
        QFETCH(QString, version);
        // Starts empty, so the rows without a release also show that a failed choice leaves no
        // version behind.
        FirmwareDefinition chosen;
        const int result = resolveModelChoice(catalog(), model, region, variant, chosen);
        QCOMPARE(result, version.isEmpty() ? -1 : 0);
        QCOMPARE(chosen.version, version);
    }
};

QTEST_GUILESS_MAIN(tst_ModelChoice)
#include "tst_ModelChoice.moc"
