#pragma once
// The CGI update protocol of series 3 to 6: standby, delete old file, upload
// the package, wait for the display's file check, update mode, start the
// update of the selected components, poll the result.

#include "lanupdate/UpdateVariant.h"

class CgiUpdateVariant final : public UpdateVariant
{
public:
    using UpdateVariant::UpdateVariant;

    int step() override;
    void handleReply(QNetworkReply *reply, const QByteArray &body) override;
    bool retriesNetworkErrors() const override { return true; }
    bool prepareRetry() override;
    // Until the display is switched to update mode.
    bool cancellable() const override { return m_state.stepState < 10; }

    // The state that sends the failed request again after a network error,
    // or -1 when that request is not retried (shared with series 10).
    static int retryStateFor(int stepState);
    // "1,2,3": 1-based numbers of the selected components.
    static QByteArray componentList(const UpdateJobState &state);

private:
    bool sendCommand(const char *logName, const QString &pathAndQuery, const QByteArray &body);
    bool sendPoll(const char *logName, const QString &pathAndQuery);
    int sendPackage();
    void fail();
};
