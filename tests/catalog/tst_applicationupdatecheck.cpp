// The check for a newer application build: the message for each case, the
// numbered change list, and the information box the window shows.

#include "tst_applicationupdatecheck.h"

#include "catalog/ApplicationUpdateCheck.h"
#include "catalog/ApplicationUpdateMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

// message_data() and newerBuildWithChangeList() pick their builds relative to this value, and the
// expected log line there spells it out as text, so a new value has to be carried over by hand.
constexpr int kRunning = 260807;
const QString kNoNewer = QStringLiteral("No newer updates are available. You are using the latest version.");
const QString kError = QStringLiteral("Error: Unable to retrieve latest version information.");

// Version and address are fixed and repeated literally in newerMessage(), so both helpers must
// change together. Rows vary just the build and the change list.
ApplicationRelease release(int latestBuild, QList<AppChangeEntry> changes = {})
{
    ApplicationRelease r;
    r.latestBuild = latestBuild;
    r.versionString = QStringLiteral("1.4.0");
    r.downloadLoc = QStringLiteral("https://downloads.example.test/Arbenix-1.4.0.exe");
    r.changes = std::move(changes);
    return r;
}

// The result is compared in full, so wording, tags and spacing all count. An empty argument leaves
// nothing between the full stop and the closing tag.
QString newerMessage(const QString &changes)
{
    return QStringLiteral("<html>A newer version 1.4.0 is <a href=\"https://downloads.example.test/Arbenix-1.4.0.exe\">"
                          "available for download</a>.%1</html>")
        .arg(changes);
}

} // namespace

// The rows cross three inputs: whether a catalog is available, the announced build, and whether
// the user asked through the menu. An empty expected text means the check stays silent.
void TestApplicationUpdateCheck::message_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<int>("latestBuild");
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("expected");
    // The announced build is newer here, so the row shows that a missing catalog outweighs the
    // number.
    QTest::newRow("no catalog, menu") << false << kRunning + 1 << true << kError;
    QTest::newRow("no catalog, silent") << false << kRunning + 1 << false << QString();
    QTest::newRow("none announced, menu") << true << 0 << true << kError;
    QTest::newRow("none announced, silent") << true << 0 << false << QString();
    // A negative build gives the same error as 0. It is not treated as merely older, unlike
    // kRunning - 1 below, which gives the "no newer" text.
    QTest::newRow("negative build, menu") << true << -5 << true << kError;
    QTest::newRow("same build, menu") << true << kRunning << true << kNoNewer;
    QTest::newRow("same build, silent") << true << kRunning << false << QString();
    QTest::newRow("older build, menu") << true << kRunning - 1 << true << kNoNewer;
    QTest::newRow("newer build, silent") << true << kRunning + 1 << false << newerMessage(QString());
    QTest::newRow("newer build, menu") << true << kRunning + 1 << true << newerMessage(QString());
}

void TestApplicationUpdateCheck::message()
{
    QFETCH(bool, available);
    QFETCH(int, latestBuild);
    QFETCH(bool, fromMenu);
    // QTEST fetches the "expected" column itself, which is why that column has no QFETCH above.
    QTEST(applicationUpdateMessage(release(latestBuild), available, kRunning, fromMenu), "expected");
}

void TestApplicationUpdateCheck::newerBuildWithChangeList()
{
    // Only builds newer than the running one count; the counter runs across
    // entries; two adjacent bars give an empty item.
    QTest::ignoreMessage(QtInfoMsg, "Current application build: 260807");
    // Expected log lines must be registered before the call that prints them, and Qt Test fails
    // the function if one never arrives.
    QTest::ignoreMessage(QtInfoMsg, "Latest download application build: 260900");
    // With 260807 running, 260700 and 260807 itself are dropped. "a||b" splits into a, an empty
    // item and b as numbers 1 to 3, and c from the next entry continues as 4.
    const ApplicationRelease r = release(260900, {{260700, "ancient"}, {kRunning, "current"},
                                                  {260850, "a||b"}, {260900, "c"}});
    QCOMPARE(applicationUpdateMessage(r, true, kRunning, false),
             newerMessage(QStringLiteral("<br>The following changes have been made in this version:<br>"
                                         "1. a<br>2. <br>3. b<br>4. c<br><br>")));

    // The address cannot leave its attribute.
    ApplicationRelease quoted = release(260900);
    // A raw quote would end the href value early and turn the rest into a new attribute, so the
    // expected text has it as an entity.
    quoted.downloadLoc = QStringLiteral("https://x.test/a\"onclick=\"b");
    QVERIFY(applicationUpdateMessage(quoted, true, kRunning, false)
                .contains(QStringLiteral("href=\"https://x.test/a&quot;onclick=&quot;b\"")));
}

