/*
 * Builds the main window and joins the objects that search for displays, download firmware, run
 * LAN updates and keep a history around one list, m_rows. Most of these helpers are handed that
 * list and report a changed row by its index; the window passes the index on through its own
 * rowUpdated signal, which feeds the table model and the description panel. Button and menu states
 * are not stored but worked out again by updateUi() from the rows and the helpers' counters.
 * Settings are read while the window is built and written back when it is destroyed, and the order
 * of construction matters because later objects take pointers or values from earlier ones.
 */
#include "app/ArbenixWindow.h"
#include "ui_ArbenixWindow.h"

#include "acquisition/DownloadFirmwareForOfflineDialog.h"
#include "foundation/FileDownloader.h"
#include "acquisition/FirmwareCacheController.h"
#include "app/AboutDialog.h"
#include "app/ApplicationTheme.h"
#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "app/InstallPaths.h"
#include "app/MessageLog.h"
#include "app/ElidedLabel.h"
#include "app/ReadmeViewer.h"
#include "app/RunSummaryBox.h"
#include "app/SettingsDialog.h"
#include "app/LogWindow.h"
#include "catalog/ApplicationUpdateMessageBox.h"
#include "catalog/CatalogLoader.h"
#include "catalog/FirmwareAvailability.h"
#include "catalog/FirmwareDatabase.h"
#include "discovery/AddressListParser.h"
#include "discovery/AdvancedIPSearchDialog.h"
#include "discovery/DisplaySearchUDP.h"
#include "discovery/LanInterfaceList.h"
#include "discovery/DisplaySortProxyModel.h"
#include "discovery/SearchController.h"
#include "lanupdate/PowerSaveChanger.h"
#include "lanupdate/UpdateConfirmation.h"
#include "lanupdate/LanUpdateReadiness.h"
#include "lanupdate/RunReport.h"
#include "lanupdate/UpdateQueue.h"
#include "lanupdate/UpdateRunTracker.h"
#include "presentation/DisplayFilterProxyModel.h"
#include "presentation/DisplayListTools.h"
#include "presentation/DisplayListModel.h"
#include "presentation/DescriptionHtml.h"
#include "presentation/RunStatusText.h"
#include "foundation/ThemedIcons.h"
#include "history/HistoryController.h"
#include "history/HistoryDialog.h"
#include "history/HistoryDatabase.h"
#include "usb/CreateUSBDriveDialog.h"
#include "usb/ModelSearchDialog.h"

#include <QActionGroup>
#include <QClipboard>
#include <QGridLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStatusBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

namespace {
// Used both when the window is built and by the two column toggles, so a column is hidden and
// shown through the same index.
constexpr int kAssetTagColumn = DisplayListModel::ColumnAssetTag;
constexpr int kMacAddressColumn = DisplayListModel::ColumnMacAddress;
// The updateState value that updateUi() counts as waiting in the queue; one such row is enough to
// enable "Cancel all queued updates via LAN".
constexpr int kUpdateQueued = 1;
} // namespace

