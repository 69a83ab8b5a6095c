// "Search display model": completion from the catalog, the variant rows and
// the OK button as the operator types and chooses, and the release chosen.

#include "usb/ModelSearchDialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Builds a catalog entry with only the fields the dialog tests vary. The version doubles as the
// identity of the release when a test checks which one was chosen.
FirmwareDefinition release(const QString &version, const QStringList &models, const QString &region = {},
                           const QString &variant = {}, int usb = 2, int appBuild = 0)
{
    FirmwareDefinition d;
    d.version = version;
    d.models = models;
    d.needRegionSelectListingText = region;
    d.needSNMatchListingText = variant;
    // Text and position are set together, so an entry without a variant text has no serial number
    // condition either.
    d.needSNMatchPosition = variant.isEmpty() ? 0 : 3;
    d.updateViaUSB = usb;
    d.requiresAppBuild = appBuild;
    return d;
}

} // namespace

class tst_model_search_dialog : public QObject
{
    Q_OBJECT

    FirmwareDatabase m_catalog;

private slots:
    // Each model stands for one case: P404 and P484 share a plain release, M651 has regions and
    // variants, X981 only regions, V554 only variants. LAN-ONLY has USB updates switched off and
    // FUTURE asks for app build 260808.
    void initTestCase()
    {
        m_catalog.firmware = {
            release("1.0", {"P404", "P484"}),
            release("2.0-eu-a", {"M651"}, "Europe", "Serial 1xxxxx"),
            release("2.0-eu-b", {"M651"}, "Europe", "Serial 2xxxxx"),
            release("2.0-us", {"M651"}, "North America", "Serial 1xxxxx"),
            release("3.0-eu", {"X981"}, "Europe"),
            release("3.0-ap", {"X981"}, "Asia"),
            release("4.0", {"LAN-ONLY"}, {}, {}, 0),
            release("5.0", {"FUTURE"}, {}, {}, 2, 260808),
            release("6.0-a", {"V554"}, {}, "Early units"),
            release("6.0-b", {"V554"}, {}, "Late units"),
        };
    }

