#include "app/AppTranslations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool installTranslations(QCoreApplication &app, const QLocale &locale)
{
    bool applicationTranslated = false;
    if (locale.language() == QLocale::Japanese) {
        auto *own = new QTranslator(&app);
        if (own->load(QStringLiteral(":/translations/TelvaneArbenix_ja.qm"))) {
            QCoreApplication::installTranslator(own);
            applicationTranslated = true;
        } else {
            delete own;
        }
        auto *toolkit = new QTranslator(&app);
        if (toolkit->load(QStringLiteral(":/translations/qtbase_ja.qm")))
            QCoreApplication::installTranslator(toolkit);
        else
            delete toolkit;
    }
    app.setProperty("japaneseUiActive", applicationTranslated);
    return applicationTranslated;
}
