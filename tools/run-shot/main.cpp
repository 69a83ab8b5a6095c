// Takes the picture of a finished LAN update run for the user guides: starts
// the main window as the application does (settings, language, theme), lets
// it search, unticks the displays that cannot be updated ("Untick them") and
// those whose web pages are locked,
// starts "Update firmware via LAN", accepts the cautions and the confirmation,
// and when the run's summary is up saves the screen area of the window (the
// summary over it) as a PNG. On the way it pictures the window at each
// moment of the run, the panel showing the first display that starts:
// OUT-1-uploading.png (its firmware going over), OUT-2-restart.png (waiting
// for its restart), OUT-3-reread.png (read again); scripts/screenshot.sh puts
// the four pictures together.
//
//   arbenix-run-shot OUT.png [TIMEOUT_S [HISTORY.png]]
//
// With HISTORY.png it then closes the summary and opens the History view on
// the first display the run verified, and saves the window with the view
// over it too.
//
// Meant for scripts/screenshot.sh, under Xvfb and inside a network namespace
// of its own: the window's broadcast search reaches every interface it sees.
// Re-reads the displays a moment after their update instead of the product's
// restart wait, so a picture takes about a minute. Exit status 0 when the
// picture was written.

#include "foundation/AppIdentity.h"
#include "foundation/TlsTrust.h"
#include "app/AppSettings.h"
#include "app/AppTranslations.h"
#include "app/ApplicationTheme.h"
#include "app/ArbenixWindow.h"
#include "discovery/SearchController.h"
#include "lanupdate/PostUpdateVerifier.h"
#include "lanupdate/UpdateCautionsDialog.h"
#include "lanupdate/UpdateConfirmationDialog.h"
#include "lanupdate/UpdateRunTracker.h"
#include "history/HistoryController.h"
#include "history/HistoryDialog.h"
#include "presentation/DisplayListTools.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

