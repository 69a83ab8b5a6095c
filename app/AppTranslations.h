#pragma once
// The Japanese user interface: the application's own translation and the
// toolkit's, both compiled into the resources; files that do not load are skipped.

class QCoreApplication;
class QLocale;

// Installs the translations for a Japanese locale and sets the application
// property "japaneseUiActive" to whether the application's own one was installed.
bool installTranslations(QCoreApplication &app, const QLocale &locale);

// Installs the English singular and plural forms of the texts with a count
// ("%n display(s)" reads "1 display", "2 displays"); installTranslations does
// it for every locale. False when the file is missing.
bool installEnglishPlurals(QCoreApplication &app);
