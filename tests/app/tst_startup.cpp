// Starts the real application offscreen with its own settings and data
// folders: first-start carry-over, the cache folder line, single instance,
// settings written when the window closes and read back at the next start.
#include "TestFolders.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <csignal>

class TestStartup final : public QObject
{
    Q_OBJECT

private:
    QString m_home;

    QString currentStorePath() const { return m_home + "/.config/Korvell/Arbenix.conf"; }
    QString oldStorePath() const { return m_home + "/.config/Telvane Quillmate/Telvane Arbenix.conf"; }

    QProcess *startApp(const QString &dataHome = QString())
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Nothing listens there: the catalog load fails at once, on loopback.
        env.insert("ARBENIX_CATALOG_HOST", "127.0.0.1:1");
        if (!dataHome.isEmpty())
            env.insert("XDG_DATA_HOME", dataHome);
        p->setProcessEnvironment(env);
        p->start(ARBENIX_PATH, {});
        return p;
    }

    // Waits for a line of the console log that starts with the prefix; returns the rest.
    static QString waitForLog(QProcess *p, const QString &prefix, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        QByteArray seen;
        while (timer.elapsed() < timeoutMs && p->state() != QProcess::NotRunning) {
            p->waitForReadyRead(200);
            seen += p->readAllStandardError();
            for (const QByteArray &line : seen.split('\n')) {
                const QString text = QString::fromUtf8(line);
                const int at = text.indexOf(prefix);
                if (at >= 0)
                    return text.mid(at + prefix.size()).trimmed();
            }
        }
        qWarning("no \"%s\" within %d ms; console said:\n%s", qPrintable(prefix), timeoutMs, seen.constData());
        return QString(QChar(0xFFFF));
    }

    static bool endWithTerm(QProcess *p)
    {
        ::kill(pid_t(p->processId()), SIGTERM);
        return p->waitForFinished(30000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        m_home = qEnvironmentVariable("HOME");
        QVERIFY2(m_home.contains("test-home"), "needs the isolated home of the test runner");
        removeTestFolder(m_home + "/.config");
        removeTestFolder(m_home + "/.local");
    }

    void firstStartCarriesOverAndWritesAtClose()
    {
        {
            QSettings old(oldStorePath(), QSettings::IniFormat);
            old.setValue("Settings/Multi Update Limit", 20);
            old.setValue("Settings/LDS", 1);
            old.setValue("Settings/IP Address Scan Text", "127.0.0.7");
            old.setValue("Settings/Show MAC Address Column", true);
        }
        QProcess *app = startApp();
        const QString cache = waitForLog(app, "Local cache folder:");
        QCOMPARE(cache, QString("\"%1/.local/share/Korvell/Arbenix/Firmware\"").arg(m_home));
        QVERIFY(QFileInfo(m_home + "/.local/share/Korvell/Arbenix/Firmware").isDir());

        // A second start while the first runs ends at once, without a window.
        QProcess second;
        second.start(ARBENIX_PATH, {});
        QVERIFY(second.waitForFinished(120000)); // ends at once; the deadline is for a busy machine
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!second.readAllStandardError().contains("Local cache folder:"));
        QCOMPARE(app->state(), QProcess::Running);

        QVERIFY(endWithTerm(app));
        QSettings current(currentStorePath(), QSettings::IniFormat);
        QCOMPARE(current.value("Settings/Multi Update Limit").toInt(), 20);
        QCOMPARE(current.value("Settings/LDS").toInt(), 0); // 1 is not the marker: off, written as 0
        QCOMPARE(current.value("Settings/IP Address Scan Text").toString(), QString("127.0.0.7"));
        QCOMPARE(current.value("Settings/Show MAC Address Column").toBool(), true);
        QVERIFY(current.value("Settings/Main Dialog Width").toInt() > 0);
        // The old store is left as it was.
        QCOMPARE(QSettings(oldStorePath(), QSettings::IniFormat).value("Settings/LDS").toInt(), 1);
    }

    void nextStartReadsWhatWasWritten()
    {
        {
            QSettings current(currentStorePath(), QSettings::IniFormat);
            current.setValue("Settings/LDS", 9273);
            current.setValue("Settings/Multi Update Limit", 1);
            current.setValue("Settings/Main Dialog Width", 790);
            current.setValue("Settings/Main Dialog Height", 590);
            current.setValue("Settings/Show Asset Tag Column", false);
            QSettings old(oldStorePath(), QSettings::IniFormat);
            old.setValue("Settings/Multi Update Limit", 5); // must not be merged again
        }
        QProcess *app = startApp();
        QVERIFY(waitForLog(app, "Local cache folder:") != QString(QChar(0xFFFF)));
        QVERIFY(endWithTerm(app));
        QSettings current(currentStorePath(), QSettings::IniFormat);
        QCOMPARE(current.value("Settings/LDS").toInt(), 9273);
        QCOMPARE(current.value("Settings/Multi Update Limit").toInt(), 1);
        QCOMPARE(current.value("Settings/Show Asset Tag Column").toBool(), false);
        // 790 x 590 fits the offscreen screen, so the window took it and kept it.
        QCOMPARE(current.value("Settings/Main Dialog Width").toInt(), 790);
        QCOMPARE(current.value("Settings/Main Dialog Height").toInt(), 590);
    }

    void startsWithoutACacheFolder()
    {
        const QString blocker = m_home + "/not-a-folder";
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QProcess *app = startApp(blocker);
        QCOMPARE(waitForLog(app, "Local cache folder:"), QString("\"\""));
        QVERIFY(endWithTerm(app));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
