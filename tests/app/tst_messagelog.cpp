// The log handler (levels, stamp, before the window exists, chaining) and the
// log window (form, Clear, Copy).
#include "app/MessageLog.h"
#include "app/LogWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

namespace {

struct Recorded
{
    QtMsgType type;
    QString text;
};
QList<Recorded> recorded;

void recordingHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    recorded.append({type, message});
}

const QRegularExpression kStamped("^\\d{4}\\.\\d{2}\\.\\d{2}:\\d{6} \\| ");

} // namespace

class TestMessageLog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Stands for the console handler that was in place before.
        qInstallMessageHandler(recordingHandler);
        installLogMessageHandler();
        installLogMessageHandler(); // a second call must not chain the handler to itself
    }

    void init() { recorded.clear(); }

    void stampFormat()
    {
        const QDateTime when(QDate(2026, 2, 3), QTime(9, 5, 7));
        QCOMPARE(stampedLogLine(when, "Search started"), QString("2026.02.03:090507 | Search started"));
        QCOMPARE(stampedLogLine(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), ""), QString("2026.12.31:235959 | "));
    }

    void beforeTheWindowOnlyThePreviousHandler()
    {
        QVERIFY(!logWindow());
        qInfo("early line");
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().text, QString("early line"));
    }

    void onlyInformationReachesTheWindow()
    {
        LogWindow window;
        setLogWindow(&window);
        qDebug("debug line");
        qWarning("warning line");
        qCritical("critical line");
        qInfo() << "Display #" << 3 << QString("UTM=") << 5;
        setLogWindow(nullptr);

        const QStringList lines = window.text().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(kStamped.match(lines.first()).hasMatch(), qPrintable(lines.first()));
        QCOMPARE(lines.first().mid(20), QString("Display # 3 \"UTM=\" 5"));
        // Every level still reaches the previous handler, once.
        QCOMPARE(recorded.size(), 4);
        QCOMPARE(recorded.at(3).type, QtInfoMsg);
        QCOMPARE(recorded.at(3).text, QString("Display # 3 \"UTM=\" 5"));
    }

    void destroyedWindowIsNotWrittenTo()
    {
        auto *window = new LogWindow;
        setLogWindow(window);
        delete window;
        QVERIFY(!logWindow());
        qInfo("after the window");
        QCOMPARE(recorded.size(), 1);
    }

    void windowForm()
    {
        LogWindow window;
        QCOMPARE(window.objectName(), QString("LogWindow"));
        QCOMPARE(window.windowTitle(), QString("Log"));
        QCOMPARE(window.size(), QSize(768, 394));
        QVERIFY(window.isSizeGripEnabled());
        QVERIFY(!(window.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(!window.windowIcon().isNull());
        auto *clear = window.findChild<QPushButton *>("clear_pushbutton");
        auto *copy = window.findChild<QPushButton *>("copy_pushButton");
        QVERIFY(clear && copy && window.findChild<QTextEdit *>("data_textEdit"));
        QCOMPARE(clear->text(), QString("Clear"));
        QCOMPARE(copy->text(), QString("Copy"));
        QVERIFY(!clear->icon().isNull() && !copy->icon().isNull());
    }

    void linesAreShownAsPlainText()
    {
        LogWindow window;
        const QStringList lines = {
            "Display #1 <b>EVIL</b><img src=x>",
            "A<B & C>D",
            "<html><body><p>hidden</p></body></html>",
            "&lt;not an entity&gt;",
        };
        for (const QString &line : lines)
            window.append(line, 0);
        QCOMPARE(window.text(), lines.join('\n'));
        // Formatting of an earlier line must not leak into the next one.
        window.on_clear_pushbutton_clicked();
        window.append("<b>bold?</b>", 0);
        window.append("plain", 0);
        QCOMPARE(window.text(), QString("<b>bold?</b>\nplain"));
    }

    void copyAndClear()
    {
        LogWindow window;
        window.show();
        window.append("first", 1);
        window.append("second", 0);
        QTest::mouseClick(window.findChild<QPushButton *>("copy_pushButton"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QString("first\nsecond"));

        QTest::mouseClick(window.findChild<QPushButton *>("clear_pushbutton"), Qt::LeftButton);
        QCOMPARE(window.text(), QString());
        QTest::mouseClick(window.findChild<QPushButton *>("copy_pushButton"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }
};

QTEST_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
