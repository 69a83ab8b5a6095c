#pragma once
// The table's sort proxy with a filter on top: a text typed by the operator
// matches model, serial number, IP address, asset tag, firmware versions and
// status (letter case ignored; every word must match somewhere), and a switch
// shows only the rows whose last update failed. Filtering only hides rows:
// their ticks stay as they are.

#include "discovery/DisplaySortProxyModel.h"

class DisplayListModel;

class DisplayFilterProxyModel final : public DisplaySortProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplayFilterProxyModel)

public:
    explicit DisplayFilterProxyModel(QObject *parent = nullptr);

    void setListModel(DisplayListModel *model);
    void setFilterText(const QString &text);
    QString filterText() const { return m_text; }
    void setFailedOnly(bool on);
    bool failedOnly() const { return m_failedOnly; }
    bool isFiltering() const { return !m_words.isEmpty() || m_failedOnly; }

    // Source rows (display list indexes) the filter shows, in source order.
    QList<int> shownSourceRows() const;
    // Ticked rows the filter hides.
    int hiddenTickedCount() const;

signals:
    void filterChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DisplayListModel *m_list = nullptr;
    QString m_text;
    QStringList m_words;
    bool m_failedOnly = false;
};
