#pragma once
// The display's side of the control protocol: one request frame in, one
// answer (type and body) out, changing the display's settings where the
// request sets something. Pure apart from the display profile it is given.

#include <QByteArray>

struct DisplayProfile;

namespace ControlResponder {

struct Answer
{
    char type = 'B';     // 'B' command, 'D' get parameter, 'F' set parameter
    QByteArray body;
    bool settingsChanged = false; // power, web server mode or the like changed
    bool updateFinalRead = false; // the control-link update's final progress was read for the first time
    bool updateSucceeded = false; // ... and it says success
};

constexpr double kControlUpdateStartDelaySecs = 2;
constexpr double kControlUpdateIdleAfterSecs = 5;

Answer respond(DisplayProfile &display, char type, const QByteArray &body, qint64 nowMs);

// The refusal of a request that sets something (a set-parameter message, a
// power-save setting or power control): result 01 with the current value,
// nothing changed. An empty body when the request sets nothing.
Answer refusal(const DisplayProfile &display, char type, const QByteArray &body);

// Parameter 0x1306 (update progress): 0..100, 200 idle or not started, 208 failed.
int controlUpdateProgress(const DisplayProfile &display, qint64 nowMs);
// From the update request until the control-link update ends.
bool controlUpdateFlashing(const DisplayProfile &display, qint64 nowMs);

} // namespace ControlResponder
