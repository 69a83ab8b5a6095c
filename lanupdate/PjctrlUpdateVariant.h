#pragma once
// The pjctrl update protocol of series 10: the CGI procedure under "/pjctrl",
// with a 10 s pause after the standby and after the update request, and the
// CGI reply judges.

#include "lanupdate/UpdateVariant.h"

class PjctrlUpdateVariant final : public UpdateVariant
{
public:
    using UpdateVariant::UpdateVariant;

    int step() override;
    void handleReply(QNetworkReply *reply, const QByteArray &body) override;
    bool retriesNetworkErrors() const override { return true; }
    bool prepareRetry() override;
    // Until the update request is sent.
    bool cancellable() const override { return m_state.stepState < 12; }
    void delayedStep(int kind) override;

private:
    bool sendForm(const char *logName, const QByteArray &verb, const QString &query, const QByteArray &body);
    int sendPackage();
    void fail();
};
