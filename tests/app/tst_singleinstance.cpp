// The single-instance name: held for the life of a process, released when it
// ends however it ends, seen by other processes.
#include "app/SingleInstance.h"

#include <QProcess>
#include <QtTest>

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private:
    static QString uniqueName(const char *tag)
    {
        return QString("arbenix-test-%1-%2").arg(tag).arg(QCoreApplication::applicationPid());
    }

    static int probe(const QString &name)
    {
        QProcess p;
        p.start(PROBE_PATH, {name});
        if (!p.waitForFinished(120000)) // returns as soon as it ends
            return -1;
        return p.exitCode();
    }

private slots:
    void secondHolderIsRefusedUntilFirstEnds()
    {
        const QString name = uniqueName("scope");
        {
            SingleInstance first(name);
            QCOMPARE(first.acquire(), SingleInstance::Acquired);
            QCOMPARE(first.acquire(), SingleInstance::Acquired); // asking again is harmless
            QCOMPARE(probe(name), 1);
        }
        QCOMPARE(probe(name), 0);
    }

    void killedHolderReleasesTheName()
    {
        const QString name = uniqueName("crash");
        QProcess holder;
        holder.start(PROBE_PATH, {name, "hold"});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("acquired"));

        SingleInstance here(name);
        QCOMPARE(here.acquire(), SingleInstance::AlreadyTaken);

        holder.kill(); // SIGKILL: no clean-up code runs in the holder
        QVERIFY(holder.waitForFinished(120000));
        QCOMPARE(here.acquire(), SingleInstance::Acquired);
    }

    void childProcessesDoNotInheritTheName()
    {
        const QString name = uniqueName("child");
        QProcess child;
        {
            SingleInstance here(name);
            QCOMPARE(here.acquire(), SingleInstance::Acquired);
            // A long-lived program started from the application (a desktop
            // handler) must not keep the name once the application has ended.
            child.start("sleep", {"30"});
            QVERIFY(child.waitForStarted());
        }
        QCOMPARE(probe(name), 0);
        child.kill();
        child.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
