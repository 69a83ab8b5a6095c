#pragma once
// Who the application is: the names the settings store and the local data
// folder are keyed on, and the version and build shown to the operator.

#include <QString>

inline constexpr char kOrganizationName[] = "Korvell";
inline constexpr char kOrganizationDomain[] = "korvell.example";
inline constexpr char kApplicationName[] = "Arbenix";

inline constexpr char kAppVersion[] = "1.3.0";
inline constexpr char kAppBuild[] = "260807";
// Compared with the application build a catalog release requires.
inline constexpr int appBuildNumber = 260807;

// "Application version: 1.3.0 (Build 260807)", translated.
QString versionText();
