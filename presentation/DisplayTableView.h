#pragma once
// The table of detected displays. It carries out no command itself: its two
// menus (right-click on a row, left-click on the Power State cell) emit a
// signal with the display list row, which the main window acts on.

#include <QTableView>

class QMenu;
class DisplayListModel;

class DisplayTableView final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplayTableView)

public:
    explicit DisplayTableView(QWidget *parent = nullptr);

    // Source-model row of the last menu, -1 when the right-click hit no row.
    int contextMenuTriggeredRow = -1;

    // Source-model row of a view row (through the sort proxy), -1 when it has none.
    int sourceRowForViewRow(int viewRow) const;

signals:
    void refreshRow(int contextMenuTriggeredRow);
    void requestPowerOn(int contextMenuTriggeredRow);
    void requestPowerOff(int contextMenuTriggeredRow);
    void requestSetPowerSaveToAutoPowerSave(int contextMenuTriggeredRow);
    void requestSetPowerSaveToAutoStandby(int contextMenuTriggeredRow);
    void requestHistory(int contextMenuTriggeredRow);

public slots:
    void customMenuRequested(QPoint point);
    void refreshTriggered();
    void powerOnTriggered();
    void powerOffTriggered();
    void setPowerSaveToAutoPowerSave();
    void setPowerSaveToAutoStandby();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    DisplayListModel *listModel() const;
    bool rowIsIdle(int sourceRow) const;
    bool rowHasPowerSaveCommands(int sourceRow) const;
    void execMenuAt(QMenu &menu, QPoint viewportPoint);
};
