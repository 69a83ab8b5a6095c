// Every dialog of the application, opened as operators open it, in the
// language and at the scale given by the environment (ARBENIX_LAYOUT_LANGUAGE
// "en" or "ja", QT_SCALE_FACTOR): each visible widget gets at least the room
// its minimum size hint asks for, wrapped texts get the height they need at
// their width, every tab title shows, and list entries are not cut off.
//
// With ARBENIX_DIALOG_SHOTS_DIR set, each dialog is also saved there as PNG
// (scripts/screenshot-dialogs.sh uses that for the guides).

#include "acquisition/DownloadFirmwareForOfflineDialog.h"
#include "app/AboutDialog.h"
#include "app/AppTranslations.h"
#include "app/ApplicationTheme.h"
#include "app/LogWindow.h"
#include "app/RunSummaryBox.h"
#include "lanupdate/UpdateRunTracker.h"
#include "app/SettingsDialog.h"
#include "catalog/FirmwareDatabase.h"
#include "discovery/AdvancedIPSearchDialog.h"
#include "lanupdate/ConfirmationText.h"
#include "lanupdate/UpdateCautionsDialog.h"
#include "lanupdate/UpdateConfirmationDialog.h"
#include "usb/CreateUSBDriveDialog.h"
#include "usb/ModelSearchDialog.h"
#include "tests/usb/FolderDriveSource.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using DialogFactory = std::function<std::unique_ptr<QWidget>()>;

// Upper limit for the height check in layoutProblems(): a list with 3 entries must show all 3, one
// with 40 must show 6 and may scroll for the rest.
constexpr int kListRowsShown = 6;

// Class and object name together let a reader find the widget from the failure message alone; many
// widgets have no object name.
QString describe(const QWidget *widget)
{
    QString name = widget->objectName();
    if (name.isEmpty())
        name = QStringLiteral("(unnamed)");
    return QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()), name);
}

// The walk goes up through all parents, so a widget counts as internal when anything around it has
// a name starting with qt_. That includes whatever sits inside a scroll area's viewport.
bool isToolkitInternal(const QWidget *widget)
{
    // Scroll bars, scroll-area viewports and containers, tab-bar scroll
    // buttons and the like are laid out by their owners.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->objectName().startsWith(QLatin1String("qt_")))
            return true;
    }
    // Scroll bars are left out by type, whatever their name or their parents' names.
    return qobject_cast<const QScrollBar *>(widget) != nullptr;
}

// Collects every problem and doesn't stop at the first, so one run shows all that has to change.
// An empty list means the dialog fits. It reads real sizes, so the dialog must be shown and laid
// out before the call.
QStringList layoutProblems(QWidget *dialog)
{
    QStringList problems;
    QList<QWidget *> widgets = dialog->findChildren<QWidget *>();
    // findChildren returns the widgets below the dialog at any depth but not the dialog itself.
    widgets.prepend(dialog);
    for (QWidget *w : widgets) {
        // Nested windows such as popups have sizes of their own. isVisibleTo leaves out widgets
        // hidden within the dialog, and with them the pages behind the current tab.
        if ((w != dialog && w->isWindow()) || !w->isVisibleTo(dialog) || isToolkitInternal(w))
            continue;
        const QSizePolicy policy = w->sizePolicy();
        const QSize hint = w->minimumSizeHint();
        const QSize size = w->size();
        // A hint of 0 or less means the widget asks for nothing, and the Ignored policy tells the
        // layout to disregard the hint, so neither counts as a problem.
        if (hint.width() > 0 && policy.horizontalPolicy() != QSizePolicy::Ignored && size.width() < hint.width())
            problems << QStringLiteral("%1: width %2 < %3").arg(describe(w)).arg(size.width()).arg(hint.width());
        if (hint.height() > 0 && policy.verticalPolicy() != QSizePolicy::Ignored && size.height() < hint.height())
            problems << QStringLiteral("%1: height %2 < %3").arg(describe(w)).arg(size.height()).arg(hint.height());
        // The minimum size hint doesn't tell how tall a wrapped text becomes at the width the
        // label really got. A narrower label needs more lines, so the height is asked for that
        // width.
        if (auto *label = qobject_cast<QLabel *>(w); label && label->wordWrap() && !label->text().isEmpty()) {
            const int needed = label->heightForWidth(size.width());
            if (needed > size.height())
                problems << QStringLiteral("%1: wrapped text needs height %2, has %3")
                                .arg(describe(w)).arg(needed).arg(size.height());
        }
        // A tab bar that can scroll or shorten its titles accepts less room than they need. The
        // full size hint is therefore the measure here, not the minimum.
        if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            const int needed = tabs->sizeHint().width();
            if (needed > size.width())
                problems << QStringLiteral("%1: tab titles need width %2, have %3")
                                .arg(describe(w)).arg(needed).arg(size.width());
        }
        // Empty lists are left out: without a first row there is no entry size to measure.
        if (auto *list = qobject_cast<QListView *>(w); list && list->model() && list->model()->rowCount() > 0) {
            // Compared with the viewport and not the list's own width, because the frame and a
            // scroll bar take part of that.
            const int needed = list->sizeHintForColumn(0);
            if (needed > list->viewport()->width())
                problems << QStringLiteral("%1: entries need width %2, viewport has %3")
                                .arg(describe(w)).arg(needed).arg(list->viewport()->width());
            // A list to choose from shows several entries at once, not a slit.
            const int rows = qMin(list->model()->rowCount(), kListRowsShown);
            // Takes the first row's height for all rows. With rows of 20 pixels, 3 entries need 60
            // and 40 entries need 6 x 20 = 120.
            const int neededHeight = rows * list->sizeHintForRow(0);
            if (neededHeight > list->viewport()->height())
                problems << QStringLiteral("%1: %2 entries need height %3, viewport has %4")
                                .arg(describe(w)).arg(rows).arg(neededHeight).arg(list->viewport()->height());
        }
    }
    return problems;
}

