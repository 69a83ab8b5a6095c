#include "presentation/DisplayListModel.h"

#include "foundation/AppIdentity.h"
#include "lanupdate/UpdateRunTracker.h"
#include "lanupdate/UpdateStatus.h"
#include "foundation/ThemedIcons.h"

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <cstdlib>

namespace {

constexpr int kIconSide = 20;

bool isFirmwareUpToDateOrNewer(const DisplayRow &row)
{
    return row.firmwareStatus == 4 || row.firmwareStatus == 6;
}

bool appBuildSufficient(const DisplayRow &row)
{
    return appBuildNumber >= row.requiresAppBuild;
}

bool isPowerSaveSeries(const DisplayRow &row)
{
    return row.catalogSeries == SERIES_1 || row.catalogSeries == SERIES_2;
}

bool powerSaveWillChange(const DisplayRow &row)
{
    return row.updateSelected && isPowerSaveSeries(row)
        && (row.powerSaveMode == 0 || row.powerSaveMode == 1);
}

QString ipText(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

} // namespace

DisplayListModel::DisplayListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void DisplayListModel::setRowList(DisplayRows *rows)
{
    beginResetModel();
    m_rows = rows;
    m_announcedRows = rows ? int(rows->size()) : 0;
    endResetModel();
}

// Both switches change check-box enabling and status texts of existing rows.
void DisplayListModel::setLegacySupport(bool enabled)
{
    if (m_legacySupport == enabled)
        return;
    m_legacySupport = enabled;
    rowChanged(-1);
}

void DisplayListModel::setEnableHttpServerAutomatically(bool enabled)
{
    if (m_enableHttpServerAutomatically == enabled)
        return;
    m_enableHttpServerAutomatically = enabled;
    rowChanged(-1);
}

const DisplayRow *DisplayListModel::rowAt(int row) const
{
    if (!m_rows || row < 0 || row >= m_rows->size())
        return nullptr;
    return &m_rows->at(row);
}

int DisplayListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_rows)
        return 0;
    // The window appends a row before it announces it; until then the views
    // must go on seeing the count they were told.
    return qMin(m_announcedRows, int(m_rows->size()));
}

int DisplayListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool DisplayListModel::isCheckable(const DisplayRow &row)
{
    return (row.firmwareStatus == 3 || row.firmwareStatus == 4 || row.firmwareStatus == 6)
        && appBuildSufficient(row) && row.updateViaHTTP != 0;
}

QString DisplayListModel::actionText(const DisplayRow &row) const
{
    if (row.updateViaHTTP == 0 || !appBuildSufficient(row))
        return QString();
    if (row.firmwareStatus == 3 || row.firmwareStatus == 6)
        return tr("Update", "action column - update");
    if (row.firmwareStatus == 4)
        return tr("Overwrite", "action column - if fw is same");
    return QString();
}

QString DisplayListModel::availabilityText(const DisplayRow &row) const
{
    switch (row.firmwareStatus) {
    case 1:
        return tr("Version info not available from the display");
    case 2:
        return tr("None available for this model", "no FW available");
    case 3:
        return tr("Unable to compare versions", "fw version comparison failed");
    case 4:
        if (!row.updateSelected)
            return tr("Up-to-date");
        switch (row.downloadState) {
        case 0: return tr("Available");
        case 1: return tr("Download error");
        case 2: return tr("%1% Downloading", "1=download percentage").arg(row.downloadPercent);
        case 3: return tr("Downloaded");
        default: return QString();
        }
    case 5:
        return tr("New version %1 available", "1=new version number").arg(row.latestVersion);
    case 6:
        switch (row.downloadState) {
        case 0: return tr("New version %1 available", "1=new version number").arg(row.latestVersion);
        case 1: return tr("Download error");
        case 2: return tr("%1% Downloading", "1=download percentage").arg(row.downloadPercent);
        case 3: return tr("New version %1 downloaded", "1=new version number").arg(row.latestVersion);
        default: return QString();
        }
    default:
        return tr("Unknown", "unable to check fw version");
    }
}

