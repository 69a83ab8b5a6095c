#pragma once
// The cautions an operator reads before a LAN update, shared by the window's
// cautions dialog and the command line.

#include <QString>

// "Please carefully read the following caution items ...", translated.
QString updateCautionsIntro();
// The caution items as rich text (one paragraph per item), translated.
QString updateCautionsText();
