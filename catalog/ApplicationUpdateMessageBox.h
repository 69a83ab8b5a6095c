#pragma once
// The application update check as the main window runs it: computes the
// message and shows it in an information box titled like the window.

class QWidget;
struct FirmwareDatabase;

void checkForApplicationUpdates(QWidget *window, const FirmwareDatabase &catalog, bool catalogAvailable,
                                int runningBuild, bool showMessageIfNoNewer);
