#pragma once
// The multipart-upload protocol of series 1 and 2: each selected component
// file goes up in one multipart POST, in a fixed order; the display applies it
// by itself. Replies and the upload wait drive the sequence, not the tick.

#include "lanupdate/UpdateVariant.h"

class MultipartUploadVariant final : public UpdateVariant
{
public:
    using UpdateVariant::UpdateVariant;

    // The display writes each file as it arrives: everything is the upload.
    UpdatePhase phase() const override { return UpdatePhase::Upload; }
    int upload() override { return uploadNext(); }
    bool stepsOnEveryTick() const override { return false; }
    bool storesOwnStatus() const override { return true; }
    void handleReply(const UpdateReply &reply, const QByteArray &body) override;
    void waitFinished() override;
    // The display writes each file as it arrives: only before the first upload.
    bool cancellable() const override { return m_state.currentFile == -1; }

    // Reply outcome: Written (0), StillWriting (3, wait), Refused (-1) for anything else.
    enum ReplyOutcome : int { Written = 0, StillWriting = 3, Refused = -1 };
    static int replyOutcome(const QByteArray &body);
    // Upload time-out in seconds for a series and a position of the order.
    static int uploadTimeoutSecs(int series, int position);

private:
    int uploadNext();
};
