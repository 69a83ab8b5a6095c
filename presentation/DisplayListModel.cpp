/*
 * Presents the window's list of display rows as a table: texts come from DisplayRowText, icons and
 * check boxes are worked out here from each row's state. The window owns the changes to the list
 * and must report them through addRow, rowChanged or resetAll. m_announcedRows holds the count the
 * views have been told, which can lag behind the real list size. Ticks travel the other way, with
 * setData writing them straight into the shared row.
 */
#include "presentation/DisplayListModel.h"

#include "foundation/AppIdentity.h"
#include "lanupdate/UpdateRunTracker.h"
#include "lanupdate/UpdateStatus.h"
#include "foundation/ThemedIcons.h"
#include "presentation/DisplayRowText.h"

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <cstdlib>

using DisplayRowText::appBuildSufficient;
using DisplayRowText::isFirmwareUpToDateOrNewer;
using DisplayRowText::powerSaveWillChange;

namespace {

constexpr int kIconSide = 20;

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

// Keeps the pointer rather than a copy, so the list must stay alive while it is set here. Rows
// already in it count as announced at once; null gives an empty table.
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

// Checks against the real list size, not the announced count. The pointer refers into the list, so
// do not hold it across a change that adds or removes rows.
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
    return DisplayRowText::isUpdatable(row);
}

QString DisplayListModel::actionText(const DisplayRow &row) const
{
    return DisplayRowText::action(row);
}

QString DisplayListModel::availabilityText(const DisplayRow &row) const
{
    return DisplayRowText::availability(row);
}

QString DisplayListModel::progressText(const DisplayRow &row) const
{
    return DisplayRowText::progress(row);
}

QString DisplayListModel::remainingTimeText(int durationSecs, qint64 elapsedMs)
{
    return DisplayRowText::remainingTime(durationSecs, elapsedMs);
}

QString DisplayListModel::statusText(const DisplayRow &row) const
{
    return DisplayRowText::status(row, rowTextContext());
}

QString DisplayListModel::powerIconName(const DisplayRow &row)
{
    if (row.powerState == 1)
        return QStringLiteral("power-on");
    if (row.powerState == 2 || row.powerState == 3)
        return QStringLiteral("power-off");
    return QStringLiteral("power-unknown");
}

// The first matching rule wins, so the order of the tests is the priority of the icons. For
// example, a running query hides any result, and verifyState 2 shows a checkmark even when
// updateState is 4. An empty name means no icon.
QString DisplayListModel::statusIconName(const DisplayRow &row) const
{
    if (row.activeQuery)
        return QStringLiteral("refresh");
    switch (row.verifyState) {
    case 1: case 5: return QStringLiteral("monitor pause");
    case 2: return QStringLiteral("checkmark");
    case 3: case 4: return QStringLiteral("monitor error");
    default: break;
    }
    if (row.firmwareStatus == 5)
        return QStringLiteral("usb drive");
    if (isFirmwareUpToDateOrNewer(row) && row.updateSelected && appBuildSufficient(row)
        && row.downloadState == 1)
        return QStringLiteral("comm-error");
    // Must come before the warning test below: with commState 1, a display that is not on and has
    // needPowerOnToReadInfo set gets "info" here and would otherwise get "warning".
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

    // A nonzero updateState decides by itself; only state 0 looks at updateResult. So updateState
    // 0 with updateResult 3 still shows a checkmark, with the reset-power variant when
    // manualPowerCycle is 2. Values not listed fall through to the power-save check at the end.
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

// Looks the icon up by name in a cache that holds pixmaps for one theme at a time. A null pixmap
// is cached too, so a name without artwork is not looked up again until the theme changes.
QPixmap DisplayListModel::iconPixmap(const QString &name) const
{
    const bool dark = isDarkTheme();
    // The cache key does not include the theme, so the whole cache is dropped when it switches;
    // otherwise icons drawn for the old theme would stay.
    if (dark != m_pixmapCacheDark) {
        m_pixmapCache.clear();
        m_pixmapCacheDark = dark;
    }
    auto it = m_pixmapCache.constFind(name);
    if (it != m_pixmapCache.constEnd())
        return *it;
    // The combined icon is twice as wide, 40 by 20, while the others are 20 by 20. These are
    // device-independent sizes.
    const QSize size(name == QLatin1String("checkmark and reset power") ? 2 * kIconSide : kIconSide,
                     kIconSide);
    const QIcon icon = themedIcon(name);
    QPixmap pixmap = icon.pixmap(size);
    if (!pixmap.isNull() && pixmap.deviceIndependentSize().toSize() != size) {
        // Square artwork for a wide cell: centre it on a canvas of the cell's size,
        // so the column keeps its fixed icon width.
        const qreal ratio = pixmap.devicePixelRatio();
        // The canvas is allocated in device pixels: at a ratio of 2, a 40 by 20 cell needs 80 by
        // 40. Setting the ratio afterwards lets the painter work in the 40 by 20 coordinates.
        QPixmap canvas(size * ratio);
        canvas.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, so the area around the artwork must be cleared
        // first.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
        // Painting has to finish before the canvas is copied into pixmap.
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
    // An invalid index or a row outside the list yields an empty value for every role.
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
            // Other power states leave the cell without text; the "power-unknown" icon from
            // powerIconName marks them instead.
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
        // The column is not tested, so the whole row turns bold.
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
        // An empty value here means no check box at all, which differs from an unticked one. A row
        // that is not checkable shows none even if its updateSelected is set.
        if (column == ColumnAction && isCheckable(row))
            return row.updateSelected ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default:
        return QVariant();
    }
}

// Accepts only check-state edits; anything other than Qt::Checked, a partial check included,
// clears the tick.
bool DisplayListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || !m_rows || index.row() >= m_rows->size())
        return false;
    (*m_rows)[index.row()].updateSelected = (value.toInt() == Qt::Checked);
    // The tick is stored before either signal goes out, so handlers read the new value. The whole
    // row is reported as changed because icons and colours in other columns also depend on the
    // tick.
    emit controlsNeedUpdate();
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1),
                     {Qt::DisplayRole});
    return true;
}

QVariant DisplayListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row headings count from 1, so section 0 is shown as 1.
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

// In the Action column, enabling and checkability are decided separately, and the user can toggle
// the box only when both are given. A running updateJob, or a legacy model without legacy support,
// leaves the box visible but disabled.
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

// A negative row means all rows. A row at or past the announced count is ignored, since the views
// do not know of it yet.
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

// newCount is the total number of rows to be visible, not the number added. With 5 shown, a
// newCount of 6 announces row 5, and 8 announces rows 5 to 7, provided the list already holds
// them. A newCount of 5 or less only refreshes row newCount - 1.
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
    // Raised between the begin and end calls, so rowCount changes exactly where the views expect
    // it.
    m_announcedRows = newCount;
    endInsertRows();
}

// For changes that addRow cannot express, such as a list that was cleared or shortened. The views
// drop their selection and indexes, and the announced count catches up with the real size.
void DisplayListModel::resetAll()
{
    beginResetModel();
    m_announcedRows = m_rows ? int(m_rows->size()) : 0;
    endResetModel();
}

// Built afresh for each status text, so a switch changed by its setter takes effect at the next
// read.
DisplayRowText::Context DisplayListModel::rowTextContext() const
{
    DisplayRowText::Context context;
    context.enableHttpServerAutomatically = m_enableHttpServerAutomatically;
    context.legacySupport = m_legacySupport;
    return context;
}
