#pragma once
// Table model over the main window's display rows: ten columns of texts,
// themed icons, tool tips, bold rows for newer firmware, the red cell of a
// failed download and the check box that selects a display for update.
// It owns no data; the window announces every change through the slots.

#include "discovery/DisplayRecords.h"
#include "presentation/DisplayRowText.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>

class DisplayListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplayListModel)

public:
    enum Column {
        ColumnAction = 0,
        ColumnModelName,
        ColumnSerialNumber,
        ColumnAssetTag,
        ColumnIpAddress,
        ColumnMacAddress,
        ColumnPowerState,
        ColumnCurrentFirmware,
        ColumnFirmwareAvailability,
        ColumnStatus,
        ColumnCount
    };

    explicit DisplayListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setRowList(DisplayRows *rows);
    void setLegacySupport(bool enabled);
    void setEnableHttpServerAutomatically(bool enabled);
    bool legacySupport() const { return m_legacySupport; }
    bool enableHttpServerAutomatically() const { return m_enableHttpServerAutomatically; }

    // The row record behind a source row, or null when out of range.
    const DisplayRow *rowAt(int row) const;

    // Texts and icon names of the computed cells; the icon name is empty for no icon.
    QString actionText(const DisplayRow &row) const;
    QString availabilityText(const DisplayRow &row) const;
    QString statusText(const DisplayRow &row) const;
    QString progressText(const DisplayRow &row) const;
    // " Estimated time remaining: mm:ss" of a running update; empty without an estimate.
    static QString remainingTimeText(int durationSecs, qint64 elapsedMs);
    QString statusIconName(const DisplayRow &row) const;
    static QString powerIconName(const DisplayRow &row);
    static bool isCheckable(const DisplayRow &row);
    DisplayRowText::Context rowTextContext() const;

signals:
    void controlsNeedUpdate();

public slots:
    void rowChanged(int row);
    void addRow(int newCount);
    void resetAll();

private:
    QVariant decoration(const DisplayRow &row, int column) const;
    QPixmap iconPixmap(const QString &name) const;

    DisplayRows *m_rows = nullptr;
    int m_announcedRows = 0;   // rows the views have been told about
    bool m_legacySupport = false;
    bool m_enableHttpServerAutomatically = false;
    // Rendered icons, keyed by name; rebuilt when the theme flips.
    mutable QHash<QString, QPixmap> m_pixmapCache;
    mutable bool m_pixmapCacheDark = false;
};
