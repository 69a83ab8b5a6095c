// A burst of discovery answers, as a thousand displays send them: every
// answer becomes a row and a control query, the search's end is reported
// only after the last of them, and never more than the search's bound of
// open queries is connected at a time (also when every display is silent). The "displays" are one control port on loopback that
// takes each connection and drops it after a while, so every query ends
// (failed) after its reconnections.

#include "discovery/DisplayQuery.h"
#include "discovery/SearchController.h"

#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

class tst_SearchBursts : public QObject
{
    Q_OBJECT

private slots:
    void burstOfAnswersKeepsEveryDisplay();
    void silentDisplaysDoNotHoldTheOthersBack();
};

namespace {

DiscoveryAnswer answerFrom(int i)
{
    DiscoveryAnswer answer;
    answer.ipAddress = QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250));
    answer.modelName = QStringLiteral("CV4-550");
    answer.seriesByUdp = 2;
    answer.revision = QStringLiteral("2.10");
    answer.firmwareVersions[0] = QStringLiteral("2.10");
    return answer;
}

} // namespace

void tst_SearchBursts::burstOfAnswersKeepsEveryDisplay()
{
    QTcpServer port;
    QVERIFY2(port.listen(QHostAddress::AnyIPv4, 7142), qPrintable(port.errorString()));
    int open = 0;
    int mostOpen = 0;
    QSet<QString> connected;
    connect(&port, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = port.nextPendingConnection()) {
            connected.insert(socket->localAddress().toString());
            mostOpen = qMax(mostOpen, ++open);
            QTimer::singleShot(40, socket, [socket, &open] {
                --open;
                socket->abort();
                socket->deleteLater();
            });
        }
    });

    constexpr int kDisplays = 200;
    DisplayRows rows;
    SearchController search(&rows, nullptr, nullptr);
    int announced = 0;
    connect(&search, &SearchController::rowAdded, this, [&](int count) { announced = count; });
    int rowsAtEnd = -1;
    int announcedAtEnd = -1;
    const QString endText = QStringLiteral("Found %1 display(s) on LAN").arg(kDisplays);
    connect(&search, &SearchController::statusMessage, this, [&](const QString &text) {
        if (text == endText) {
            rowsAtEnd = int(rows.size());
            announcedAtEnd = announced;
        }
    });

    // Everything the search read in one go, then its end.
    for (int i = 0; i < kDisplays; ++i)
        search.onDiscoveryAnswer(answerFrom(i));
    search.onSearchFinished();

    QTRY_COMPARE_WITH_TIMEOUT(rowsAtEnd, kDisplays, 10000);
    QCOMPARE(announcedAtEnd, kDisplays);
    QCOMPARE(search.foundCount(), kDisplays);
    QTRY_COMPARE_WITH_TIMEOUT(search.pendingTcpQueries(), 0, 30000);
    QCOMPARE(connected.size(), kDisplays);
    QVERIFY2(mostOpen <= SearchController::kMaxOpenQueries,
             qPrintable(QStringLiteral("%1 displays connected at once").arg(mostOpen)));
    for (const DisplayRow &row : std::as_const(rows))
        QCOMPARE(row.commState, 1); // queried, and the dropped connections reported
}

// Displays that take the connection and never answer keep their queries
// waiting for reply time-outs for many seconds (8 s). The displays after
// them are still connected within about a second, up to the bound of open
// queries and never beyond it; the rest follow as queries end.
void tst_SearchBursts::silentDisplaysDoNotHoldTheOthersBack()
{
    QTcpServer port;
    QVERIFY2(port.listen(QHostAddress::AnyIPv4, 7142), qPrintable(port.errorString()));
    QSet<QString> connected;
    connect(&port, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = port.nextPendingConnection())
            connected.insert(socket->localAddress().toString());
    });
    constexpr int kBound = SearchController::kMaxOpenQueries;
    constexpr int kDisplays = kBound + 44;
    DisplayRows rows;
    SearchController search(&rows, nullptr, nullptr);

    // The application's own side of the count: control connections that are
    // open or being opened, looked at every few milliseconds.
    int mostOpen = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        int open = 0;
        for (const DisplayRow &row : std::as_const(rows)) {
            if (!row.activeQuery)
                continue;
            for (const QTcpSocket *socket : row.activeQuery->findChildren<QTcpSocket *>()) {
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    ++open;
            }
        }
        mostOpen = qMax(mostOpen, open);
    });
    watch.start(5);

    for (int i = 0; i < kDisplays; ++i)
        search.onDiscoveryAnswer(answerFrom(i));
    // The first silent queries hold their connections for 8 s: until then
    // exactly the bound is connected, and the rest wait.
    QTRY_VERIFY_WITH_TIMEOUT(connected.size() >= kBound, 7000);
    QTest::qWait(300);
    QCOMPARE(int(connected.size()), kBound);
    QCOMPARE(mostOpen, kBound);
    QCOMPARE(search.pendingTcpQueries(), kDisplays);

    // Queries that end free their connections for the displays still waiting.
    int ended = 0;
    for (DisplayRow &row : rows) {
        if (ended < kDisplays - kBound && row.activeQuery && connected.contains(row.ipAddress.toString())) {
            delete row.activeQuery;
            row.activeQuery = nullptr;
            ++ended;
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(connected.size()), kDisplays, 7000);
    QVERIFY2(mostOpen <= kBound, qPrintable(QStringLiteral("%1 connections open at once").arg(mostOpen)));
    watch.stop();
    // The queries still wait for their answers: end them with their rows.
    for (DisplayRow &row : rows)
        delete row.activeQuery;
}

QTEST_GUILESS_MAIN(tst_SearchBursts)
#include "tst_search_bursts.moc"
