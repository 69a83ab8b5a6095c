#pragma once
// The pjctrl update protocol of series 9: bare requests with a cache-busting
// UUID, the package announced by size and sent in chunks of 512000 bytes, and
// JSON result reports. Chunks are read from disk one at a time.

#include <QFile>

#include "lanupdate/UpdateVariant.h"

class QJsonObject;

class ChunkedPjctrlVariant final : public UpdateVariant
{
public:
    static constexpr qint64 kChunkBytes = 512000;

    using UpdateVariant::UpdateVariant;

    UpdatePhase phase() const override { return phaseOfStep(m_state.stepState); }
    // Standby, the display asked whether it is ready.
    int prepare() override;
    // The package announced by size and sent in chunks, the file check polled.
    int upload() override;
    // The update request.
    int start() override;
    // The update result polled; the end reported once it finished.
    int awaitCompletion() override;
    void handleReply(const UpdateReply &reply, const QByteArray &body) override;
    // Cancellable until the update request is sent (the default).

    // The report with line comments and trailing commas removed, as an object
    // (empty when it does not parse).
    static QJsonObject cleanJson(const QByteArray &body);
    // File check D: 0 not done, 1 every selected component passed, -1 error.
    static int fileCheckD(const QByteArray &body, UpdateJobState &state);
    // Update check E: 0 running, 1 finished, -1 a component failed.
    static int updateCheckE(const QByteArray &body, UpdateJobState &state);

private:
    bool sendBare(const char *logName, const QByteArray &verb, const QString &query, const QByteArray &body);
    int sendSizeOrChunk();

    QFile m_file;
    qint64 m_fileSize = 0;
};
