#pragma once
// The table's sort proxy with a filter on top: a text typed by the operator
// matches model, serial number, IP address, asset tag, firmware versions and
// status (letter case ignored; every word must match somewhere), and a switch
// shows only the rows whose last update failed, and a choice by the fleet
// history: displays new since a date, or not seen from that date until this
// session. Filtering only hides rows:
// their ticks stay as they are.

#include "discovery/DisplayRecords.h"
#include "discovery/DisplaySortProxyModel.h"

#include <QDateTime>
#include <QPair>

#include <functional>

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
    bool isFiltering() const { return !m_words.isEmpty() || m_failedOnly || m_seenFilter != SeenFilter::All; }

    enum class SeenFilter { All, NewSince, NotSeenSince };
    // A row's first sighting, and its last one before this session, from the
    // fleet history (invalid when unknown).
    using SeenDates = std::function<QPair<QDateTime, QDateTime>(const DisplayRow &row)>;
    void setSeenDates(SeenDates lookup);
    void setSeenFilter(SeenFilter filter, const QDateTime &since);
    SeenFilter seenFilter() const { return m_seenFilter; }
    // The history's dates changed (a search was recorded).
    void refreshSeenFilter();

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
    SeenFilter m_seenFilter = SeenFilter::All;
    QDateTime m_seenSince;
    SeenDates m_seenDates;
};
