// The log handler (levels, stamp, before the window exists, chaining) and the
// log window (form, Clear, Copy).
#include "app/MessageLog.h"
#include "app/LogWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <memory>
#include <QtTest>

namespace {

struct Recorded
{
    QtMsgType type;
    QString text;
};
// A Qt message handler is a plain function without an object of its own, so the messages it
// receives are collected in a global list.
QList<Recorded> recorded;

// Appends without a lock, so a test that logs from another thread must wait for that thread to
// finish before it logs or reads the list again.
void recordingHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    recorded.append({type, message});
}

// ISO 8601 local time with milliseconds and offset, as in the log file.
const QRegularExpression kStamped("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(Z|[+-]\\d{2}:\\d{2}) ");

} // namespace

// The handler under test is installed once for the whole run, on top of recordingHandler, so each
// test sees both what is passed on and what reaches a window. A test that registers a window on
// the stack has to unregister it before it ends.
class TestMessageLog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Stands for the console handler that was in place before.
        qInstallMessageHandler(recordingHandler);
        // The recording handler must already be in place, because the handler found at this moment
        // is the one that messages are passed on to.
        installLogMessageHandler();
        installLogMessageHandler(); // a second call must not chain the handler to itself
    }

    // Qt Test calls this before each test function, so the message counts start from zero.
    void init() { recorded.clear(); }

    void stampFormat()
    {
        // A fixed offset of 3600 seconds makes the expected "+01:00" independent of the machine's
        // time zone, and the single-digit parts show the zero padding.
        const QDateTime when(QDate(2026, 2, 3), QTime(9, 5, 7, 250), Qt::OffsetFromUTC, 3600);
        QCOMPARE(stampedLogLine(when, "Search started"), QString("2026-02-03T09:05:07.250+01:00 Search started"));
        QVERIFY(kStamped.match(stampedLogLine(QDateTime::currentDateTime(), "")).hasMatch());
    }

    void beforeTheWindowOnlyThePreviousHandler()
    {
        // No earlier test has registered a window, so the message can only go to the previous
        // handler.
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
        // Four messages were logged, but the window takes only the information level, so exactly
        // one line is left.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(kStamped.match(lines.first()).hasMatch(), qPrintable(lines.first()));
        // QDebug puts spaces between items and quotes a QString but not a literal, which is why
        // only UTM= appears in quotes.
        QVERIFY2(lines.first().endsWith(QString(" Display # 3 \"UTM=\" 5")), qPrintable(lines.first()));
        // Every level still reaches the previous handler, once.
        QCOMPARE(recorded.size(), 4);
        QCOMPARE(recorded.at(3).type, QtInfoMsg);
        QCOMPARE(recorded.at(3).text, QString("Display # 3 \"UTM=\" 5"));
    }

    void destroyedWindowIsNotWrittenTo()
    {
        auto *window = new LogWindow;
        setLogWindow(window);
        // The window is deleted while still registered. The registration has to end by itself, or
        // the next message would be written to a dead object.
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
        // All three controls are found by object name, and this check comes before the pointers
        // are used.
        QVERIFY(clear && copy && window.findChild<QTextEdit *>("data_textEdit"));
        QCOMPARE(clear->text(), QString("Clear"));
        QCOMPARE(copy->text(), QString("Copy"));
        QVERIFY(!clear->icon().isNull() && !copy->icon().isNull());
    }

    void linesAreShownAsPlainText()
    {
        LogWindow window;
        // Each line would change or lose text if it were read as HTML, so getting all of them back
        // unaltered shows that they were inserted as plain text.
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
        // Copying an empty log must replace the clipboard content; "first" and "second" from the
        // earlier copy may not remain.
        QTest::mouseClick(window.findChild<QPushButton *>("copy_pushButton"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }

    void linesGoToTheLogFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString error;
        // The folder "logs" does not exist yet, so opening the log file has to create it.
        QVERIFY2(openLogFile(dir.filePath("logs"), &error), qPrintable(error));
        qInfo("Display # 1 asset tag <b>Lobby</b>\nforged line");
        qWarning("Run report not written");
        qDebug("debug output stays out");
        // The path is taken while the file is open; unwritableLogFolderIsReported expects an empty
        // path when no file is open.
        const QString path = logFilePath();
        closeLogFile();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        // Three messages give two lines: the debug message is left out, and the line break in the
        // first is written as a visible \n, so "forged line" does not start a line of its own.
        QCOMPARE(lines.size(), 2);
        const QRegularExpression iso("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(Z|[+-]\\d{2}:\\d{2}) ");
        QVERIFY2(iso.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(0).endsWith(" Display # 1 asset tag <b>Lobby</b>\\nforged line"), qPrintable(lines.at(0)));
        // Unlike the window, the file also takes warnings. They carry their level as a prefix,
        // while information lines follow the stamp directly.
        QVERIFY(lines.at(1).endsWith(" Warning: Run report not written"));
    }

    // A display text with control characters stays one line, escaped, in the
    // window as in the file; a worker thread's line reaches the window too.
    void controlCharactersEscapedAndWorkerLinesShown()
    {
        // Line feed, return and tab get their short names, other control characters two hex
        // digits, and the line separator U+2028 four. The é is an ordinary letter and stays as it
        // is.
        QCOMPARE(escapeControlCharacters(QString("Model A\nforged\r\tx\x07") + QChar(0x2028) + QChar(0x85) + "é"),
                 QString("Model A\\nforged\\r\\tx\\x07\\u2028\\x85é"));
        QCOMPARE(escapeControlCharacters("plain text"), QString("plain text"));

        LogWindow window;
        setLogWindow(&window);
        // The second part looks like a stamped line of its own; if its line break were kept, it
        // would pass for a separate entry.
        qInfo().noquote() << "Display # 2 Model:" << "CV5\n2026-01-01T00:00:00.000Z forged";
        std::unique_ptr<QThread> worker(QThread::create([] { qInfo("TLS handshake failed: certificate expired"); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        // Waiting for the thread does not process events. QTRY_VERIFY does, so a line handed over
        // through the event loop can still arrive.
        QTRY_VERIFY(window.text().contains("TLS handshake failed: certificate expired"));
        setLogWindow(nullptr);

        const QStringList lines = window.text().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).endsWith(" Display # 2 Model: CV5\\n2026-01-01T00:00:00.000Z forged"), qPrintable(lines.at(0)));
        QVERIFY(kStamped.match(lines.at(1)).hasMatch());
    }

    void unwritableLogFolderIsReported()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        // A folder cannot be created beneath a plain file, so this fails whatever rights the user
        // running the test has.
        QVERIFY(!openLogFile(dir.filePath("file/logs"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(logFilePath().isEmpty());
        // Logging has to keep working after the failed open, with no file to write to.
        qInfo("still fine without a file");
    }
};

// Widgets and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
