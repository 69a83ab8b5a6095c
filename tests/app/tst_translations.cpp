// Translations at start: nothing on other systems, the toolkit's Japanese
// texts even when the application's own translation is missing, and the
// "japaneseUiActive" property telling which of the two happened.
#include "app/AppTranslations.h"

#include <QFile>
#include <QLocale>
#include <QtTest>

class TestTranslations final : public QObject
{
    Q_OBJECT

private slots:
    void englishSystemGetsNothing()
    {
        QCOMPARE(installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English, QLocale::UnitedStates)), false);
        QCOMPARE(qApp->property("japaneseUiActive"), QVariant(false));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    }

    void japaneseSystemWithoutTheApplicationTranslation()
    {
        if (QFile::exists(":/translations/TelvaneArbenix_ja.qm"))
            QSKIP("the application's Japanese translation is built in; this case needs it missing");
        QCOMPARE(installTranslations(*QCoreApplication::instance(), QLocale(QLocale::Japanese, QLocale::Japan)), false);
        QCOMPARE(qApp->property("japaneseUiActive"), QVariant(false));
        if (!QFile::exists(":/translations/qtbase_ja.qm"))
            QSKIP("the toolkit's Japanese translation is not installed on this system");
        // The toolkit's own texts are Japanese all the same.
        QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel") != QString("Cancel"));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
