#pragma once
// The application's only top-level window. It owns the display rows and
// conducts: searches and per-display commands run in SearchController, the
// table in DisplayListModel / DisplayTableView, the page in descriptionHtml.
// This class wires them, keeps the controls' enabling rules (updateUi) and
// holds the slot names the forms and the other units connect to.

#include "discovery/DisplayRecords.h"
#include "lanupdate/UpdateRollout.h"
#include "presentation/PanelHtml.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QMainWindow>
#include <QModelIndex>
#include <QUrl>
#include <memory>

class CatalogLoader;
class FirmwareCacheController;
class DisplaySearchUDP;
struct FirmwareDatabase;
class LanInterfaceList;
class DisplaySortProxyModel;
class QCloseEvent;
class QLabel;
class ElidedLabel;
class QMenu;
class QPushButton;
class QTimer;
class SearchController;
class PowerSaveChanger;
class UpdateConfirmation;
class UpdateQueue;
class DisplayListModel;
class DisplayFilterProxyModel;
class DisplayListTools;
class UpdateRunTracker;
class HistoryController;
struct RunSummary;

namespace Ui {
class ArbenixWindow;
}

class ArbenixWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArbenixWindow)
    friend class tst_MainWindow;
    friend class UpdateUiBench;

public:
    explicit ArbenixWindow(QWidget *parent = nullptr);
    ~ArbenixWindow() override;

    Q_INVOKABLE int GetPDListSize() const;
    Q_INVOKABLE QString GetUserAgentString() const;

    // The table's selected row as an index of the display list, -1 for none.
    int selectedSourceRow() const;
    // The information panel's page for a display list row (-1 for none).
    QString descriptionHtml(int sourceRow) const;

    // Read-only views for the units the window hosts and for tests.
    const DisplayRows &displayRows() const { return m_rows; }
    SearchController *searchController() const { return m_search; }
    UpdateQueue *updateQueue() const { return m_updateQueue; }
    const FirmwareDatabase &catalog() const;
    CatalogLoader *catalogLoader() const { return m_catalogLoader; }
    FirmwareCacheController *firmwareDownloads() const { return m_downloads; }
    bool isCatalogAvailable() const { return m_catalogAvailable; }
    bool isBusyCursorShown() const { return m_busyCursorShown; }
    QList<QHostAddress> targetAddresses() const { return m_targetAddressList; }
    QString cacheFolder() const { return m_cacheFolderPath; }
    UpdateRunTracker *runTracker() const { return m_runTracker; }
    DisplayListTools *listTools() const { return m_listTools; }
    DisplayFilterProxyModel *displayFilter() const { return m_filter; }
    HistoryController *history() const { return m_history; }
    // What keeps "Update firmware via LAN" disabled for the ticked rows; empty when nothing does.
    QString lanUpdateBlockReason() const { return m_blockReason; }

signals:
    void rowUpdated(int row);
    void addRow(int newCount);
    void resetAll();

public slots:
    void updateUi(bool updateDescription = true);
    void selectionCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    void itemMenuAboutToShow();

    // File, View and Tools menus
    void on_actionExit_X_triggered();
    void on_actionLog_triggered();
    void on_actionRefreshSelected_triggered();
    void on_actionRefreshAll_triggered();
    void on_actionShow_Asset_Tag_column_toggled(bool arg1);
    void on_actionShow_MAC_Address_column_toggled(bool arg1);
    void on_actionThemeSystem_triggered();
    void on_actionThemeLight_triggered();
    void on_actionThemeDark_triggered();
    void on_actionOpen_firmware_download_folder_triggered();
    void on_deselect_all_pushButton_clicked();
    void on_actionOption_T_triggered();
    void on_actionVersion_A_triggered();
    void on_actionView_README_triggered();
    void on_actionConfigureAdvanced_search_network_triggered();

    // Search and display commands
    void on_pushButtonSearch_clicked();
    void on_actionBroadcast_triggered();
    void on_actionAdvanced_network_search_triggered();
    void startConfiguredSearch();
    void startSearch(bool forceBroadcast);
    void onDiscoveryAnswer(DiscoveryAnswer discoveryAnswer);
    void onSearchFinished();
    void onQueryResult(DisplayQueryReply queryReply);
    void onCommandResult(DisplayQueryReply queryReply);
    void refreshRow(int row);
    void requestPowerOn(int row);
    void requestPowerOff(int row);
    void requestAutoPowerSave(int row);
    void requestAutoStandby(int row);
    void evaluateFirmwareAvailability(bool autoSelect);

    // Catalog and application update check
    void downloadJsonData();
    void jsonHandlerStatusChanged(int instance, int status);
    void jsonHandlerprogressChanged(int instance, int m_progressValue, int m_progressTotal,
                                    QString m_progressMessage);
    void checkForApplicationUpdates(bool showMessageIfNoNewer);
    void checkForApplicationUpdatesNoMessageIfNewer();
    void on_actionCheck_for_updates_triggered();

    // Firmware cache and downloads
    void on_download_pushButton_clicked();
    void on_create_usb_drive_pushButton_clicked();
    void on_actionCreate_USB_drive_for_another_model_triggered();
    void on_actionDownload_firmware_for_offline_use_triggered();
    void on_actionClear_downloaded_firmware_files_triggered();
    void on_actionCreat_file_hash_triggered();
    void cancelDownloads();

    // LAN update queue (the work is in lanupdate/: confirmation, power-save
    // preparation, queue and scheduler)
    void confirmFirmwareUpdate();
    void startUpdateRun();
    void onQueueTick();
    void on_actionCancel_all_queued_updates_via_LAN_triggered();
    void openLogFolder();
    // The History view, on the display of this row (-1: none).
    void showHistory(int row);
    void untickBlockedRows();
    void cancelRunningUpdates();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    // Links of the information panel that stand for a window action.
    void runPanelAction(const QUrl &url);
    // After a power or power-save command's reply has been merged.
    void commandReplyMerged();
    void catalogInstalled(bool available);
    void resizeColumnsToContents();
    void sizeNextColumn();
    void startFirstSearch();
    void onRunFinished(const RunSummary &summary);
    // The path of the frequent notices (answers, replies, progress): the
    // controls at once, the panel at most every 100 ms.
    void controlsChanged(bool updateDescription = true);
    void refreshPanel();

