// End to end in the network lab: the real main window, started as an
// operator starts it, installs the catalog from the HTTPS catalog server on
// the lab's loopback, finds the simulated displays with its broadcast search
// over the veth link (two of them on other /24s of the same subnet), fills
// every row over the control link, and then updates the two displays with
// newer firmware through their web servers: firmware download and check,
// the cautions and the confirmation, the queue, the CGI protocol of series
// 3 and 5, and the new versions read back.
//
// Runs inside scripts/lab.sh (see CMakeLists.txt); skipped elsewhere.

#include "WindowTestSetup.h"
#include "TestFolders.h"
#include "foundation/TlsTrust.h"
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "app/ArbenixWindow.h"
#include "discovery/SearchController.h"
#include "presentation/DisplayListModel.h"
#include "lanupdate/LanUpdateJob.h"
#include "lanupdate/UpdateRunTracker.h"
#include "presentation/DisplayTableView.h"

#include "catalogserver/CatalogServer.h"
#include "UpdateDialogAnswers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kSeries3 = QStringLiteral("10.213.0.11");
const QString kSeries5 = QStringLiteral("10.213.0.12");
const QString kUpToDate = QStringLiteral("10.213.0.13");
const QString kLocked = QStringLiteral("10.213.0.14");
const QString kStandby = QStringLiteral("10.213.0.15");
const QString kSilent = QStringLiteral("10.213.1.16");

QJsonObject release(const QString &model, const QString &series, const QString &version, const QString &file)
{
    return QJsonObject{
        {"models", QJsonArray{model}},
        {"seriesName", series},
        {"updateViaHTTP", 1},
        {"updateViaUSB", 3},
        {"updateViaHTTPDurationSecs", 300},
        {"numPACComponents", 1},
        {"changes", QJsonObject{{"version", version}, {"revision", version}, {"changeList", "Fixes|Faster start"}}},
        {"file", QJsonObject{{"name", file + ".zip"},
                             {"members", QJsonArray{QJsonObject{{"name", file + ".pac"}, {"size", 3 * 1024 * 1024 + 17}}}}}}};
}

QJsonObject catalogSpec()
{
    return QJsonObject{
        {"scheme", "https"},
        {"info", QJsonObject{{"databaseVersion", 5}, {"latestAppBuildWindows", 260807}}},
        {"firmware", QJsonArray{release("CV5-650", "SERIES_CORVID5", "3.52", "CV5650_R352"),
                                release("CV5-850UHD", "SERIES_CORVID5_UHD", "5.10", "CV5850_R510"),
                                release("MER-75", "SERIES_MERLIN", "2.10", "MER75_R210"),
                                release("CV5-550UN", "SERIES_CORVID5_UN", "6.02", "CV5550_R602")}}};
}

} // namespace

class tst_E2eLab : public QObject
{
    Q_OBJECT

private:
    int row(const QString &address) const
    {
        const DisplayRows &rows = m_window->displayRows();
        for (int r = 0; r < rows.size(); ++r) {
            if (rows.at(r).ipAddress == QHostAddress(address))
                return r;
        }
        return -1;
    }
    const DisplayRow &rowOf(const QString &address) const { return m_window->displayRows().at(row(address)); }
    bool idle() const { return searchesAndQueriesDone(*m_window); }
    // The simulator's view of one display, from the lab's control endpoint.
    QJsonObject simDisplay(const QString &address)
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(m_control + QStringLiteral("/displays/") + address)));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return o;
    }

    QString m_control;
    std::unique_ptr<CatalogServer> m_catalog;
    std::unique_ptr<ArbenixWindow> m_window;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void broadcastSearchFillsEveryRow();
    void lanUpdateOfTwoDisplays();
};

void tst_E2eLab::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ARBENIX_LAB_BROADCAST"))
        QSKIP("runs inside the network lab (scripts/lab.sh run --fleet tests/e2e-lab/fleet.json -- tst_e2e_lab)");
    m_control = qEnvironmentVariable("ARBENIX_LAB_CONTROL").trimmed();
    QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    nameApplicationForTests();

    // The catalog server listens on the application namespace's own loopback.
    m_catalog = std::make_unique<CatalogServer>();
    const QString catalogError = startTrustedCatalog(*m_catalog, catalogSpec());
    QVERIFY2(catalogError.isEmpty(), qPrintable(catalogError));

    resetApplicationSettings();
    removeTestFolder(firmwareDownloadFolder(false));
}

void tst_E2eLab::cleanupTestCase()
{
    m_window.reset();
    m_catalog.reset();
}

