#pragma once
// "Search display model": picks a firmware release by model name, with the
// region and model variants that tell a model's releases apart, for a USB
// drive for a display that is not on the network.

#include "catalog/FirmwareDatabase.h"
#include "usb/ModelChoice.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QPushButton;

namespace Ui {
class ModelSearchDialog;
}

class ModelSearchDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelSearchDialog)

public:
    explicit ModelSearchDialog(const FirmwareDatabase &catalog, QWidget *parent = nullptr);
    ~ModelSearchDialog() override;

    // 0 with the chosen release, -1 when the typed name and choices fit none.
    int chosenDefinition(FirmwareDefinition &definition) const;
    QStringList completionList() const { return m_completionList; }

public slots:
    void on_lineEdit_textChanged(const QString &arg1);
    void on_select_region_variant_comboBox_currentIndexChanged(int index);
    void on_select_model_variant_comboBox_currentIndexChanged(int index);

private:
    QPushButton *okButton() const;
    void setRowVisible(bool region, bool visible);

    std::unique_ptr<Ui::ModelSearchDialog> ui;
    const FirmwareDatabase &m_catalog;
    QStringList m_completionList;
    ModelVariants m_variants;
};
