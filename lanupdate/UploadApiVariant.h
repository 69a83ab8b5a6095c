#pragma once
// The upload-API protocol of series 11: power-save preparation, permission to
// upload, the HTTP server switch, the start of the update and its progress go
// over the display control link; the firmware goes to "/upload" guarded by a
// per-upload key made from the display's challenge.

#include <QString>

#include "lanupdate/UpdateVariant.h"

class UploadApiVariant final : public UpdateVariant
{
public:
    static constexpr quint16 kControlPort = 7142;

    using UpdateVariant::UpdateVariant;

    UpdatePhase phase() const override;
    // Power-save state read (and set to normal), permission and the display's
    // challenge asked for, the HTTP server checked (and switched on).
    int prepare() override;
    // The firmware posted to "/upload".
    int upload() override;
    // The HTTP server switched off again when the job switched it on: after
    // the upload, and before the job ends when something failed.
    int restore() override;
    // The start of the update asked for.
    int start() override;
    // The progress polled on every tick until the display reports the end.
    int awaitCompletion() override;
    void handleReply(const UpdateReply &reply, const QByteArray &body) override;
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal) override;
    void uploadError(int code, const QString &errorText) override;
    void controlResult(const DisplayQueryReply &reply) override;
    bool handlesErrorReplies() const override { return true; }
    bool takeOverTimeout() override;
    // Until the update is started, as long as the job has not switched the
    // display's web server on (that has to be undone first).
    bool cancellable() const override;

    // Lowercase hex MD5 of the key word, the challenge as four hex digits and a line feed.
    static QByteArray uploadKey(const QString &keyWord, int challenge);
    // The eight-character word shared with the displays: setting "Upload Key Word"
    // in the group "Settings", "ARBXUPLD" unless set.
    static QString uploadKeyWord();

private:
    void request(int timeoutSecs, quint32 bits, const char *text, ApiStep next);
    int startUpload();
    void failWith(int code, const char *text = nullptr);
    void log(const QString &text) const;
    void progress(int percent);
    // Ends the job with code; when the job switched the display's HTTP
    // server on and has not switched it off yet, that comes first.
    void endJob(int code, const char *text = nullptr);
    void noteServerLeftOn();

    int m_endCode = 0;            // code the job ends with once the server is off again
    bool m_restoring = false;     // switching the server back off before ending
    bool m_pollPending = false;      // a progress poll has not been answered yet
    int m_powerSaveModeVcpRead = -2; // power-save mode parameter as read before setting it
};
