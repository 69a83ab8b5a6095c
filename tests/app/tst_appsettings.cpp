// The settings store: keys, defaults, wrong types, the legacy marker, the
// window-size rule, the one-time carry-over from the old store, and the
// firmware cache folder.
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Most tests work on INI files of their own in a temporary folder. The test of the native stores
// relies on the environment checked in initTestCase, and the two cache folder tests point
// XDG_DATA_HOME at folders of their own and do not restore it, so a test added after them has to
// set it itself.
class TestAppSettings final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_files = 0;

    // The counter is raised before use, so the calls give store1.ini, store2.ini and so on. No
    // path is handed out twice, and a QSettings opened on a new one starts empty.
    QString freshIni() { return m_dir.filePath(QString("store%1.ini").arg(++m_files)); }

    // Gives an empty array when the file cannot be opened. The hash only serves to tell whether
    // the file's bytes changed.
    static QByteArray fileDigest(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
    }

private slots:
    // When a check fails here, Qt Test runs none of the test functions. That matters because
    // migrationBetweenTheRealStores clears the per-user stores, which must be the ones under the
    // test home.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // QStandardPaths builds application folders from these two names, so they are set before
        // any test asks for a path.
        QCoreApplication::setOrganizationName(kOrganizationName);
        QCoreApplication::setApplicationName(kApplicationName);
        // The per-test home keeps these away from the real user's folders.
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").contains("test-home"));
        QVERIFY(qEnvironmentVariable("XDG_DATA_HOME").contains("test-home"));
    }

    void identity()
    {
        QCOMPARE(versionText(), QString("Application version: 1.3.0 (Build 260807)"));
        // The build number also appears inside the version text above; the two have to be changed
        // together.
        QCOMPARE(appBuildNumber, 260807);
    }

    void absentKeysGiveDefaults()
    {
        QSettings store(freshIni(), QSettings::IniFormat);
        const ArbenixSettings s = readArbenixSettings(store);
        QCOMPARE(s.multiUpdateLimit, 5);
        QCOMPARE(s.legacySupportEnabled, false);
        // A stored size of 0 by 0 is one that windowSizeRule expects to be refused, so a store
        // without a size never passes for one with a usable size.
        QCOMPARE(s.mainDialogWidth, 0);
        QCOMPARE(s.mainDialogHeight, 0);
        QCOMPARE(s.lanDeviceIndex, -1);
        QCOMPARE(s.ipAddressScanText, QString());
        QCOMPARE(s.showAssetTagColumn, true);
        QCOMPARE(s.showMacAddressColumn, false);
        QCOMPARE(s.rolloutFirstStage, -1); // automatic
        QCOMPARE(s.rolloutMaxFailures, 3);
    }

    void rolloutSettings()
    {
        const QString path = freshIni();
        ArbenixSettings written;
        written.rolloutFirstStage = 2;
        written.rolloutMaxFailures = 0;
        {
            // Leaving the block destroys the QSettings object, which writes its changes to the
            // file before the next object opens the same path.
            QSettings store(path, QSettings::IniFormat);
            writeArbenixSettings(store, written, false);
        }
        {
            QSettings store(path, QSettings::IniFormat);
            QCOMPARE(store.value("Settings/Rollout First Stage").toInt(), 2);
            QCOMPARE(store.value("Settings/Rollout Max Failures").toInt(), 0);
            const ArbenixSettings read = readArbenixSettings(store);
            QCOMPARE(read.rolloutFirstStage, 2);
            QCOMPARE(read.rolloutMaxFailures, 0);
        }
        // Hand-edited values out of range or not numbers keep the defaults.
        QSettings store(freshIni(), QSettings::IniFormat);
        // A number out of range and a text both fall back to the default of an absent key, -1 and
        // 3. The update limit behaves differently: in wrongTypesReadAsConversion a text there
        // reads as 1, not as its default 5.
        store.setValue("Settings/Rollout First Stage", -7);
        store.setValue("Settings/Rollout Max Failures", "many");
        const ArbenixSettings read = readArbenixSettings(store);
        QCOMPARE(read.rolloutFirstStage, -1);
        QCOMPARE(read.rolloutMaxFailures, 3);
    }

    void roundTrip()
    {
        const QString path = freshIni();
        ArbenixSettings written;
        // Every value set here differs from the default checked in absentKeysGiveDefaults, so a
        // key that is not written or not read shows up as a mismatch.
        written.multiUpdateLimit = 20;
        written.legacySupportEnabled = true;
        written.mainDialogWidth = 1024;
        written.mainDialogHeight = 700;
        written.lanDeviceIndex = 2;
        // The line break inside the text must survive the INI format's escaping.
        written.ipAddressScanText = "192.168.0.10-192.168.0.20\n10.0.0.5";
        written.showAssetTagColumn = false;
        written.showMacAddressColumn = true;
        {
            QSettings store(path, QSettings::IniFormat);
            // The last argument says whether the LAN device index is to be written;
            // lanDeviceIndexKeptWhenSelectorHadNoData covers false.
            writeArbenixSettings(store, written, true);
        }
        QSettings store(path, QSettings::IniFormat);
        const ArbenixSettings read = readArbenixSettings(store);
        QCOMPARE(read.multiUpdateLimit, 20);
        QCOMPARE(read.legacySupportEnabled, true);
        QCOMPARE(read.mainDialogWidth, 1024);
        QCOMPARE(read.mainDialogHeight, 700);
        QCOMPARE(read.lanDeviceIndex, 2);
        QCOMPARE(read.ipAddressScanText, written.ipAddressScanText);
        QCOMPARE(read.showAssetTagColumn, false);
        QCOMPARE(read.showMacAddressColumn, true);
        // Everything lives in the one group.
        QCOMPARE(store.childGroups(), QStringList{"Settings"});
        // The legacy flag is stored as the number 9273 rather than as a boolean; legacyMarker
        // shows which stored values count as on.
        QCOMPARE(store.value("Settings/LDS").toInt(), 9273);
    }

    void lanDeviceIndexKeptWhenSelectorHadNoData()
    {
        const QString path = freshIni();
        QSettings store(path, QSettings::IniFormat);
        store.setValue("Settings/LAN Device Index", 3);
        ArbenixSettings s;
        s.lanDeviceIndex = 7;
        // With false as the last argument the 7 in the struct is ignored and the stored 3 stays.
        // The other settings are still written, which the 0 under LDS shows, as the flag is off by
        // default.
        writeArbenixSettings(store, s, false);
        QCOMPARE(store.value("Settings/LAN Device Index").toInt(), 3);
        QCOMPARE(store.value("Settings/LDS").toInt(), 0);
    }

    void legacyMarker_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("enabled");
        // Only a value that converts to exactly 9273 switches legacy support on, whether stored as
        // a number or as text. Values that would pass as true elsewhere, such as 1 or true, leave
        // it off.
        QTest::newRow("marker") << QVariant(9273) << true;
        QTest::newRow("marker as text") << QVariant("9273") << true;
        QTest::newRow("1") << QVariant(1) << false;
        QTest::newRow("0") << QVariant(0) << false;
        QTest::newRow("marker + 1") << QVariant(9274) << false;
        QTest::newRow("negative marker") << QVariant(-9273) << false;
        QTest::newRow("text") << QVariant("yes") << false;
        QTest::newRow("true") << QVariant(true) << false;
    }
    void legacyMarker()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, enabled);
        const QString path = freshIni();
        {
            QSettings store(path, QSettings::IniFormat);
            store.setValue("Settings/LDS", stored);
        }
        QSettings store(path, QSettings::IniFormat);
        ArbenixSettings s = readArbenixSettings(store);
        QCOMPARE(s.legacySupportEnabled, enabled);
        // Writing back normalises the entry: a stored 9274 reads as off and becomes 0, while the
        // text "9273" reads as on and stays 9273.
        writeArbenixSettings(store, s, false);
        QCOMPARE(store.value("Settings/LDS").toInt(), enabled ? 9273 : 0);
    }

    void wrongTypesReadAsConversion()
    {
        const QString path = freshIni();
        {
            QSettings store(path, QSettings::IniFormat);
            // A key that is present but cannot be converted reads as 0, not as the default for an
            // absent key. So the LAN index becomes 0 instead of -1, and the width is 0; the update
            // limit is then raised to 1.
            store.setValue("Settings/Multi Update Limit", "many");
            store.setValue("Settings/Main Dialog Width", "wide");
            store.setValue("Settings/LAN Device Index", "eth0");
            store.setValue("Settings/IP Address Scan Text", 42);
            // QVariant takes a non-empty text as true unless it is "0" or "false", so this
            // spelling has to read as false.
            store.setValue("Settings/Show MAC Address Column", "false");
        }
        QSettings store(path, QSettings::IniFormat);
        const ArbenixSettings s = readArbenixSettings(store);
        QCOMPARE(s.multiUpdateLimit, 1); // not 0: no update would ever leave the queue
        QCOMPARE(s.mainDialogWidth, 0);
        QCOMPARE(s.lanDeviceIndex, 0);
        QCOMPARE(s.ipAddressScanText, QString("42"));
        QCOMPARE(s.showMacAddressColumn, false);
    }

    void updateLimitBelowOneReadsAsOne_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("read");
        // The limit is only bounded from below: 0 and -3 become 1, while 7 and 50 pass unchanged
        // even though the settings dialog offers just 1, 5 and 20.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("-3") << -3 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("7") << 7 << 7;
        QTest::newRow("50") << 50 << 50;
    }
    void updateLimitBelowOneReadsAsOne()
    {
        QFETCH(int, stored);
        QFETCH(int, read);
        QSettings store(freshIni(), QSettings::IniFormat);
        store.setValue("Settings/Multi Update Limit", stored);
        QCOMPARE(readArbenixSettings(store).multiUpdateLimit, read);
    }

    void windowSizeRule_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("fits");
        // Both sides must be above zero and strictly smaller than the screen: against 1920 by
        // 1080, a width of 1919 fits and 1920 does not.
        QTest::newRow("fits") << QSize(1000, 700) << true;
        QTest::newRow("one pixel smaller") << QSize(1919, 1079) << true;
        QTest::newRow("width equal to screen") << QSize(1920, 700) << false;
        QTest::newRow("height equal to screen") << QSize(1000, 1080) << false;
        QTest::newRow("wider") << QSize(2560, 700) << false;
        QTest::newRow("zero width") << QSize(0, 700) << false;
        QTest::newRow("zero height") << QSize(1000, 0) << false;
        QTest::newRow("negative") << QSize(-5, -5) << false;
    }
    void windowSizeRule()
    {
        QFETCH(QSize, stored);
        QFETCH(bool, fits);
        // The screen's origin does not matter, only its size.
        QCOMPARE(storedSizeFits(stored, QRect(1920, 0, 1920, 1080)), fits);
    }

    void copyGroupIsRecursiveAndLeavesTheRestAlone()
    {
        QSettings source(freshIni(), QSettings::IniFormat);
        source.setValue("Settings/a", 1);
        source.setValue("Settings/sub/b", "two");
        // The group is nested two levels deep and ends in a list, so a copy that stops at the
        // first level or flattens values to plain text is noticed.
        source.setValue("Settings/sub/deeper/c", QStringList{"x", "y"});
        source.setValue("Other/z", 9);
        QSettings target(freshIni(), QSettings::IniFormat);
        target.setValue("Keep/k", "kept");
        copySettingsGroup(source, target, "Settings");
        QCOMPARE(target.value("Settings/a").toInt(), 1);
        QCOMPARE(target.value("Settings/sub/b").toString(), QString("two"));
        // The extra parentheses keep the macro from splitting the braced list at its comma.
        QCOMPARE(target.value("Settings/sub/deeper/c").toStringList(), (QStringList{"x", "y"}));
        QVERIFY(!target.contains("Other/z"));
        QCOMPARE(target.value("Keep/k").toString(), QString("kept"));
        // Both stores are back at the top level.
        QCOMPARE(source.group(), QString());
        // A group left open would be put in front of every later key, so a caller asking for
        // "Settings/a" would in fact look up "Settings/Settings/a".
        QCOMPARE(target.group(), QString());
    }

    void migrationCopiesOnceAndNeverChangesTheOldStore()
    {
        const QString oldPath = freshIni();
        const QString currentPath = freshIni();
        QSettings old(oldPath, QSettings::IniFormat);
        old.setValue("Settings/Multi Update Limit", 20);
        old.setValue("Settings/LDS", 9273);
        old.setValue("Settings/History/last", "x");
        // The values must be on disk before the digest is taken, or there would be no file content
        // to compare with.
        old.sync();
        const QByteArray oldDigest = fileDigest(oldPath);

        QSettings current(currentPath, QSettings::IniFormat);
        // The target comes first and the old store second; the result is true only when something
        // was copied.
        QVERIFY(migrateOldSettings(current, old));
        // If the migration had changed the old store in memory, this sync would write the change
        // out and the digest would differ.
        old.sync();
        QCOMPARE(fileDigest(oldPath), oldDigest);
        QCOMPARE(readArbenixSettings(current).multiUpdateLimit, 20);
        QCOMPARE(readArbenixSettings(current).legacySupportEnabled, true);
        QCOMPARE(current.value("Settings/History/last").toString(), QString("x"));

        // A second start copies nothing, even when the old store changed.
        old.setValue("Settings/Multi Update Limit", 1);
        // The old store now says 1 while the current one holds the migrated 20, so a second copy
        // would be visible in the value read below.
        old.sync();
        QVERIFY(!migrateOldSettings(current, old));
        QCOMPARE(readArbenixSettings(current).multiUpdateLimit, 20);

    }

    void currentStoreIsNeverMerged()
    {
        QSettings old(freshIni(), QSettings::IniFormat);
        old.setValue("Settings/Multi Update Limit", 20);
        old.setValue("Settings/Show MAC Address Column", true);
        QSettings current(freshIni(), QSettings::IniFormat);
        // One key in the current store is enough to block the whole migration. The column setting,
        // which only the old store has, is not filled in either, so the user's newer choices are
        // never mixed with old ones.
        current.setValue("Settings/Multi Update Limit", 1);
        QVERIFY(!migrateOldSettings(current, old));
        QCOMPARE(readArbenixSettings(current).multiUpdateLimit, 1);
        QVERIFY(!current.contains("Settings/Show MAC Address Column"));
    }

    void migrationWithoutOldSettingsDoesNothing()
    {
        QSettings old(freshIni(), QSettings::IniFormat);
        // The old store is not empty, but it has nothing in the Settings group, and only that
        // group counts. The call returns false and leaves no key behind.
        old.setValue("Other/x", 1);
        QSettings current(freshIni(), QSettings::IniFormat);
        QVERIFY(!migrateOldSettings(current, old));
        QVERIFY(current.allKeys().isEmpty());
    }

    void migrationBetweenTheRealStores()
    {
        // The per-user native stores under this test's own home.
        QSettings old(QSettings::NativeFormat, QSettings::UserScope, "Telvane Quillmate", "Telvane Arbenix");
        QSettings current(QSettings::NativeFormat, QSettings::UserScope, "Korvell", "Arbenix");
        // Entries left in the current store by an earlier run would make the migration refuse to
        // copy, so both stores are emptied first.
        current.clear();
        current.sync();
        old.clear();
        old.setValue("Settings/IP Address Scan Text", "10.1.1.1");
        old.sync();
        // The overload without arguments finds the two per-user stores itself, so this also checks
        // that it uses the same names as the objects above.
        QVERIFY(migrateOldSettings());
        QCOMPARE(loadArbenixSettings().ipAddressScanText, QString("10.1.1.1"));
        QVERIFY(!migrateOldSettings());
        // The settings are loaded, changed and saved as a whole; saving a fresh struct would
        // overwrite the migrated scan text with its default.
        ArbenixSettings s = loadArbenixSettings();
        s.multiUpdateLimit = 1;
        saveArbenixSettings(s, false);
        QCOMPARE(loadArbenixSettings().multiUpdateLimit, 1);
        QVERIFY(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Korvell", "Arbenix")
                    .fileName()
                    .contains("test-home"));
    }

    void cacheFolderIsMadeOwnerOnly()
    {
        const QString dataHome = m_dir.filePath("data-home");
        // A data home that does not exist yet makes sure that no cache folder is there when the
        // first call looks for one.
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
        // With false the function only looks and gives an empty string when the folder is missing;
        // with true it creates the folder. Once the folder exists, both calls give the same path.
        QCOMPARE(firmwareDownloadFolder(false), QString());
        const QString folder = firmwareDownloadFolder(true);
        QCOMPARE(folder, dataHome + "/Korvell/Arbenix/Firmware");
        QVERIFY(QFileInfo(folder).isDir());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        // The mask keeps just the group and other bits, and none of them may be set. An all-zero
        // permission value would pass too, which is why the owner's write bit is checked next.
        QCOMPARE(QFile::permissions(folder) & others, QFile::Permissions());
        QVERIFY(QFile::permissions(folder) & QFile::WriteOwner);
        QCOMPARE(firmwareDownloadFolder(false), folder);
        QCOMPARE(firmwareDownloadFolder(true), folder);
    }

    void cacheFolderThatCannotBeMadeIsEmpty()
    {
        // A plain file where a folder is needed defeats mkpath even for root.
        const QString blocker = m_dir.filePath("blocker");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
        QCOMPARE(firmwareDownloadFolder(true), QString());
        QCOMPARE(firmwareDownloadFolder(false), QString());

        // A file named like the folder itself is not the folder.
        const QString dataHome = m_dir.filePath("data-home-2");
        // The parent folders exist this time, so only the last path element is in the way. An
        // existing path is not enough; it has to be a folder.
        QVERIFY(QDir().mkpath(dataHome + "/Korvell/Arbenix"));
        QFile firmwareFile(dataHome + "/Korvell/Arbenix/Firmware");
        QVERIFY(firmwareFile.open(QIODevice::WriteOnly));
        firmwareFile.close();
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
        QCOMPARE(firmwareDownloadFolder(true), QString());
    }
};

// Nothing here needs widgets or a display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