// The steps here depend on each other: settings before the search controller that takes the target
// addresses, the models before the connections to them, the catalogue loader before the queue that
// points to its database. Moving a step up can leave a later user with a null pointer or an empty
// value.
ArbenixWindow::ArbenixWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::ArbenixWindow>())
    , m_interfaces(std::make_unique<LanInterfaceList>())
{
    registerDisplayRecordTypes();
    // The row list is still empty, so this shared text carries a display count of 0. The download
    // controller further down gets a function instead and so can read the count at the time it
    // asks.
    FileDownloader::setSharedAgentDetails(GetUserAgentString());

    ui->setupUi(this);
    // The table is what operators scan; the panel explains one row.
    ui->splitter->setStretchFactor(0, 3);
    ui->splitter->setStretchFactor(1, 2);
    setWindowTitle(QStringLiteral("Arbenix"));
    setWindowIcon(QIcon(QStringLiteral(":/images/ArbenixWindow.ico")));

    m_columnSizingTimer = new QTimer(this);
    m_columnSizingTimer->setSingleShot(true);
    m_columnSizingTimer->setInterval(250);
    connect(m_columnSizingTimer, &QTimer::timeout, this, &ArbenixWindow::resizeColumnsToContents);
    m_panelTimer = new QTimer(this);
    // No interval is set because schedulePanelRefresh() passes the remaining wait each time it
    // starts this timer.
    m_panelTimer->setSingleShot(true);
    connect(m_panelTimer, &QTimer::timeout, this, &ArbenixWindow::refreshPanel);

    // Created but not started here. The update queue receives the timer in its constructor, while
    // its ticks arrive in onQueueTick(), which forwards them to the queue; a tick before the queue
    // exists would use a null pointer.
    m_firmUpdateTimer = new QTimer(this);
    connect(m_firmUpdateTimer, &QTimer::timeout, this, &ArbenixWindow::onQueueTick);
    // The log window is a child of this window, but other code reaches it through logWindow(). The
    // destructor therefore has to clear that pointer.
    setLogWindow(new LogWindow(this));

    ui->menuDebug->menuAction()->setVisible(false);
    // Stays off until updateUi() finds nothing running. The catalogue loader reads this same
    // enabled state through setSearchAllowed(), so the button is also a source of information and
    // not just a control.
    ui->pushButtonSearch->setEnabled(false);

    // Must come before applySettings(), which looks up the stored interface among the entries
    // added here.
    fillInterfaceSelector();
    applySettings();

    m_udpSearch = new DisplaySearchUDP(this);
    connect(m_udpSearch, &DisplaySearchUDP::resultReady, this,
            &ArbenixWindow::onDiscoveryAnswer);
    connect(m_udpSearch, &DisplaySearchUDP::finished, this, &ArbenixWindow::onSearchFinished);
    m_search = new SearchController(&m_rows, m_udpSearch, m_interfaces.get(), this);
    m_search->setTargetAddressList(m_targetAddressList);
    // The controller's signals are chained to signals of this window, so a row changed by a
    // search, an update or a download takes the same path to the table and the panel. The
    // receiving ends are connected later, once setupTable() has made the model.
    connect(m_search, &SearchController::rowsReset, this, &ArbenixWindow::resetAll);
    connect(m_search, &SearchController::rowAdded, this, &ArbenixWindow::addRow);
    connect(m_search, &SearchController::rowChanged, this, &ArbenixWindow::rowUpdated);
    connect(m_search, &SearchController::statusMessage, this, [this](const QString &text, int timeoutMs) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text, timeoutMs);
    });
    connect(m_search, &SearchController::controlsChanged, this, &ArbenixWindow::controlsChanged);
    // Prepares for a new result list. m_refreshPending makes the next selection count even if it
    // has the same row number as before, and m_searchRecordPending asks controlsChanged() for one
    // history record. rememberOperatorUnticks() reads the ticks of the previous search, so it
    // relies on this signal coming before the list is replaced.
    connect(m_search, &SearchController::searchStarting, this, [this] {
        ui->info_textBrowser->setFocus();
        m_refreshPending = true;
        rememberOperatorUnticks();
        m_searchRecordPending = true;
    });
    connect(m_search, &SearchController::firmwareEvaluationNeeded, this,
            &ArbenixWindow::evaluateFirmwareAvailability);
    connect(m_search, &SearchController::commandReplyMerged, this, &ArbenixWindow::commandReplyMerged);

    // Installed before the log file is opened, so that the warning about a file that cannot be
    // written already passes through the handler.
    installLogMessageHandler();
    if (!openLogFile(defaultLogFolder(), &m_logFileError))
        qWarning().noquote() << "Log file not written:" << m_logFileError;
    m_cacheFolderPath = firmwareDownloadFolder(true);
    qInfo() << "Local cache folder:" << QDir::toNativeSeparators(m_cacheFolderPath);
    // An empty path is left out because QDir would read it as the current directory.
    if (!m_cacheFolderPath.isEmpty() && !QDir(m_cacheFolderPath).exists())
        QDir().mkpath(m_cacheFolderPath);

    // The history file is placed beside the cache folder, so the folder's path has to be known by
    // now. setupListTools() below connects to this controller and needs it to exist.
    m_history = new HistoryController(HistoryDatabase::fileBeside(m_cacheFolderPath), loadHistoryRetentionDays(), this);
    connect(m_history, &HistoryController::message, this, [this](const QString &text) {
        statusBar()->showMessage(text);
    });

    ui->download_pushButton->setEnabled(false);
    // Creates the model, the filter and the view's selection model. setupListTools() and the
    // connections further down use all three, so nothing of theirs can move above this call.
    setupTable();
    setupListTools();
    connect(ui->menuView, &QMenu::aboutToShow, this, &ArbenixWindow::itemMenuAboutToShow);
    // An action group is exclusive by default, so ticking one theme entry unticks the other two.
    // showThemeChoice() then ticks the one in force.
    auto *themeGroup = new QActionGroup(this);
    themeGroup->addAction(ui->actionThemeSystem);
    themeGroup->addAction(ui->actionThemeLight);
    themeGroup->addAction(ui->actionThemeDark);
    showThemeChoice();

    QApplication::setFont(QApplication::font("QMenu"));

    // The view gets its selection model from setModel() in setupTable(). Setting another model
    // later would create a new selection model and leave this connection on the old one.
    connect(ui->display_list_tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ArbenixWindow::selectionCurrentRowChanged);
    connect(this, &ArbenixWindow::rowUpdated, m_model, &DisplayListModel::rowChanged);
    connect(this, &ArbenixWindow::addRow, m_model, &DisplayListModel::addRow);
    connect(this, &ArbenixWindow::resetAll, m_model, &DisplayListModel::resetAll);
    connect(m_model, &DisplayListModel::controlsNeedUpdate, this, [this] { controlsChanged(); });
    // The panel follows the row it shows, whoever changed it.
    connect(this, &ArbenixWindow::rowUpdated, this, [this](int row) {
        if (row == selectedSourceRow())
            schedulePanelRefresh();
    });
    // Rows that come back into view (a filter cleared) get their columns sized too.
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &ArbenixWindow::scheduleColumnSizing);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &ArbenixWindow::scheduleColumnSizing);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &ArbenixWindow::scheduleColumnSizing);

    // applySettings() ticked these actions before the view had a model, when there were no columns
    // to hide. The stored choice is therefore applied to the view here.
    ui->display_list_tableView->setColumnHidden(kAssetTagColumn, !ui->actionShow_Asset_Tag_column->isChecked());
    ui->display_list_tableView->setColumnHidden(kMacAddressColumn,
                                                !ui->actionShow_MAC_Address_column->isChecked());

    m_searchButtonMenu = new QMenu(this);
    rebuildSearchMenu();
    applySearchButtonMenu();

    m_catalogLoader = new CatalogLoader(this);
    m_catalogLoader->setCacheFolder(m_cacheFolderPath);
    // The loader is given a question to ask and not a value, so it sees the button's state at the
    // moment it wants to know. Its answer to startup comes back as firstSearchDue, or as
    // firstSearchSkipped, which marks startup as finished without a search.
    m_catalogLoader->setSearchAllowed([this] { return ui->pushButtonSearch->isEnabled(); });
    connect(m_catalogLoader, &CatalogLoader::statusBarMessage, statusBar(), &QStatusBar::showMessage);
    connect(m_catalogLoader, &CatalogLoader::catalogInstalled, this, &ArbenixWindow::catalogInstalled);
    connect(m_catalogLoader, &CatalogLoader::controlsChanged, this, [this] { controlsChanged(); });
    connect(m_catalogLoader, &CatalogLoader::firstSearchDue, this, &ArbenixWindow::startFirstSearch);
    connect(m_catalogLoader, &CatalogLoader::firstSearchSkipped, m_search, &SearchController::setStartupFinished);
    connect(m_catalogLoader, &CatalogLoader::applicationUpdateCheckDue, this,
            &ArbenixWindow::checkForApplicationUpdatesNoMessageIfNewer);
    // The queue keeps working from the address of the loader's database and from the address of
    // m_rows, so neither object may be replaced while the queue lives; their contents may change.
    m_updateQueue = new UpdateQueue(&m_rows, &m_catalogLoader->database(), m_firmUpdateTimer, this);
    m_updateQueue->setSelectedRowProvider([this] { return selectedSourceRow(); });
    connect(m_updateQueue, &UpdateQueue::rowChanged, this, &ArbenixWindow::rowUpdated);
    connect(m_updateQueue, &UpdateQueue::controlsChanged, this, &ArbenixWindow::controlsChanged);
    // The queue knows only its jobs; the rows also tell which displays are
    // still restarting or being read again, and the run ends after those.
    connect(m_updateQueue, &UpdateQueue::statusMessage, this, [this] { showRunStatus(); });
    m_runTracker = new UpdateRunTracker(&m_rows, this);
    m_runTracker->setReportsFolder(RunReport::reportsFolderBeside(m_cacheFolderPath));
    connect(m_runTracker, &UpdateRunTracker::rowChanged, this, &ArbenixWindow::rowUpdated);
    connect(m_runTracker, &UpdateRunTracker::rowChanged, this, [this] {
        updateUi(false);
        showRunStatus();
    });
    connect(m_runTracker, &UpdateRunTracker::runFinished, this, &ArbenixWindow::onRunFinished);
    m_cancelRunningAction = new QAction(tr("Cancel running updates via LAN..."), this);
    m_cancelRunningAction->setObjectName(QStringLiteral("actionCancel_running_updates_via_LAN"));
    m_cancelRunningAction->setEnabled(false);
    {
        // Right after "Cancel all queued updates via LAN".
        const QList<QAction *> menuActions = ui->menuPD_P->actions();
        const int queuedAt = int(menuActions.indexOf(ui->actionCancel_all_queued_updates_via_LAN));
        // The action is inserted before the one that follows the queue entry. If that entry is
        // missing, or is the last one (position 4 of 5, so value(5) is null), the null pointer
        // makes insertAction() append at the end of the menu.
        QAction *after = queuedAt >= 0 ? menuActions.value(queuedAt + 1) : nullptr;
        ui->menuPD_P->insertAction(after, m_cancelRunningAction);
    }
    connect(m_cancelRunningAction, &QAction::triggered, this, &ArbenixWindow::cancelRunningUpdates);
    m_powerSave = new PowerSaveChanger(&m_rows, this);
    // The power-save changer is handed the search controller's counter, and its answers are
    // reported to that controller too, so the queries of both are kept in one place.
    m_powerSave->setQueryCounter(m_search->queryCounter());
    connect(m_powerSave, &PowerSaveChanger::queryAnswered, m_search, &SearchController::onOtherQueryAnswered);
    connect(m_powerSave, &PowerSaveChanger::rowChanged, this, &ArbenixWindow::rowUpdated);
    connect(m_powerSave, &PowerSaveChanger::controlsChanged, this, &ArbenixWindow::controlsChanged);
    // The run engine has the power-save changes made, then queues the run.
    m_runTracker->attach(m_updateQueue, m_powerSave);
    m_confirmation = new UpdateConfirmation(&m_rows, this);
    m_confirmation->setHiddenTickedCounter([this] { return m_filter->hiddenTickedCount(); });
    connect(m_confirmation, &UpdateConfirmation::confirmed, this, &ArbenixWindow::startUpdateRun);
    // Started once the receivers of the loader's signals above are in place. m_downloads is still
    // null at this point, which is why activeDownloadCount() and downloadFollowUpPending() check
    // for it.
    downloadJsonData();

    auto *box = new QWidget(this);
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    m_cancelDownloadsButton = new QPushButton(tr("Cancel downloads"), box);
    m_cancelDownloadsButton->setObjectName(QStringLiteral("cancel_downloads_pushButton"));
    boxLayout->addWidget(m_cancelDownloadsButton);
    connect(m_cancelDownloadsButton, &QPushButton::clicked, this, &ArbenixWindow::cancelDownloads);
    m_cancelDownloadsButton->hide();
    statusBar()->addPermanentWidget(box);

    // Firmware downloads into the cache and their follow-ups.
    m_downloads = new FirmwareCacheController(m_rows, this);
    m_downloads->setCacheFolder(m_cacheFolderPath);
    m_downloads->setCatalog(&catalog());
    m_downloads->setAgentDetailsProvider([this] { return GetUserAgentString(); });
    m_downloads->setSelectedRowProvider([this] { return selectedSourceRow(); });
    connect(m_downloads, &FirmwareCacheController::rowChanged, this, &ArbenixWindow::rowUpdated);
    connect(m_downloads, &FirmwareCacheController::controlsChanged, this, [this] { controlsChanged(); });
    connect(m_downloads, &FirmwareCacheController::statusBarMessage, statusBar(), &QStatusBar::showMessage);
    connect(m_downloads, &FirmwareCacheController::cancelButtonVisibleChanged, m_cancelDownloadsButton,
            &QWidget::setVisible);
    // Qt keeps override cursors on a stack, so a true here needs exactly one false later. This
    // pair is separate from the one setBusyCursor() guards with its flag, and the two can be
    // nested.
    connect(m_downloads, &FirmwareCacheController::waitCursorChanged, this, [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(m_downloads, &FirmwareCacheController::firmwareReadyForLanUpdate, this,
            &ArbenixWindow::confirmFirmwareUpdate);
    connect(m_downloads, &FirmwareCacheController::downloadFailed, this, [this](const QString &text) {
        QMessageBox::information(this, windowTitle(), text, QMessageBox::Ok);
    });
    connect(m_downloads, &FirmwareCacheController::fileHashInfoReady, ui->info_textBrowser, &QTextBrowser::setHtml);
    // Whatever else is put in the panel (a hash report) is replaced by the
    // next rebuild even when the page itself did not change.
    connect(ui->info_textBrowser, &QTextEdit::textChanged, this, [this] {
        // m_settingPanel is true just while refreshPanel() sets its own page. A change by anyone
        // else empties the remembered text, so the comparison in refreshPanel() then finds a
        // difference and the page is set again.
        if (!m_settingPanel)
            m_panelHtml.clear();
    });
    // Opened from the event loop, not from inside the download's final report.
    connect(m_downloads, &FirmwareCacheController::usbDriveDialogRequested, this,
            [this](const FirmwareDefinition &definition) {
                // The definition is captured by value because the reference from the signal need
                // not live until the event loop runs this. The controls are worked out again after
                // the dialog, as its work may have changed what is allowed.
                QTimer::singleShot(0, this, [this, definition] {
                    CreateUSBDriveDialog dialog(m_cacheFolderPath, definition, this);
                    dialog.exec();
                    updateUi();
                });
            });

    // Registers the scheme for the whole process: a link of this scheme opened through
    // QDesktopServices calls the slot named in the text. The name is looked up at run time, so
    // renaming runPanelAction() without changing it here would break the link with no compile
    // error.
    QDesktopServices::setUrlHandler(QLatin1String(kPanelActionScheme), this, "runPanelAction");

    // Comes last because it touches nearly all of the widgets, may rebuild the panel through the
    // search, catalogue and history objects, and refills the search button's menu.
    refreshTheme();
}

// The order protects objects that go away after this body. The link handler is removed first so
// that no link reaches a half-destroyed window, the settings are read while the widgets still
// exist, and the log window pointer is cleared before the base class deletes that window as a
// child.
ArbenixWindow::~ArbenixWindow()
{
    QDesktopServices::unsetUrlHandler(QLatin1String(kPanelActionScheme));
    saveSettings();
    setBusyCursor(false);
    setLogWindow(nullptr);
}

int ArbenixWindow::GetPDListSize() const
{
    return int(m_rows.size());
}

// Three fields joined by " | ": the system's name, the number of rows at the time of the call, and
// the build number. With 12 displays listed the middle field is 12.
QString ArbenixWindow::GetUserAgentString() const
{
    return QStringLiteral("%1 | %2 | %3").arg(QSysInfo::prettyProductName()).arg(GetPDListSize()).arg(appBuildNumber);
}

// ---------------------------------------------------------------- construction

void ArbenixWindow::fillInterfaceSelector()
{
    // Each entry carries a number as its data: -2 for all interfaces, -1 when there are none,
    // otherwise the index in m_interfaces. With three interfaces the list holds -2, 0, 1 and 2.
    // The same number is stored in the settings and handed to the search.
    m_interfaces->refresh(true);
    QComboBox *selector = ui->interface_selection_comboBox;
    if (m_interfaces->count() > 0)
        selector->addItem(tr("All"), -2);
    else
        selector->addItem(tr("None"), -1);
    for (int i = 0; i < m_interfaces->count(); ++i)
        selector->addItem(m_interfaces->entry(i).name, i);
    // The selector is hidden but stays in use: startSearch() and saveSettings() read its current
    // entry.
    selector->hide();
    ui->interface_selection_label->hide();
}

// Runs before the search controller and the table model exist, so the values are only put into
// members and widgets here. The constructor and setupTable() pass them on when they create those
// objects.
void ArbenixWindow::applySettings()
{
    const ArbenixSettings settings = loadArbenixSettings();
    m_simultaneousUpdateLimit = settings.multiUpdateLimit;
    m_rolloutPolicy.firstStage = settings.rolloutFirstStage;
    m_rolloutPolicy.maxFailures = settings.rolloutMaxFailures;
    m_legacySupportEnabled = settings.legacySupportEnabled;

    // The stored size is used when it fits the primary screen; otherwise, or with no screen, the
    // window keeps the size it has from its form.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize stored(settings.mainDialogWidth, settings.mainDialogHeight);
        if (storedSizeFits(stored, screen->geometry()))
            resize(stored);
    }

    // Searches by the entry's data and gets back its position, or -1 when the stored interface no
    // longer exists; the current entry then stays. With three interfaces the positions run from 0
    // to 3 because of the "All" entry, hence the comparison with "<=".
    const int found = ui->interface_selection_comboBox->findData(settings.lanDeviceIndex);
    if (found >= 0 && found <= m_interfaces->count())
        ui->interface_selection_comboBox->setCurrentIndex(found);

    // A faulty text keeps the addresses gathered before the fault.
    m_targetListText = settings.ipAddressScanText;
    // The position of a faulty item is required by the parser but not used at startup. The text is
    // kept beside the parsed list, so the search dialog can show it again and saveSettings() can
    // write it back.
    int errorItem = 0;
    parseAddressList(m_targetListText, m_targetAddressList, errorItem, kMaxTargetAddresses);

    ui->actionShow_Asset_Tag_column->setChecked(settings.showAssetTagColumn);
    ui->actionShow_MAC_Address_column->setChecked(settings.showMacAddressColumn);
}

