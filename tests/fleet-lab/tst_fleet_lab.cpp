// A faulty fleet of about 220 in the network lab: the real main window
// updates the displays of three subnets, 20 at a time, first the routed
// subnet found by a targeted search, then the two subnets found by their
// broadcasts. Every LAN update protocol is there (series 1, 2, 3 to 6, 9, 10
// and 11), web servers end their replies by length, chunked coding or the
// close, some compressed. About 5 % of the displays have a passing fault (a
// dropped connection, a 500, a slow answer, a lost upload reply, a slow
// control link) and a few have one that stays, among them web servers that
// never answer, answer garbage or answer without end. What each row ends with is compared with what the simulator says
// each display received and runs: every passing fault ends updated, every
// lasting fault in its own status, no success without the firmware, and no
// job outlives its bound.
//
// Runs inside scripts/lab.sh --subnets 3 (see CMakeLists.txt); skipped elsewhere.

#include "WindowTestSetup.h"
#include "TestPace.h"
#include "CsvRecords.h"
#include "UpdateDialogAnswers.h"
#include "TestFolders.h"
#include "foundation/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "discovery/SearchController.h"
#include "foundation/AppIdentity.h"
#include "foundation/FileHash.h"
#include "foundation/TlsTrust.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/UpdateQueue.h"
#include "lanupdate/UpdateRunTracker.h"
#include "lanupdate/PostUpdateVerifier.h"
#include "lanupdate/RunReport.h"
#include "lanupdate/UpdateStatus.h"
#include "presentation/DisplayListModel.h"

#include "catalogserver/CatalogServer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QAbstractItemView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

struct Model
{
    const char *name;
    const char *series;
    const char *version;
    const char *file;
};
const Model kModels[] = {
    {"CV5-650", "SERIES_CORVID5", "3.52", "CV5650_R352"},
    {"CV5-850UHD", "SERIES_CORVID5_UHD", "5.10", "CV5850_R510"},
    {"MER-75", "SERIES_MERLIN", "2.10", "MER75_R210"},
    {"RXH-55", "SERIES_RXH", "1.20", "RXH55_R120"},
    {"CV4-551", "SERIES_CORVID4", "1.30", "CV4551_R130"},
    {"QHD-860", "SERIES_QUADHD", "2.20", "QHD860_R220"},
    {"CV5-75UN", "SERIES_CORVID5_UN", "6.10", "CV575UN_R610"},
    {"RXL-4000", "SERIES_RXL", "9.20", "RXL4000_R920"},
    {"SIR-98", "SERIES_SIROCCO", "11.5", "SIR98_R115"},
};

// The catalog's estimate of every release's update time.
constexpr int kCatalogDurationSecs = 120;

QJsonObject catalogSpec()
{
    QJsonArray releases;
    for (const Model &m : kModels) {
        releases << QJsonObject{
            {"models", QJsonArray{m.name}},
            {"seriesName", m.series},
            {"updateViaHTTP", 1},
            {"updateViaUSB", 3},
            {"updateViaHTTPDurationSecs", kCatalogDurationSecs},
            {"numPACComponents", 1},
            {"changes", QJsonObject{{"version", m.version}, {"revision", m.version}, {"changeList", "Fixes"}}},
            {"file", QJsonObject{{"name", QString::fromLatin1(m.file) + ".zip"},
                                 {"members", QJsonArray{QJsonObject{{"name", QString::fromLatin1(m.file) + ".pac"},
                                                                    {"size", 200 * 1024 + 7}}}}}}};
    }
    return QJsonObject{{"scheme", "https"},
                       {"info", QJsonObject{{"databaseVersion", 7}, {"latestAppBuildWindows", 260807}}},
                       {"firmware", releases}};
}

// What each display of the fleet file must end with: 3 updated, another
// status for a lasting fault, 0 for the display that cannot be read at all.
int expectedResult(const QString &serial)
{
    if (serial == QLatin1String("P0000001"))
        return UPDATE_FAILED;       // the display reports its update failed
    if (serial == QLatin1String("P0000002"))
        return UPDATE_ERR_TIMEOUT;  // every upload is cut: sent again, then given up
    if (serial == QLatin1String("P0000003"))
        return UPDATE_ERR_HTTP;     // every update request is answered 500
    if (serial == QLatin1String("P0000004"))
        return UPDATE_IDLE;         // no control link: never queued
    if (serial == QLatin1String("P0000005"))
        return UPDATE_ERR_TIMEOUT;  // the web server takes the update's requests and never answers
    if (serial == QLatin1String("P0000006"))
        return UPDATE_ERR_HTTP;     // ... answers them with garbage
    if (serial == QLatin1String("P0000007"))
        return UPDATE_ERR_TIMEOUT;  // ... answers them without end (or see silentOrEndlessCut)
    if (serial == QLatin1String("P0000008"))
        return UPDATE_ERR_TIMEOUT;  // the web server never answers anything
    return UPDATE_COMPLETE;
}

