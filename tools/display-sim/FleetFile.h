#pragma once
// The fleet file: which displays to play and how (schema in README.md).

#include "DisplayProfile.h"

#include <QByteArray>
#include <QHostAddress>
#include <QVector>

struct FleetFile
{
    QVector<DisplayProfile> displays;
    QVector<QHostAddress> broadcastAddresses; // where broadcast searches are heard
    double timeScale = 1.0;
    int udpReplyPort = 5320;
    int answerJitterMs = 0;

    // Reads and checks the whole file; on failure `error` names the display.
    static bool parse(const QByteArray &json, FleetFile &out, QString *error);
};
