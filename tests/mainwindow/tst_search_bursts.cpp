// A burst of discovery answers, as a thousand displays send them: every
// answer becomes a row and a control query, the search's end is reported
// only after the last of them, and only a bounded number of displays is
// connected at a time. The "displays" are one control port on loopback that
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
    QVERIFY2(mostOpen <= 48, qPrintable(QStringLiteral("%1 displays connected at once").arg(mostOpen)));
    for (const DisplayRow &row : std::as_const(rows))
        QCOMPARE(row.commState, 1); // queried, and the dropped connections reported
}

// Displays that take the connection and never answer keep their queries
// waiting for reply time-outs for many seconds; the displays after them are
// still connected within about a second.
void tst_SearchBursts::silentDisplaysDoNotHoldTheOthersBack()
{
    QTcpServer port;
    QVERIFY2(port.listen(QHostAddress::AnyIPv4, 7142), qPrintable(port.errorString()));
    QSet<QString> connected;
    connect(&port, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = port.nextPendingConnection())
            connected.insert(socket->localAddress().toString());
    });
    constexpr int kDisplays = 150;
    DisplayRows rows;
    SearchController search(&rows, nullptr, nullptr);
    for (int i = 0; i < kDisplays; ++i)
        search.onDiscoveryAnswer(answerFrom(i));
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), kDisplays, 5000);
    QCOMPARE(search.pendingTcpQueries(), kDisplays);
    // The queries still wait for their answers: end them with their rows.
    for (DisplayRow &row : rows)
        delete row.activeQuery;
}

QTEST_GUILESS_MAIN(tst_SearchBursts)
#include "tst_search_bursts.moc"
