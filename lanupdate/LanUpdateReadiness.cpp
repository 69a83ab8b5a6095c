/*
 * Finds the ticked displays that keep a LAN update from starting and words them for the operator.
 * blockers() stores list indexes, which explanation() turns back into IP addresses, so both must
 * be given the same rows in the same order.
 */
#include "lanupdate/LanUpdateReadiness.h"

#include <QCoreApplication>

namespace LanUpdateReadiness {

QList<Blocker> blockers(const DisplayRows &rows, bool enableHttpServerAutomatically)
{
    QList<Blocker> out;
    for (int i = 0; i < rows.size(); ++i) {
        const DisplayRow &row = rows.at(i);
        if (!row.updateSelected)
            continue;
        // The first matching reason wins, and power and HTTP server count only when commState is
        // 0. A row with commState 2 and its power off is reported as unreachable only.
        QString reason;
        if (row.commState == 1)
            reason = QCoreApplication::translate("LanUpdateReadiness", "no answer");
        else if (row.commState == 2)
            reason = QCoreApplication::translate("LanUpdateReadiness", "update address unreachable");
        else if (row.commState != 0)
            reason = QCoreApplication::translate("LanUpdateReadiness", "no answer");
        else if (row.needPowerOnToUpdateViaHTTP != 0 && row.powerState != 1)
            reason = QCoreApplication::translate("LanUpdateReadiness", "power is not on");
        else if (!enableHttpServerAutomatically && row.httpServerModeVcp == 1)
            reason = QCoreApplication::translate("LanUpdateReadiness", "HTTP server disabled");
        if (!reason.isEmpty())
            out.append(Blocker{i, reason});
    }
    return out;
}

QString explanation(const DisplayRows &rows, const QList<Blocker> &list, int listed)
{
    if (list.isEmpty())
        return QString();
    QStringList named;
    for (int i = 0; i < list.size() && i < listed; ++i) {
        const Blocker &b = list.at(i);
        // An index outside the rows gives an empty address instead of an access past the end.
        const QString who = b.row >= 0 && b.row < rows.size() ? rows.at(b.row).ipAddress.toString() : QString();
        named << QCoreApplication::translate("LanUpdateReadiness", "%1 (%2)", "1=IP address 2=reason").arg(who, b.reason);
    }
    QString names = named.join(QLatin1String(", "));
    // With 7 blockers and a limit of 5, five are named, "and 2 more" follows, and the sentence
    // below still counts 7.
    if (list.size() > listed)
        names = QCoreApplication::translate("LanUpdateReadiness", "%1 and %2 more", "1=list 2=count")
                    .arg(names)
                    .arg(list.size() - listed);
    return QCoreApplication::translate("LanUpdateReadiness", "%n ticked display(s) cannot be updated via LAN: %1",
                                       "1=addresses with reasons", int(list.size()))
        .arg(names);
}

} // namespace LanUpdateReadiness