QString DisplayListModel::progressText(const DisplayRow &row) const
{
    const int n = qBound(0, row.numPACComponents, kFirmwareComponentSlots);
    const int total = n * 100;
    int done = 0;
    for (int i = 0; i < n; ++i) {
        if (row.componentPercent[size_t(i)] > 0)
            done += row.componentPercent[size_t(i)];
    }
    QString names;
    static const char *const kNames[] = {"FW1 ", "FW2 ", "FW3 ", "FW4 "};
    for (int i = 0; i < 4; ++i) {
        if (row.componentPercent[size_t(i)] > 99 && n > i)
            names += QLatin1String(kNames[i]);
    }
    if (total < 1)
        return row.uploading ? tr("Uploading") : tr("Updating");
    if (!names.isEmpty())
        names.prepend(tr("Completed: "));

    // A timer that was never started counts as just started.
    const QString remaining = remainingTimeText(
        row.updateViaHTTPDurationSecs, row.updateTimer.isValid() ? row.updateTimer.elapsed() : 0);
    const int percent = done * 100 / total;
    if (!row.uploading) {
        return tr("Updating %1% %2%3", "1=update percent complete 2=FW name 3=remaining time")
            .arg(QString::number(percent), names, remaining);
    }
    if (row.uploadPercent < 0) {
        return tr("Uploading %1% %2%3", "1=upload percent complete 2=FW name 3=remaining time")
            .arg(QString::number(percent), names, remaining);
    }
    return tr("Uploading %1% %2", "1=upload percent complete 2=remaining time")
        .arg(QString::number(row.uploadPercent), remaining);
}

QString DisplayListModel::remainingTimeText(int durationSecs, qint64 elapsedMs)
{
    if (durationSecs <= 0)
        return QString();
    // Negative minutes once the estimate is exceeded.
    const qint64 r = qint64(durationSecs) - elapsedMs / 1000;
    QString minutes = QStringLiteral("%1").arg(r / 60, 2, 10, QLatin1Char('0'));
    // Less than a minute over the estimate still reads as over it.
    if (r < 0 && r > -60)
        minutes.prepend(QLatin1Char('-'));
    return tr(" Estimated time remaining: %1:%2", "1=min 2=sec")
        .arg(minutes)
        .arg(std::llabs(r % 60), 2, 10, QLatin1Char('0'));
}

QString DisplayListModel::statusText(const DisplayRow &row) const
{
    if (!appBuildSufficient(row))
        return tr("Need newer application build %1.").arg(row.requiresAppBuild);
    // A running or finished update says more than the warnings that led up to it.
    if (row.updateState != 0)
        return row.updateState == 2 ? progressText(row) : updateStatusText(row.updateState);
    if (row.verifyState != 0)
        return RowOutcome::verificationText(row);
    if (row.updateCancelled)
        return tr("Cancelled");
    if (row.updateResult != 0 && row.updateResult != 3)
        return updateStatusText(row.updateResult);
    if (row.lockStatus == 1 && row.updateSelected)
        return tr("Error: Display is currently locked.");
    if (row.commState == 2 && row.updateSelected)
        return tr("Error: Firmware update IP address is unreachable.");
    if ((row.powerState == 2 || row.powerState == 3) && row.needPowerOnToReadInfo != 0
        && (row.commState == 1 || row.firmwareStatus == 1))
        return tr("Power On required to report display information.");
    if (row.commState == 1)
        return tr("Unable to communicate with display.");
    if (row.needPowerOnToUpdateViaHTTP != 0 && row.updateState == 0 && row.powerState != 1
        && row.updateSelected)
        return tr("Power state must be \"On\" to update firmware.");
    if (row.updateState == 0 && powerSaveWillChange(row))
        return tr("Power Save Mode will be changed to \"Off\"");
    if (!m_enableHttpServerAutomatically && row.httpServerModeVcp == 1 && row.updateSelected)
        return tr("HTTP Server disabled");

    switch (row.updateState) {
    case 0:
        switch (row.updateResult) {
        case 0:
            if (row.legacyModel != 0 && !m_legacySupport && isFirmwareUpToDateOrNewer(row))
                return tr("Firmware updates on legacy models is disabled. See Application settings.");
            if (row.firmwareStatus == 5)
                return tr("Update via USB only");
            return QString();
        case 3:
            return row.manualPowerCycle == 2
                ? tr("Success. Please manually cycle the display's AC power.")
                : tr("Success");
        default:
            return updateStatusText(row.updateResult);
        }
    case 2:
        return progressText(row);
    default:
        return updateStatusText(row.updateState);
    }
}

