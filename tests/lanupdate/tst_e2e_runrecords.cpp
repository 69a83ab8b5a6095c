// A LAN update run over a mixed fleet through the real window, and what it
// leaves behind: twelve simulated displays, one of which keeps its old version
// after its restart and one of which stays silent afterwards. Checks the rows'
// re-read results, the run report files against the table, the log file, the
// filter, the tick commands, export and copy. Own network namespace.

#include "WindowTestSetup.h"
#include "CsvRecords.h"
#include "foundation/TlsTrust.h"
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "app/MessageLog.h"
#include "discovery/SearchController.h"
#include "lanupdate/UpdateCautionsDialog.h"
#include "lanupdate/UpdateConfirmationDialog.h"
#include "lanupdate/UpdateRunTracker.h"
#include "presentation/DisplayFilterProxyModel.h"
#include "presentation/DisplayListModel.h"
#include "presentation/DisplayListTools.h"
#include "DisplaySimulator.h"
#include "LogCapture.h"
#include "catalogserver/CatalogServer.h"
#include "UpdateDialogAnswers.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QItemSelectionModel>
#include <QCheckBox>
#include <QDateTime>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Runs one update over a fleet in which two displays misbehave on purpose, then uses the finished
// window for all the later checks. display() plants the faults by address, and the same two
// addresses decide which status, report result and ticks are expected. The later blocks build on
// each other: the rows left by the run are compared with the report files, then their ticks are
// changed, and the export is checked against those ticks. Filter text and ticks therefore have to
// be left as the next block expects them.
constexpr int kDisplays = 12;
// These are the displays with index 10 and 11, the last two of the fleet. The scan range 101 - 112
// and the expected totals of 10, 1 and 1 are written out as text further down, so a change of
// kDisplays or of these addresses has to be carried over there.
const QString kKeepsOld = QStringLiteral("127.0.0.111");
const QString kSilent = QStringLiteral("127.0.0.112");

QString address(int i)
{
    return QStringLiteral("127.0.0.%1").arg(101 + i);
}

// All displays share one model and one old version, so a single catalog release applies to the
// whole fleet. Serials run from 5A700 to 5A711, and the filter checks rely on each being unique.
QJsonObject display(int i)
{
    QJsonObject d{{"address", address(i)},
                  {"modelName", "CV5-650"},
                  {"serial", QStringLiteral("5A%1").arg(700 + i)},
                  {"seriesByUdp", 3},
                  {"catalogSeries", 3},
                  {"revision", "3.40"},
                  // A display text that needs quoting in CSV and stays text in the log.
                  {"assetTag", i == 0 ? QStringLiteral("Hall, \"east\" <b>wall</b>") : QStringLiteral("Tag %1").arg(i)},
                  {"components", QJsonArray{"3.40", "1.00", QString(), QString()}},
                  {"update", QJsonObject{{"numComponents", 1}, {"durationSecs", 3}, {"fileCheckSecs", 1},
                                         // restarts a moment after showing its result, as real displays do
                                         {"restartDelaySecs", 2}}}};
    // After its restart this one still reports 3.40, which must end as a version mismatch although
    // the upload itself went through.
    if (d.value("address").toString() == kKeepsOld)
        d.insert("faults", QJsonObject{{"keepOldVersion", true}});
    if (d.value("address").toString() == kSilent)
        d.insert("faults", QJsonObject{{"silentAfterRestart", -1}});
    return d;
}