void tst_E2eLab::broadcastSearchFillsEveryRow()
{
    m_window = std::make_unique<ArbenixWindow>();
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isCatalogAvailable(), 20000);
    // No targeted list: the first search is the broadcast over the lab link.
    QVERIFY(m_window->targetAddresses().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->searchController()->startupFinished(), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    QCOMPARE(m_window->displayRows().size(), 6);
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Found 6 display(s) on LAN"));
    for (const QString &a : {kSeries3, kSeries5, kUpToDate, kLocked, kStandby})
        QVERIFY2(row(a) >= 0 && rowOf(a).commState == 0, qPrintable(a));
    QCOMPARE(rowOf(kSeries3).serialNumber, QStringLiteral("53000011"));
    QCOMPARE(rowOf(kSeries3).firmwareStatus, 6);
    QCOMPARE(rowOf(kSeries3).latestVersion, QStringLiteral("3.52"));
    QVERIFY(rowOf(kSeries3).updateSelected);
    QCOMPARE(rowOf(kSeries5).firmwareStatus, 6);
    QCOMPARE(rowOf(kUpToDate).firmwareStatus, 4);
    QCOMPARE(rowOf(kLocked).lockStatus, 1);
    QCOMPARE(rowOf(kStandby).powerState, 2);
    QCOMPARE(rowOf(kSilent).commState, 1);

    // Nothing reached the displays from anywhere but the application's side of the lab.
    const QJsonArray displays = [&] {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(m_control + QStringLiteral("/requests"))));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        reply->deleteLater();
        return doc.object().value(QStringLiteral("requests")).toArray();
    }();
    QVERIFY(!displays.isEmpty());
    for (const QJsonValue &r : displays) {
        const QString from = r.toObject().value(QStringLiteral("from")).toString();
        if (!from.isEmpty())
            QCOMPARE(from, QStringLiteral("10.213.0.1"));
    }
}

void tst_E2eLab::lanUpdateOfTwoDisplays()
{
    QVERIFY(m_window);
    auto *view = m_window->findChild<DisplayTableView *>(QStringLiteral("display_list_tableView"));
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    QVERIFY(proxy);
    // Only the two displays that can take the update.
    m_window->findChild<QPushButton *>(QStringLiteral("deselect_all_pushButton"))->click();
    for (const QString &a : {kSeries3, kSeries5}) {
        const QModelIndex cell = proxy->mapFromSource(proxy->sourceModel()->index(row(a), DisplayListModel::ColumnAction));
        QVERIFY(proxy->setData(cell, Qt::Checked, Qt::CheckStateRole));
    }
    QVERIFY(rowOf(kSeries3).updateSelected && rowOf(kSeries5).updateSelected && !rowOf(kLocked).updateSelected);
    auto *update = m_window->findChild<QPushButton *>(QStringLiteral("download_pushButton"));
    QVERIFY(update->isEnabled());

    // The operator reads the cautions and the confirmation and agrees; any
    // other message box (an error) is recorded and fails the test.
    UpdateDialogAnswers answers;
    // Each display is read again after its restart; the test waits seconds, not minutes.
    m_window->runTracker()->setVerifierTiming(quickVerifierTiming(40));
    update->click();

    // The queue notes each job's result in the row and releases the job.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(kSeries3).updateResult == UPDATE_COMPLETE
                                 && rowOf(kSeries5).updateResult == UPDATE_COMPLETE && !rowOf(kSeries3).hasUpdateJob
                                 && !rowOf(kSeries5).hasUpdateJob,
                             120000);
    // Then both are read again after their restart and the run ends with its summary.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->runTracker()->isActive(), 90000);
    QTRY_VERIFY_WITH_TIMEOUT(answers.sawSummary(QStringLiteral("2 updated and verified")), 5000);
    answers.stop();
    QCOMPARE(rowOf(kSeries3).verifyState, 2);
    QCOMPARE(rowOf(kSeries5).verifyState, 2);
    QVERIFY2(answers.seen().mid(0, 2) == (QStringList{"cautions", "confirmation"}), qPrintable(answers.seenText()));
    QVERIFY2(!answers.sawOtherMessage(), qPrintable(answers.seenText()));

    // The firmware arrived whole, and the displays run the new versions.
    QCOMPARE(simDisplay(kSeries3).value(QStringLiteral("revision")).toString(), QStringLiteral("3.52"));
    QCOMPARE(simDisplay(kSeries5).value(QStringLiteral("revision")).toString(), QStringLiteral("5.10"));
    QCOMPARE(simDisplay(kUpToDate).value(QStringLiteral("revision")).toString(), QStringLiteral("3.52"));
    QCOMPARE(rowOf(kSeries3).currentVersion, QStringLiteral("3.52"));
    QCOMPARE(rowOf(kSeries5).firmwareStatus, 4);
    QCOMPARE(rowOf(kLocked).updateState, int(UPDATE_IDLE));
    QVERIFY(!rowOf(kLocked).hasUpdateJob);
    QVERIFY(QFile::exists(m_window->cacheFolder() + QStringLiteral("/CV5650_R352.pac")));
}

QTEST_MAIN(tst_E2eLab)
#include "tst_e2e_lab.moc"