void fail(const char *why)
{
    std::fprintf(stderr, "arbenix-run-shot: %s\n", why);
    QCoreApplication::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QLatin1String(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganizationDomain));
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
    QCoreApplication::setApplicationVersion(QLatin1String(kAppVersion));

    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: arbenix-run-shot OUT.png [TIMEOUT_S]\n");
        return 2;
    }
    const QString out = args.at(1);
    const int timeoutMs = (args.size() > 2 ? args.at(2).toInt() : 240) * 1000;
    const QString historyOut = args.size() > 3 ? args.at(3) : QString();
    installTranslations(app, QLocale::system());
    applyThemeChoice(themeChoiceFromKey(loadThemeSetting()));
    addTrustedCaCertificatesFromEnvironment();

    ArbenixWindow window;
    window.show();
    PostUpdateVerifier::Timing timing;
    timing.restartWaitMs = 3000; // long enough to picture the wait
    timing.retryIntervalMs = 2000;
    timing.attempts = 20;
    window.runTracker()->setVerifierTiming(timing);

    enum class Phase { Searching, Updating, Shooting, Done } phase = Phase::Searching;
    // The moments of the display followed: 0 none yet, then uploading, restart, re-read.
    int followed = -1;
    int momentsTaken = 0;
    const auto momentPath = [&out](const char *name) {
        QString path = out;
        if (path.endsWith(QLatin1String(".png")))
            path.chop(4);
        return path + QLatin1Char('-') + QLatin1String(name) + QStringLiteral(".png");
    };
    const auto shootMoment = [&](const char *name) {
        ++momentsTaken;
        const QString path = momentPath(name);
        // A moment for the status bar and the panel (rebuilt at most every 100 ms) to follow.
        QTimer::singleShot(400, &window, [&window, path] {
            const QRect area = window.frameGeometry();
            const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            if (shot.isNull() || !shot.save(path, "PNG"))
                std::fprintf(stderr, "arbenix-run-shot: %s could not be saved\n", qPrintable(path));
        });
    };
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceClick;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, &window, [&] {
        if (phase == Phase::Done)
            return;
        if (clock.elapsed() > timeoutMs) {
            phase = Phase::Done;
            fail("the run did not end in time");
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (phase == Phase::Searching) {
            SearchController *search = window.searchController();
            if (!window.isCatalogAvailable() || !search->startupFinished() || search->searchInProgress()
                || search->pendingTcpQueries() > 0 || modal)
                return;
            if (auto *untick = window.findChild<QPushButton *>(QStringLiteral("untick_blocked_pushButton"));
                untick && untick->isVisible()) {
                untick->click();
                return;
            }
            // A display whose web pages are locked is left out, as an operator would.
            QList<int> locked;
            for (int i = 0; i < window.displayRows().size(); ++i) {
                if (window.displayRows().at(i).lockStatus == 1 && window.displayRows().at(i).updateSelected)
                    locked << i;
            }
            if (!locked.isEmpty()) {
                window.listTools()->untickRows(locked);
                return;
            }
            auto *update = window.findChild<QPushButton *>(QStringLiteral("download_pushButton"));
            if (!update || !update->isEnabled())
                return;
            phase = Phase::Updating;
            sinceClick.start();
            update->click();
            return;
        }
        if (phase == Phase::Updating && !modal && !window.runTracker()->isActive() && sinceClick.elapsed() > 60000) {
            // The firmware could not be downloaded, or nothing was queued: see the log.
            phase = Phase::Done;
            fail("no update started within a minute of \"Update firmware via LAN\"");
            return;
        }
        if (phase == Phase::Updating && !modal) {
            const DisplayRows &rows = window.displayRows();
            if (followed < 0) {
                for (int i = 0; i < rows.size() && followed < 0; ++i) {
                    if (rows.at(i).updateState == 2)
                        followed = i;
                }
                if (followed >= 0) {
                    auto *view = window.findChild<QAbstractItemView *>(QStringLiteral("display_list_tableView"));
                    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
                    const QModelIndex at = proxy->mapFromSource(proxy->sourceModel()->index(followed, 0));
                    view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect
                                                                    | QItemSelectionModel::Rows);
                    view->scrollTo(at);
                    shootMoment("1-uploading");
                }
            } else if (followed < rows.size()) {
                const int verify = rows.at(followed).verifyState;
                if (momentsTaken == 1 && verify == 1)
                    shootMoment("2-restart");
                else if (momentsTaken == 2 && verify == 5)
                    shootMoment("3-reread");
            }
        }
        if (phase == Phase::Updating) {
            if (auto *cautions = qobject_cast<UpdateCautionsDialog *>(modal)) {
                cautions->findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
                cautions->findChild<QPushButton *>(QStringLiteral("ok_pushButton"))->click();
            } else if (auto *confirm = qobject_cast<UpdateConfirmationDialog *>(modal)) {
                confirm->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Yes)->click();
            } else if (modal && modal->objectName() == QLatin1String("run_summary_messageBox")) {
                phase = Phase::Shooting;
                // Let the box settle over the window before the picture.
                QTimer::singleShot(1500, &window, [&] {
                    const QRect area = window.frameGeometry();
                    const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
                    phase = Phase::Done;
                    if (shot.isNull() || !shot.save(out, "PNG")) {
                        fail("the picture could not be taken or saved");
                        return;
                    }
                    std::printf("arbenix-run-shot: %s\n", qPrintable(window.runTracker()->lastSummary().text));
                    if (historyOut.isEmpty()) {
                        QCoreApplication::exit(0);
                        return;
                    }
                    // The History view over the window, on a display the run verified.
                    if (auto *summary = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                        summary->close();
                    int verified = -1;
                    for (int i = 0; i < window.displayRows().size() && verified < 0; ++i) {
                        if (window.displayRows().at(i).verifyState == 2)
                            verified = i;
                    }
                    window.showHistory(verified);
                    if (HistoryDialog *dialog = window.history()->dialog())
                        dialog->resize(1180, 680);
                    QTimer::singleShot(1500, &window, [&] {
                        const QRect area = window.frameGeometry();
                        const QPixmap history =
                            window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
                        if (history.isNull() || !history.save(historyOut, "PNG")) {
                            fail("the picture of the History view could not be taken or saved");
                            return;
                        }
                        QCoreApplication::exit(0);
                    });
                });
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                std::fprintf(stderr, "arbenix-run-shot: unexpected message: %s\n", qPrintable(box->text()));
                phase = Phase::Done;
                QCoreApplication::exit(1);
            }
        }
    });
    driver.start(200);
    const int result = app.exec();
    // The window keeps the settings of this private home; nothing else to keep.
    return result;
}
