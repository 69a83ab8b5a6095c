/*
 * Sums up the rows of an update run and words the result for display. count() sorts rows into four
 * groups, during() turns those counts and a time estimate into sentences, and finished() wraps a
 * summary the caller supplies; nothing is kept between calls.
 */
#include "presentation/RunStatusText.h"

#include <QCoreApplication>

namespace RunStatusText {

namespace {
constexpr int kVerifyWaiting = 1;
constexpr int kVerifyReading = 5;
} // namespace

Counts count(const DisplayRows &rows)
{
    Counts c;
    for (const DisplayRow &row : rows) {
        // The update state is tested first, so a row is counted once at most: updateState 2 with
        // verifyState 5 is running, not reading.
        if (row.updateState == 2)
            ++c.running;
        else if (row.updateState == 1)
            ++c.queued;
        else if (row.verifyState == kVerifyWaiting)
            ++c.restarting;
        else if (row.verifyState == kVerifyReading)
            ++c.reading;
    }
    return c;
}

QString during(const Counts &c, int remainingSecs)
{
    QStringList parts;
    // One nonzero count brings both sentences, so the other can report zero displays.
    if (c.running > 0 || c.queued > 0) {
        parts << QCoreApplication::translate("ArbenixWindow", "Updating firmware on %n display(s) via LAN.", nullptr,
                                             c.running);
        parts << QCoreApplication::translate("ArbenixWindow", "%n display(s) are queued.", nullptr, c.queued);
    }
    if (c.waitingForReRead() > 0) {
        parts << QCoreApplication::translate("ArbenixWindow",
                                             "%n display(s) are waiting for their restart and re-read.", nullptr,
                                             c.waitingForReRead());
    }
    QString text = parts.join(QLatin1Char(' '));
    if (c.running > 0 || c.queued > 0) {
        // Negative estimates show as 00:00. Minutes are not split into hours: 3725 seconds give
        // 62:05.
        const int t = qMax(0, remainingSecs);
        text += QCoreApplication::translate("ArbenixWindow", " Total estimated time remaining: %1:%2", "1=minutes 2=seconds")
                    .arg(t / 60, 2, 10, QLatin1Char('0'))
                    .arg(t % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

QString finished(const QString &summary)
{
    return QCoreApplication::translate("ArbenixWindow", "Update finished: %1", "1=what the run did, e.g. 3 updated and verified")
        .arg(summary);
}

} // namespace RunStatusText