QString DisplayListModel::powerIconName(const DisplayRow &row)
{
    if (row.powerState == 1)
        return QStringLiteral("power-on");
    if (row.powerState == 2 || row.powerState == 3)
        return QStringLiteral("power-off");
    return QStringLiteral("power-unknown");
}

QString DisplayListModel::statusIconName(const DisplayRow &row) const
{
    if (row.activeQuery)
        return QStringLiteral("refresh");
    switch (row.verifyState) {
    case 1: return QStringLiteral("monitor pause");
    case 2: return QStringLiteral("checkmark");
    case 3: case 4: return QStringLiteral("monitor error");
    default: break;
    }
    if (row.firmwareStatus == 5)
        return QStringLiteral("usb drive");
    if (isFirmwareUpToDateOrNewer(row) && row.updateSelected && appBuildSufficient(row)
        && row.downloadState == 1)
        return QStringLiteral("comm-error");
    if (row.powerState != 1 && row.needPowerOnToReadInfo != 0
        && (row.commState == 1 || row.firmwareStatus == 1))
        return QStringLiteral("info");
    if (row.commState == 1 || (row.lockStatus == 1 && row.updateSelected)
        || (row.commState == 2 && row.updateSelected)
        || (!m_enableHttpServerAutomatically && row.httpServerModeVcp == 1 && row.updateSelected))
        return QStringLiteral("warning");
    if (!appBuildSufficient(row))
        return QStringLiteral("info");
    if (row.needPowerOnToUpdateViaHTTP != 0 && row.updateState == 0 && row.powerState != 1
        && row.updateSelected)
        return QStringLiteral("warning");

    switch (row.updateState) {
    case 1:
        return QStringLiteral("monitor pause");
    case 2:
        return row.uploading ? QStringLiteral("monitor download")
                             : QStringLiteral("monitor updating progress");
    case 3:
        return QStringLiteral("checkmark");
    case 4: case -1: case -2: case -3: case -4:
        return QStringLiteral("monitor error");
    case 0:
        switch (row.updateResult) {
        case 3:
            return row.manualPowerCycle == 2 ? QStringLiteral("checkmark and reset power")
                                             : QStringLiteral("checkmark");
        case 4: case -1: case -2: case -3: case -4: case -5:
            return QStringLiteral("monitor error");
        default:
            break;
        }
        break;
    default:
        break;
    }
    return powerSaveWillChange(row) ? QStringLiteral("info") : QString();
}

QPixmap DisplayListModel::iconPixmap(const QString &name) const
{
    const bool dark = isDarkTheme();
    if (dark != m_pixmapCacheDark) {
        m_pixmapCache.clear();
        m_pixmapCacheDark = dark;
    }
    auto it = m_pixmapCache.constFind(name);
    if (it != m_pixmapCache.constEnd())
        return *it;
    const QSize size(name == QLatin1String("checkmark and reset power") ? 2 * kIconSide : kIconSide,
                     kIconSide);
    const QIcon icon = themedIcon(name);
    QPixmap pixmap = icon.pixmap(size);
    if (!pixmap.isNull() && pixmap.deviceIndependentSize().toSize() != size) {
        // Square artwork for a wide cell: centre it on a canvas of the cell's size,
        // so the column keeps its fixed icon width.
        const qreal ratio = pixmap.devicePixelRatio();
        QPixmap canvas(size * ratio);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
        painter.end();
        pixmap = canvas;
    }
    m_pixmapCache.insert(name, pixmap);
    return pixmap;
}

QVariant DisplayListModel::decoration(const DisplayRow &row, int column) const
{
    QString name;
    switch (column) {
    case ColumnPowerState:
        name = powerIconName(row);
        break;
    case ColumnFirmwareAvailability:
        if (isFirmwareUpToDateOrNewer(row) && row.updateSelected && row.downloadState == 2)
            name = QStringLiteral("cloud download");
        break;
    case ColumnStatus:
        name = statusIconName(row);
        break;
    default:
        break;
    }
    if (name.isEmpty())
        return QVariant();
    return iconPixmap(name);
}

