#pragma once
// Working with many rows in the display table: the filter bar above it
// (text filter, count of shown rows, "failed only" switch), several rows
// selectable at once, the tick commands of the Action column's header menu,
// export of the whole table to CSV or JSON, and copying the selected rows as
// tab-separated text (Ctrl+C). The window places the bar and the actions;
// the work is here.

#include <QList>
#include <QObject>
#include <QString>

#include "discovery/DisplayRecords.h"
#include "presentation/DisplayFilterProxyModel.h"

#include <QDate>

class DisplayListModel;
class DisplayTableView;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;

class DisplayListTools final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplayListTools)

public:
    DisplayListTools(DisplayRows *rows, DisplayListModel *model, DisplayFilterProxyModel *filter,
                     DisplayTableView *view, QWidget *window);

    // The filter bar; its widgets are named filter_lineEdit, filter_count_label, failed_only_checkBox.
    QWidget *createFilterBar(QWidget *parent);
    QAction *exportAction() const { return m_exportAction; }
    QAction *copyAction() const { return m_copyAction; }
    QMenu *tickMenu() const { return m_tickMenu; }

    // Source rows the commands work on.
    QList<int> shownRows() const;
    QList<int> selectedRows() const; // in view order

    // Tick commands on the shown rows ("Untick all" on every row); rows with a
    // running job or without a check box are left alone. Return the rows changed.
    QList<int> tickNeedingUpdate();
    QList<int> tickFailed();
    QList<int> untickAll();
    QList<int> untickRows(const QList<int> &rows);

    void setFailedOnly(bool on);
    // The fleet-history choice: "All displays", "New since...", "Not seen since..."
    // (each asks for the date); the window puts the menu in its View menu.
    QMenu *seenMenu();
    void setSeenFilter(DisplayFilterProxyModel::SeenFilter filter, const QDate &day);
    void setFilterText(const QString &text);
    QString exportTo(const QString &path) const; // empty on success, else the reason
    QString selectedRowsAsText() const;

public slots:
    void exportDisplayList();   // asks for a file, then exportTo()
    void copySelectedRows();
    void updateCount();

signals:
    void ticksChanged(const QList<int> &rows);
    void statusMessage(const QString &text, int timeoutMs);

private:
    bool askSeenDate(DisplayFilterProxyModel::SeenFilter filter, QDate *day);

    bool canTick(int row) const;
    QList<int> setTicks(const QList<int> &rows, bool ticked);

    DisplayRows *m_rows;
    DisplayListModel *m_model;
    DisplayFilterProxyModel *m_filter;
    DisplayTableView *m_view;
    QWidget *m_window;
    QAction *m_exportAction = nullptr;
    QAction *m_copyAction = nullptr;
    QMenu *m_tickMenu = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QLabel *m_countLabel = nullptr;
    QCheckBox *m_failedOnly = nullptr;
    QString m_lastExportFolder;
    QMenu *m_seenMenu = nullptr;
    QDate m_seenSince = QDate::currentDate().addDays(-30);
};
