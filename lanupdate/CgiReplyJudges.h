#pragma once
// Judges of the display's replies in the CGI update protocol (also used by the
// pjctrl variant of series 10). The JSON-like replies are read with a key scan,
// not a JSON parser, exactly as the displays' web pages do; every function is
// pure on the reply bytes and the job state.

#include <QByteArray>
#include <optional>

#include "lanupdate/UpdateJobState.h"

struct UpdateJobState;

// Reads values out of a JSON-like reply, each scan continuing where the
// previous one stopped.
class ReplyKeyScanner final
{
public:
    explicit ReplyKeyScanner(const QByteArray &body) : m_body(body) {}
    // Value of the next occurrence of key (quotes included, e.g. "\"upload\"");
    // empty when the key, its colon or the value's end is missing.
    QByteArray next(const QByteArray &key);
    qsizetype position() const { return m_pos; }

private:
    QByteArray m_body;
    qsizetype m_pos = 0;
};

namespace CgiReplyJudges {

// What a judge made of a reply; the judges return these numbers as int.
enum Verdict : int {
    Rejected = -1,   // bad, failed, or nothing to judge
    Pending = 0,     // not yet / still running
    Passed = 1,      // ready / finished
};

// A decimal integer value; false for empty or non-integer text.
bool readInt(const QByteArray &value, int &out);

// The body, with CR and LF removed, is exactly "OK".
bool okCheck(const QByteArray &body);

// File check A for component k (or -1): 1 ready, 0 not yet, -1 bad.
int fileCheckA(const QByteArray &body, int k);

// File check B: judges A from state.firstComponent on, advancing it over the
// selected components while they pass.
int fileCheckB(const QByteArray &body, UpdateJobState &state);

// Update check C from state.currentFile on: 0 still running (progress stored),
// 1 every selected component judged (status 3 or -4 each), -1 nothing to judge.
int updateCheckC(const QByteArray &body, UpdateJobState &state);

// A reply the current step cannot accept: the job and the current component
// end with UPDATE_ERR_HTTP, logged with the step it happened in.
void rejectReply(UpdateJobState &state);

// An update-progress report (AwaitProgress): poll again while a component is
// still running, end complete or failed once every selected component is
// judged, reject anything else (then Finished).
void handleUpdateProgress(const QByteArray &body, UpdateJobState &state);

// First selected component above `after` (pass -1 for the first), or -1.
int nextSelected(const UpdateJobState &state, int after);

// "Not yet" answers without a package, after a failed upload, before the job
// gives up; and how often a display that lost the package gets it again.
constexpr int kMaxNotYetAfterFailedUpload = 30;
constexpr int kMaxReuploads = 2;

// What a "not yet" file check (B gave 0) means after an upload lost to a
// network error: the display may have the package (its check runs: ask
// again), be waiting for one (upload 1: send it again, a bounded number of
// times), or never get anywhere (give up once the bound is reached).
enum class NotYetAfterFailedUpload { AskAgain, Reupload, GiveUp };
NotYetAfterFailedUpload judgeNotYetAfterFailedUpload(const QByteArray &body, UpdateJobState &state);

// Handles a file check B reply (AwaitFileCheck) of the CGI and series-10
// protocols: the next step (ask again, upload again, or passedStep to go on),
// or none when the job ended (failed check or bound reached); logs as it goes.
std::optional<UpdateStep> afterFileCheck(const QByteArray &body, UpdateJobState &state, UpdateStep passedStep);

} // namespace CgiReplyJudges
