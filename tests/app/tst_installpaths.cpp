// The application's data files are found beside the executable or in the
// installation's data folder relative to it, under any prefix.
#include "app/InstallPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestInstallPaths final : public QObject
{
    Q_OBJECT

private:
    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void findsTheFileWhereItIs_data()
    {
        QTest::addColumn<QStringList>("present"); // relative to the staging prefix
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");    // relative to the prefix; empty: not found
        QTest::newRow("installed") << QStringList{"share/arbenix/ReadME.html"} << "ReadME.html"
                                   << "share/arbenix/ReadME.html";
        QTest::newRow("beside the executable wins")
            << QStringList{"bin/ReadME.html", "share/arbenix/ReadME.html"} << "ReadME.html" << "bin/ReadME.html";
        QTest::newRow("in a sub-folder") << QStringList{"share/arbenix/translations/TelvaneArbenix_ja.qm"}
                                         << "translations/TelvaneArbenix_ja.qm"
                                         << "share/arbenix/translations/TelvaneArbenix_ja.qm";
        QTest::newRow("missing") << QStringList{"share/arbenix/ReadME.html"} << "ReadME_JA.html" << QString();
        QTest::newRow("a folder of that name is not the file")
            << QStringList{"share/arbenix/ReadME.html/inner"} << "ReadME.html" << QString();
    }

    void findsTheFileWhereItIs()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir stage;
        QVERIFY(stage.isValid());
        const QString prefix = stage.path() + "/staging/usr";
        QDir().mkpath(prefix + "/bin");
        for (const QString &file : present)
            touch(prefix + '/' + file);
        const QString found = findDataFile(name, prefix + "/bin");
        QCOMPARE(found, expected.isEmpty() ? QString() : prefix + '/' + expected);
        // The same through an unclean path to the executable's folder.
        QCOMPARE(findDataFile(name, prefix + "/share/../bin/"), found);
    }
};

QTEST_GUILESS_MAIN(TestInstallPaths)
#include "tst_installpaths.moc"