// Called from the destructor, so a changed option reaches the settings when the window goes. The
// theme is not among these values; chooseTheme() stores it at once.
void ArbenixWindow::saveSettings()
{
    ArbenixSettings settings;
    settings.multiUpdateLimit = m_simultaneousUpdateLimit;
    settings.rolloutFirstStage = m_rolloutPolicy.firstStage;
    settings.rolloutMaxFailures = m_rolloutPolicy.maxFailures;
    settings.legacySupportEnabled = m_legacySupportEnabled;
    settings.mainDialogWidth = width();
    settings.mainDialogHeight = height();
    // With no current entry the data is invalid and toInt() gives 0, which would look like the
    // first interface. The validity is therefore passed along to tell the two apart.
    const QVariant selectorData = ui->interface_selection_comboBox->currentData();
    settings.lanDeviceIndex = selectorData.toInt();
    settings.ipAddressScanText = m_targetListText;
    settings.showAssetTagColumn = ui->actionShow_Asset_Tag_column->isChecked();
    settings.showMacAddressColumn = ui->actionShow_MAC_Address_column->isChecked();
    saveArbenixSettings(settings, selectorData.isValid());
}

// Stacks the three layers of the table: the model reads m_rows, the filter sorts and hides rows of
// the model, and the view shows the filter. A row number taken from the view must be mapped back
// before it is used on m_rows, as selectedSourceRow() does.
void ArbenixWindow::setupTable()
{
    m_model = new DisplayListModel(this);
    m_model->setRowList(&m_rows);
    m_model->setLegacySupport(m_legacySupportEnabled);
    m_model->setEnableHttpServerAutomatically(m_enableHttpServerAutomatically);
    m_filter = new DisplayFilterProxyModel(this);
    m_filter->setListModel(m_model);
    m_proxy = m_filter;

    DisplayTableView *view = ui->display_list_tableView;
    view->setModel(m_proxy);
    // Rows stay in order of discovery until a header is clicked.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator. With the indicator already
    // at -1 there is no column to sort by, so these two calls must keep their order.
    view->setSortingEnabled(true);
    view->horizontalHeader()->setVisible(true);
    view->verticalHeader()->setVisible(true);
    view->setTextElideMode(Qt::ElideRight);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setHighlightSections(false);

    // The row in these signals goes to the handlers without mapping, and showHistory() uses it as
    // an index into m_rows. It must therefore be a row of the list and not a position in the
    // sorted or filtered view.
    connect(view, &DisplayTableView::refreshRow, this, &ArbenixWindow::refreshRow);
    connect(view, &DisplayTableView::requestPowerOn, this, &ArbenixWindow::requestPowerOn);
    connect(view, &DisplayTableView::requestPowerOff, this, &ArbenixWindow::requestPowerOff);
    connect(view, &DisplayTableView::requestSetPowerSaveToAutoPowerSave, this,
            &ArbenixWindow::requestAutoPowerSave);
    connect(view, &DisplayTableView::requestSetPowerSaveToAutoStandby, this,
            &ArbenixWindow::requestAutoStandby);
    connect(view, &DisplayTableView::requestHistory, this, &ArbenixWindow::showHistory);
}

// ---------------------------------------------------------------- controls

void ArbenixWindow::setBusyCursor(bool busy)
{
    // The flag makes repeated calls with the same value count once. updateUi() calls this on every
    // pass, and without the flag each busy pass would put another cursor on Qt's stack, leaving
    // the wait cursor behind after a single restore.
    if (busy && !m_busyCursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_busyCursorShown = true;
    } else if (!busy && m_busyCursorShown) {
        QApplication::restoreOverrideCursor();
        m_busyCursorShown = false;
    }
}

