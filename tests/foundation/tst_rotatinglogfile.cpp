// The rotating log file: one message is one line, rotation keeps a bounded
// number of files of bounded size, and the newest lines are in the current file.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/RotatingLogFile.h"

// Tests the log file through its public calls: the text of a formatted line, rotation under load,
// and reopening. The two tests that write files use a temporary folder of their own, so no state
// passes between slots and their order does not matter. They write through the log object first
// and then read the files back with plain QFile, so what counts is what reached the disk.
class TestRotatingLogFile : public QObject
{
    Q_OBJECT

private slots:
    void controlCharactersBecomeSpaces()
    {
        const QDateTime when(QDate(2026, 5, 6), QTime(7, 8, 9, 10), Qt::OffsetFromUTC, 9 * 3600);
        // Each control character becomes one space, so the CR LF pair leaves two spaces between a
        // and b. The escape byte also turns into a space, while its printable rest, [31m, stays.
        QCOMPARE(RotatingLogFile::formatLine(when, "a\r\nb\tc\x1b[31m"),
                 QString("2026-05-06T07:08:09.010+09:00 a  b c [31m"));
    }

    void rotatesWithinBounds()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RotatingLogFile log;
        const qint64 maxBytes = 4096;
        QVERIFY(log.open(dir.path(), "test.log", maxBytes, 3));
        const QString filler(100, QLatin1Char('x'));
        // A message is 10 characters of numbered prefix plus 100 of filler. 400 of them make at
        // least 44000 bytes against 3 * 4096 = 12288 allowed, so the oldest lines have to be
        // dropped.
        for (int i = 0; i < 400; ++i)
            QVERIFY(log.append(QStringLiteral("line %1 ").arg(i, 4, 10, QLatin1Char('0')) + filler));
        log.close();

        const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files, (QStringList{"test.log", "test.log.1", "test.log.2"}));
        for (const QString &name : files)
            QVERIFY(QFileInfo(dir.filePath(name)).size() <= maxBytes);

        QFile current(dir.filePath("test.log"));
        QVERIFY(current.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = current.readAll().split('\n');
        // The text ends in a newline, so split leaves an empty last element and the newest line is
        // the one before it.
        QVERIFY(lines.at(lines.size() - 2).contains("line 0399 "));
        QFile older(dir.filePath("test.log.1"));
        QVERIFY(older.open(QIODevice::ReadOnly));
        const QByteArray olderText = older.readAll();
        // No line lost between the files: the older file ends right before the current one starts.
        const int firstCurrent = lines.first().mid(lines.first().indexOf("line ") + 5, 4).toInt();
        QVERIFY(olderText.contains(QStringLiteral("line %1 ").arg(firstCurrent - 1, 4, 10, QLatin1Char('0')).toUtf8()));
    }

    void reopeningAppends()
    {
        QTemporaryDir dir;
        RotatingLogFile log;
        QVERIFY(log.open(dir.path()));
        QVERIFY(log.append("first"));
        QVERIFY(log.open(dir.path()));
        QVERIFY(log.append("second"));
        log.close();
        QFile file(dir.filePath("arbenix.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 2);
    }
};

QTEST_GUILESS_MAIN(TestRotatingLogFile)
#include "tst_rotatinglogfile.moc"
