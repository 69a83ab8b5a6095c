// Help › View README: the desktop's browser when there is one, else a window
// of the application in which the guide's links work.
#include "app/ReadmeViewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Creates the parent folders first, because QFile does not make missing directories. An existing
// file is truncated by WriteOnly.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An opener that records what it was given and answers as told.
struct FakeDesktop
{
    QList<QUrl> opened;
    // False plays a desktop without a browser, so a test that leaves it alone gets the fallback
    // window.
    bool answer = false;
    ExternalOpener opener()
    {
        // The lambda reads `answer` through `this` at each call, so a test can change the reply
        // after a window has received the opener. It calls `done` before returning, which lets
        // tests check the outcome right after the call.
        return [this](const QUrl &url, QObject *, std::function<void(bool)> done) {
            opened << url;
            done(answer);
        };
    }
};

} // namespace

// Each test passes its own parent widget and FakeDesktop to showReadme and then inspects the
// ReadmeWindow children of that parent. The last test leaves the fake out and runs openWithDesktop
// against shell scripts.
class TestReadmeViewer final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_guide;

    QList<ReadmeWindow *> windowsOf(QWidget &parent)
    {
        return parent.findChildren<ReadmeWindow *>();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_guide = m_dir.path() + "/guide/ReadME.html";
        // Each of the 200 newlines becomes a filler paragraph, which pushes the "far" heading well
        // below a window 300 pixels high. Without that the anchor test would have nothing to
        // scroll.
        writeFile(m_guide,
                  "<html><head><title>Guide title</title></head><body>"
                  "<a href=\"#far\">down</a> <a href=\"other.html\">other page</a>"
                  " <a href=\"https://127.0.0.1:1/support\">support</a> <a href=\"manual.pdf\">manual</a>"
                  + QByteArray(200, '\n').replace("\n", "<p>filler</p>")
                  + "<h2 id=\"far\">Far section</h2></body></html>");
        writeFile(m_dir.path() + "/guide/other.html",
                  "<html><head><title>Other page</title></head><body>Second page</body></html>");
        writeFile(m_dir.path() + "/guide/manual.pdf", "%PDF-1.4");
    }

    void browserTakesTheGuide()
    {
        QWidget parent;
        FakeDesktop desktop;
        desktop.answer = true;
        showReadme(&parent, m_guide, desktop.opener());
        // Comparing the whole list checks the URL and also that the desktop was asked just once.
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(m_guide)});
        QVERIFY(windowsOf(parent).isEmpty());
    }

    void withoutBrowserTheGuideOpensInAWindow()
    {
        QWidget parent;
        FakeDesktop desktop;
        showReadme(&parent, m_guide, desktop.opener());
        QCOMPARE(desktop.opened.size(), 1);
        QCOMPARE(windowsOf(parent).size(), 1);
        ReadmeWindow *window = windowsOf(parent).first();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Guide title"));
        QVERIFY(window->browser()->toPlainText().contains("Far section"));

        // A second request brings the same window forward.
        showReadme(&parent, m_guide, desktop.opener());
        QCOMPARE(windowsOf(parent).size(), 1);
    }

    void linksInTheWindow()
    {
        QWidget parent;
        FakeDesktop desktop;
        showReadme(&parent, m_guide, desktop.opener());
        // value(0) gives a null pointer for an empty list, so a missing window fails at the check
        // below instead of crashing as first() could.
        ReadmeWindow *window = windowsOf(parent).value(0);
        QVERIFY(window);
        QTextBrowser *browser = window->browser();
        // Drops the guide's own URL, recorded when showReadme tried the desktop first, so that the
        // later comparisons see only link clicks.
        desktop.opened.clear();
        window->resize(600, 300);
        QApplication::processEvents();

        // An anchor scrolls within the page.
        QCOMPARE(browser->verticalScrollBar()->value(), 0);
        // Emitting the signal drives the window's link handling without having to find the link's
        // position on screen.
        emit browser->anchorClicked(QUrl("#far"));
        QApplication::processEvents();
        QCOMPARE(browser->source().fileName(), QString("ReadME.html"));
        QCOMPARE(browser->source().fragment(), QString("far"));
        QVERIFY(browser->verticalScrollBar()->value() > 0);

        // A relative link to another page of the guide, and back.
        emit browser->anchorClicked(QUrl("other.html"));
        QCOMPARE(browser->source(), QUrl::fromLocalFile(m_dir.path() + "/guide/other.html"));
        QCOMPARE(window->windowTitle(), QString("Other page"));
        auto *back = window->findChild<QPushButton *>("back_pushButton");
        QVERIFY(back->isEnabled());
        back->click();
        QCOMPARE(window->windowTitle(), QString("Guide title"));
        // Neither the anchor nor the page link may have reached the opener.
        QVERIFY(desktop.opened.isEmpty());

        // Web pages and files that are not pages of the guide go to the desktop.
        desktop.answer = true;
        emit browser->anchorClicked(QUrl("https://127.0.0.1:1/support"));
        emit browser->anchorClicked(QUrl("manual.pdf"));
        QCOMPARE(desktop.opened, (QList<QUrl>{QUrl("https://127.0.0.1:1/support"),
                                              QUrl::fromLocalFile(m_dir.path() + "/guide/manual.pdf")}));
        QCOMPARE(window->windowTitle(), QString("Guide title"));
    }

    void aLinkTheDesktopCannotOpenIsReported()
    {
        QWidget parent;
        FakeDesktop desktop;
        showReadme(&parent, m_guide, desktop.opener());
        ReadmeWindow *window = windowsOf(parent).value(0);
        QVERIFY(window);
        QString text;
        // Queued before the signal is emitted, since the message box blocks in its own event loop.
        // The timer fires inside that loop, keeps the text and closes the box; with no box `text`
        // stays empty and the comparison fails.
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
        emit window->browser()->anchorClicked(QUrl("https://127.0.0.1:1/support"));
        QCOMPARE(text, QString("Unable to open https://127.0.0.1:1/support."));
    }

    // The real desktop opener, against launchers that stand in for xdg-open.
    void desktopOpenerAwaitsTheLauncher_data()
    {
        QTest::addColumn<QString>("launcher"); // script body; empty: no xdg-open at all
        QTest::addColumn<bool>("opened");
        QTest::newRow("handler found") << "exit 0" << true;
        QTest::newRow("no handler") << "exit 3" << false;
        // The shell kills itself with a signal, so the launcher ends without a normal exit code.
        QTest::newRow("launcher crashes") << "kill -SEGV $$" << false;
        QTest::newRow("no xdg-open") << QString() << false;
    }

    void desktopOpenerAwaitsTheLauncher()
    {
        QFETCH(QString, launcher);
        QFETCH(bool, opened);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString argsFile = bin.path() + "/args";
        if (!launcher.isEmpty()) {
            // The script stores its first argument without a trailing newline, so the file can be
            // compared exactly with the guide's path, and then runs the row's body. For the "no
            // handler" row the last line is "exit 3".
            writeFile(bin.path() + "/xdg-open",
                      QString("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n").arg(argsFile, launcher).toUtf8());
            QFile::setPermissions(bin.path() + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        // PATH is replaced, not extended, so that a real xdg-open cannot be found. It is restored
        // right after the call, which means the launcher has to be looked up before
        // openWithDesktop returns.
        qputenv("PATH", bin.path().toUtf8());
        QObject context;
        int calls = 0;
        // Starts as the opposite of the expected value, so the comparison can pass only if the
        // callback has set it.
        bool result = !opened;
        openWithDesktop(QUrl::fromLocalFile(m_guide), &context, [&](bool ok) {
            ++calls;
            result = ok;
        });
        qputenv("PATH", oldPath);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 4000);
        QCOMPARE(result, opened);
        if (!launcher.isEmpty()) {
            QFile args(argsFile);
            QVERIFY(args.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(args.readAll()), m_guide);
        }
        // Leaves time for a second callback to show up, because the result must be reported
        // exactly once, even for a launcher that crashes.
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }
};

QTEST_MAIN(TestReadmeViewer)
#include "tst_readmeviewer.moc"
