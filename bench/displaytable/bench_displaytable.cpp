// Display table refresh cost at 1000 and 4096 rows: the model, the IP-aware
// sort proxy and the real table view on the offscreen platform, doing what
// a search and the window's updateUi do to them. Prints one table.
//
//   QT_QPA_PLATFORM=offscreen bench_displaytable [rows...]

#include "discovery/DisplaySortProxyModel.h"
#include "presentation/DisplayListModel.h"
#include "presentation/DisplayTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTextStream>
#include <cstdio>

namespace {

DisplayRow makeRow(int i)
{
    DisplayRow row;
    // Spread over a /16 in scrambled order so the IP sort has work to do.
    const quint32 host = (quint32(i) * 2654435761u) % 65000u + 1u;
    row.ipAddress = QHostAddress((10u << 24) | (20u << 16) | host);
    row.modelName = QStringLiteral("C%1Q").arg(430 + i % 7 * 10);
    row.serialNumber = QStringLiteral("9Y%1").arg(100000 + i);
    row.macAddress = QStringLiteral("00-1A-2B-%1-%2-%3")
                         .arg((i >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                         .arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                         .arg(i & 0xff, 2, 16, QLatin1Char('0'))
                         .toUpper();
    row.currentVersion = QStringLiteral("R1.%1").arg(i % 50);
    row.latestVersion = QStringLiteral("R2.000");
    row.powerState = 1 + i % 3;
    row.firmwareStatus = 1 + i % 6;
    row.updateViaHTTP = 1;
    row.updateSelected = i % 2;
    row.numPACComponents = 2;
    row.updateState = i % 5 == 0 ? 2 : 0;
    row.componentPercent[0] = 100;
    row.componentPercent[1] = i % 100;
    row.updateViaHTTPDurationSecs = 600;
    return row;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Result
{
    int rows = 0;
    double appendMs = 0;      // rows announced one by one (a search), sorted by IP
    double fullRefreshMs = 0; // rowChanged(-1) and a repaint
    double rowRefreshMs = 0;  // rowChanged(one row) and a repaint, averaged
    double resizeMs = 0;      // what updateUi does first: columns to contents
    double sortMs = 0;        // header click on the IP column
};

Result measure(int count)
{
    DisplayRows rows;
    rows.reserve(count);
    DisplayListModel model;
    model.setRowList(&rows);
    DisplaySortProxyModel proxy;
    proxy.setSourceModel(&model);
    DisplayTableView view;
    view.setModel(&proxy);
    view.resize(1200, 700);
    view.show();
    view.sortByColumn(DisplayListModel::ColumnIpAddress, Qt::AscendingOrder);
    QCoreApplication::processEvents();

    Result result;
    result.rows = count;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        rows.append(makeRow(i));
        model.addRow(int(rows.size()));
    }
    view.viewport()->repaint();
    result.appendMs = msSince(timer);

    timer.restart();
    model.rowChanged(-1);
    view.viewport()->repaint();
    result.fullRefreshMs = msSince(timer);

    constexpr int kSingleRefreshes = 200;
    timer.restart();
    for (int i = 0; i < kSingleRefreshes; ++i) {
        const int r = (i * 37) % count;
        rows[r].componentPercent[1] = i % 100;
        model.rowChanged(r);
        view.viewport()->repaint();
    }
    result.rowRefreshMs = msSince(timer) / kSingleRefreshes;

    timer.restart();
    for (int column = 0; column < model.columnCount() - 1; ++column)
        view.resizeColumnToContents(column);
    result.resizeMs = msSince(timer);

    view.sortByColumn(DisplayListModel::ColumnModelName, Qt::AscendingOrder);
    timer.restart();
    view.sortByColumn(DisplayListModel::ColumnIpAddress, Qt::AscendingOrder);
    view.viewport()->repaint();
    result.sortMs = msSince(timer);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {1000, 4096};

    QTextStream out(stdout);
    out << "Display table (model + IP sort proxy + view), milliseconds\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg("rows", 6).arg("append all", 12).arg("refresh all", 12)
               .arg("refresh row", 12).arg("fit columns", 12).arg("sort by IP", 12);
    for (int count : counts) {
        if (count < 1)
            continue;
        const Result r = measure(count);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(r.rows, 6)
                   .arg(r.appendMs, 12, 'f', 1)
                   .arg(r.fullRefreshMs, 12, 'f', 2)
                   .arg(r.rowRefreshMs, 12, 'f', 3)
                   .arg(r.resizeMs, 12, 'f', 1)
                   .arg(r.sortMs, 12, 'f', 1);
        out.flush();
    }
    return 0;
}
