/*
 * Offers power, refresh and power-save commands for a table row through two popup menus, and hands
 * each choice on as a signal rather than carrying it out. Both menu handlers translate the clicked
 * view row to a source-model row and keep it in contextMenuTriggeredRow; since exec() blocks, the
 * action's slot runs while that value still holds and emits it. Commands are disabled while the
 * row has an updateEngine.
 */
#include "presentation/MyTableView.h"

#include "discovery/displayListModel.h"
#include "presentation/ThemedIcons.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>

MyTableView::MyTableView(QWidget *parent)
    : QTableView(parent)
{
    // The signal connected below is sent only under this policy; its point is relative to the
    // viewport, as rowAt() expects.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &MyTableView::customMenuRequested);
    // Rows stay in discovery order until the operator clicks a header.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Must follow the reset of the sort indicator: this call sorts immediately by whatever column
    // the indicator shows.
    setSortingEnabled(true);
    setTextElideMode(Qt::ElideRight);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
}

displayListModel *MyTableView::listModel() const
{
    // The view's model may be the list itself or a proxy over it; a second proxy in between would
    // make the final cast give null.
    QAbstractItemModel *viewModel = model();
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(viewModel))
        viewModel = proxy->sourceModel();
    return qobject_cast<displayListModel *>(viewModel);
}

int MyTableView::sourceRowForViewRow(int viewRow) const
{
    QAbstractItemModel *viewModel = model();
    if (!viewModel || viewRow < 0)
        return -1;
    QModelIndex index = viewModel->index(viewRow, 0);
    // The view counts rows in display order but the signals carry list order, so after sorting the
    // two differ and the index has to go through the proxy.
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(viewModel))
        index = proxy->mapToSource(index);
    return index.isValid() ? index.row() : -1;
}

bool MyTableView::rowIsIdle(int sourceRow) const
{
    const displayListModel *list = listModel();
    const PD_LIST_INFO *row = list ? list->rowAt(sourceRow) : nullptr;
    // False for a missing row as well, which leaves the menu's commands disabled.
    return row && !row->updateEngine;
}

bool MyTableView::rowHasPowerSaveCommands(int sourceRow) const
{
    const displayListModel *list = listModel();
    const PD_LIST_INFO *row = list ? list->rowAt(sourceRow) : nullptr;
    // Decides whether the two power-save entries appear at all; for other series they are left
    // out, not greyed out.
    return row && (row->catalogSeries == SERIES_CORVID4 || row->catalogSeries == SERIES_QUADHD);
}

void MyTableView::execMenuAt(QMenu &menu, QPoint viewportPoint)
{
    // Shifts the point from viewport to widget coordinates: with a row header 30 pixels wide and a
    // column header 25 pixels high, (10, 40) becomes (40, 65).
    const QPoint widgetPoint = viewportPoint
        + QPoint(verticalHeader()->width(), horizontalHeader()->height());
    menu.exec(mapToGlobal(widgetPoint));
}

void MyTableView::customMenuRequested(QPoint point)
{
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
                                      this, &MyTableView::refreshTriggered);
    refresh->setIconVisibleInMenu(true);
    menu.addAction(themedIcon(QStringLiteral("power-on")), tr("Power On"),
                   this, &MyTableView::powerOnTriggered);
    menu.addAction(themedIcon(QStringLiteral("power-off")), tr("Power Off"),
                   this, &MyTableView::powerOffTriggered);
    if (rowHasPowerSaveCommands(sourceRow)) {
        menu.addAction(tr("Set \"Power Save Mode\" to \"Auto Power Save\"", "right-click menu"),
                       this, &MyTableView::setPowerSaveToAutoPowerSave);
        menu.addAction(tr("Set \"Power Save Mode\" to \"Auto Standby\"", "right-click menu"),
                       this, &MyTableView::setPowerSaveToAutoStandby);
    }
    // Runs after the optional entries are added, so that a busy row greys out those too.
    for (QAction *action : menu.actions())
        action->setEnabled(enabled);
    execMenuAt(menu, point);
}

void MyTableView::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int viewRow = rowAt(point.y());
    // columnAt() gives the logical column, so the test still finds the power state cell after
    // columns have been moved.
    if (viewRow < 0 || columnAt(point.x()) != displayListModel::ColumnPowerState)
        return;
    const int sourceRow = sourceRowForViewRow(viewRow);
    if (sourceRow < 0)
        return;
    contextMenuTriggeredRow = sourceRow;
    const bool enabled = rowIsIdle(sourceRow);

    QMenu menu(tr("Context menu"), this);
    QAction *on = menu.addAction(themedIcon(QStringLiteral("power-on")),
                                 tr("Power On", "right-click menu"),
                                 this, &MyTableView::powerOnTriggered);
    QAction *off = menu.addAction(themedIcon(QStringLiteral("power-off")),
                                  tr("Power Off", "right-click menu"),
                                  this, &MyTableView::powerOffTriggered);
    on->setEnabled(enabled);
    off->setEnabled(enabled);
    execMenuAt(menu, point);
}

void MyTableView::refreshTriggered()
{
    emit refreshRow(contextMenuTriggeredRow);
}

void MyTableView::powerOnTriggered()
{
    emit requestPowerOn(contextMenuTriggeredRow);
}

void MyTableView::powerOffTriggered()
{
    emit requestPowerOff(contextMenuTriggeredRow);
}

void MyTableView::setPowerSaveToAutoPowerSave()
{
    emit requestSetPowerSaveToAutoPowerSave(contextMenuTriggeredRow);
}

void MyTableView::setPowerSaveToAutoStandby()
{
    emit requestSetPowerSaveToAutoStandby(contextMenuTriggeredRow);
}
