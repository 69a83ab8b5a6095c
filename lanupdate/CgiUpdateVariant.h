#pragma once
// The CGI update protocol of series 3 to 6: standby, delete old file, upload
// the package, wait for the display's file check, update mode, start the
// update of the selected components, poll the result.

#include "lanupdate/UpdateVariant.h"

class CgiUpdateVariant final : public UpdateVariant
{
public:
    using UpdateVariant::UpdateVariant;

    UpdatePhase phase() const override { return phaseOfStep(m_state.stepState); }
    // Standby, old package deleted, the display asked whether it is ready.
    int prepare() override;
    // The package sent, the display's file check polled.
    int upload() override;
    // Update mode, then the update of the selected components.
    int start() override;
    // The update result polled.
    int awaitCompletion() override;
    void handleReply(const UpdateReply &reply, const QByteArray &body) override;
    bool retriesNetworkErrors() const override { return true; }
    bool prepareRetry() override;
    // Cancellable until the display is switched to update mode (the default:
    // while preparing and uploading).

    // The step that sends the failed request again after a network error, or
    // NotStarted when that request is not retried (shared with series 10).
    static UpdateStep retryStepFor(UpdateStep step);
    // "1,2,3": 1-based numbers of the selected components.
    static QByteArray componentList(const UpdateJobState &state);

private:
    bool sendCommand(const char *logName, const QString &pathAndQuery, const QByteArray &body);
    bool sendPoll(const char *logName, const QString &pathAndQuery);
    int sendPackage();
    void fail();
};
