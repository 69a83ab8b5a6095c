#pragma once
// The History view: every display the history knows, with the timeline of
// one display (first seen, moves, versions, its runs), and every run with
// its rows and report files. Opened from the View menu and from the table's
// context menu (on that display). Reads only; the history is written by the
// front ends' recorder.

#include <QDateTime>
#include <QDialog>

class HistoryDatabase;
class QComboBox;
class QDateEdit;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class HistoryDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryDialog)

public:
    // history may be null (no history this time): the dialog says so.
    HistoryDialog(HistoryDatabase *history, const QString &unavailableReason, QWidget *parent = nullptr);

    // Shows the display with this identity (model and serial, else MAC) and its timeline.
    bool selectDisplay(const QString &model, const QString &serial, const QString &mac);
    // Shows this run's rows and report files on the Runs page.
    bool selectRun(qint64 runId);
    void reload();

    // "All displays", "New since", "Not seen since" (the date edit beside it).
    enum SeenFilter { AllDisplays = 0, NewSince = 1, NotSeenSince = 2 };
    void setSeenFilter(SeenFilter filter, const QDate &date);

private:
    void fillDisplays();
    void fillRuns();
    void showTimeline(QTreeWidgetItem *item);
    void showRun(QTreeWidgetItem *item);

    HistoryDatabase *m_history;
    QTabWidget *m_tabs = nullptr;
    QComboBox *m_seenCombo = nullptr;
    QDateEdit *m_sinceEdit = nullptr;
    QTreeWidget *m_displays = nullptr;
    QTreeWidget *m_timeline = nullptr;
    QTreeWidget *m_runs = nullptr;
    QTreeWidget *m_runRows = nullptr;
    QLabel *m_reportFiles = nullptr;
    QLabel *m_status = nullptr;
};

// A display's last update for the panel: "2026-12-18 10:20, 3.40 → 3.52, verified";
// empty when the history does not know the display.
QString lastUpdateLine(HistoryDatabase *history, const QString &model, const QString &serial, const QString &mac);
