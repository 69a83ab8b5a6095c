#pragma once
// The application's colour theme: follow the desktop, or a light or dark
// palette of the application's own (the same on every platform, with no
// platform theme plug-in needed).

#include <QString>

class QPalette;

enum class ThemeChoice { System, Light, Dark };

// The value stored in the settings ("System", "Light", "Dark"); unknown or
// empty text reads as System.
QString themeChoiceKey(ThemeChoice choice);
ThemeChoice themeChoiceFromKey(const QString &key);

// The palettes used for the Light and Dark choices.
QPalette lightThemePalette();
QPalette darkThemePalette();

// Applies a choice to the running application: its style and palette. System
// brings back the style the application started with and the desktop's own
// palette, so later desktop changes reach the application again.
void applyThemeChoice(ThemeChoice choice);
ThemeChoice currentThemeChoice();
