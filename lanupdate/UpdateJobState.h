#pragma once
// What one LAN update job knows while it runs. The job owns one of these and
// hands it to its protocol variant, which advances it; the update queue reads
// it through the job's polled accessors only.

#include <QByteArray>
#include <QString>
#include <array>

constexpr int kUpdateComponents = 6;

// The phases every update protocol goes through, named for what they do. A
// protocol's step belongs to one of them; the job runs the phase of the
// current step (LanUpdateJob::runStep) and owns the time-outs, the bound of
// the whole run, the operator's cancel and the logging around them. Not
// every protocol has every phase, and the upload API restores the display's
// web server between upload and start. Re-reading the display afterwards is
// the verifier's (PostUpdateVerifier).
enum class UpdatePhase {
    Prepare,          // standby, old package removed, power and server readied
    Upload,           // the package goes up and the display checks it
    Start,            // the display is told to write the new firmware
    AwaitCompletion,  // the display writes and reports its progress
    Restore,          // what the job switched on is switched off again
};

// Steps of the CGI and pjctrl procedures (series 3 to 6, 9 and 10). A "Send"
// step sends its request; the "Await" step after it takes the reply (or the
// end of a wait). The numbers are the protocol's own and appear in the logs
// ("USA5="); series 9 and 10 skip the steps they do not have.
enum class UpdateStep : int {
    NotStarted = -1,
    SendStandby = 0,
    AwaitStandby = 1,
    SendDeleteOldFile = 2,
    AwaitDeleteOldFile = 3,
    SendUpdateStateQuery = 4,
    AwaitUpdateState = 5,
    SendPackage = 6,
    AwaitPackageReceipt = 7,
    SendFileCheckQuery = 8,
    AwaitFileCheck = 9,
    SendModeChange = 10,
    AwaitModeChange = 11,
    SendUpdateRequest = 12,
    AwaitUpdateRequest = 13,
    SendProgressQuery = 14,
    AwaitProgress = 15,
    Finished = 16,
};

// Steps of the upload-API procedure (series 11) over the display control
// link; the numbers are the protocol's own.
enum class ApiStep : int {
    NotStarted = -1,
    ReadPowerSave = 1,
    AwaitPowerSave = 2,
    SetPowerOnNormal = 3,
    AwaitPowerOnNormal = 4,
    RequestUploadPermission = 5,
    AwaitUploadPermission = 6,
    ReadHttpServerState = 7,
    AwaitHttpServerState = 8,
    EnableHttpServer = 9,
    AwaitHttpServerEnabled = 10,
    SendFirmware = 11,
    AwaitFirmwareUpload = 12,
    DisableHttpServer = 13,
    AwaitHttpServerDisabled = 14,
    StartUpdate = 15,
    AwaitUpdateStarted = 16,
    PollProgress = 17,
    Complete = 18,
    DisableHttpServerAfterFailure = 19,
    AwaitHttpServerDisabledAfterFailure = 20,
};

// The step after `step` in the protocol's numbering.
constexpr UpdateStep nextStep(UpdateStep step) { return UpdateStep(int(step) + 1); }

// The number a step has in the protocol and in the logs.
constexpr int stepNumber(UpdateStep step) { return int(step); }
constexpr int stepNumber(ApiStep step) { return int(step); }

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
    UpdateStep stepState = UpdateStep::NotStarted;  // CGI and pjctrl sequences
    ApiStep apiState = ApiStep::NotStarted;         // upload-API sequence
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
