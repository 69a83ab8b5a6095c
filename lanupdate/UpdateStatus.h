#pragma once
// Status codes of an update job, of its components and of a row's update fields.

#include <QString>

// Status of a job, of each of its components and of a row's update fields.
enum UpdateStatus : int {
    UPDATE_IDLE = 0,
    UPDATE_QUEUED = 1,
    UPDATE_RUNNING = 2,
    UPDATE_COMPLETE = 3,
    UPDATE_FAILED = 4,
    UPDATE_ERR_HTTP = -1,
    UPDATE_ERR_UPLOAD = -2,
    UPDATE_ERR_TIMEOUT = -3,
    UPDATE_ERR_RETRY_FAILED = -4,
    UPDATE_RETRYING = -5,
    UPDATE_CANCELLED = -6,   // the operator cancelled the job before the display wrote firmware
};

// Translatable text of an UpdateStatus code ("Status: %1" for unknown codes).
QString updateStatusText(int code);