    void completionFromTheCatalog()
    {
        ModelSearchDialog dialog(m_catalog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Search display model"));
        // The list is sorted and names M651 once despite its three releases. LAN-ONLY and FUTURE
        // are not offered.
        QCOMPARE(dialog.completionList(), (QStringList{"M651", "P404", "P484", "V554", "X981"}));
        QCompleter *completer = dialog.findChild<QLineEdit *>("lineEdit")->completer();
        QVERIFY(completer);
        QCOMPARE(completer->maxVisibleItems(), 10);
        // The typed text may occur anywhere in a name: P404, P484 and V554 contain a 4 but none
        // begins with it.
        completer->setCompletionPrefix(QStringLiteral("4"));
        QStringList offered;
        // setCurrentRow() returns false past the last row, which ends the loop.
        for (bool more = completer->setCurrentRow(0); more; more = completer->setCurrentRow(completer->currentRow() + 1))
            offered << completer->currentCompletion();
        QCOMPARE(offered, (QStringList{"P404", "P484", "V554"}));
        completer->setCompletionPrefix(QStringLiteral("x9"));
        QCOMPARE(completer->completionCount(), 1);
    }

    void choosingRegionThenModelVariant()
    {
        ModelSearchDialog dialog(m_catalog);
        // Child widgets report isVisible() as false while their window is hidden, so the row
        // checks need a shown dialog.
        dialog.show();
        auto *edit = dialog.findChild<QLineEdit *>("lineEdit");
        auto *region = dialog.findChild<QComboBox *>("select_region_variant_comboBox");
        auto *variant = dialog.findChild<QComboBox *>("select_model_variant_comboBox");
        QPushButton *ok = dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
        QVERIFY(!region->isVisible() && !variant->isVisible() && !ok->isEnabled());

        edit->setText(QStringLiteral("m651")); // looked up as typed, letter case ignored
        QVERIFY(region->isVisible() && variant->isVisible());
        // Three releases collapse into two regions, as Europe occurs twice.
        QCOMPARE(region->count(), 2);
        // Nothing is preselected, so the operator has to make a choice before OK is enabled.
        QCOMPARE(region->currentIndex(), -1);
        QCOMPARE(region->placeholderText(), QStringLiteral("Select the region variant."));
        // The variants depend on the region, so this box stays locked until one is chosen.
        QVERIFY(!variant->isEnabled());
        QVERIFY(!ok->isEnabled());

        region->setCurrentIndex(0); // Europe
        QVERIFY(variant->isEnabled());
        QCOMPARE(variant->count(), 2);
        QCOMPARE(variant->currentIndex(), -1);
        QVERIFY(!ok->isEnabled());
        variant->setCurrentIndex(1);
        QVERIFY(ok->isEnabled());
        FirmwareDefinition chosen;
        // A return of 0 means the argument was filled in; -1, seen for an unknown model below,
        // means there is no release.
        QCOMPARE(dialog.chosenDefinition(chosen), 0);
        QCOMPARE(chosen.version, QStringLiteral("2.0-eu-b"));

        region->setCurrentIndex(1); // North America: the variant must be chosen again
        QVERIFY(!ok->isEnabled());
        // North America has a single variant, yet it is not picked automatically: OK was still
        // disabled one line earlier.
        QCOMPARE(variant->count(), 1);
        variant->setCurrentIndex(0);
        QCOMPARE(dialog.chosenDefinition(chosen), 0);
        QCOMPARE(chosen.version, QStringLiteral("2.0-us"));
    }

    // "okAtOnce" is the state of OK right after typing, before a region or variant is chosen.
    void rowsAndOkPerModel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("regionRow");
        QTest::addColumn<bool>("variantRow");
        QTest::addColumn<bool>("okAtOnce");
        QTest::newRow("unknown") << "Q999" << false << false << false;
        // Left out of the completion list, but typing the full name still enables OK and yields a
        // definition.
        QTest::newRow("not installable by USB") << "LAN-ONLY" << false << false << true;
        QTest::newRow("plain model") << "P484" << false << false << true;
        QTest::newRow("regions only") << "X981" << true << false << false;
        QTest::newRow("model variants only") << "V554" << false << true << false;
    }
    void rowsAndOkPerModel()
    {
        QFETCH(QString, typed);
        QFETCH(bool, regionRow);
        QFETCH(bool, variantRow);
        QFETCH(bool, okAtOnce);
        ModelSearchDialog dialog(m_catalog);
        dialog.show();
        dialog.findChild<QLineEdit *>("lineEdit")->setText(typed);
        auto *region = dialog.findChild<QComboBox *>("select_region_variant_comboBox");
        auto *variant = dialog.findChild<QComboBox *>("select_model_variant_comboBox");
        QPushButton *ok = dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
        QCOMPARE(region->isVisible(), regionRow);
        QCOMPARE(dialog.findChild<QLabel *>("select_region_variant_label")->isVisible(), regionRow);
        QCOMPARE(variant->isVisible(), variantRow);
        QCOMPARE(ok->isEnabled(), okAtOnce);
        // The models in this table have at most one of the two rows, so one choice must be enough
        // to enable OK.
        if (regionRow) {
            region->setCurrentIndex(1);
            QVERIFY(ok->isEnabled());
        } else if (variantRow) {
            variant->setCurrentIndex(0);
            QVERIFY(ok->isEnabled());
        }
        FirmwareDefinition chosen;
        // The choice made above matters here: by now each known model has led to exactly one
        // release.
        QCOMPARE(dialog.chosenDefinition(chosen), typed == "Q999" ? -1 : 0);
    }
};

QTEST_MAIN(tst_model_search_dialog)
#include "tst_model_search_dialog.moc"
