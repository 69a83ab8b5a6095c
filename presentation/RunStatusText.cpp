#include "presentation/RunStatusText.h"

#include <QCoreApplication>

#include "lanupdate/UpdateStatus.h"

namespace RunStatusText {

Counts count(const DisplayRows &rows)
{
    Counts c;
    for (const DisplayRow &row : rows) {
        if (row.updateState == UPDATE_RUNNING)
            ++c.running;
        else if (row.updateState == UPDATE_QUEUED)
            ++c.queued;
        else if (row.verifyState == VERIFY_WAITING_FOR_RESTART)
            ++c.restarting;
        else if (row.verifyState == VERIFY_READING_AGAIN)
            ++c.reading;
    }
    return c;
}

QString during(const Counts &c, int remainingSecs)
{
    QStringList parts;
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