// Returns an empty array if the file cannot be opened. The callers need no check of their own,
// because the record counts they compare next would then be wrong.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestE2eRunRecords : public QObject
{
    Q_OBJECT

private slots:
    void mixedFleetRunAndItsRecords()
    {
        nameApplicationForTests();

        CatalogServer catalog;
        const QString catalogError = startTrustedCatalog(catalog, QJsonObject{
                     {"scheme", "https"},
                     {"info", QJsonObject{{"databaseVersion", 12}}},
                     {"firmware",
                      QJsonArray{QJsonObject{{"models", QJsonArray{"CV5-650"}},
                                             {"seriesName", "SERIES_CORVID5"},
                                             {"updateViaHTTP", 1},
                                             {"updateViaUSB", 3},
                                             {"updateViaHTTPDurationSecs", 60},
                                             {"numPACComponents", 1},
                                             {"changes", QJsonObject{{"version", "3.52"}, {"revision", "3.52"},
                                                                     {"changeList", "Fixes"}}},
                                             {"file", QJsonObject{{"name", "CV5-650_3.52.pac"}, {"size", 300000}}}}}}});
        QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));

        QJsonArray fleet;
        for (int i = 0; i < kDisplays; ++i)
            fleet << display(i);
        DisplaySimulator sim;
        QVERIFY2(sim.start(QJsonObject{{"displays", fleet}}), qPrintable(sim.errorString()));

        // Up to six updates may run at once, yet the first display must still go alone; the stage
        // check on the report relies on the limit being above one.
        resetApplicationSettings({{QStringLiteral("Settings/IP Address Scan Text"), "127.0.0.101 - 112"},
                                  {QStringLiteral("Settings/Multi Update Limit"), 6}});
        QFile::remove(firmwareDownloadFolder(true) + "/pd_firmware_releases.json");

        // Created before the window so that lines logged during its construction are captured as
        // well.
        LogCapture log;
        ArbenixWindow window;
        window.resize(1200, 800);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.isCatalogAvailable(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window.searchController()->startupFinished(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(window.displayRows().size() == kDisplays && !window.searchController()->searchInProgress()
                                     && window.searchController()->pendingTcpQueries() == 0,
                                 20000);

        // Many rows: a serial typed into the filter shows that one row; the ticks of hidden rows stay.
        auto *filterEdit = window.findChild<QLineEdit *>("filter_lineEdit");
        QVERIFY(filterEdit);
        // The serial is stored as 5A705, so this also shows that the filter ignores case. It takes
        // effect at once, with no wait before the count.
        filterEdit->setText("5a705");
        QCOMPARE(window.displayFilter()->rowCount(), 1);
        // Eleven hidden ticks mean that the search ticked these displays by itself; the test has
        // not ticked anything yet.
        QCOMPARE(window.displayFilter()->hiddenTickedCount(), kDisplays - 1);
        filterEdit->clear();
        QCOMPARE(window.displayFilter()->rowCount(), kDisplays);

        // "Show failed" in the summary narrows the table to the rows that need attention.
        UpdateDialogAnswers answers(UpdateDialogAnswers::ShowFailed);
        const QStringList &dialogs = answers.seen();

        window.runTracker()->setVerifierTiming(quickVerifierTiming(40)); // the simulated restart takes 20 s

        auto *update = window.findChild<QPushButton *>("download_pushButton");
        QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled(), 5000);
        update->click();

        QTRY_VERIFY_WITH_TIMEOUT(log.contains("All updates finished") || dialogs.size() > 2, 180000);
        // The summary comes only after the restarts and re-reads, well after the jobs have ended,
        // so it gets a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(dialogs.size() >= 3, 90000);
        // The totals add up to the fleet: 10 + 1 + 1 = 12. Comparing the whole list also rules out
        // any additional dialog.
        QCOMPARE(dialogs, (QStringList{"cautions", "confirmation", "summary: 10 updated and verified, 1 failed, 1 not verified"}));
        QVERIFY(!window.runTracker()->isActive());

        // The rows: verified, mismatch, not verified.
        const DisplayRows &rows = window.displayRows();
        // The table shows a filter proxy; the status texts come from the model beneath it, so rows
        // hidden by the filter can be checked as well.
        const DisplayListModel *model = qobject_cast<const DisplayListModel *>(window.displayFilter()->sourceModel());
        QVERIFY(model);
        for (int i = 0; i < rows.size(); ++i) {
            const DisplayRow &r = rows.at(i);
            const QString status = model->statusText(r);
            if (r.ipAddress.toString() == kKeepsOld)
                QCOMPARE(status, QStringLiteral("Version mismatch: expected 3.52, display reports 3.40"));
            else if (r.ipAddress.toString() == kSilent)
                QCOMPARE(status, QStringLiteral("Not verified: display did not answer after restart"));
            else
                QCOMPARE(status, QStringLiteral("Verified: 3.52"));
        }
        // "Show failed" left the two faulty rows on screen.
        QTRY_COMPARE(window.displayFilter()->rowCount(), 2);

        // The report files agree with the table.
        const RunSummary summary = window.runTracker()->lastSummary();
        QVERIFY2(summary.report.ok, qPrintable(summary.report.error));
        // absolutePath() drops what follows the last slash. For the CSV file that leaves its
        // folder; for cacheFolder() the folder itself is kept only if the path ends in a slash.
        QCOMPARE(QFileInfo(summary.report.csvPath).absolutePath(),
                 QFileInfo(window.cacheFolder()).absolutePath() + "/reports");
        // A real CSV parser is needed because the first asset tag contains a comma and quotes;
        // splitting at commas would shift its fields.
        const QList<QStringList> csv = parseCsvRecords(QString::fromUtf8(readAll(summary.report.csvPath)));
        QCOMPARE(csv.size(), kDisplays + 1);
        const QStringList header = csv.first();
        const QJsonObject json = QJsonDocument::fromJson(readAll(summary.report.jsonPath)).object();
        const QJsonArray displays = json.value("displays").toArray();
        QCOMPARE(displays.size(), kDisplays);
        // Record i + 1 of the CSV, after the header, must describe the same display as entry i of
        // the JSON, so both files have to use one order.
        for (int i = 0; i < kDisplays; ++i) {
            const QStringList fields = csv.at(i + 1);
            const QJsonObject object = displays.at(i).toObject();
            const QString ip = fields.at(header.indexOf("ip"));
            QCOMPARE(object.value("ip").toString(), ip);
            // Looked up by address, since the order of the report need not be that of the table.
            const DisplayRow *row = nullptr;
            for (const DisplayRow &r : rows) {
                if (r.ipAddress.toString() == ip)
                    row = &r;
            }
            QVERIFY(row);
            QCOMPARE(fields.at(header.indexOf("serial")), row->serialNumber);
            QCOMPARE(object.value("assetTag").toString(), row->assetTag);
            QCOMPARE(fields.at(header.indexOf("assetTag")), row->assetTag);
            QCOMPARE(fields.at(header.indexOf("versionBefore")), QStringLiteral("3.40"));
            QCOMPARE(fields.at(header.indexOf("targetVersion")), QStringLiteral("3.52"));
            QCOMPARE(fields.at(header.indexOf("status")), model->statusText(*row));
            // The file names the two outcomes more precisely than the summary dialog: what is
            // counted there as failed is "mismatch" here.
            const QString expected = ip == kKeepsOld ? "mismatch" : ip == kSilent ? "not verified" : "verified";
            QCOMPARE(fields.at(header.indexOf("result")), expected);
            QCOMPARE(object.value("result").toString(), expected);
            // A display that never answered has no version after the update, so the field must be
            // empty and not repeat the old 3.40. The one that kept its version gives 3.40, the
            // others 3.52.
            QCOMPARE(object.value("versionAfter").toString(), ip == kSilent ? QString() : row->currentVersion);
            QVERIFY(!object.value("jobStart").toString().isEmpty() && !object.value("jobEnd").toString().isEmpty());
        }

        // Twelve displays: the first of the run is a stage of its own, and the
        // other eleven started only once it had been verified.
        {
            QStringList stages;
            QDateTime firstVerifiedBy;
            QDateTime restStartedAt;
            // Takes jobEnd of the stage 1 display and the earliest jobStart among the others. An
            // invalid restStartedAt means none has been seen yet, so the first one is taken as it
            // is. If even the earliest start is later than that end, all eleven are.
            for (int i = 0; i < kDisplays; ++i) {
                const QStringList fields = csv.at(i + 1);
                stages << fields.at(header.indexOf("stage"));
                const QDateTime start = QDateTime::fromString(fields.at(header.indexOf("jobStart")), Qt::ISODate);
                const QDateTime end = QDateTime::fromString(fields.at(header.indexOf("jobEnd")), Qt::ISODate);
                if (stages.last() == "1")
                    firstVerifiedBy = end;
                else if (!restStartedAt.isValid() || start < restStartedAt)
                    restStartedAt = start;
            }
            QCOMPARE(stages.count("1"), 1);
            QCOMPARE(stages.count("2"), kDisplays - 1);
            QVERIFY(firstVerifiedBy.isValid() && restStartedAt > firstVerifiedBy);
        }

        // The log file holds the run's lines, each one line with its time stamp.
        const QString logText = QString::fromUtf8(readAll(logFilePath()));
        QVERIFY(logText.contains("Update run finished: 10 updated and verified, 1 failed, 1 not verified"));
        QVERIFY(logText.contains("Version mismatch: expected 3.52, display reports 3.40 IP address: " + kKeepsOld));
        QVERIFY(logText.contains("Run report written:"));

        // "Untick all" with a filter set unticks the rows the filter hides
        // too: a hidden ticked row would be updated next.
        window.findChild<QCheckBox *>("failed_only_checkBox")->setChecked(false);
        window.listTools()->untickAll();
        // With everything unticked first, only the .111 and .112 rows are ticked now.
        window.listTools()->tickFailed();
        // Display 0 was verified and is not ticked, so showing only its row hides both ticked
        // ones. That gives the count of 2 below.
        filterEdit->setText("5a700");
        QCOMPARE(window.displayFilter()->rowCount(), 1);
        QCOMPARE(window.displayFilter()->hiddenTickedCount(), 2);
        QAction *untickAll = nullptr;
        // Finds the menu entry by object name, which does not depend on its label, and triggers it
        // so that the path from the menu is tested and not just the method behind it.
        for (QAction *action : window.listTools()->tickMenu()->actions()) {
            if (action->objectName() == QLatin1String("actionUntick_all"))
                untickAll = action;
        }
        QVERIFY(untickAll);
        untickAll->trigger();
        QCOMPARE(window.displayFilter()->hiddenTickedCount(), 0);
        for (const DisplayRow &r : rows)
            QVERIFY2(!r.updateSelected, qPrintable(r.ipAddress.toString()));
        filterEdit->clear();

        // "Tick failed" ticks exactly the two faulty rows.
        window.listTools()->tickFailed();
        QStringList ticked;
        for (const DisplayRow &r : rows) {
            if (r.updateSelected)
                ticked << r.ipAddress.toString();
        }
        // Sorted because the table order is not part of this check. The silent display has to be
        // included: "not verified" counts as failed for this command.
        ticked.sort();
        QCOMPARE(ticked, (QStringList{kKeepsOld, kSilent}));

        // Export: every column, CSV and JSON with the same values.
        QTemporaryDir out;
        QVERIFY(window.listTools()->exportTo(out.filePath("list.csv")).isEmpty());
        // The capital suffix checks that the format is chosen without regard to case; the file is
        // parsed as JSON below. An empty return value stands for success.
        QVERIFY(window.listTools()->exportTo(out.filePath("list.JSON")).isEmpty());
        const QList<QStringList> exported = parseCsvRecords(QString::fromUtf8(readAll(out.filePath("list.csv"))));
        QCOMPARE(exported.size(), kDisplays + 1);
        QCOMPARE(exported.first().size(), DisplayListModel::ColumnCount + 1);
        QVERIFY(exported.first().contains("Asset Tag") && exported.first().contains("MAC Address"));
        // The "Ticked" column says what the table shows.
        const int tickedColumn = int(exported.first().indexOf("Ticked"));
        const int ipColumn = int(exported.first().indexOf("IP Address"));
        QVERIFY(tickedColumn >= 0 && ipColumn >= 0);
        int tickedExported = 0;
        for (int i = 1; i < exported.size(); ++i) {
            const QString ip = exported.at(i).at(ipColumn);
            const DisplayRow *row = nullptr;
            for (const DisplayRow &r : rows) {
                if (r.ipAddress.toString() == ip)
                    row = &r;
            }
            QVERIFY2(row, qPrintable(ip));
            QCOMPARE(exported.at(i).at(tickedColumn), row->updateSelected ? QStringLiteral("yes") : QStringLiteral("no"));
            tickedExported += row->updateSelected ? 1 : 0;
        }
        // The comparison per row would also pass if nothing were ticked, so the total makes sure
        // that "yes" really occurs.
        QCOMPARE(tickedExported, 2);
        const QJsonArray exportedJson = QJsonDocument::fromJson(readAll(out.filePath("list.JSON"))).array();
        QCOMPARE(exportedJson.size(), kDisplays);
        // The JSON keys are the CSV headings. toString() gives an empty string for anything that
        // is not a JSON string, so a value written as a number would fail against its CSV text.
        for (int i = 0; i < kDisplays; ++i) {
            for (int c = 0; c < exported.first().size(); ++c)
                QCOMPARE(exportedJson.at(i).toObject().value(exported.first().at(c)).toString(), exported.at(i + 1).at(c));
        }

        // Ctrl+C copies the selected rows with a header line.
        auto *view = window.findChild<QAbstractItemView *>("display_list_tableView");
        view->setFocus();
        // A selection left over from earlier would add lines to the copy. The two calls below add
        // to the selection without clearing it, so rows 0 and 2 are selected and row 1 between
        // them is not.
        view->selectionModel()->clearSelection();
        view->selectionModel()->select(view->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view->selectionModel()->select(view->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window.listTools()->copyAction()->trigger();
        const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        // One header line and two rows; empty parts are skipped so that a final line break does
        // not count.
        QCOMPARE(copied.size(), 3);
        QVERIFY(copied.first().startsWith("Action\tTicked\tModel Name\t"));
        for (int viewRow : {0, 2}) {
            const int source = window.displayFilter()->mapToSource(view->model()->index(viewRow, 0)).row();
            QVERIFY(copied.at(viewRow == 0 ? 1 : 2).contains(rows.at(source).serialNumber));
        }
    }
};

// Creates the QApplication that the widgets and the clipboard need, then runs the test slots. The
// .moc include follows because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same file.
QTEST_MAIN(TestE2eRunRecords)
#include "tst_e2e_runrecords.moc"
