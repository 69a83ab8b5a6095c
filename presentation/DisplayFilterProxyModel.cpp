/*
 * Decides which rows of the display list stay visible: the failed-only switch, the fleet-history
 * date test and the typed words must all accept a row. A changed criterion invalidates the filter
 * before filterChanged is emitted, so listeners already see the new result. The two row queries at
 * the end run the same test directly on list rows, so their answers do not depend on the sort
 * order.
 */
#include "presentation/DisplayFilterProxyModel.h"

#include "lanupdate/UpdateRunTracker.h"
#include "presentation/DisplayListModel.h"

DisplayFilterProxyModel::DisplayFilterProxyModel(QObject *parent) : DisplaySortProxyModel(parent)
{
    setDynamicSortFilter(true);
}

void DisplayFilterProxyModel::setListModel(DisplayListModel *model)
{
    // Set before the source model, because attaching it can lead to filterAcceptsRow calls, and
    // without m_list that test accepts every row.
    m_list = model;
    setSourceModel(model);
}

void DisplayFilterProxyModel::setFilterText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Runs of whitespace collapse first, so "  55   lab " gives the words "55" and "lab", and
    // blank text gives no words and hides nothing.
    m_words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    invalidateFilter();
    emit filterChanged();
}

void DisplayFilterProxyModel::setFailedOnly(bool on)
{
    if (on == m_failedOnly)
        return;
    m_failedOnly = on;
    invalidateFilter();
    emit filterChanged();
}

void DisplayFilterProxyModel::setSeenDates(SeenDates lookup)
{
    m_seenDates = std::move(lookup);
    refreshSeenFilter();
}

void DisplayFilterProxyModel::setSeenFilter(SeenFilter filter, const QDateTime &since)
{
    if (filter == m_seenFilter && since == m_seenSince)
        return;
    m_seenFilter = filter;
    m_seenSince = since;
    invalidateFilter();
    emit filterChanged();
}

void DisplayFilterProxyModel::refreshSeenFilter()
{
    // Under All the dates play no part, so new ones cannot change which rows show.
    if (m_seenFilter == SeenFilter::All)
        return;
    invalidateFilter();
    emit filterChanged();
}

bool DisplayFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid() || !m_list)
        return true;
    const DisplayRow *row = m_list->rowAt(sourceRow);
    if (!row)
        return true;
    if (m_failedOnly && !RowOutcome::lastUpdateFailed(*row))
        return false;
    // An unknown date is invalid and fails either choice. A row first seen exactly at m_seenSince
    // passes NewSince, while one last seen at that moment fails NotSeenSince, whose comparison is
    // strict.
    if (m_seenFilter != SeenFilter::All) {
        const QPair<QDateTime, QDateTime> seen = m_seenDates ? m_seenDates(*row) : QPair<QDateTime, QDateTime>();
        if (m_seenFilter == SeenFilter::NewSince && !(seen.first.isValid() && seen.first >= m_seenSince))
            return false;
        if (m_seenFilter == SeenFilter::NotSeenSince && !(seen.second.isValid() && seen.second < m_seenSince))
            return false;
    }
    if (m_words.isEmpty())
        return true;
    // The line break between fields stops a word from matching across two neighbours; the words
    // themselves contain no whitespace.
    const QString haystack = QStringList{row->modelName, row->serialNumber, row->ipAddress.toString(),
                                         row->ip2Address.isNull() ? QString() : row->ip2Address.toString(),
                                         row->assetTag, row->macAddress, row->currentVersion, row->latestVersion,
                                         m_list->statusText(*row), m_list->availabilityText(*row)}
                                 .join(QLatin1Char('\n'));
    for (const QString &word : m_words) {
        if (!haystack.contains(word, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

QList<int> DisplayFilterProxyModel::shownSourceRows() const
{
    QList<int> rows;
    if (!m_list)
        return rows;
    for (int r = 0; r < m_list->rowCount(); ++r) {
        if (filterAcceptsRow(r, QModelIndex()))
            rows << r;
    }
    return rows;
}

// Reads ticks from the list itself, since a hidden row has no index in the proxy.
int DisplayFilterProxyModel::hiddenTickedCount() const
{
    if (!m_list)
        return 0;
    int hidden = 0;
    for (int r = 0; r < m_list->rowCount(); ++r) {
        const DisplayRow *row = m_list->rowAt(r);
        if (row && row->updateSelected && !filterAcceptsRow(r, QModelIndex()))
            ++hidden;
    }
    return hidden;
}