// Works out the controls from scratch, so it can be called after any change and as often as
// needed. With updateDescription the panel is rebuilt at once; controlsChanged() passes false and
// uses the slower-paced schedulePanelRefresh() instead. The search controller must exist, while
// the run tracker, the catalogue loader and the downloads may still be null.
void ArbenixWindow::updateUi(bool updateDescription)
{
    // Another row selected changes no cell: the columns keep their widths
    // (sizing them reads every row, a click must not wait for that).
    if (!m_selectionOnlyChange)
        scheduleColumnSizing();

    const bool searching = m_search->searchInProgress();
    const int downloads = activeDownloadCount();
    // The wait cursor covers background work of the search, its TCP queries, and downloads with
    // their follow-ups. A running LAN update does not count here, so the pointer stays normal
    // during a long run.
    setBusyCursor(searching || pendingTcpQueries() > 0 || downloads != 0 || downloadFollowUpPending());

    // One pass over the rows.
    int queued = 0;
    // Counts ticked rows, which are the ones to update. This is a different thing from the
    // highlighted row, held in current below, which decides the refresh and USB drive controls.
    int selected = 0;
    int selectedWithCommProblem = 0;
    bool queryRunning = false;
    bool selectedNeedsPower = false;
    bool selectedHttpServerOff = false;
    for (const DisplayRow &row : std::as_const(m_rows)) {
        if (row.updateState == kUpdateQueued)
            ++queued;
        if (row.activeQuery)
            queryRunning = true;
        // Queued rows and running queries count for the whole list, but the checks below this line
        // concern ticked rows alone: a display that cannot be updated does not block the others
        // once it is unticked.
        if (!row.updateSelected)
            continue;
        ++selected;
        if (row.commState != 0)
            ++selectedWithCommProblem;
        // Both parts must hold: a row whose flag is set blocks the update while its powerState
        // differs from 1, and a row whose flag is 0 passes with any power state.
        if (row.needPowerOnToUpdateViaHTTP != 0 && row.powerState != 1)
            selectedNeedsPower = true;
        // When the catalogue allows the HTTP server to be enabled automatically, httpServerModeVcp
        // is no obstacle and is not looked at.
        if (!m_enableHttpServerAutomatically && row.httpServerModeVcp == 1)
            selectedHttpServerOff = true;
    }

    // Displays still restarting after their update belong to the run.
    const bool updating = runningUpdates() > 0 || (m_runTracker && m_runTracker->isActive());
    const bool loadingCatalog = m_catalogLoader && m_catalogLoader->isDownloading();
    const bool hasRows = !m_rows.isEmpty();
    // Searching needs all five kinds of work to be finished. One row with an open query, or a run
    // waiting for a restarting display, is enough to keep the search controls off.
    const bool idle = downloads == 0 && !searching && !queryRunning && !updating && !loadingCatalog;

    ui->actionCancel_all_queued_updates_via_LAN->setEnabled(queued > 0);
    if (m_cancelRunningAction)
        m_cancelRunningAction->setEnabled(runningUpdates() > 0);
    ui->pushButtonSearch->setEnabled(idle);
    ui->actionBroadcast->setEnabled(idle);
    ui->actionConfigureAdvanced_search_network->setEnabled(idle);
    ui->actionAdvanced_network_search->setEnabled(idle && !m_targetAddressList.isEmpty());

    // One unsuitable ticked row disables the button for all: with five rows ticked and commState
    // not 0 on one of them, nothing can be started until that row is unticked or recovers.
    // showLanUpdateBlockers() is given the same three row conditions and explains them.
    ui->download_pushButton->setEnabled(!searching && !queryRunning && hasRows && selected > 0 && m_catalogAvailable
                                        && !updating && downloads == 0 && !selectedNeedsPower
                                        && !selectedHttpServerOff && selectedWithCommProblem == 0
                                        && !loadingCatalog);
    showLanUpdateBlockers(selectedNeedsPower || selectedHttpServerOff || selectedWithCommProblem > 0);

    const int r = selectedSourceRow();
    // Points into m_rows and is null without a valid selection. It is good for the rest of this
    // call and must not be kept, because a change to the list can move the rows.
    const DisplayRow *current = (r >= 0 && r < m_rows.size()) ? &m_rows.at(r) : nullptr;
    const bool canRefresh = !searching && !queryRunning && hasRows && m_catalogAvailable;
    ui->actionRefreshSelected->setEnabled(canRefresh && current && !current->hasUpdateJob);
    ui->actionRefreshAll->setEnabled(canRefresh);

    if (updateDescription)
        refreshPanel();

    if (current && !current->modelName.isEmpty())
        ui->create_usb_drive_pushButton->setText(
            tr("Create firmware USB drive for %1 display...", "1=model name").arg(current->modelName));
    else
        ui->create_usb_drive_pushButton->setText(tr("Create firmware USB drive for selected display..."));

    // Differs from idle in two ways: a catalogue must be installed, and a catalogue download under
    // way does not matter.
    const bool catalogWorkAllowed = !searching && !queryRunning && downloads == 0 && m_catalogAvailable && !updating;
    // Besides the general conditions, the selected display must support updating by USB and must
    // not ask for a newer application: a row requiring build 120 keeps the button off in build 118
    // and allows it in build 120.
    ui->create_usb_drive_pushButton->setEnabled(current && hasRows && catalogWorkAllowed
                                                && current->updateViaUSB != 0
                                                && current->requiresAppBuild <= appBuildNumber);
    ui->actionCreate_USB_drive_for_another_model->setEnabled(catalogWorkAllowed);
    ui->actionDownload_firmware_for_offline_use->setEnabled(catalogWorkAllowed);
    ui->deselect_all_pushButton->setEnabled(selected > 0);
}

// The way in for helpers that report progress. The controls follow at once, while the panel goes
// through schedulePanelRefresh() so that a burst of replies does not rebuild the page each time.
void ArbenixWindow::controlsChanged(bool updateDescription)
{
    // Discovery can end while replies from the found displays are still due, so both conditions
    // are needed. If it ends with four queries open, the record is written on the call after the
    // fourth has been answered, and the flag keeps later calls from recording the same search
    // again.
    if (m_searchRecordPending && !m_search->searchInProgress() && m_search->pendingTcpQueries() == 0) {
        // The search's results are complete: what it found goes into the fleet history.
        m_searchRecordPending = false;
        m_history->recordSearch(m_rows);
    }
    updateUi(false);
    if (updateDescription)
        schedulePanelRefresh();
}

// Limits the rebuilding to about one per 100 ms without losing the last change. If the page was
// built 30 ms ago, the timer is started for the remaining 70 ms, and further requests in that time
// return early because the pending build will show their changes too.
void ArbenixWindow::schedulePanelRefresh()
{
    constexpr qint64 kPanelIntervalMs = 100;
    if (m_panelTimer->isActive())
        return;
    // Before the first build the clock is not valid; the full interval is then assumed, so the
    // first request is served at once.
    const qint64 since = m_panelBuilt.isValid() ? m_panelBuilt.elapsed() : kPanelIntervalMs;
    if (since >= kPanelIntervalMs)
        refreshPanel();
    else
        m_panelTimer->start(int(kPanelIntervalMs - since));
}

void ArbenixWindow::refreshPanel()
{
    // This build also covers a request still waiting in the timer. The clock restarts before the
    // page is compared, so working out an unchanged page counts towards the interval as well.
    m_panelTimer->stop();
    m_panelBuilt.start();
    // Laying out the page is the expensive part; an unchanged page is left alone.
    const QString html = descriptionHtml(selectedSourceRow());
    if (html == m_panelHtml)
        return;
    // The images have to be in the document before the new page is laid out, or the browser would
    // load them itself.
    preparePanelImages(html);
    m_settingPanel = true;
    ui->info_textBrowser->setHtml(html);
    m_settingPanel = false;
    m_panelHtml = html;
}

void ArbenixWindow::preparePanelImages(const QString &html)
{
    // The page's icons are SVG files. Left to the browser, every new page
    // would read and render each of them again; drawn once at the screen's
    // scale and kept in the document's resources, a new page only lays out.
    static const QRegularExpression imageSource(QStringLiteral("<img src=\"([^\"]+)\""));
    QTextDocument *document = ui->info_textBrowser->document();
    const qreal scale = devicePixelRatioF();
    // A source is entered in m_panelImages before it is drawn, so an icon that cannot be rendered
    // is left to the browser and not tried again for each new page.
    for (auto it = imageSource.globalMatch(html); it.hasNext();) {
        const QString source = it.next().captured(1);
        if (m_panelImages.contains(source))
            continue;
        m_panelImages.insert(source);
        // The icon is 16 units wide on the page. At a scale of 1.5 it is drawn with 24 pixels, and
        // the ratio set on the image below brings it back to 16 units, sharp and at the right
        // size.
        const int side = qRound(16 * scale);
        QImage image = QIcon(source).pixmap(QSize(side, side)).toImage();
        if (image.isNull())
            continue;
        image.setDevicePixelRatio(scale);
        // The browser looks an image up under its address resolved against the document's base
        // address, so the resource has to be stored under that same resolved address to be found.
        document->addResource(QTextDocument::ImageResource, document->baseUrl().resolved(QUrl(source)), image);
    }
}

