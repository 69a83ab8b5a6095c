#pragma once
// Re-reads a display after a LAN update reported success and judges whether it
// really runs the release it was sent.
//
//   auto *verifier = new PostUpdateVerifier(parent);
//   VerificationTarget target;
//   target.address = row.ipAddress;          // control link, TCP 7142
//   target.seriesByUdp = row.seriesByUdp;    // chooses the version requests
//   target.expectedVersion = row.latestVersion;
//   target.restartWaitSecs = PostUpdateVerifier::restartWaitSecs(row.updateViaHTTPDurationSecs);
//   connect(verifier, &PostUpdateVerifier::finished, ..., [](const VerificationResult &r) { r.text(); });
//   verifier->start(target);
//
// Sequence: wait restartWaitSecs (the display restarts into its new firmware),
// then query model, serial, power and versions with DisplayQuery (which retries
// its own connection and requests). While the display does not answer (or
// answers without a version, as some do while still booting), wait
// retryIntervalMs and ask again, `attempts` queries in all. Exactly one
// finished() per start(): Verified, VersionMismatch (the display answered with
// another version) or NotVerified (no usable answer after the last attempt).
// cancel() stops a verification without finished().
//
// Widget-free; the waits come from Timing so tests can shorten them.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include "discovery/DisplayQuery.h"
#include "discovery/DisplayRecords.h"

class QTimer;

// What to re-read and what to expect.
struct VerificationTarget
{
    QHostAddress address;          // the display's control address
    QHostAddress secondAddress;    // passed on to the query; usually null
    quint16 port = 7142;
    int seriesByUdp = 0;           // newer series answer other version requests
    QString expectedVersion;       // the release version the display was sent
    int restartWaitSecs = 60;      // see restartWaitSecs()
};

enum class VerificationOutcome {
    Verified,         // the display reports the expected version
    VersionMismatch,  // it answered, with another version
    NotVerified,      // no answer (or no version) after its restart
};

struct VerificationResult
{
    VerificationOutcome outcome = VerificationOutcome::NotVerified;
    QString expectedVersion;
    QString reportedVersion;       // empty for NotVerified
    DisplayQueryReply reply;       // the last answer (result != 0 when none came)
    int attempts = 0;              // queries made

    bool isVerified() const { return outcome == VerificationOutcome::Verified; }
    // "Verified: 3.52", "Version mismatch: expected 3.52, display reports 3.40",
    // "Not verified: display did not answer after restart" (translated).
    QString text() const;
};
Q_DECLARE_METATYPE(VerificationResult)

class PostUpdateVerifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostUpdateVerifier)

public:
    struct Timing
    {
        int restartWaitMs = -1;     // >= 0 replaces the target's restartWaitSecs (tests)
        int retryIntervalMs = 20000;// pause between two queries that got no answer
        int attempts = 4;           // queries in all
        DisplayQuery::Timing query; // the query's own waits
    };

    // Restart waits derived from the catalog's update duration for the series:
    // never below kMinimumRestartWaitSecs, never above kMaximumRestartWaitSecs.
    static constexpr int kMinimumRestartWaitSecs = 30;
    static constexpr int kMaximumRestartWaitSecs = 180;
    static int restartWaitSecs(int catalogUpdateDurationSecs);

    // Request bits of the re-read for a display of this UDP series.
    static quint32 requestFlags(int seriesByUdp);

    // Judges one answer. A failed query or an answer without any version gives
    // NotVerified; the caller decides whether to ask again.
    static VerificationResult judge(const QString &expectedVersion, const DisplayQueryReply &reply);

    explicit PostUpdateVerifier(QObject *parent = nullptr);
    ~PostUpdateVerifier() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    const Timing &timing() const { return m_timing; }

    void start(const VerificationTarget &target);
    void cancel();
    bool isRunning() const { return m_running; }
    // Milliseconds until the first query (0 once querying), for progress texts.
    int remainingRestartWaitMs() const;

signals:
    void queryStarted(int attempt);   // 1-based
    void finished(const VerificationResult &result);

private:
    void startQuery();
    void onQueryResult(const DisplayQueryReply &reply);

    Timing m_timing;
    VerificationTarget m_target;
    QTimer *m_waitTimer = nullptr;
    QPointer<DisplayQuery> m_query;
    QElapsedTimer m_waitClock;
    int m_firstWaitMs = 0;
    int m_attempt = 0;
    bool m_running = false;
    bool m_querying = false;
};
