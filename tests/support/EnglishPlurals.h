#pragma once
// The English plural forms ("1 display", "2 displays") for tests that read
// texts with a count: the compiled translation of this build tree, as the
// application installs it at start-up (installTranslations).

#include <QCoreApplication>
#include <QTranslator>

inline bool installEnglishPluralsForTests()
{
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    const QString dir = qEnvironmentVariable("ARBENIX_BINARY_DIR") + QStringLiteral("/resources/translations");
    if (!t->load(QStringLiteral("TelvaneArbenix_en.qm"), dir)) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}