void ArbenixWindow::scheduleColumnSizing()
{
    // Sizing the columns reads up to a thousand rows per column: it waits
    // until the answers and replies pause for 250 ms, and while they keep
    // coming it runs at most every two seconds.
    constexpr qint64 kLongestDelayMs = 2000;
    if (!m_columnSizingTimer->isActive()) {
        // Notes when the first request of a series came; restarting the timer later does not touch
        // this clock. With a reply every 100 ms the timer is pushed back until 2000 ms have
        // passed, after which it is left to run out, at most 250 ms later.
        m_columnSizingRequested.start();
        m_columnSizingTimer->start();
    } else if (m_columnSizingRequested.elapsed() < kLongestDelayMs) {
        m_columnSizingTimer->start();
    }
}

void ArbenixWindow::resizeColumnsToContents()
{
    // One column per pass of the event loop: each reads every row of its
    // column (a few ms at a thousand rows), all of them at once would hold
    // clicks and repaints for tens of ms. A pass under way starts over so
    // that every column sees the newest rows.
    const bool running = m_nextSizedColumn >= 0;
    m_nextSizedColumn = 0;
    // A running pass already has its next step waiting in the event loop and will carry on from
    // column 0. Starting another here would leave two chains advancing the same counter.
    if (!running)
        sizeNextColumn();
}

void ArbenixWindow::sizeNextColumn()
{
    const int columns = m_model->columnCount();
    // The last column is not sized. With eight columns, 0 to 6 are sized and the call that finds 7
    // sets the counter to -1, which marks the pass as finished for resizeColumnsToContents().
    if (m_nextSizedColumn < 0 || m_nextSizedColumn >= columns - 1) {
        m_nextSizedColumn = -1;
        return;
    }
    ui->display_list_tableView->resizeColumnToContents(m_nextSizedColumn++);
    QTimer::singleShot(0, this, &ArbenixWindow::sizeNextColumn);
}

// Returns an index into m_rows, or -1 when nothing is selected or the view has no selection model
// yet. The proxy mapping is what makes the result right after sorting or filtering; should several
// rows be selected, the last one in the list counts.
int ArbenixWindow::selectedSourceRow() const
{
    const QItemSelectionModel *selection = ui->display_list_tableView->selectionModel();
    if (!selection)
        return -1;
    int sourceRow = -1;
    const QModelIndexList rows = selection->selectedRows(0);
    for (const QModelIndex &index : rows)
        sourceRow = m_proxy->mapToSource(index).row();
    return sourceRow;
}

// Collects what the page depends on and passes it to the free function of the same name; without
// the leading "::" the member would be found instead. The functions placed in the state refer to
// this window and to the catalogue's database, so the state must not outlive the call.
QString ArbenixWindow::descriptionHtml(int sourceRow) const
{
    DescriptionPanelState state;
    state.startupFinished = m_search->startupFinished();
    state.searchInProgress = m_search->searchInProgress();
    state.catalogAvailable = m_catalogAvailable;
    state.enableHttpServerAutomatically = m_enableHttpServerAutomatically;
    state.darkTheme = m_darkTheme;
    state.colors = m_colors;
    state.iconPath = [](const QString &name) { return iconPath(name); };
    const FirmwareDatabase *catalog = &m_catalogLoader->database();
    // The database reports success as 0, while the page builder expects true, hence the
    // comparison.
    state.findFirmware = [catalog](const QString &model, const QString &serial, FirmwareDefinition &definition) {
        return catalog->findFirmwareForDisplay(model, serial, definition) == 0;
    };
    state.lastUpdate = [this](const DisplayRow &row) { return m_history->lastUpdate(row); };
    return ::descriptionHtml(m_rows, sourceRow, state);
}

void ArbenixWindow::selectionCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Moving sideways within a row needs no work. After a new search, however, row 0 can follow
    // row 0 and be another display, so m_refreshPending lets that case through.
    if (current.row() == previous.row() && !m_refreshPending)
        return;
    // The pending mark is kept until a row is really selected, since the current index can also
    // change with an empty selection.
    if (!ui->display_list_tableView->selectionModel()->selectedRows(0).isEmpty())
        m_refreshPending = false;
    // On a mouse click the current index can move before the selection does, and
    // selectedSourceRow() reads the selection. Waiting for the event loop lets both settle. The
    // flag is set just around this one call so that updateUi() leaves the column widths alone.
    QTimer::singleShot(0, this, [this] {
        m_selectionOnlyChange = true;
        updateUi();
        m_selectionOnlyChange = false;
    });
}

void ArbenixWindow::itemMenuAboutToShow()
{
    LogWindow *log = logWindow();
    // The log window can also be closed by its own controls, so the tick is brought up to date
    // each time the menu opens.
    ui->actionLog->setChecked(log && log->isVisible());
}

// ---------------------------------------------------------------- theme and menus

void ArbenixWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A top-level window learns of a new application palette as a change of
    // its own palette; both kinds are taken, refreshing twice is harmless.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        refreshTheme();
}

void ArbenixWindow::runPanelAction(const QUrl &url)
{
    // The handler receives whatever is opened under this scheme, so the whole address is compared
    // and anything else is ignored.
    if (url.toString() != QLatin1String(kCreateUsbDriveLink))
        return;
    // The link stays clickable in the page when the button is disabled. Asking the button keeps
    // all of updateUi()'s conditions in force for the link without repeating them here.
    if (ui->create_usb_drive_pushButton->isEnabled())
        on_create_usb_drive_pushButton_clicked();
    else
        statusBar()->showMessage(tr("A USB drive can be created when no search, download or update is running."), 5000);
}

void ArbenixWindow::on_actionThemeSystem_triggered()
{
    chooseTheme(int(ThemeChoice::System));
}

void ArbenixWindow::on_actionThemeLight_triggered()
{
    chooseTheme(int(ThemeChoice::Light));
}

void ArbenixWindow::on_actionThemeDark_triggered()
{
    chooseTheme(int(ThemeChoice::Dark));
}

void ArbenixWindow::chooseTheme(int choice)
{
    // The theme is applied before showThemeChoice(), which reads the choice now in force and not
    // the one passed in. The key is stored straight away and does not wait for saveSettings().
    const auto theme = ThemeChoice(choice);
    applyThemeChoice(theme);
    saveThemeSetting(themeChoiceKey(theme));
    showThemeChoice();
    // Also when the palette did not change (System on a light desktop after
    // Light): the icons and the panel follow the palette now in force.
    refreshTheme();
}

void ArbenixWindow::showThemeChoice()
{
    const ThemeChoice theme = currentThemeChoice();
    ui->actionThemeSystem->setChecked(theme == ThemeChoice::System);
    ui->actionThemeLight->setChecked(theme == ThemeChoice::Light);
    ui->actionThemeDark->setChecked(theme == ThemeChoice::Dark);
}

void ArbenixWindow::refreshTheme()
{
    // The flag and the colours come first because the panel rebuilt further down takes both
    // through descriptionHtml().
    m_darkTheme = isDarkTheme();
    fillPanelColors(m_colors, m_darkTheme);

    ui->create_usb_drive_pushButton->setIcon(themedIcon(QStringLiteral("usb drive")));
    ui->pushButtonSearch->setIcon(themedIcon(QStringLiteral("search")));
    ui->download_pushButton->setIcon(themedIcon(QStringLiteral("update_lan")));
    ui->menu_Search_network_for_displays_Broadcast->setIcon(themedIcon(QStringLiteral("search")));
    ui->actionBroadcast->setIcon(themedIcon(QStringLiteral("search broadcast")));
    ui->actionCancel_all_queued_updates_via_LAN->setIcon(themedIcon(QStringLiteral("cancel")));
    ui->actionCheck_for_updates->setIcon(themedIcon(QStringLiteral("app update")));
    ui->actionCreate_USB_drive_for_another_model->setIcon(themedIcon(QStringLiteral("usb drive")));
    ui->actionDownload_firmware_for_offline_use->setIcon(themedIcon(QStringLiteral("cloud download")));
    ui->actionLog->setIcon(themedIcon(QStringLiteral("log")));
    ui->actionRefreshAll->setIcon(themedIcon(QStringLiteral("refresh all")));
    ui->actionRefreshSelected->setIcon(themedIcon(QStringLiteral("refresh")));
    ui->menuRefresh_display_information->setIcon(themedIcon(QStringLiteral("refresh")));
    ui->actionAdvanced_network_search->setIcon(themedIcon(QStringLiteral("search target")));
    ui->actionOption_T->setIcon(themedIcon(QStringLiteral("settings")));
    ui->actionConfigureAdvanced_search_network->setIcon(themedIcon(QStringLiteral("search settings")));
    if (LogWindow *log = logWindow())
        log->refreshIcons();

    QColor highlight = QApplication::palette().color(QPalette::Highlight);
    // An alpha of 0.6 becomes 153 of 255, so the colour is written as "#99" followed by red, green
    // and blue. The HexArgb format is needed for this; the default format would drop the alpha and
    // give a solid highlight.
    highlight.setAlphaF(0.6f);
    const QColor highlightedText = QApplication::palette().color(QPalette::HighlightedText);
    // The sheet holds fixed colour values and does not follow the palette by itself, so it has to
    // be written again on each theme change.
    ui->display_list_tableView->setStyleSheet(
        QStringLiteral("\nQTableView {outline:0; }\n"
                       "  QTableView::item:selected   { background: %1; color: %2; }\n"
                       "  QTableView::item:selected:hover   { background: %1; color: %2; }\n"
                       "  QTableView::item:hover   { background-color: transparent; }\n")
            .arg(highlight.name(QColor::HexArgb), highlightedText.name(QColor::HexArgb)));

    const int r = selectedSourceRow();
    if (r >= 0)
        refreshPanel();

    // The menu's actions take their icons when they are added, so they are created anew to show
    // the current theme's icons.
    rebuildSearchMenu();
}

