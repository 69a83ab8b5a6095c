// Cost of the main window's updateUi with many displays: it runs after
// every row change, selection change and network event, so it must stay
// cheap. Builds the real window offscreen with settings and cache in a
// temporary home and no catalog (so no search ever starts), fills the rows
// and times updateUi with and without the panel rebuild, and the column
// sizing it schedules. Prints one table.
//
//   QT_QPA_PLATFORM=offscreen bench_updateui [rows...]

#include "foundation/AppIdentity.h"
#include "app/ArbenixWindow.h"
#include "catalog/CatalogLoader.h"
#include "presentation/DisplayTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

class UpdateUiBench
{
public:
    static void setRows(ArbenixWindow &window, int count)
    {
        DisplayRows rows;
        rows.reserve(count);
        for (int i = 0; i < count; ++i) {
            DisplayRow row;
            const quint32 host = (quint32(i) * 2654435761u) % 65000u + 1u;
            row.ipAddress = QHostAddress((10u << 24) | (20u << 16) | host);
            row.modelName = QStringLiteral("CV5-%1").arg(550 + i % 7 * 100);
            row.serialNumber = QStringLiteral("53%1").arg(100000 + i);
            row.currentVersion = QStringLiteral("3.%1").arg(i % 50);
            row.latestVersion = QStringLiteral("3.52");
            row.powerState = 1 + i % 3;
            row.firmwareStatus = 1 + i % 6;
            row.updateViaHTTP = 1;
            row.updateViaUSB = 3;
            row.updateSelected = i % 2;
            row.updateState = i % 7 == 0 ? 1 : 0;
            row.httpServerModeVcp = 2;
            rows.append(row);
        }
        window.m_rows = rows;
        emit window.resetAll();
    }
    // Every column, one after the other (the window spreads them over passes
    // of the event loop).
    static void sizeColumns(ArbenixWindow &window)
    {
        window.resizeColumnsToContents();
        while (window.m_nextSizedColumn >= 0)
            window.sizeNextColumn();
    }
};

namespace {

double averageMs(ArbenixWindow &window, bool description, int runs)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        window.updateUi(description);
    return double(timer.nsecsElapsed()) / 1e6 / runs;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit());
    qputenv("ARBENIX_CATALOG_HOST", "127.0.0.1:9"); // refused at once: no catalog, no search
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));

    QList<int> sizes{1000, 4096};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QString::fromLocal8Bit(argv[i]).toInt();
    }

    std::printf("%8s %18s %18s %18s\n", "rows", "updateUi(false)", "updateUi(true)", "column sizing");
    for (int count : sizes) {
        ArbenixWindow window;
        CatalogLoaderTiming timing;
        timing.firstSearchDelayMs = 3600 * 1000;
        window.catalogLoader()->setTiming(timing);
        window.resize(1200, 800);
        window.show();
        QElapsedTimer wait;
        wait.start();
        while (window.catalogLoader()->isDownloading() && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        UpdateUiBench::setRows(window, count);
        window.findChild<DisplayTableView *>()->selectRow(count / 2);
        QCoreApplication::processEvents();
        window.updateUi(true); // warm-up: icons rendered, fonts loaded
        const double plain = averageMs(window, false, 20);
        const double withPanel = averageMs(window, true, 20);
        // The column sizing that updateUi schedules (at most every 250 ms).
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 5; ++i)
            UpdateUiBench::sizeColumns(window);
        const double resize = double(timer.nsecsElapsed()) / 1e6 / 5;
        std::printf("%8d %15.2f ms %15.2f ms %15.2f ms\n", count, plain, withPanel, resize);
    }
    return 0;
}