// Fills every text the dialogs may show with something of realistic length, since short
// placeholders would hide a layout that is too tight. Each release covers three model names built
// from the given one.
FirmwareDefinition release(const QString &model, int viaHttp, int viaUsb)
{
    FirmwareDefinition d;
    d.version = QStringLiteral("R3.520");
    d.releaseDate = QStringLiteral("2026-05-01");
    d.downloadLoc = QStringLiteral("https://host/fw/%1.bin").arg(model);
    d.fileSize = 48000000;
    d.updateViaHTTP = viaHttp;
    d.updateViaUSB = viaUsb;
    d.updateViaHTTPDurationSecs = 900;
    d.seriesName = QStringLiteral("SERIES_CORVID5");
    d.models = {model, model + QStringLiteral("-B"), model + QStringLiteral("-WALL")};
    d.changes = {QStringLiteral("R3.520"), QStringLiteral("3.52"),
                 QStringLiteral("Faster input switching|Fixes HDMI-CEC standby on some media players|Security updates")};
    d.previousVersionChangeList = {{QStringLiteral("3.45"), QStringLiteral("3.45"), QStringLiteral("Daisy-chain stability")}};
    d.documentationList = {{QStringLiteral("User manual"), QStringLiteral("https://docs.example/um.pdf")},
                           {QStringLiteral("Installation guide"), QStringLiteral("https://docs.example/ig.pdf")}};
    d.updateviaUSBInstructions = QStringLiteral("^Before you start|Insert the drive into the display's USB port||Press MENU and choose Update");
    d.baseUSBFolderName = QStringLiteral("KV_UPDATE");
    return d;
}

FirmwareDatabase catalog()
{
    FirmwareDatabase db;
    db.databaseVersion = 12;
    // The first entry matters: the USB drive dialog is opened with firmware.first().
    db.firmware = {release(QStringLiteral("CV5-650"), 1, 3), release(QStringLiteral("QHD-860"), 1, 2),
                   release(QStringLiteral("RXH-6000"), 0, 1)};
    // A second release for a model that is already listed, told apart by serial number digit and
    // region. Its longer listing texts need more room in the lists.
    FirmwareDefinition regional = release(QStringLiteral("CV5-650"), 1, 3);
    regional.needSNMatchPosition = 2;
    regional.needSNMatchDigitsList = QStringLiteral("7");
    regional.needSNMatchListingText = QStringLiteral("S/N x7xxxxxx");
    regional.needRegionSelectListingText = QStringLiteral("Europe");
    db.firmware << regional;
    return db;
}

