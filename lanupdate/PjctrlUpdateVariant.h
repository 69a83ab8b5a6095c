#pragma once
// The pjctrl update protocol of series 10: the CGI procedure under "/pjctrl",
// with a 10 s pause after the standby and after the update request, and the
// CGI reply judges.

#include "lanupdate/UpdateVariant.h"

class PjctrlUpdateVariant final : public UpdateVariant
{
public:
    using UpdateVariant::UpdateVariant;

    UpdatePhase phase() const override { return phaseOfStep(m_state.stepState); }
    // Standby (then the mode-change wait), the display asked whether it is ready.
    int prepare() override;
    // The package sent, the display's file check polled.
    int upload() override;
    // The update request (then the update-execute wait).
    int start() override;
    // The update result polled.
    int awaitCompletion() override;
    void handleReply(const UpdateReply &reply, const QByteArray &body) override;
    bool retriesNetworkErrors() const override { return true; }
    bool prepareRetry() override;
    // Cancellable until the update request is sent (the default).
    void delayedStep(int kind) override;

private:
    bool sendForm(const char *logName, const QByteArray &verb, const QString &query, const QByteArray &body);
    int sendPackage();
    void fail();
};