// A web server that never answers, or answers without end, fails the job
// either at the job's own time-out or earlier in the transport (no byte for
// too long, or a reply past the cap on a reply body): both are failures, and
// which comes first depends on the machine's speed.
bool silentOrEndlessCut(const QString &serial, int result)
{
    const bool silentOrEndless = serial == QLatin1String("P0000005") || serial == QLatin1String("P0000007")
        || serial == QLatin1String("P0000008");
    return silentOrEndless && (result == UPDATE_ERR_HTTP || result == UPDATE_ERR_TIMEOUT);
}

UpdateTimings fastTimings()
{
    UpdateTimings t;
    t.stepIntervalMs = 100;
    t.errorRetryMs = 500;
    t.uploadWaitMs = 1000;
    t.modeChangeWaitMs = 500;
    // The 60 s activity time-out becomes 6 s, a 360 s bound 36 s, in a quiet
    // optimised build; longer where this build runs slower.
    t.secondMs = pacedMs(100);
    return t;
}

} // namespace

class tst_FleetLab : public QObject
{
    Q_OBJECT

private:
    QJsonDocument getJson(const QString &path)
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(m_control + path)));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        reply->deleteLater();
        return doc;
    }
    bool idle() const { return searchesAndQueriesDone(*m_window); }
    bool updatesOver() const
    {
        if (m_window->updateQueue()->isActive())
            return false;
        for (const DisplayRow &r : m_window->displayRows()) {
            if (r.hasUpdateJob || r.updateState != 0)
                return false;
        }
        return true;
    }

    // Runs "Update firmware via LAN" for the ticked rows and answers the
    // cautions and the confirmation; returns the modal windows it saw.
    void runUpdate(QStringList &seen)
    {
        // The operator unticks the displays the PC cannot talk to (their
        // versions came with the discovery answer, so they look updatable).
        auto *view = m_window->findChild<QAbstractItemView *>(QStringLiteral("display_list_tableView"));
        auto *proxy = view ? qobject_cast<QSortFilterProxyModel *>(view->model()) : nullptr;
        QVERIFY(proxy);
        const DisplayRows &rows = m_window->displayRows();
        for (int r = 0; r < rows.size(); ++r) {
            if (rows.at(r).commState != 0 && rows.at(r).updateSelected) {
                const QModelIndex cell = proxy->mapFromSource(proxy->sourceModel()->index(r, DisplayListModel::ColumnAction));
                QVERIFY(proxy->setData(cell, Qt::Unchecked, Qt::CheckStateRole));
                m_unticked << rows.at(r).ipAddress.toString();
            }
        }
        m_ticked.clear();
        for (const DisplayRow &row : rows) {
            if (row.updateSelected)
                m_ticked << row.ipAddress.toString();
        }
        UpdateDialogAnswers answers;
        auto *update = m_window->findChild<QPushButton *>(QStringLiteral("download_pushButton"));
        QVERIFY(update);
        QVERIFY2(update->isEnabled(), "Update firmware via LAN is disabled");
        update->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->updateQueue()->isActive() || answers.sawOtherMessage(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(updatesOver(), pacedMs(240000));
        // Every updated display is read again after its restart before the run ends.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->runTracker()->isActive(), pacedMs(240000));
        seen = answers.seen();
    }

    // Compares every row with the simulator's view of its display.
    void checkOutcomes(const QString &subnetPrefix, int expectedRows)
    {
        const DisplayRows &rows = m_window->displayRows();
        QCOMPARE(int(rows.size()), expectedRows);
        int updated = 0;
        for (const DisplayRow &row : rows) {
            const QString address = row.ipAddress.toString();
            QVERIFY2(address.startsWith(subnetPrefix), qPrintable(address));
            const QString serial = getJson(QStringLiteral("/displays/") + address).object().value(QStringLiteral("serial")).toString();
            // A display that showed its result restarts a moment later and
            // runs the new firmware from then on.
            QJsonObject sim = getJson(QStringLiteral("/reports/") + address).object();
            for (int wait = 0; wait < 100 && sim.value(QStringLiteral("life")).toString() == QLatin1String("waitingToRestart"); ++wait) {
                QTest::qWait(100);
                sim = getJson(QStringLiteral("/reports/") + address).object();
            }
            const QString what = address + QLatin1Char(' ') + serial + QStringLiteral(": ")
                + updateStatusText(row.updateResult);
            const int expected = expectedResult(serial);
            QVERIFY2(row.updateResult == expected || silentOrEndlessCut(serial, row.updateResult), qPrintable(what));

            // What the display really received and runs.
            QStringList md5s;
            for (const QJsonValue &r : sim.value(QStringLiteral("received")).toArray()) {
                const QJsonObject file = r.toObject();
                if (file.value(QStringLiteral("complete")).toBool() && file.value(QStringLiteral("valid")).toBool(true))
                    md5s << file.value(QStringLiteral("md5")).toString();
            }
            const QString simRevision = sim.value(QStringLiteral("revision")).toString();
            QString newVersion;
            QString file;
            for (const Model &m : kModels) {
                if (row.modelName == QLatin1String(m.name)) {
                    newVersion = QString::fromLatin1(m.version);
                    file = m_window->cacheFolder() + QLatin1Char('/') + QLatin1String(m.file) + QStringLiteral(".pac");
                }
            }
            if (row.updateResult == UPDATE_COMPLETE) {
                // Success only with the catalog's firmware received and running.
                const QString md5 = QString::fromLatin1(computeFileHash(file, QCryptographicHash::Md5).toHex());
                QVERIFY2(md5s.contains(md5), qPrintable(what + " received " + md5s.join(',')));
                QVERIFY2(simRevision == newVersion, qPrintable(what + " runs " + simRevision));
                QCOMPARE(row.currentVersion, newVersion);
                ++updated;
            } else {
                QVERIFY2(simRevision != newVersion, qPrintable(what + " runs " + simRevision));
                QVERIFY2(row.currentVersion != newVersion || row.firmwareStatus != 4, qPrintable(what));
            }
        }
        QVERIFY(updated > 0);
    }

    // The run report the window wrote, both files, against the simulator's
    // own records of each display: a row for every ticked display and no
    // other, success only where the display received the whole firmware and
    // runs it, the version after as the display reports it, and every job
    // within its bound.
    void checkReport()
    {
        const RunSummary summary = m_window->runTracker()->lastSummary();
        QVERIFY2(summary.report.ok, qPrintable(summary.report.error));
        const QString reports = QFileInfo(m_window->cacheFolder()).absolutePath() + QStringLiteral("/reports");
        QCOMPARE(QFileInfo(summary.report.csvPath).absolutePath(), reports);
        QCOMPARE(QFileInfo(summary.report.jsonPath).absolutePath(), reports);

        QFile csvFile(summary.report.csvPath);
        QFile jsonFile(summary.report.jsonPath);
        QVERIFY(csvFile.open(QIODevice::ReadOnly) && jsonFile.open(QIODevice::ReadOnly));
        const QList<QStringList> csv = parseCsvRecords(QString::fromUtf8(csvFile.readAll()));
        const QJsonObject json = QJsonDocument::fromJson(jsonFile.readAll()).object();
        const QJsonArray displays = json.value(QStringLiteral("displays")).toArray();
        QVERIFY(!csv.isEmpty());
        const QStringList header = csv.first();
        QCOMPARE(header, RunReport::fieldNames());
        QCOMPARE(int(csv.size()) - 1, int(displays.size()));
        const QDateTime runStart = QDateTime::fromString(json.value(QStringLiteral("runStart")).toString(), Qt::ISODate);
        const QDateTime runEnd = QDateTime::fromString(json.value(QStringLiteral("runEnd")).toString(), Qt::ISODate);
        QVERIFY(runStart.isValid() && runEnd.isValid() && runStart <= runEnd);

        // What the simulator says of every display, in two requests.
        QHash<QString, QJsonObject> simReports;
        QHash<QString, QString> simSerials;
        for (const QJsonValue &v : getJson(QStringLiteral("/reports")).array())
            simReports.insert(v.toObject().value(QStringLiteral("address")).toString(), v.toObject());
        for (const QJsonValue &v : getJson(QStringLiteral("/displays")).array())
            simSerials.insert(v.toObject().value(QStringLiteral("address")).toString(),
                              v.toObject().value(QStringLiteral("serial")).toString());

        QHash<QString, QString> md5s; // of the firmware files in the cache
        QStringList reported;
        for (int i = 0; i < displays.size(); ++i) {
            const QStringList fields = csv.at(i + 1);
            QCOMPARE(fields.size(), header.size());
            const QJsonObject entry = displays.at(i).toObject();
            auto field = [&](const char *name) {
                const QString value = entry.value(QLatin1String(name)).toString();
                // Both files carry the same values.
                if (fields.at(header.indexOf(QLatin1String(name))) != value)
                    return QStringLiteral("<CSV and JSON differ: %1>").arg(fields.at(header.indexOf(QLatin1String(name))));
                return value;
            };
            const QString ip = field("ip");
            const QString result = field("result");
            const QString what = ip + QLatin1Char(' ') + field("serial") + QStringLiteral(": ") + result + QStringLiteral(" / ")
                + field("status");
            reported << ip;
            QVERIFY2(simReports.contains(ip), qPrintable(what));
            QCOMPARE(field("serial"), simSerials.value(ip));
            QCOMPARE(fields.at(0), json.value(QStringLiteral("runStart")).toString());
            QCOMPARE(fields.at(1), json.value(QStringLiteral("runEnd")).toString());

            QString newVersion;
            QString file;
            for (const Model &m : kModels) {
                if (field("model") == QLatin1String(m.name)) {
                    newVersion = QString::fromLatin1(m.version);
                    file = m_window->cacheFolder() + QLatin1Char('/') + QLatin1String(m.file) + QStringLiteral(".pac");
                }
            }
            QVERIFY2(!newVersion.isEmpty(), qPrintable(what));
            QCOMPARE(field("targetVersion"), newVersion);

            // The display's own account: the whole firmware received, and the version it runs.
            QJsonObject sim = simReports.value(ip);
            for (int wait = 0; wait < 100 && sim.value(QStringLiteral("life")).toString() != QLatin1String("running"); ++wait) {
                QTest::qWait(100);
                sim = getJson(QStringLiteral("/reports/") + ip).object();
            }
            if (!md5s.contains(file))
                md5s.insert(file, QString::fromLatin1(computeFileHash(file, QCryptographicHash::Md5).toHex()));
            const QString md5 = md5s.value(file);
            bool received = false;
            for (const QJsonValue &r : sim.value(QStringLiteral("received")).toArray()) {
                const QJsonObject f = r.toObject();
                if (f.value(QStringLiteral("complete")).toBool() && f.value(QStringLiteral("valid")).toBool(true)
                    && f.value(QStringLiteral("md5")).toString() == md5)
                    received = true;
            }
            const QString runs = sim.value(QStringLiteral("revision")).toString();
            const bool updated = received && runs == newVersion;
            QVERIFY2((result == QLatin1String("verified")) == updated,
                     qPrintable(what + QStringLiteral(" | received %1, runs %2").arg(received).arg(runs)));
            if (!updated) {
                QVERIFY2(result == QLatin1String("failed") || result == QLatin1String("mismatch")
                             || result == QLatin1String("not verified"),
                         qPrintable(what));
                QVERIFY2(!field("status").startsWith(QLatin1String("Verified")), qPrintable(what));
            }
            // The version after is what the display reports; empty where it was not read.
            if (result == QLatin1String("verified") || result == QLatin1String("mismatch"))
                QCOMPARE(field("versionAfter"), runs);
            else
                QVERIFY2(field("versionAfter").isEmpty(), qPrintable(what + " after " + field("versionAfter")));

            // Each job inside the run and within its bound (times are to the second).
            const QDateTime jobStart = QDateTime::fromString(field("jobStart"), Qt::ISODate);
            const QDateTime jobEnd = QDateTime::fromString(field("jobEnd"), Qt::ISODate);
            QVERIFY2(jobStart.isValid() && jobEnd.isValid(), qPrintable(what));
            QVERIFY2(runStart <= jobStart && jobStart <= jobEnd && jobEnd <= runEnd, qPrintable(what));
            const qint64 boundMs = qint64(updateJobBoundSecs(field("series").toInt(), kCatalogDurationSecs))
                * fastTimings().secondMs;
            QVERIFY2(jobStart.msecsTo(jobEnd) <= boundMs + pacedMs(2000),
                     qPrintable(what + QStringLiteral(" ran %1 ms").arg(jobStart.msecsTo(jobEnd))));
        }
        // A row for every ticked display, and for no other.
        reported.sort();
        QStringList ticked = m_ticked;
        ticked.sort();
        QCOMPARE(reported, ticked);
    }

    // Displays of the simulated fleet whose address starts so.
    int simulatedDisplays(const QString &prefix)
    {
        int n = 0;
        for (const QJsonValue &v : getJson(QStringLiteral("/displays")).array())
            n += v.toObject().value(QStringLiteral("address")).toString().startsWith(prefix) ? 1 : 0;
        return n;
    }

    QString m_control;
    QStringList m_ticked;
    QStringList m_unticked;
    std::unique_ptr<CatalogServer> m_catalog;
    std::unique_ptr<ArbenixWindow> m_window;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ARBENIX_LAB_ROUTED_SUBNET"))
            QSKIP("runs inside the network lab (scripts/lab.sh run --subnets 3 --fleet tests/fleet-lab/faulty-fleet.json -- tst_fleet_lab)");
        m_control = qEnvironmentVariable("ARBENIX_LAB_CONTROL").trimmed();
        QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        nameApplicationForTests();

        m_catalog = std::make_unique<CatalogServer>();
        const QString catalogError = startTrustedCatalog(*m_catalog, catalogSpec());
        QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));

        // Twenty at a time; the first search goes to the routed subnet only.
        // Every display's own outcome under its fault is what this lab checks,
        // so the staged rollout (which would stop the run after a few faulty
        // displays) is off here; its labs are the rollout's own.
        resetApplicationSettings({{QStringLiteral("Settings/Multi Update Limit"), 20},
                                  {QStringLiteral("Settings/Rollout First Stage"), 0},
                                  {QStringLiteral("Settings/Rollout Max Failures"), 0},
                                  {QStringLiteral("Settings/IP Address Scan Text"),
                                   QStringLiteral("10.213.2.1 - 10.213.2.254")}});
        removeTestFolder(firmwareDownloadFolder(false));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_catalog.reset();
    }

    void targetedSubnetIsUpdated()
    {
        m_window = std::make_unique<ArbenixWindow>();
        // The re-read after each restart waits seconds here, not minutes.
        m_window->runTracker()->setVerifierTiming(quickVerifierTiming(40));
        m_window->updateQueue()->setTimings(200, fastTimings());
        m_window->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isCatalogAvailable(), 20000);
        QCOMPARE(m_window->targetAddresses().size(), 254);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->searchController()->startupFinished(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(idle() && !m_window->displayRows().isEmpty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
        const int routed = simulatedDisplays(QStringLiteral("10.213.2."));
        QVERIFY(routed > 10);
        QCOMPARE(int(m_window->displayRows().size()), routed);

        QElapsedTimer run;
        run.start();
        QStringList seen;
        runUpdate(seen);
        if (QTest::currentTestFailed())
            return;
        // The only message is the run's summary at its end.
        QVERIFY2(seen.filter(QRegularExpression(QStringLiteral("^message: "))).isEmpty(), qPrintable(seen.join(',')));
        checkOutcomes(QStringLiteral("10.213.2."), routed);
        checkReport();
        // No job outlived its bound (360 s of the catalog's 120 s, scaled).
        QVERIFY(run.elapsed() < pacedMs(240000));
    }

    void broadcastSubnetsAreUpdated()
    {
        QVERIFY(m_window);
        // The broadcasts of the two subnets the PC is on; the routed one stays silent.
        m_window->findChild<QAction *>(QStringLiteral("actionBroadcast"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->searchController()->searchInProgress(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 90000);
        const int broadcast = simulatedDisplays(QStringLiteral("10.213.0.")) + simulatedDisplays(QStringLiteral("10.213.1."));
        QCOMPARE(int(m_window->displayRows().size()), broadcast);
        for (const DisplayRow &row : m_window->displayRows())
            QVERIFY2(!row.ipAddress.toString().startsWith(QStringLiteral("10.213.2.")), qPrintable(row.ipAddress.toString()));

        QStringList seen;
        runUpdate(seen);
        if (QTest::currentTestFailed())
            return;
        // The only message is the run's summary at its end.
        QVERIFY2(seen.filter(QRegularExpression(QStringLiteral("^message: "))).isEmpty(), qPrintable(seen.join(',')));
        // Every row but the one the PC cannot talk to; it ends in its own state.
        QStringList bad;
        for (const DisplayRow &row : m_window->displayRows()) {
            if (row.serialNumber.isEmpty() && row.commState != 1)
                bad << row.ipAddress.toString();
        }
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(',')));
        checkOutcomes(QStringLiteral("10.213."), broadcast);
        checkReport();
        QCOMPARE(m_unticked, QStringList{QStringLiteral("10.213.0.211")}); // only the one without control link
    }
};

QTEST_MAIN(tst_FleetLab)
#include "tst_fleet_lab.moc"