void ArbenixWindow::rebuildSearchMenu()
{
    // Emptying the menu deletes the actions it owns but keeps the menu object, so the pointer held
    // by the search button stays valid.
    m_searchButtonMenu->clear();
    m_searchButtonMenu->addAction(themedIcon(QStringLiteral("search broadcast")),
                                  tr("Broadcast search", "search button menu text"), this,
                                  &ArbenixWindow::on_pushButtonSearch_clicked);
    m_searchButtonMenu->addAction(themedIcon(QStringLiteral("search target")),
                                  tr("Targeted search", "search button menu text"), this,
                                  &ArbenixWindow::startConfiguredSearch);
}

// Called at startup and again whenever the target list has been edited. A push button with a menu
// opens it on a click, so removing the menu is what lets the click start a search directly.
void ArbenixWindow::applySearchButtonMenu()
{
    // Without targets a plain click is a broadcast search, so no menu then.
    ui->pushButtonSearch->setMenu(m_targetAddressList.isEmpty() ? nullptr : m_searchButtonMenu);
}

// ---------------------------------------------------------------- small actions

void ArbenixWindow::closeEvent(QCloseEvent *event)
{
    if (runningUpdates() > 0) {
        const auto answer = QMessageBox::warning(
            this, windowTitle(), tr("Firmware update is in progress.\n\nAre you sure you want to quit?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Closing the question without an answer counts as No, because anything other than Yes
        // keeps the window open.
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void ArbenixWindow::on_actionExit_X_triggered()
{
    QApplication::closeAllWindows();
}

void ArbenixWindow::on_actionLog_triggered()
{
    LogWindow *log = logWindow();
    if (!log)
        return;
    if (log->isVisible()) {
        log->close();
    } else {
        log->show();
        log->activateWindow();
    }
}

void ArbenixWindow::on_actionRefreshSelected_triggered()
{
    const int r = selectedSourceRow();
    if (r >= 0)
        refreshRow(r);
}

void ArbenixWindow::on_actionRefreshAll_triggered()
{
    for (int r = 0; r < m_rows.size(); ++r)
        refreshRow(r);
}

void ArbenixWindow::on_actionShow_Asset_Tag_column_toggled(bool arg1)
{
    ui->display_list_tableView->setColumnHidden(kAssetTagColumn, !arg1);
}

void ArbenixWindow::on_actionShow_MAC_Address_column_toggled(bool arg1)
{
    ui->display_list_tableView->setColumnHidden(kMacAddressColumn, !arg1);
}

void ArbenixWindow::on_actionOpen_firmware_download_folder_triggered()
{
    openFileLocation(this, m_cacheFolderPath);
}

// A folder is opened itself, a file through the folder that contains it: for reports/run.csv the
// folder reports is opened. Both an invalid path and a desktop that cannot open the folder are
// reported to the user.
void ArbenixWindow::openFileLocation(QWidget *parent, const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        QMessageBox::critical(parent, tr("Open File Location"), tr("File does not exist"));
        return;
    }
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        QMessageBox::critical(parent, tr("Open File Location"), tr("Unable to open file location"));
}

void ArbenixWindow::on_deselect_all_pushButton_clicked()
{
    bool cleared = false;
    for (int r = 0; r < m_rows.size(); ++r) {
        DisplayRow &row = m_rows[r];
        // A row with an update job keeps its tick, as it already belongs to a run. The table is
        // told about each cleared row, but the controls are worked out once after the loop.
        if (row.hasUpdateJob || !row.updateSelected)
            continue;
        row.updateSelected = false;
        cleared = true;
        emit rowUpdated(r);
    }
    if (cleared)
        updateUi(true);
}

void ArbenixWindow::on_actionConfigureAdvanced_search_network_triggered()
{
    AdvancedIPSearchDialog dialog(this);
    dialog.setListText(m_targetListText);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Reached after the dialog was accepted; cancelling changes nothing. The search controller is
    // given the new list explicitly, and the button's menu and the targeted search entry depend on
    // whether the list is empty.
    m_targetAddressList = dialog.addresses();
    m_targetListText = dialog.listText();
    m_search->setTargetAddressList(m_targetAddressList);
    applySearchButtonMenu();
    updateUi(false);
}

void ArbenixWindow::on_actionOption_T_triggered()
{
    const FirmwareDatabase &database = catalog();
    bool hasLegacyModels = false;
    FirmwareDefinition definition;
    // The loop ends at the first legacy model, as one is enough to tell the dialog that there are
    // any. firmwareAt() returns 0 when it has filled in the definition.
    for (int i = 0; i < database.firmwareCount() && !hasLegacyModels; ++i)
        hasLegacyModels = database.firmwareAt(i, definition) == 0 && definition.legacyModel != 0;

    SettingsDialog dialog(hasLegacyModels, m_legacySupportEnabled, m_simultaneousUpdateLimit);
    dialog.setRollout(m_rolloutPolicy.firstStage, m_rolloutPolicy.maxFailures);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_legacySupportEnabled = dialog.legacySupportChecked();
    // The limit and the rollout values are not passed on here. confirmFirmwareUpdate() and
    // startUpdateRun() hand them over for each run, so a change made now applies from the next
    // run.
    m_simultaneousUpdateLimit = dialog.selectedUpdateLimit();
    m_rolloutPolicy.firstStage = dialog.rolloutFirstStage();
    m_rolloutPolicy.maxFailures = dialog.rolloutMaxFailures();
    m_model->setLegacySupport(m_legacySupportEnabled);
}

void ArbenixWindow::on_actionVersion_A_triggered()
{
    const FirmwareDatabase &database = catalog();
    // A negative database version is shown as 0.
    const QString prefix = tr("Firmware database version: %1<br>").arg(qMax(0, database.databaseVersion));
    AboutDialog dialog(this, prefix, database.aboutURLs);
    dialog.exec();
}

void ArbenixWindow::on_actionView_README_triggered()
{
    const bool japanese = qApp->property("japaneseUiActive").toBool();
    const QString name = japanese ? QStringLiteral("ReadME_JA.html") : QStringLiteral("ReadME.html");
    // Beside the executable, or in the installation's data folder.
    const QString path = findDataFile(name);
    if (path.isEmpty()) {
        QMessageBox::information(this, windowTitle(), tr("Unable to open README file."), QMessageBox::Ok);
        return;
    }
    // The desktop's browser, or a window of our own when there is none.
    showReadme(this, path);
}

// ---------------------------------------------------------------- search and display commands

void ArbenixWindow::on_pushButtonSearch_clicked()
{
    // The button is checkable only for its look; it never stays down.
    ui->pushButtonSearch->setChecked(false);
    startSearch(true);
}

void ArbenixWindow::on_actionBroadcast_triggered()
{
    startSearch(true);
}

void ArbenixWindow::on_actionAdvanced_network_search_triggered()
{
    startSearch(false);
}

void ArbenixWindow::startConfiguredSearch()
{
    startSearch(false);
}

void ArbenixWindow::startSearch(bool forceBroadcast)
{
    // A missing entry is passed as no value at all, since toInt() would turn it into 0, a valid
    // interface index. The -2 of "All" and the -1 of "None" are passed on as they are.
    const QVariant data = ui->interface_selection_comboBox->currentData();
    m_search->startSearch(forceBroadcast, data.isValid() ? std::optional<int>(data.toInt()) : std::nullopt);
}

void ArbenixWindow::onDiscoveryAnswer(DiscoveryAnswer discoveryAnswer)
{
    m_search->onDiscoveryAnswer(discoveryAnswer);
}

void ArbenixWindow::onSearchFinished()
{
    m_search->onSearchFinished();
}

void ArbenixWindow::onQueryResult(DisplayQueryReply queryReply)
{
    m_search->onQueryResult(queryReply);
}

void ArbenixWindow::onCommandResult(DisplayQueryReply queryReply)
{
    m_search->onCommandResult(queryReply);
}

void ArbenixWindow::commandReplyMerged()
{
    updateUi(true);
}

void ArbenixWindow::refreshRow(int row)
{
    m_search->refreshRow(row);
}

void ArbenixWindow::requestPowerOn(int row)
{
    m_search->powerOn(row);
}

void ArbenixWindow::requestPowerOff(int row)
{
    m_search->powerOff(row);
}

void ArbenixWindow::requestAutoPowerSave(int row)
{
    m_search->setPowerSaveToAutoPowerSave(row);
}

void ArbenixWindow::requestAutoStandby(int row)
{
    m_search->setPowerSaveToAutoStandby(row);
}

void ArbenixWindow::evaluateFirmwareAvailability(bool autoSelect)
{
    FirmwareAvailabilityOptions options;
    options.autoSelect = autoSelect;
    options.legacySupportEnabled = m_legacySupportEnabled;
    options.appBuildNumber = appBuildNumber;
    ::evaluateFirmwareAvailability(m_rows, m_catalogLoader->database(), options,
                                   [this](int row) { emit rowUpdated(row); });
    // Without autoSelect the saved choices are not applied, so a plain re-evaluation leaves the
    // ticks as the evaluation set them.
    if (!autoSelect || m_leftUnticked.isEmpty())
        return;
    // A new search ticks every display with newer firmware, except those the
    // operator had left unticked before it (an unreachable one, one to keep back).
    for (int r = 0; r < m_rows.size(); ++r) {
        DisplayRow &row = m_rows[r];
        // Takes back the tick the evaluation has just set. The row is announced again because the
        // table may already have been told of the ticked state; a row with an update job is left
        // alone.
        if (row.updateSelected && !row.hasUpdateJob && m_leftUnticked.contains(displayIdentity(row))) {
            row.updateSelected = false;
            emit rowUpdated(r);
        }
    }
}

// Gives the key under which an unticked display is remembered from one search to the next. Model
// name and serial are joined by a slash, so equal serials of two models stay apart.
QString ArbenixWindow::displayIdentity(const DisplayRow &row)
{
    // The serial survives an address change; the address stands in without one.
    return row.serialNumber.isEmpty() ? row.ipAddress.toString()
                                      : row.modelName + QLatin1Char('/') + row.serialNumber;
}

void ArbenixWindow::rememberOperatorUnticks()
{
    // The memory reaches back one search. A display kept unticked is entered again at each new
    // search, but one that was not in the last list is forgotten and can be ticked when it
    // returns.
    m_leftUnticked.clear();
    for (const DisplayRow &row : std::as_const(m_rows)) {
        if (row.firmwareStatus == 6 && !row.updateSelected)
            m_leftUnticked.insert(displayIdentity(row));
    }
}

// ---------------------------------------------------------------- catalog

const FirmwareDatabase &ArbenixWindow::catalog() const
{
    return m_catalogLoader->database();
}

void ArbenixWindow::downloadJsonData()
{
    m_catalogLoader->downloadJsonData();
}

void ArbenixWindow::jsonHandlerStatusChanged(int instance, int status)
{
    m_catalogLoader->jsonHandlerStatusChanged(instance, status);
}

void ArbenixWindow::jsonHandlerprogressChanged(int instance, int m_progressValue, int m_progressTotal,
                                               QString m_progressMessage)
{
    m_catalogLoader->jsonHandlerprogressChanged(instance, m_progressValue, m_progressTotal, m_progressMessage);
}

void ArbenixWindow::catalogInstalled(bool available)
{
    // Takes over the switches that come with the catalogue and gives them to the table model and
    // the search at once. The update queue and the run tracker do not get them here;
    // startUpdateRun() passes the values held at that time.
    m_catalogAvailable = available;
    m_enableHttpServerAutomatically = m_catalogLoader->enableHttpServerAutomatically();
    m_switchPowerSaveToNormal = m_catalogLoader->switchPowerSaveToNormal();
    m_model->setEnableHttpServerAutomatically(m_enableHttpServerAutomatically);
    m_search->setSwitchPowerSaveToNormal(m_switchPowerSaveToNormal);
}

void ArbenixWindow::startFirstSearch()
{
    // Stored target addresses decide the kind of the first search: none leads to a broadcast, at
    // least one to a targeted search.
    if (m_targetAddressList.isEmpty())
        on_actionBroadcast_triggered();
    else
        on_actionAdvanced_network_search_triggered();
}

void ArbenixWindow::checkForApplicationUpdates(bool showMessageIfNoNewer)
{
    ::checkForApplicationUpdates(this, m_catalogLoader->database(), m_catalogAvailable, appBuildNumber,
                                 showMessageIfNoNewer);
}

void ArbenixWindow::checkForApplicationUpdatesNoMessageIfNewer()
{
    checkForApplicationUpdates(false);
}

void ArbenixWindow::on_actionCheck_for_updates_triggered()
{
    checkForApplicationUpdates(true);
}

int ArbenixWindow::pendingTcpQueries() const
{
    return m_search->pendingTcpQueries();
}

// ---------------------------------------------------------------- firmware cache and downloads

int ArbenixWindow::activeDownloadCount() const
{
    return m_downloads ? m_downloads->activeDownloadCount() : 0;
}

bool ArbenixWindow::downloadFollowUpPending() const
{
    return m_downloads && m_downloads->followUpPending();
}

void ArbenixWindow::on_download_pushButton_clicked()
{
    m_downloads->downloadFirmwareForSelectedDisplays();
}

void ArbenixWindow::on_create_usb_drive_pushButton_clicked()
{
    m_downloads->createUsbDriveForSelectedDisplay();
}

void ArbenixWindow::on_actionCreate_USB_drive_for_another_model_triggered()
{
    ModelSearchDialog dialog(catalog(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FirmwareDefinition chosen;
    // The dialog can be accepted without a match, which shows as a result other than 0 or as an
    // empty download location. There is then nothing to fetch, and the case is noted in the log.
    if (dialog.chosenDefinition(chosen) != 0 || chosen.downloadLoc.isEmpty()) {
        qInfo().noquote() << "No firmware release fits the chosen model and variants.";
        return;
    }
    m_downloads->downloadFirmwareForUsbDriveModel(chosen);
}

void ArbenixWindow::on_actionDownload_firmware_for_offline_use_triggered()
{
    DownloadFirmwareForOfflineDialog dialog(m_cacheFolderPath, catalog(), this);
    dialog.exec();
    updateUi();
}

void ArbenixWindow::on_actionClear_downloaded_firmware_files_triggered()
{
    m_downloads->clearDownloadedFirmwareFiles();
}

void ArbenixWindow::on_actionCreat_file_hash_triggered()
{
    m_downloads->createFileHashInfo();
}

void ArbenixWindow::cancelDownloads()
{
    m_downloads->cancelDownloads();
}

// ---------------------------------------------------------------- LAN update queue

int ArbenixWindow::runningUpdates() const
{
    return m_updateQueue ? m_updateQueue->runningUpdates() : 0;
}

void ArbenixWindow::confirmFirmwareUpdate()
{
    // The step between downloading and updating. The download button starts the downloads,
    // firmwareReadyForLanUpdate leads here, and the confirmed signal leads to startUpdateRun().
    // The current settings are handed over each time so that the question matches what the run
    // will do.
    m_confirmation->setShowAssetTag(ui->actionShow_Asset_Tag_column->isChecked());
    m_confirmation->setSimultaneousUpdateLimit(m_simultaneousUpdateLimit);
    m_confirmation->setSwitchPowerSaveToNormal(m_switchPowerSaveToNormal);
    m_confirmation->setRolloutPolicy(m_rolloutPolicy);
    m_confirmation->confirmFirmwareUpdate();
}

void ArbenixWindow::startUpdateRun()
{
    // The run engine refuses what is not ready, changes power-save settings
    // where needed, queues the run and holds it to the staged rollout.
    m_updateQueue->setCacheFolder(m_cacheFolderPath);
    // All values are set before startRun(), so that the run begins with the settings now in force
    // and not with those of the run before.
    m_updateQueue->setSimultaneousUpdateLimit(m_simultaneousUpdateLimit);
    m_updateQueue->setApplicationSwitches(m_enableHttpServerAutomatically, m_switchPowerSaveToNormal);
    m_runTracker->setEnableHttpServerAutomatically(m_enableHttpServerAutomatically);
    m_runTracker->setRolloutPolicy(m_rolloutPolicy);
    m_runTracker->startRun();
    updateUi(true);
}

void ArbenixWindow::onQueueTick()
{
    m_updateQueue->onQueueTick();
}

void ArbenixWindow::on_actionCancel_all_queued_updates_via_LAN_triggered()
{
    m_updateQueue->cancelQueuedUpdates();
}

// ---------------------------------------------------------------- many rows, records

void ArbenixWindow::setupListTools()
{
    // Needs the model, the filter and the view from setupTable(), and further down the history
    // controller, so the constructor calls this after all of them have been created.
    m_listTools = new DisplayListTools(&m_rows, m_model, m_filter, ui->display_list_tableView, this);
    // A change of many ticks arrives as one list. Each row is announced to the table, while the
    // controls are worked out once at the end.
    connect(m_listTools, &DisplayListTools::ticksChanged, this, [this](const QList<int> &rows) {
        for (int r : rows)
            emit rowUpdated(r);
        updateUi(true);
    });
    connect(m_listTools, &DisplayListTools::statusMessage, statusBar(), &QStatusBar::showMessage);

    // The filter bar takes the room between "Deselect all" and the right edge.
    const int spacerIndex = ui->horizontalLayout->indexOf(ui->horizontalSpacer_expanding);
    QWidget *bar = m_listTools->createFilterBar(this);
    if (spacerIndex >= 0) {
        // removeItem() takes the item out of the layout without deleting it, so it is deleted
        // here. The pointer is cleared because the generated form object would otherwise keep the
        // address of a deleted item.
        ui->horizontalLayout->removeItem(ui->horizontalSpacer_expanding);
        delete ui->horizontalSpacer_expanding;
        ui->horizontalSpacer_expanding = nullptr;
        ui->horizontalLayout->insertWidget(spacerIndex, bar, 1);
    } else {
        ui->horizontalLayout->addWidget(bar, 1);
    }

    ui->menuFile_F->insertAction(ui->actionExit_X, m_listTools->exportAction());
    // Both insertions are made before Exit, so the menu reads export, separator, Exit.
    ui->menuFile_F->insertSeparator(ui->actionExit_X);
    auto *openLogFolderAction = new QAction(tr("Open log folder"), this);
    openLogFolderAction->setObjectName(QStringLiteral("actionOpen_log_folder"));
    ui->menuView->insertAction(ui->actionShow_Asset_Tag_column, openLogFolderAction);
    connect(openLogFolderAction, &QAction::triggered, this, &ArbenixWindow::openLogFolder);
    auto *historyAction = new QAction(tr("History..."), this);
    historyAction->setObjectName(QStringLiteral("actionHistory"));
    // Inserted before the log folder entry, as is the submenu below. The resulting order is
    // History, the submenu, Open log folder, then the asset tag entry.
    ui->menuView->insertAction(openLogFolderAction, historyAction);
    connect(historyAction, &QAction::triggered, this, [this] { showHistory(selectedSourceRow()); });

    // "New since" / "Not seen since" read the fleet history.
    ui->menuView->insertMenu(openLogFolderAction, m_listTools->seenMenu());
    m_filter->setSeenDates([this](const DisplayRow &row) { return m_history->seenDates(row); });
    connect(m_history, &HistoryController::changed, m_filter, &DisplayFilterProxyModel::refreshSeenFilter);

    // The reason stays below the buttons while it holds, on a line of its
    // own, so the status bar's messages keep their room whatever the width.
    // Shortened with "…" where it does not fit (the tooltip holds it whole).
    m_blockBar = new QWidget(this);
    m_blockBar->setObjectName(QStringLiteral("lan_update_block_bar"));
    auto *blockLayout = new QHBoxLayout(m_blockBar);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    m_blockLabel = new ElidedLabel(m_blockBar);
    m_blockLabel->setObjectName(QStringLiteral("lan_update_block_label"));
    blockLayout->addWidget(m_blockLabel, 1);
    m_untickBlockedButton = new QPushButton(tr("Untick them"), m_blockBar);
    m_untickBlockedButton->setObjectName(QStringLiteral("untick_blocked_pushButton"));
    connect(m_untickBlockedButton, &QPushButton::clicked, this, &ArbenixWindow::untickBlockedRows);
    blockLayout->addWidget(m_untickBlockedButton);
    m_blockBar->hide();
    // Rows count from 0, so rowCount() is the number of the first free row: a grid with three rows
    // gets the bar in row 3, below everything else.
    ui->gridLayout->addWidget(m_blockBar, ui->gridLayout->rowCount(), 0);
}

void ArbenixWindow::showLanUpdateBlockers(bool blocked)
{
    QString reason;
    // The row list is renewed on every call, even if the text turns out the same, because "Untick
    // them" must act on the rows that block now.
    m_blockedRows.clear();
    if (blocked) {
        const QList<LanUpdateReadiness::Blocker> list =
            LanUpdateReadiness::blockers(m_rows, m_enableHttpServerAutomatically);
        for (const LanUpdateReadiness::Blocker &b : list)
            m_blockedRows << b.row;
        reason = LanUpdateReadiness::explanation(m_rows, list);
    }
    // updateUi() runs often, and an unchanged reason leaves the tooltip, the label and the bar's
    // visibility untouched. When nothing blocks, the text is empty, which hides the bar.
    if (reason == m_blockReason)
        return;
    m_blockReason = reason;
    ui->download_pushButton->setToolTip(reason);
    if (m_blockLabel)
        m_blockLabel->setFullText(reason);
    if (m_blockBar)
        m_blockBar->setVisible(!reason.isEmpty());
}

void ArbenixWindow::untickBlockedRows()
{
    if (m_listTools)
        m_listTools->untickRows(m_blockedRows);
}

void ArbenixWindow::openLogFolder()
{
    const QString folder = defaultLogFolder();
    // A folder that does not exist yet is created first, since openFileLocation() would report it
    // as missing.
    QDir().mkpath(folder);
    openFileLocation(this, folder);
}

void ArbenixWindow::showRunStatus()
{
    // The counts come from the rows, and their text is shown as long as any display is left. When
    // the rows show none but the tracker is still verifying, its number is used instead.
    const RunStatusText::Counts counts = RunStatusText::count(m_rows);
    if (counts.anyLeft()) {
        statusBar()->showMessage(RunStatusText::during(counts, m_updateQueue->remainingEstimate()));
    } else if (m_runTracker->isActive() && m_runTracker->verifyingCount() > 0) {
        // Displays that left the list are still read again before the run ends.
        RunStatusText::Counts left;
        // The tracker's number is shown as restarting displays: with two still being verified, the
        // text is made from a count of 2 and a remaining estimate of 0.
        left.restarting = m_runTracker->verifyingCount();
        statusBar()->showMessage(RunStatusText::during(left, 0));
    }
    // Otherwise the run has ended: onRunFinished() says how.
}

void ArbenixWindow::openRunReport(const QString &path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    // No program is set up for the file here: the folder then, else the path
    // where the operator can take it.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
        return;
    // The last resort when neither the file nor its folder could be opened. The path is put on the
    // clipboard first, so that it is already there when the message says so, and its text can be
    // selected as well.
    QApplication::clipboard()->setText(QDir::toNativeSeparators(path));
    auto *box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                tr("No program to open the report is set up on this desktop. Its path has been "
                                   "copied to the clipboard:\n%1")
                                    .arg(QDir::toNativeSeparators(path)),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("open_report_fallback_messageBox"));
    // open() returns at once while the box stays on screen, so the box lives on the heap and
    // deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open();
}

void ArbenixWindow::showHistory(int row)
{
    // An index outside the list, such as the -1 of selectedSourceRow() when nothing is selected,
    // is passed on as a null pointer instead of reaching at().
    m_history->showHistory(row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr);
}

void ArbenixWindow::onRunFinished(const RunSummary &summary)
{
    // The run is recorded before anything is shown, so the record does not depend on what the user
    // does with the box. The description is made from the report's size and the limit now set, for
    // example "12 display(s), 4 at once".
    m_history->recordRun(m_runTracker->report(),
                         tr("%1 display(s), %2 at once").arg(m_runTracker->report().size()).arg(m_simultaneousUpdateLimit),
                         summary.report.csvPath, summary.report.jsonPath);
    statusBar()->showMessage(RunStatusText::finished(summary.text));
    updateUi(true);

    QMessageBox *box = createRunSummaryBox(this, windowTitle(), summary);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The buttons are looked up by object name, and one that the box does not contain is skipped.
    // Renaming a button where the box is made would silently leave it without an action here.
    if (auto *open = box->findChild<QPushButton *>(QStringLiteral("open_report_pushButton"))) {
        const QString path = summary.report.csvPath;
        // Queued: the box closes first, a fallback message then has the window to itself.
        connect(open, &QPushButton::clicked, this, [this, path] {
            QTimer::singleShot(0, this, [this, path] { openRunReport(path); });
        });
    }
    if (auto *failed = box->findChild<QPushButton *>(QStringLiteral("show_failed_pushButton"))) {
        connect(failed, &QPushButton::clicked, this, [this] {
            // A filter text still set could hide some of the failed displays, so it is cleared
            // before the failed-only filter is turned on.
            m_listTools->setFilterText(QString());
            m_listTools->setFailedOnly(true);
        });
    }
    box->open();
}

void ArbenixWindow::cancelRunningUpdates()
{
    // The two counts separate jobs that can still be stopped from those that have gone too far,
    // and the text is made from both. They are a snapshot for the question and do not decide which
    // jobs are cancelled.
    const int cancellable = m_updateQueue->cancellableRunningUpdates();
    const int pastPoint = m_updateQueue->runningUpdatesPastCancelPoint();
    const QString text = UpdateQueue::cancelRunningConfirmationText(cancellable, pastPoint);
    // With nothing left to cancel there is no question to ask, so the same text is shown as plain
    // information and the running jobs continue.
    if (cancellable == 0) {
        QMessageBox::information(this, windowTitle(), text, QMessageBox::Ok);
        return;
    }
    const auto answer = QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Jobs may have moved on while the question was open: only those still
    // before the point of no return are cancelled.
    m_updateQueue->cancelRunningUpdates();
    updateUi(true);
}
