#pragma once
// The texts of the LAN update confirmation: the table of displays about to be
// updated with their notes, the heading, and the end message with the notes
// and the time estimate. Pure text building over the display rows.

#include <QString>

#include "discovery/DisplayRecords.h"
#include "lanupdate/UpdateRollout.h"

struct ConfirmationText
{
    QString heading;
    QString mainText;
    QString endMessage;
    QString rolloutText;      // the stages and the stop rule, plain text (empty without showRollout)
    int displayCount = 0;
    int estimateSecs = 0;

    struct Options
    {
        QString headerColor;          // "#rrggbb"
        bool showAssetTag = false;
        int simultaneousUpdateLimit = 5;
        bool switchPowerSaveToNormal = false;
        QString resetPowerIconPath;   // iconPath("reset power")
        bool showRollout = false;     // name the stages and the stop rule in the end message
        UpdateRollout::Policy rollout;
    };

    static ConfirmationText build(const DisplayRows &rows, const Options &options);
};
