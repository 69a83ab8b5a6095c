// Copying a firmware release onto a drive (a temporary folder presented as
// one): layout, verification, every failure result, and catalog names that
// would lead out of the drive.

#include "FolderDriveSource.h"
#include "usb/UsbDriveCopier.h"
#include "usb/UsbDriveSource.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Byte i is seed + i * 7 cut to a char, so 'a' (97) gives 97, 104, 111 and so on. Different seeds
// give the two test files different contents, and a failing run can be repeated with the same
// bytes.
QByteArray bytes(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 7);
    return data;
}

// Missing parent folders are created first, so callers can pass nested paths straight away; an
// existing file is overwritten. A failed QVERIFY2 marks the test as failed but returns from this
// helper, not from its caller.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(data);
}

// An unreadable file yields a marker text instead of an empty array, so a comparison can tell a
// missing file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Every file below a folder, relative paths.
QStringList tree(const QString &root)
{
    QStringList files;
    // Hidden files are included so that a leftover with a leading dot would show up too. Folders
    // are not listed, which means an empty folder goes unnoticed here.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // Directory iteration has no fixed order, while the tests compare whole lists.
    files.sort();
    return files;
}

// A cache holding two firmware files, a definition that describes them and an empty folder
// registered as a drive. Tests change single fields after construction, so a copy with nothing
// changed is expected to succeed.
struct Fixture
{
    QTemporaryDir cache;
    QTemporaryDir drive;
    FolderDriveSource drives;
    FirmwareDefinition definition;
    // Progress values of 43 and 87 fit blocks of 131072 bytes: 131072 / 300000 is 43 % and 262144
    // / 300000 is 87 %, both rounded down. The last block holds the remaining 37856 bytes.
    // Changing this size changes those expected values.
    QByteArray a = bytes(300000, 'a'); // three blocks
    QByteArray b = bytes(1000, 'b');

    Fixture()
    {
        // The LL matters: 8 << 30 does not fit a 32-bit int.
        drives.addDrive(drive.path(), QStringLiteral("FAT32"), 8LL << 30);
        writeFile(cache.filePath(QStringLiteral("main.pac")), a);
        writeFile(cache.filePath(QStringLiteral("sub.bin")), b);
        definition.downloadLoc = QStringLiteral("https://host/fw/release.zip");
        // One digest is given in upper case and the other in lower case, so a successful copy also
        // shows that letter case does not matter in the comparison. The order counts as well,
        // because tests address the entries by index.
        definition.unpackedFileInfo = {{QStringLiteral("main.pac"), int(a.size()), md5(a).toUpper()},
                                       {QStringLiteral("sub.bin"), int(b.size()), md5(b)}};
        definition.updateViaUSB = 2;
    }
    // Each call builds a new copier, so a second copy() in one test meets only what the first left
    // on the drive. The connection ends with the local copier, and the progress list is not
    // touched after the return.
    int copy(QList<int> *progress = nullptr)
    {
        UsbDriveCopier copier(cache.path(), definition, drives);
        if (progress)
            QObject::connect(&copier, &UsbDriveCopier::progressChanged,
                             [progress](int, int value, int, const QString &) { progress->append(value); });
        return copier.copyFilesToDrive(drive.path());
    }
};

} // namespace

// Tests of the copier build their own Fixture, so the folders, definition and faults of one test
// or data row do not reach the next.
class tst_UsbDriveCopier : public QObject
{
    Q_OBJECT

private slots:
    void copiesAndVerifiesIntoTheFirmwareFolder()
    {
        Fixture f;
        f.definition.baseUSBFolderName = QStringLiteral("FIRMWARE/UPDATE");
        // Four baits for the clean-up: the two old firmware files in the root must go whatever
        // their letter case, while the text file and the .bin inside a subfolder must stay.
        writeFile(f.drive.filePath(QStringLiteral("OLD.BIN")), "old");
        writeFile(f.drive.filePath(QStringLiteral("old.hex")), "old");
        writeFile(f.drive.filePath(QStringLiteral("notes.txt")), "keep");
        writeFile(f.drive.filePath(QStringLiteral("photos/old.bin")), "keep");

        QList<int> progress;
        QCOMPARE(f.copy(&progress), int(USB_COPY_OK));
        QCOMPARE(tree(f.drive.path()), (QStringList{QStringLiteral("FIRMWARE/UPDATE/main.pac"),
                                                    QStringLiteral("FIRMWARE/UPDATE/sub.bin"),
                                                    QStringLiteral("notes.txt"), QStringLiteral("photos/old.bin")}));
        QCOMPARE(readFile(f.drive.filePath(QStringLiteral("FIRMWARE/UPDATE/main.pac"))), f.a);
        QCOMPARE(readFile(f.drive.filePath(QStringLiteral("FIRMWARE/UPDATE/sub.bin"))), f.b);
        // Blocks of the first file move the bar from 0 towards 100, verification
        // takes it to 200, and the end sets the maximum.
        QVERIFY(progress.contains(43) && progress.contains(87));
        // Equal neighbours are allowed, so the bar may pause but not run backwards.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // Each file accounts for 200, hence 400 for two; the single-file test below ends at 200.
        QCOMPARE(progress.last(), 400);

        // A second run on the same drive empties the firmware folder first.
        writeFile(f.drive.filePath(QStringLiteral("FIRMWARE/UPDATE/stale.pac")), "stale");
        QCOMPARE(f.copy(), int(USB_COPY_OK));
        QCOMPARE(tree(f.drive.filePath(QStringLiteral("FIRMWARE"))),
                 (QStringList{QStringLiteral("UPDATE/main.pac"), QStringLiteral("UPDATE/sub.bin")}));
    }

