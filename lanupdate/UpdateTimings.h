#pragma once

// Intervals of the job. The product uses the defaults; tests shorten them.
struct UpdateTimings
{
    int stepIntervalMs = 1000;          // step timer after the first step
    int errorRetryMs = 10000;           // retry after a network error
    int uploadWaitMs = 20000;           // display asked for time after an upload
    int modeChangeWaitMs = 10000;       // pjctrl mode-change waits
    int secondMs = 1000;                // length of one "second" of timeoutSecs
};