QVariant DisplayListModel::data(const QModelIndex &index, int role) const
{
    const DisplayRow *rowPtr = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!rowPtr || index.column() < 0 || index.column() >= ColumnCount)
        return QVariant();
    const DisplayRow &row = *rowPtr;
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case ColumnAction: return actionText(row);
        case ColumnModelName: return row.modelName;
        case ColumnSerialNumber: return row.serialNumber;
        case ColumnAssetTag: return row.assetTag;
        case ColumnIpAddress: return ipText(row.ipAddress);
        case ColumnMacAddress: return row.macAddress;
        case ColumnPowerState:
            switch (row.powerState) {
            case 1: return tr("Power On");
            case 2: return tr("Standby");
            case 3: return tr("Suspend");
            default: return QVariant();
            }
        case ColumnCurrentFirmware: return row.currentVersion;
        case ColumnFirmwareAvailability: return availabilityText(row);
        case ColumnStatus: return statusText(row);
        default: return QVariant();
        }
    case Qt::ToolTipRole:
        if (column == ColumnStatus)
            return statusText(row);
        return tr("Right-click to refresh Display Information or change Power State", "tool tip");
    case Qt::DecorationRole:
        return decoration(row, column);
    case Qt::FontRole:
        if (row.firmwareStatus == 6) {
            QFont font;
            font.setWeight(QFont::Bold);
            return font;
        }
        return QVariant();
    case Qt::BackgroundRole:
        if (column == ColumnFirmwareAvailability && isFirmwareUpToDateOrNewer(row)
            && row.updateSelected && appBuildSufficient(row) && row.downloadState == 1)
            return QBrush(Qt::red, Qt::SolidPattern);
        return QVariant();
    case Qt::CheckStateRole:
        if (column == ColumnAction && isCheckable(row))
            return row.updateSelected ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default:
        return QVariant();
    }
}

bool DisplayListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || !m_rows || index.row() >= m_rows->size())
        return false;
    (*m_rows)[index.row()].updateSelected = (value.toInt() == Qt::Checked);
    emit controlsNeedUpdate();
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1),
                     {Qt::DisplayRole});
    return true;
}

QVariant DisplayListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case ColumnAction: return tr("Action", "column title");
    case ColumnModelName: return tr("Model Name", "column title");
    case ColumnSerialNumber: return tr("Serial Number", "column title");
    case ColumnAssetTag: return tr("Asset Tag", "column title");
    case ColumnIpAddress: return tr("IP Address", "column title");
    case ColumnMacAddress: return tr("MAC Address", "column title");
    case ColumnPowerState: return tr("Power State", "column title");
    case ColumnCurrentFirmware: return tr("Current Firmware", "column title");
    case ColumnFirmwareAvailability: return tr("Firmware Availability", "column title");
    case ColumnStatus: return tr("Status", "column title");
    default: return QVariant();
    }
}

bool DisplayListModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (count < 1 || row < 0 || parent.isValid())
        return false;
    beginInsertRows(parent, row, row + count - 1);
    m_announcedRows += count;
    endInsertRows();
    return true;
}

Qt::ItemFlags DisplayListModel::flags(const QModelIndex &index) const
{
    const DisplayRow *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return Qt::NoItemFlags;
    if (index.column() != ColumnAction)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    Qt::ItemFlags result = Qt::ItemIsSelectable;
    if (!row->updateJob && (row->legacyModel == 0 || m_legacySupport))
        result |= Qt::ItemIsEnabled;
    if (isCheckable(*row))
        result |= Qt::ItemIsUserCheckable;
    return result;
}

void DisplayListModel::rowChanged(int row)
{
    const int rows = rowCount();
    if (row >= 0) {
        if (row < rows)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
        return;
    }
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1), {Qt::DisplayRole});
}

void DisplayListModel::addRow(int newCount)
{
    // The window has already appended the row; only announce it.
    if (!m_rows || newCount < 1 || newCount > m_rows->size())
        return;
    const int shown = rowCount();
    if (newCount <= shown) {
        rowChanged(newCount - 1);
        return;
    }
    beginInsertRows(QModelIndex(), shown, newCount - 1);
    m_announcedRows = newCount;
    endInsertRows();
}

void DisplayListModel::resetAll()
{
    beginResetModel();
    m_announcedRows = m_rows ? int(m_rows->size()) : 0;
    endResetModel();
}