    // Without a member list the download itself is the one file to copy. Its name comes from the
    // last part of the URL, here sub.bin, and its size from fileSize.
    void releaseFileUnderItsPrescribedName()
    {
        Fixture f;
        f.definition.unpackedFileInfo.clear();
        f.definition.downloadLoc = QStringLiteral("https://host/fw/sub.bin");
        f.definition.fileSize = int(f.b.size());
        f.definition.fileChecksum.clear(); // copied, not verified
        // Only the name on the drive changes; the source is still read from the cache as sub.bin.
        f.definition.destinationUSBFileName = QStringLiteral("UPDATE.BIN");
        const QList<UnpackedFileInfo> list = usbFileList(f.definition);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().fileName, QStringLiteral("sub.bin"));
        QCOMPARE(list.first().fileSize, int(f.b.size()));

        QList<int> progress;
        QCOMPARE(f.copy(&progress), int(USB_COPY_OK));
        QCOMPARE(tree(f.drive.path()), QStringList{QStringLiteral("UPDATE.BIN")});
        QCOMPARE(readFile(f.drive.filePath(QStringLiteral("UPDATE.BIN"))), f.b);
        // The 1000 bytes take the bar to 100 at once, and with no digest to verify the next value
        // is the end value for one file.
        QCOMPARE(progress.mid(progress.size() - 2), (QList<int>{100, 200}));
    }

    // The "fault" text selects a branch in failures() and must match it exactly, since an unknown
    // text would leave the fixture intact. The row title is only for the test log and may differ.
    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("result");
        QTest::newRow("drive gone") << "drive gone" << int(USB_COPY_INVALID_DRIVE);
        QTest::newRow("source missing") << "source missing" << int(USB_COPY_SOURCE_MISSING);
        QTest::newRow("digest differs") << "digest differs" << int(USB_COPY_VERIFY_FAILED);
        // This row and the next pin the limit: 300999 free bytes are too few for 301000 bytes of
        // firmware, and exactly 301000 are enough.
        QTest::newRow("not enough space") << "not enough space" << int(USB_COPY_NO_SPACE);
        QTest::newRow("exactly enough space copies") << "exactly enough space" << int(USB_COPY_OK);
        // A folder with a file in it stands where sub.bin should go, so it cannot be removed like
        // an old file.
        QTest::newRow("destination not deletable") << "destination not deletable" << int(USB_COPY_DELETE_FAILED);
        // Here a folder occupies the temporary name sub.bin.arbenix-partial, so no file can be
        // opened for writing under it.
        QTest::newRow("destination not writable") << "destination not writable" << int(USB_COPY_FAILED);
        QTest::newRow("source shrinks mid-copy") << "source shrinks" << int(USB_COPY_FAILED);
    }
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(int, result);
        Fixture f;
        const QString sub = f.drive.filePath(QStringLiteral("sub.bin"));
        // The presented drive moves to a path that was not created, while the copier is still
        // asked for the old one. The digest fault further down hits the second file on purpose, so
        // the first has already been copied and verified by then.
        if (fault == "drive gone")
            f.drives.drives.first().rootPath = f.drive.filePath(QStringLiteral("elsewhere"));
        else if (fault == "source missing")
            QFile::remove(f.cache.filePath(QStringLiteral("sub.bin")));
        else if (fault == "digest differs")
            f.definition.unpackedFileInfo[1].fileChecksum = md5("something else");
        else if (fault == "not enough space")
            f.drives.available = f.a.size() + f.b.size() - 1;
        else if (fault == "exactly enough space")
            f.drives.available = f.a.size() + f.b.size();
        else if (fault == "destination not deletable")
            writeFile(sub + QStringLiteral("/inside"), "x");
        else if (fault == "destination not writable")
            QDir().mkpath(sub + QStringLiteral(".arbenix-partial/x"));

        // Built here instead of through f.copy(), because the shrinking row must connect its own
        // handler before the copy starts.
        UsbDriveCopier copier(f.cache.path(), f.definition, f.drives);
        if (fault == "source shrinks")
            connect(&copier, &UsbDriveCopier::progressChanged, this, [&f](int, int value, int, const QString &) {
                // A value strictly between 0 and 100 means main.pac is partly copied, so the file
                // is emptied between two blocks. The 1000-byte file could not serve for this,
                // having no value in between.
                if (value > 0 && value < 100)
                    QFile(f.cache.filePath(QStringLiteral("main.pac"))).resize(0);
            });
        QCOMPARE(int(copier.copyFilesToDrive(f.drive.path())), result);
        // Comparing the two conditions checks both directions: success has no text, and each
        // failure in the table has one.
        QCOMPARE(usbCopyResultText(result).isEmpty(), result == USB_COPY_OK);

        // Nothing half-written or unverified is left under a firmware name.
        for (const QString &name : tree(f.drive.path())) {
            QVERIFY2(!name.endsWith(QLatin1String(".arbenix-partial")) || fault == "destination not writable",
                     qPrintable(name));
            // A failed run may lack either file, but one that is present must be complete. Where
            // sub.bin is a folder, the list holds sub.bin/inside, which matches neither name.
            if (name == QLatin1String("sub.bin"))
                QCOMPARE(readFile(sub), f.b);
            if (name == QLatin1String("main.pac"))
                QCOMPARE(readFile(f.drive.filePath(name)), f.a);
        }
        // The first file passed verification and stays, while the one with the wrong digest has
        // been removed again.
        if (fault == "digest differs")
            QCOMPARE(tree(f.drive.path()), QStringList{QStringLiteral("main.pac")});
        if (result == USB_COPY_OK)
            QCOMPARE(tree(f.drive.path()), (QStringList{QStringLiteral("main.pac"), QStringLiteral("sub.bin")}));
    }

    // An empty folder or destination leaves that field unset. Bad folders and bad file names are
    // told apart by their result codes.
    void namesLeadingOutOfTheDriveAreRefused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("result");
        const QString ok = QStringLiteral("main.pac");
        QTest::newRow("folder ..") << "../escape" << "" << ok << int(USB_COPY_FOLDER_NOT_CREATED);
        // Going into FW and up twice ends one level above the drive, although the path does not
        // begin with "..".
        QTest::newRow("folder inner ..") << "FW/../../escape" << "" << ok << int(USB_COPY_FOLDER_NOT_CREATED);
        QTest::newRow("folder absolute") << "/tmp/escape" << "" << ok << int(USB_COPY_FOLDER_NOT_CREATED);
        // On Linux a backslash is an ordinary character in a file name, so this row needs the
        // copier to treat it as a separator by itself.
        QTest::newRow("folder backslash ..") << "FW\\..\\..\\escape" << "" << ok << int(USB_COPY_FOLDER_NOT_CREATED);
        QTest::newRow("folder drive letter") << "C:\\escape" << "" << ok << int(USB_COPY_FOLDER_NOT_CREATED);
        QTest::newRow("destination ..") << "" << "../escape.bin" << ok << int(USB_COPY_FAILED);
        // This path would stay on the drive and is refused all the same: a destination must be a
        // bare file name.
        QTest::newRow("destination path") << "" << "FW/escape.bin" << ok << int(USB_COPY_FAILED);
        QTest::newRow("member ..") << "" << "" << "../escape.pac" << int(USB_COPY_FAILED);
        QTest::newRow("member absolute") << "" << "" << "/etc/escape.pac" << int(USB_COPY_FAILED);
    }
    void namesLeadingOutOfTheDriveAreRefused()
    {
        QFETCH(QString, folder);
        QFETCH(QString, destination);
        QFETCH(QString, member);
        QFETCH(int, result);
        QTemporaryDir outer;
        Fixture f;
        // The drive is a folder inside another, so an escape would land beside it.
        const QString root = outer.filePath(QStringLiteral("drive"));
        QDir().mkpath(root);
        f.drives.drives.first().rootPath = root;
        // An ordinary run would delete this old firmware file, so finding it afterwards shows that
        // the refusal came before the clean-up.
        writeFile(root + QStringLiteral("/old.bin"), "old");
        f.definition.baseUSBFolderName = folder;
        f.definition.destinationUSBFileName = destination;
        // The cache holds no file under the escaping names, yet those rows expect USB_COPY_FAILED
        // and not USB_COPY_SOURCE_MISSING. The name therefore has to be judged before the source
        // is looked up.
        f.definition.unpackedFileInfo[0].fileName = member;

        UsbDriveCopier copier(f.cache.path(), f.definition, f.drives);
        QCOMPARE(int(copier.copyFilesToDrive(root)), result);
        // Refused before anything on the drive changed.
        QCOMPARE(tree(outer.path()), QStringList{QStringLiteral("drive/old.bin")});
    }

    void firmwareFolderLinkedOutOfTheDriveIsRefused()
    {
        QTemporaryDir outside;
        writeFile(outside.filePath(QStringLiteral("precious.txt")), "keep");
        Fixture f;
        // The name "FW" is harmless as text; only resolving the link shows that it leads
        // elsewhere. The link is asserted because without it the test would prove nothing.
        QVERIFY(QFile::link(outside.path(), f.drive.filePath(QStringLiteral("FW"))));
        f.definition.baseUSBFolderName = QStringLiteral("FW");
        QCOMPARE(f.copy(), int(USB_COPY_FOLDER_NOT_CREATED));
        // The firmware folder is emptied before a copy, so following the link would have deleted
        // this file.
        QCOMPARE(tree(outside.path()), QStringList{QStringLiteral("precious.txt")});
    }

    void driveLayer()
    {
        // File systems the firmware accepts.
        QVERIFY(isSuitableUsbFileSystem(2, QStringLiteral("MSDOS")));
        // The first argument is a bit mask: 2 admits FAT32 and MSDOS, 1 and 4 together admit FAT16
        // and NTFS. Names match in either letter case.
        QVERIFY(isSuitableUsbFileSystem(2, QStringLiteral("fat32")));
        QVERIFY(!isSuitableUsbFileSystem(2, QStringLiteral("NTFS")));
        QVERIFY(!isSuitableUsbFileSystem(2, QStringLiteral("FAT16")));
        QVERIFY(isSuitableUsbFileSystem(1 | 4, QStringLiteral("FAT16")));
        QVERIFY(isSuitableUsbFileSystem(1 | 4, QStringLiteral("ntfs")));
        // Even with all three bits set, exFAT is turned down.
        QVERIFY(!isSuitableUsbFileSystem(7, QStringLiteral("exFAT")));
        QCOMPARE(usbDriveSizeText(1073741824), QStringLiteral("1 GB"));
        // One byte below 1024 * 1024 * 1024 falls back to megabytes and is rounded down, not up to
        // 1024 MB.
        QCOMPARE(usbDriveSizeText(1073741823), QStringLiteral("1023 MB"));

        // FAT versions by cluster count when udev has no record.
        QCOMPARE(SystemUsbDriveSource::fileSystemName("vfat", "/dev/none", 65524LL * 4096, 4096), QStringLiteral("FAT16"));
        // FAT32 begins at 65525 clusters, so one cluster of 4096 bytes decides between this line
        // and the one above.
        QCOMPARE(SystemUsbDriveSource::fileSystemName("vfat", "/dev/none", 65525LL * 4096, 4096), QStringLiteral("FAT32"));
        QCOMPARE(SystemUsbDriveSource::fileSystemName("ntfs3", "/dev/none", 1, 4096), QStringLiteral("NTFS"));

        // Removable disks and their partitions, from a fake /sys tree.
        QTemporaryDir sys;
        // Imitates the layout of sysfs: devices/sdx/removable, devices/sdx/sdx1/partition and
        // links to both in class/block. The partition folder has no "removable" file, so the
        // answer for sdx1 must come from its parent through the resolved link.
        const auto disk = [&sys](const QString &name, const char *removable) {
            const QString dir = sys.filePath(QStringLiteral("devices/") + name);
            writeFile(dir + QStringLiteral("/removable"), removable);
            writeFile(dir + QStringLiteral("/") + name + QStringLiteral("1/partition"), "1");
            QDir().mkpath(sys.filePath(QStringLiteral("class/block")));
            QFile::link(dir, sys.filePath(QStringLiteral("class/block/") + name));
            QFile::link(dir + QStringLiteral("/") + name + QStringLiteral("1"),
                        sys.filePath(QStringLiteral("class/block/") + name + QStringLiteral("1")));
        };
        disk(QStringLiteral("sdx"), "1");
        disk(QStringLiteral("sdy"), "0");
        QVERIFY(SystemUsbDriveSource::isRemovableDevice(QStringLiteral("/dev/sdx1"), sys.path()));
        QVERIFY(SystemUsbDriveSource::isRemovableDevice(QStringLiteral("/dev/sdx"), sys.path()));
        QVERIFY(!SystemUsbDriveSource::isRemovableDevice(QStringLiteral("/dev/sdy1"), sys.path()));
        // sdz is not in the tree at all, and an unknown device must not count as removable.
        QVERIFY(!SystemUsbDriveSource::isRemovableDevice(QStringLiteral("/dev/sdz1"), sys.path()));
        QVERIFY(!SystemUsbDriveSource::isRemovableDevice(QStringLiteral("tmpfs"), sys.path()));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include must follow because the
// Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(tst_UsbDriveCopier)
#include "tst_UsbDriveCopier.moc"