// Three selected, downloaded displays of one model, as input for the confirmation text.
DisplayRows confirmationRows()
{
    DisplayRows rows;
    for (int i = 0; i < 3; ++i) {
        DisplayRow row;
        row.ipAddress = QHostAddress(QStringLiteral("192.168.10.%1").arg(20 + i));
        row.modelName = QStringLiteral("CV5-650");
        row.serialNumber = QStringLiteral("5300010%1").arg(i);
        row.assetTag = QStringLiteral("Gate A1%1 arrivals").arg(i);
        row.currentVersion = QStringLiteral("3.40");
        row.latestVersion = QStringLiteral("3.52");
        row.updateSelected = true;
        row.updateViaHTTP = 1;
        row.updateViaHTTPDurationSecs = 900;
        // Only the middle row gets 2, so the text is built from rows with both values.
        row.manualPowerCycle = i == 1 ? 2 : 1;
        row.downloadState = 3;
        rows << row;
    }
    return rows;
}

} // namespace

// The table holds one factory per dialog, and fitsItsContent() opens, measures and if asked
// photographs each in turn. The catalog and the drives are members because the factories reach
// them through this when their row runs.
class tst_DialogLayouts final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    FirmwareDatabase m_catalog = catalog();
    // Offers plain folders as USB drives, so the dialog has drives to list whatever is plugged
    // into the machine.
    FolderDriveSource m_drives;

