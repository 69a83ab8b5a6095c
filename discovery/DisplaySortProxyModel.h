#pragma once
// Sort proxy between the display list model and the table view: texts that
// are IPv4 addresses compare as numbers (10.0.0.9 before 10.0.0.10), all
// other texts locale-aware.

#include <QSortFilterProxyModel>

class DisplaySortProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplaySortProxyModel)

public:
    explicit DisplaySortProxyModel(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
