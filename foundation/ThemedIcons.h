#pragma once
// Theme-aware icon lookup: ":/resources/dark/<name>.svg" in a dark theme when
// that variant exists, else ":/resources/<name>.svg".

#include <QString>

class QIcon;

// True when the application palette's Window colour has a lightness below 128.
bool isDarkTheme();
// Resource path of the icon for the current theme (for <img> sources in panel HTML).
QString iconPath(const QString &name);
QIcon themedIcon(const QString &name);
