#pragma once
// The multipart-upload protocol of series 1 and 2: each selected component
// file goes up in one multipart POST, in a fixed order; the display applies it
// by itself. Replies and the upload wait drive the sequence, not the tick.

#include "lanupdate/UpdateVariant.h"

class MultipartUploadVariant final : public UpdateVariant
{
public:
    using UpdateVariant::UpdateVariant;

    int step() override { return uploadNext(); }
    bool stepsOnEveryTick() const override { return false; }
    bool storesOwnStatus() const override { return true; }
    void handleReply(QNetworkReply *reply, const QByteArray &body) override;
    void waitFinished() override;
    // The display writes each file as it arrives: only before the first upload.
    bool cancellable() const override { return m_state.currentFile == -1; }

    // Reply outcome: 0 written, 3 still writing (wait), -1 anything else.
    static int replyOutcome(const QByteArray &body);
    // Upload time-out in seconds for a series and a position of the order.
    static int uploadTimeoutSecs(int series, int position);

private:
    int uploadNext();
};
