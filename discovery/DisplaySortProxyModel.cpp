/*
 * Decides the row order of the sorted display table: strings that both parse as IPv4 addresses are
 * ordered by their 32-bit value, other strings by locale, and non-string values by the base class.
 */
#include "discovery/DisplaySortProxyModel.h"

#include <QHostAddress>
#include <QRegularExpression>

DisplaySortProxyModel::DisplaySortProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool DisplaySortProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant leftValue = sourceModel()->data(left, Qt::DisplayRole);
    const QVariant rightValue = sourceModel()->data(right, Qt::DisplayRole);
    if (leftValue.typeId() != QMetaType::QString)
        return QSortFilterProxyModel::lessThan(left, right);

    const QString leftText = leftValue.toString();
    const QString rightText = rightValue.toString();
    static const QRegularExpression ipv4Pattern(
        QStringLiteral("(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})"));
    if (ipv4Pattern.match(leftText).hasMatch() && ipv4Pattern.match(rightText).hasMatch()) {
        const QHostAddress leftAddress(leftText);
        const QHostAddress rightAddress(rightText);
        bool leftIsIPv4 = false;
        bool rightIsIPv4 = false;
        const quint32 leftNumber = leftAddress.toIPv4Address(&leftIsIPv4);
        const quint32 rightNumber = rightAddress.toIPv4Address(&rightIsIPv4);
        if (!leftAddress.isNull() && !rightAddress.isNull() && leftIsIPv4 && rightIsIPv4)
            return leftNumber < rightNumber;
    }
    return QString::localeAwareCompare(leftText, rightText) < 0;
}