private slots:
    void initTestCase()
    {
        // Must come before any dialog is built, as texts are translated when the widgets are
        // created. Any value other than ja, or none, leaves the texts untranslated.
        const QByteArray language = qgetenv("ARBENIX_LAYOUT_LANGUAGE");
        if (language == "ja")
            QVERIFY(installTranslations(*qApp, QLocale(QLocale::Japanese, QLocale::Japan)));
        // Optional like the language: without this variable the theme isn't touched.
        const QByteArray theme = qgetenv("ARBENIX_LAYOUT_THEME");
        if (!theme.isEmpty())
            applyThemeChoice(themeChoiceFromKey(QString::fromLatin1(theme)));
        QVERIFY(m_folder.isValid());
        QDir(m_folder.path()).mkpath(QStringLiteral("usb1"));
        QDir(m_folder.path()).mkpath(QStringLiteral("usb2"));
        // 16LL << 30 is 16 x 1,073,741,824 = 17,179,869,184 bytes. The LL is needed, because the
        // result doesn't fit in a 32-bit int.
        m_drives.addDrive(m_folder.filePath(QStringLiteral("usb1")), QStringLiteral("FAT32"), 16LL << 30,
                          QStringLiteral("KINGSTON"));
        m_drives.addDrive(m_folder.filePath(QStringLiteral("usb2")), QStringLiteral("ntfs"), 64LL << 30,
                          QStringLiteral("Backup drive"));
        m_drives.available = 8LL << 30;
    }

    void fitsItsContent_data()
    {
        // The column holds a function and not a dialog, so each dialog is built only when its row
        // runs and is gone before the next one opens.
        QTest::addColumn<DialogFactory>("open");
        QTest::addColumn<QString>("shotName");
        // The row name also becomes the name of the picture, so it must be usable as a file name
        // and be different for each dialog.
        auto add = [](const char *name, DialogFactory open) {
            QTest::newRow(name) << open << QString::fromLatin1(name);
        };
        add("about", [] {
            return std::make_unique<AboutDialog>(nullptr, QString(),
                                                 QStringLiteral("<a href=\"https://korvell.example/\">korvell.example</a>"));
        });
        add("targeted-search", [] { return std::make_unique<AdvancedIPSearchDialog>(); });
        add("usb-drive", [this] {
            auto dialog = std::make_unique<CreateUSBDriveDialog>(m_folder.path(), m_catalog.firmware.first(),
                                                                 nullptr, &m_drives);
            return std::unique_ptr<QWidget>(std::move(dialog));
        });
        add("offline-download", [this] {
            return std::make_unique<DownloadFirmwareForOfflineDialog>(m_folder.path(), m_catalog);
        });
        add("log", [] {
            auto log = std::make_unique<LogWindow>();
            return std::unique_ptr<QWidget>(std::move(log));
        });
        add("run-summary", [] {
            // 18 verified, 1 mismatched and 1 unverified display: the two that didn't end well are
            // why the box must appear as a warning.
            RunSummary summary;
            summary.counts.verified = 18;
            summary.counts.mismatch = 1;
            summary.counts.notVerified = 1;
            summary.text = UpdateRunTracker::summaryText(summary.counts);
            summary.report.ok = true;
            // A long path without spaces can't be wrapped at a word, which makes it the hard case
            // for the width of the box.
            summary.report.csvPath = QStringLiteral("/home/operator/.local/share/Korvell/Arbenix/reports/"
                                                    "arbenix-run-2026-12-18T08-59-02.csv");
            summary.failedAddresses << QHostAddress(QStringLiteral("10.213.0.14"));
            // The function returns a plain pointer and the box has no parent, so the unique_ptr
            // takes over deleting it.
            std::unique_ptr<QWidget> box(createRunSummaryBox(nullptr, QStringLiteral("Arbenix"), summary));
            return box;
        });
        add("model-search", [this] { return std::make_unique<ModelSearchDialog>(m_catalog); });
        add("settings", [] { return std::make_unique<SettingsDialog>(true, false, 5); });
        add("update-cautions", [] { return std::make_unique<UpdateCautionsDialog>(); });
        add("update-confirmation", [] {
            ConfirmationText::Options options;
            options.headerColor = QStringLiteral("#2e5cb8");
            options.showAssetTag = true;
            options.resetPowerIconPath = QStringLiteral(":/resources/reset power.svg");
            // Built by the application's own text builder, so the dialog is measured with the
            // markup and length that operators get.
            const ConfirmationText text = ConfirmationText::build(confirmationRows(), options);
            return std::make_unique<UpdateConfirmationDialog>(nullptr, QStringLiteral("Arbenix"), text.heading,
                                                              text.mainText, text.endMessage);
        });
    }

    void fitsItsContent()
    {
        QFETCH(DialogFactory, open);
        QFETCH(QString, shotName);
        std::unique_ptr<QWidget> dialog = open();
        // show() returns at once, unlike exec(), so the test can go on while the dialog is open.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Layout requests may still be waiting after the window appears. Without handling them the
        // sizes read next could be out of date.
        QCoreApplication::processEvents();
        const QStringList problems = layoutProblems(dialog.get());
        const QString shots = qEnvironmentVariable("ARBENIX_DIALOG_SHOTS_DIR");
        // The picture is taken before the problems are checked, so a dialog that fails still
        // leaves one to look at.
        if (!shots.isEmpty())
            QVERIFY(dialog->grab().save(QDir(shots).filePath(shotName + QStringLiteral(".png"))));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        if (auto *box = qobject_cast<QMessageBox *>(dialog.get())) {
            // A run with failures ends in a warning, and the report's path reads on one line.
            QCOMPARE(box->icon(), QMessageBox::Warning);
            // The path is the last line of the informative text; the check for .csv makes sure the
            // right line was picked.
            const QString path = box->informativeText().section(QLatin1Char('\n'), -1);
            QVERIFY(path.endsWith(QLatin1String(".csv")));
            // Stays false when no label carries the informative text, so a box that shows it
            // differently fails the one-line check and isn't passed over.
            bool oneLine = false;
            for (QLabel *label : box->findChildren<QLabel *>()) {
                if (label->text() == box->informativeText())
                    oneLine = label->fontMetrics().horizontalAdvance(path) <= label->contentsRect().width();
            }
            // Up to three quarters of the screen (the offscreen one is small at 150 %).
            const int screenWidth = box->screen()->availableGeometry().width();
            // On a screen 1920 wide three quarters are 1440, so a path of up to 1320 pixels must
            // fit on one line. With a longer path or a smaller screen it may wrap, and the box
            // only has to stay within the screen.
            if (box->fontMetrics().horizontalAdvance(path) + 120 <= screenWidth * 3 / 4)
                QVERIFY2(oneLine, qPrintable(QStringLiteral("box width %1").arg(box->width())));
            else
                QVERIFY(box->width() <= screenWidth);
        }
    }
};

// Widgets need a full QApplication, which this macro creates; initTestCase() also uses it through
// qApp.
QTEST_MAIN(tst_DialogLayouts)
#include "tst_dialoglayouts.moc"
