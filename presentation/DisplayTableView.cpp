/*
 * Turns clicks on a table row into request signals that carry a source-model row. A right-click,
 * or a left-click on the power state cell, finds the view row under the pointer, maps it through
 * the sort proxy, stores it in contextMenuTriggeredRow and opens a menu. The chosen action runs a
 * slot, or a lambda for the history, which reads that stored row back and emits it. The row must
 * therefore be stored before the menu opens.
 */
#include "presentation/DisplayTableView.h"

#include "presentation/DisplayListModel.h"
#include "foundation/ThemedIcons.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>

DisplayTableView::DisplayTableView(QWidget *parent)
    : QTableView(parent)
{
    // With this policy Qt emits customContextMenuRequested instead of calling contextMenuEvent(),
    // so the connection below is what opens the menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DisplayTableView::customMenuRequested);
    // Rows stay in discovery order until the operator clicks a header.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the section the header's indicator names, so the indicator
    // has to be cleared before this call.
    setSortingEnabled(true);
    setTextElideMode(Qt::ElideRight);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
}

// Looks through one proxy at most, and gives null when no model is set or the model underneath is
// of another type; the callers check for that.
DisplayListModel *DisplayTableView::listModel() const
{
    QAbstractItemModel *viewModel = model();
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(viewModel))
        viewModel = proxy->sourceModel();
    return qobject_cast<DisplayListModel *>(viewModel);
}

int DisplayTableView::sourceRowForViewRow(int viewRow) const
{
    QAbstractItemModel *viewModel = model();
    if (!viewModel || viewRow < 0)
        return -1;
    // Column 0 stands for the whole row. If sorting shows source row 5 first, view row 0 gives 5;
    // without a proxy the number comes back unchanged.
    QModelIndex index = viewModel->index(viewRow, 0);
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(viewModel))
        index = proxy->mapToSource(index);
    return index.isValid() ? index.row() : -1;
}

bool DisplayTableView::rowIsIdle(int sourceRow) const
{
    const DisplayListModel *list = listModel();
    const DisplayRow *row = list ? list->rowAt(sourceRow) : nullptr;
    // A row that can't be found counts as busy, so its commands are greyed out rather than
    // offered.
    return row && !row->updateJob;
}

bool DisplayTableView::rowHasPowerSaveCommands(int sourceRow) const
{
    const DisplayListModel *list = listModel();
    const DisplayRow *row = list ? list->rowAt(sourceRow) : nullptr;
    return row && (row->catalogSeries == SERIES_1 || row->catalogSeries == SERIES_2);
}

void DisplayTableView::execMenuAt(QMenu &menu, QPoint viewportPoint)
{
    // Mouse positions are relative to the viewport, which lies inside the headers, while
    // mapToGlobal() expects widget coordinates; without the header sizes the menu would open too
    // far up and left.
    const QPoint widgetPoint = viewportPoint
        + QPoint(verticalHeader()->width(), horizontalHeader()->height());
    menu.exec(mapToGlobal(widgetPoint));
}

void DisplayTableView::customMenuRequested(QPoint point)
{
    // Cleared first, so that a click below the last row does not leave the row of an earlier menu
    // behind.
    contextMenuTriggeredRow = -1;
    const int viewRow = rowAt(point.y());
    if (viewRow < 0)
        return;
    const int sourceRow = sourceRowForViewRow(viewRow);
    if (sourceRow < 0)
        return;
    const bool enabled = rowIsIdle(sourceRow);
    contextMenuTriggeredRow = sourceRow;

    QMenu menu(tr("Context menu"), this);
    QAction *refresh = menu.addAction(themedIcon(QStringLiteral("refresh")),
                                      tr("Refresh display information"),
                                      this, &DisplayTableView::refreshTriggered);
    refresh->setIconVisibleInMenu(true);
    menu.addAction(themedIcon(QStringLiteral("power-on")), tr("Power On"),
                   this, &DisplayTableView::powerOnTriggered);
    menu.addAction(themedIcon(QStringLiteral("power-off")), tr("Power Off"),
                   this, &DisplayTableView::powerOffTriggered);
    if (rowHasPowerSaveCommands(sourceRow)) {
        menu.addAction(tr("Set \"Power Save Mode\" to \"Auto Power Save\"", "right-click menu"),
                       this, &DisplayTableView::setPowerSaveToAutoPowerSave);
        menu.addAction(tr("Set \"Power Save Mode\" to \"Auto Standby\"", "right-click menu"),
                       this, &DisplayTableView::setPowerSaveToAutoStandby);
    }
    // Only the actions added so far are switched, which is why the history entry is added after
    // this loop.
    for (QAction *action : menu.actions())
        action->setEnabled(enabled);
    // Reading the history is fine while the display is busy.
    menu.addSeparator();
    QAction *history = menu.addAction(tr("Show history of this display..."), this,
                                      [this] { emit requestHistory(contextMenuTriggeredRow); });
    history->setObjectName(QStringLiteral("actionShow_display_history"));
    execMenuAt(menu, point);
}

void DisplayTableView::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first so that selection is handled before the menu, whose exec() does
    // not return until it closes.
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int viewRow = rowAt(point.y());
    if (viewRow < 0 || columnAt(point.x()) != DisplayListModel::ColumnPowerState)
        return;
    const int sourceRow = sourceRowForViewRow(viewRow);
    if (sourceRow < 0)
        return;
    contextMenuTriggeredRow = sourceRow;
    const bool enabled = rowIsIdle(sourceRow);

    QMenu menu(tr("Context menu"), this);
    QAction *on = menu.addAction(themedIcon(QStringLiteral("power-on")),
                                 tr("Power On", "right-click menu"),
                                 this, &DisplayTableView::powerOnTriggered);
    QAction *off = menu.addAction(themedIcon(QStringLiteral("power-off")),
                                  tr("Power Off", "right-click menu"),
                                  this, &DisplayTableView::powerOffTriggered);
    on->setEnabled(enabled);
    off->setEnabled(enabled);
    execMenuAt(menu, point);
}

void DisplayTableView::refreshTriggered()
{
    emit refreshRow(contextMenuTriggeredRow);
}

void DisplayTableView::powerOnTriggered()
{
    emit requestPowerOn(contextMenuTriggeredRow);
}

void DisplayTableView::powerOffTriggered()
{
    emit requestPowerOff(contextMenuTriggeredRow);
}

void DisplayTableView::setPowerSaveToAutoPowerSave()
{
    emit requestSetPowerSaveToAutoPowerSave(contextMenuTriggeredRow);
}

void DisplayTableView::setPowerSaveToAutoStandby()
{
    emit requestSetPowerSaveToAutoStandby(contextMenuTriggeredRow);
}