void TestApplicationUpdateCheck::platformFields()
{
    // Every Windows field differs from its macOS counterpart, so a mixed-up assignment shows. One
    // branch below is compiled per platform.
    FirmwareDatabase header;
    header.latestAppBuildWindows = 1;
    header.latestAppBuildMacOS = 2;
    header.latestAppdownloadLocWindows = QStringLiteral("win");
    header.latestAppdownloadLocMacOS = QStringLiteral("mac");
    header.latestAppVersionStringWindows = QStringLiteral("vw");
    header.latestAppVersionStringMacOS = QStringLiteral("vm");
    header.previousAppChangeListWindows = {{1, "w"}};
    header.previousAppChangeListMacOS = {{2, "m"}};
    const ApplicationRelease r = applicationReleaseForPlatform(header);
#ifdef Q_OS_MACOS
    QCOMPARE(r.latestBuild, 2);
    QCOMPARE(r.downloadLoc, QStringLiteral("mac"));
    QCOMPARE(r.versionString, QStringLiteral("vm"));
    QCOMPARE(r.changes.at(0).changeList, QStringLiteral("m"));
#else
    QCOMPARE(r.latestBuild, 1);
    QCOMPARE(r.downloadLoc, QStringLiteral("win"));
    QCOMPARE(r.versionString, QStringLiteral("vw"));
    QCOMPARE(r.changes.at(0).changeList, QStringLiteral("w"));
#endif
}

void TestApplicationUpdateCheck::messageBox_data()
{
    QTest::addColumn<int>("latestBuild");
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("expected");
    QTest::newRow("silent and nothing new: no box") << kRunning << false << QString();
    QTest::newRow("menu, nothing new") << kRunning << true << kNoNewer;
    // A fragment is enough because messageBox() tests with contains(). The full wording is covered
    // by message().
    QTest::newRow("newer") << kRunning + 1 << false << QStringLiteral("A newer version");
}

void TestApplicationUpdateCheck::messageBox()
{
    QFETCH(int, latestBuild);
    QFETCH(bool, fromMenu);
    QFETCH(QString, expected);
    FirmwareDatabase catalog;
    catalog.latestAppBuildWindows = latestBuild;
    // Both platforms get the same build, so the rows hold wherever the test runs.
    catalog.latestAppBuildMacOS = latestBuild;
    catalog.latestAppVersionStringWindows = catalog.latestAppVersionStringMacOS = QStringLiteral("1.4.0");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Arbenix"));
    window.show();

    QString seenTitle;
    QString seenText;
    // Starts as the opposite of the expected format, so the final check cannot pass on an
    // untouched default.
    Qt::TextFormat seenFormat = Qt::PlainText;
    bool seenOkOnly = false;
    // The timer has to run before the check is called: the box is closed from inside its own event
    // loop, and without the click the call would keep waiting.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Everything is copied before the click, since the box may be gone once the call returns.
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenFormat = box->textFormat();
        seenOkOnly = box->buttons().size() == 1 && box->standardButtons() == QMessageBox::Ok;
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    checkForApplicationUpdates(&window, catalog, true, kRunning, fromMenu);
    poll.stop();

    // If no box appeared, the poll never stored a text, so an empty string proves the silence.
    if (expected.isEmpty()) {
        QVERIFY(seenText.isEmpty());
        return;
    }
    QCOMPARE(seenTitle, QStringLiteral("Arbenix"));
    QVERIFY2(seenText.contains(expected), qPrintable(seenText));
    QCOMPARE(seenFormat, Qt::RichText);
    QVERIFY(seenOkOnly);
}

// Widgets need a QApplication, which this macro creates in a build with Qt Widgets.
QTEST_MAIN(TestApplicationUpdateCheck)
