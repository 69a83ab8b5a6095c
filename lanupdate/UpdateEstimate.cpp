/*
 * Estimates how long an update run takes by simulating its slots: each slot holds a sum of
 * seconds, and the fullest slot gives the answer. Only rows accepted by inRun count, so a row
 * without a known duration adds nothing.
 */
#include "lanupdate/UpdateEstimate.h"

#include <QVector>
#include <algorithm>
#include <limits>

#include "lanupdate/UpdateStatus.h"

namespace UpdateEstimate {

namespace {
bool inRun(const DisplayRow &row)
{
    return row.updateSelected && row.downloadState == ROW_DOWNLOADED && row.updateViaHTTPDurationSecs > 0;
}

void addToLightestSlot(QVector<qint64> &totals, int seconds)
{
    auto lightest = std::min_element(totals.begin(), totals.end()); // first one on ties
    *lightest += seconds;
}

int largest(const QVector<qint64> &totals)
{
    // Needs at least one slot, which both callers ensure by raising the limit to 1. Overdue totals
    // below zero are reported as 0.
    const qint64 most = *std::max_element(totals.begin(), totals.end());
    return int(qBound<qint64>(0, most, qint64(std::numeric_limits<int>::max())));
}
} // namespace

// With a limit of 2, a row expected to take 300 s that has run for 100 s, and queued rows of 120 s
// and 60 s, the slots go from 200 and 0 to 200 and 180, so the result is 200.
int remainingEstimate(const DisplayRows &rows, int simultaneousUpdateLimit)
{
    QVector<qint64> totals(qMax(simultaneousUpdateLimit, 1), 0);
    int next = 0;
    for (const DisplayRow &row : rows) {
        if (!inRun(row) || row.updateState != UPDATE_RUNNING)
            continue;
        if (next < totals.size()) {
            const qint64 elapsed = row.updateTimer.isValid() ? row.updateTimer.elapsed() / 1000 : 0;
            totals[next] += row.updateViaHTTPDurationSecs - elapsed; // negative when overdue
        }
        ++next;
    }
    for (const DisplayRow &row : rows) {
        if (inRun(row) && row.updateState == UPDATE_QUEUED)
            addToLightestSlot(totals, row.updateViaHTTPDurationSecs);
    }
    return largest(totals);
}

int confirmationEstimate(const DisplayRows &rows, int simultaneousUpdateLimit)
{
    QVector<qint64> totals(qMax(simultaneousUpdateLimit, 1), 0);
    for (const DisplayRow &row : rows) {
        if (inRun(row))
            addToLightestSlot(totals, row.updateViaHTTPDurationSecs);
    }
    return largest(totals);
}

} // namespace UpdateEstimate