private:
    void refreshTheme();
    void chooseTheme(int choice);
    void showThemeChoice();
    void rebuildSearchMenu();
    void applySearchButtonMenu();
    void openFileLocation(QWidget *parent, const QString &path);
    void applySettings();
    void saveSettings();
    void fillInterfaceSelector();
    void setupTable();
    void setBusyCursor(bool busy);
    void setupListTools();
    void showLanUpdateBlockers(bool blocked);
    // The run in the status bar: writing, queued, restarting, read again.
    void showRunStatus();
    // Displays with newer firmware left unticked when a search starts stay so.
    void rememberOperatorUnticks();
    static QString displayIdentity(const DisplayRow &row);
    void openRunReport(const QString &path);
    void schedulePanelRefresh();
    void preparePanelImages(const QString &html);
    void scheduleColumnSizing();

    // Work of the units hosted by the window (queries, downloads, update queue).
    int pendingTcpQueries() const;
    int activeDownloadCount() const;
    bool downloadFollowUpPending() const;
    int runningUpdates() const;

    std::unique_ptr<Ui::ArbenixWindow> ui;

    DisplayRows m_rows;
    std::unique_ptr<LanInterfaceList> m_interfaces;
    DisplaySearchUDP *m_udpSearch = nullptr;
    SearchController *m_search = nullptr;
    DisplayListModel *m_model = nullptr;
    DisplaySortProxyModel *m_proxy = nullptr;
    QMenu *m_searchButtonMenu = nullptr;
    QPushButton *m_cancelDownloadsButton = nullptr;
    QTimer *m_firmUpdateTimer = nullptr;
    UpdateQueue *m_updateQueue = nullptr;
    QAction *m_cancelRunningAction = nullptr;
    PowerSaveChanger *m_powerSave = nullptr;
    UpdateConfirmation *m_confirmation = nullptr;
    QTimer *m_columnSizingTimer = nullptr;
    DisplayFilterProxyModel *m_filter = nullptr;   // the same object as m_proxy
    DisplayListTools *m_listTools = nullptr;
    UpdateRunTracker *m_runTracker = nullptr;
    HistoryController *m_history = nullptr;
    bool m_searchRecordPending = false; // a search runs whose displays the history has not had yet
    QPushButton *m_untickBlockedButton = nullptr;
    ElidedLabel *m_blockLabel = nullptr;
    QWidget *m_blockBar = nullptr;
    QList<int> m_blockedRows;
    QSet<QString> m_leftUnticked;
    QSet<QString> m_panelImages;   // icons already in the panel document's resources
    QString m_blockReason;
    QString m_logFileError;
    QElapsedTimer m_columnSizingRequested; // when the pending column sizing was first asked for
    int m_nextSizedColumn = -1;            // the column sizing under way, -1 when none
    QTimer *m_panelTimer = nullptr;
    QElapsedTimer m_panelBuilt;    // since the panel was last rebuilt
    QString m_panelHtml;           // what the panel shows, when it is our page
    bool m_settingPanel = false;
    bool m_selectionOnlyChange = false; // updateUi for a selection change only

    // Catalog
    CatalogLoader *m_catalogLoader = nullptr;
    bool m_catalogAvailable = false;
    bool m_enableHttpServerAutomatically = false;
    bool m_switchPowerSaveToNormal = false;

    // Settings
    int m_simultaneousUpdateLimit = 5;
    UpdateRollout::Policy m_rolloutPolicy;
    bool m_legacySupportEnabled = false;
    QString m_targetListText;
    QList<QHostAddress> m_targetAddressList;
    QString m_cacheFolderPath;

    // Downloads (firmware cache) and updates (queue)
    FirmwareCacheController *m_downloads = nullptr;

    PanelColorSet m_colors;
    bool m_refreshPending = false;
    bool m_busyCursorShown = false;
    bool m_darkTheme = false;
};
