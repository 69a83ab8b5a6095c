// libFuzzer entry for the judges of the displays' update replies: every body
// is judged by each check (the CGI and pjctrl judges and the series-9 reports
// with their comments and trailing commas) from a state chosen by the first
// bytes, and the state must stay inside its bounds.
#include "lanupdate/CgiReplyJudges.h"
#include "lanupdate/ChunkedPjctrlVariant.h"
#include "lanupdate/UpdateJobState.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {
void checkBounds(const UpdateJobState &state)
{
    if (state.firstComponent < -1 || state.firstComponent > kUpdateComponents)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const quint8 selection = data[0];
    const int start = data[1] % (kUpdateComponents + 1) - 1;
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    auto fresh = [&] {
        UpdateJobState state;
        for (int k = 0; k < kUpdateComponents; ++k)
            state.componentSelected[size_t(k)] = selection & (1u << k);
        state.firstComponent = start;
        state.currentFile = qMax(start, 0);
        return state;
    };

    int value = 0;
    (void)CgiReplyJudges::readInt(body, value);
    (void)CgiReplyJudges::okCheck(body);
    for (int k = -1; k < kUpdateComponents; ++k) {
        const int r = CgiReplyJudges::fileCheckA(body, k);
        if (r < -1 || r > 1)
            __builtin_trap();
    }
    UpdateJobState b = fresh();
    const int rb = CgiReplyJudges::fileCheckB(body, b);
    if (rb < -1 || rb > 1)
        __builtin_trap();
    checkBounds(b);
    UpdateJobState c = fresh();
    const int rc = CgiReplyJudges::updateCheckC(body, c);
    if (rc < -1 || rc > 1)
        __builtin_trap();
    checkBounds(c);
    UpdateJobState p = fresh();
    CgiReplyJudges::handleUpdateProgress(body, p);
    checkBounds(p);
    UpdateJobState d = fresh();
    const int rd = ChunkedPjctrlVariant::fileCheckD(body, d);
    if (rd < -1 || rd > 1)
        __builtin_trap();
    checkBounds(d);
    UpdateJobState e = fresh();
    (void)ChunkedPjctrlVariant::updateCheckE(body, e);
    checkBounds(e);
    for (int k = 0; k < kUpdateComponents; ++k) {
        if (e.componentProgress[size_t(k)] < -1 || e.componentProgress[size_t(k)] > 100)
            __builtin_trap();
    }
    return 0;
}
