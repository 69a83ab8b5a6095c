#pragma once
// What one LAN update job knows while it runs. The job owns one of these and
// hands it to its protocol variant, which advances it; the update queue reads
// it through the job's polled accessors only.

#include <QByteArray>
#include <QString>
#include <array>

constexpr int kUpdateComponents = 6;

struct UpdateJobState
{
    int displayIndex = -1;                       // row index; logs show it plus 1
    QString host;                                // address text used in URLs and the Host header
    std::array<QString, kUpdateComponents> filePaths;
    std::array<bool, kUpdateComponents> componentSelected{};   // still to be handled
    std::array<int, kUpdateComponents> componentProgress{{-1, -1, -1, -1, -1, -1}};
    int currentPercent = -1;                     // transfer progress of a chunked/API upload
    int currentFile = -1;                        // -1: the first step has not been taken
    std::array<int, kUpdateComponents> componentStatus{};      // UpdateStatus codes
    std::array<int, kUpdateComponents> uploadOrder{{5, 4, 2, 3, 1, 0}};
    std::array<int, kUpdateComponents> uploadRetries{};
    // The display itself reported the component's update as failed (its
    // status is then -4 as for a failed upload; nothing failed in the transfer).
    std::array<bool, kUpdateComponents> updateReportedFailed{};
    int jobStatus = 0;                           // UpdateStatus code of the whole job
    int timeoutSecs = 0;                         // allowed whole seconds without progress
    int startDelayMs = 0;
    int seriesCode = 0;
    int stepState = -1;                          // CGI and pjctrl sequences
    int apiState = -1;                           // upload-API sequence
    int firstComponent = -1;                     // component judged by the file checks
    int checkRetries = 0;
    bool uploading = false;
    int replyErrors = 0;                         // consecutive failed replies
    QByteArray fileData;                         // chunked upload only
    qint64 fileOffset = 0;
    qint64 lastBytesSent = 0;
    int challenge = 0;
    bool nearlyDone = false;
    int startRetries = 0;
    bool httpServerEnabledByUs = false;
    bool needPowerSaveNormal = false;
    int uploadPort = 80;
    bool enableHttpServerAutomatically = false;
    bool switchPowerSaveToNormal = false;
    // How the job ended in the operator's words, shown instead of the text
    // of its status code; empty when that text says it all.
    QString resultDetail;
    // After an upload lost to a network error the display is asked whether it
    // has the package; these keep that from going on for ever.
    bool uploadFailed = false;
    int notYetAfterFailedUpload = 0;             // "not yet" answers without a package since then
    int reuploads = 0;                           // packages sent again after a failed upload

    // Index of the component in the current-file slot, clamped for array use
    // (a job that failed before its first step still has currentFile -1).
    int currentSlot() const { return currentFile >= 0 && currentFile < kUpdateComponents ? currentFile : 0; }
    // "Display #n" as the update traces begin.
    int displayNumber() const { return displayIndex + 1; }
};
