#include "app/AppTranslations.h"

#include "app/InstallPaths.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installEnglishPlurals(QCoreApplication &app)
{
    auto *plurals = new QTranslator(&app);
    if (plurals->load(QStringLiteral(":/translations/TelvaneArbenix_en.qm"))
        || plurals->load(findDataFile(QStringLiteral("translations/TelvaneArbenix_en.qm")))) {
        QCoreApplication::installTranslator(plurals);
        return true;
    }
    delete plurals;
    return false;
}

bool installTranslations(QCoreApplication &app, const QLocale &locale)
{
    bool applicationTranslated = false;
    // English singular and plural forms of the texts with a count ("1 display",
    // "2 displays"), under any other translation: one installed later is asked first.
    installEnglishPlurals(app);
    if (locale.language() == QLocale::Japanese) {
        auto *own = new QTranslator(&app);
        // Compiled in; else the installed copy (a build made without them).
        if (own->load(QStringLiteral(":/translations/TelvaneArbenix_ja.qm"))
            || own->load(findDataFile(QStringLiteral("translations/TelvaneArbenix_ja.qm")))) {
            QCoreApplication::installTranslator(own);
            applicationTranslated = true;
        } else {
            delete own;
        }
        auto *toolkit = new QTranslator(&app);
        // Compiled in; else the system's Qt translations.
        if (toolkit->load(QStringLiteral(":/translations/qtbase_ja.qm"))
            || toolkit->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(toolkit);
        else
            delete toolkit;
    }
    app.setProperty("japaneseUiActive", applicationTranslated);
    return applicationTranslated;
}
