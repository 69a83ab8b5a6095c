/*
 * Turns a typed model name into one firmware release, asking for a region and a model variant only
 * where the catalog has them. Each text change recomputes m_variants and resets both combo boxes;
 * choosing a region then refills the model variants, and the OK button is enabled once the needed
 * choices are made. Programmatic changes to the combo boxes are made with their signals blocked,
 * so the index slots react to the operator's choices only. chosenDefinition reads the widgets as
 * they stand and resolves them against the catalog, which is held by reference and must outlive
 * the dialog.
 */
#include "usb/ModelSearchDialog.h"
#include "ui_ModelSearchDialog.h"

#include "foundation/AppIdentity.h"
#include "foundation/ThemedIcons.h"

#include <QCompleter>
#include <QIcon>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringListModel>

namespace {

void fillWithPlaceholder(QComboBox *combo, const QString &placeholder, const QStringList &items)
{
    // Without the blocker, clearing and filling would run the index slots on half-built lists and
    // switch the OK button on the way.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->setPlaceholderText(placeholder);
    combo->addItems(items);
    combo->setCurrentIndex(-1); // nothing chosen until the operator picks
}

} // namespace

ModelSearchDialog::ModelSearchDialog(const FirmwareDatabase &catalog, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::ModelSearchDialog>())
    , m_catalog(catalog)
{
    ui->setupUi(this);
    setWindowIcon(themedIcon(QStringLiteral("usb drive")));

    // Releases that need a newer application build are left out of the suggestions.
    m_completionList = usbModelCompletionList(catalog, appBuildNumber);
    // Sorted for real, since the completer is told the model is.
    std::sort(m_completionList.begin(), m_completionList.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    auto *completer = new QCompleter(new QStringListModel(m_completionList, this), this);
    completer->setMaxVisibleItems(10);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // With this setting the completer may use a faster search that relies on the order, so the
    // sort above must ignore case in the same way.
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    ui->lineEdit->setCompleter(completer);

    // The first argument picks the row, true for region and false for model variant; the second
    // shows or hides it. Both rows start hidden.
    setRowVisible(true, false);
    setRowVisible(false, false);
    okButton()->setEnabled(false);
}

ModelSearchDialog::~ModelSearchDialog() = default;

QPushButton *ModelSearchDialog::okButton() const
{
    return ui->buttonBox->button(QDialogButtonBox::Ok);
}

void ModelSearchDialog::setRowVisible(bool region, bool visible)
{
    if (region) {
        ui->select_region_variant_label->setVisible(visible);
        ui->select_region_variant_comboBox->setVisible(visible);
    } else {
        ui->select_model_variant_label->setVisible(visible);
        ui->select_model_variant_comboBox->setVisible(visible);
    }
}

void ModelSearchDialog::on_lineEdit_textChanged(const QString &arg1)
{
    // Replaced before the widgets are touched, because the region slot later reads the indexes and
    // model variants of this name from it.
    m_variants = modelVariantsFor(m_catalog, arg1);
    {
        const QSignalBlocker regionBlocker(ui->select_region_variant_comboBox);
        const QSignalBlocker modelBlocker(ui->select_model_variant_comboBox);
        // Emptied even when the rows get hidden: chosenDefinition reads these boxes whether
        // visible or not, and an old entry would filter the new name.
        ui->select_region_variant_comboBox->clear();
        ui->select_model_variant_comboBox->clear();
    }
    setRowVisible(true, !m_variants.regionVariants.isEmpty());
    setRowVisible(false, !m_variants.modelVariants.isEmpty());
    ui->select_model_variant_label->setEnabled(true);
    ui->select_model_variant_comboBox->setEnabled(true);

    // The region comes first because the model variants on offer depend on it. If the name has
    // both kinds, the model variant row is visible but disabled until a region is chosen.
    if (!m_variants.regionVariants.isEmpty()) {
        fillWithPlaceholder(ui->select_region_variant_comboBox, tr("Select the region variant."),
                            m_variants.regionVariants);
        ui->select_model_variant_label->setEnabled(false);
        ui->select_model_variant_comboBox->setEnabled(false);
        okButton()->setEnabled(false);
    } else if (!m_variants.modelVariants.isEmpty()) {
        fillWithPlaceholder(ui->select_model_variant_comboBox, tr("Select the model variant."),
                            m_variants.modelVariants);
        okButton()->setEnabled(false);
    } else {
        // No variants to choose from: the name alone decides, so OK needs at least one release
        // listing it.
        okButton()->setEnabled(!m_variants.indexes.isEmpty());
    }
}

void ModelSearchDialog::on_select_region_variant_comboBox_currentIndexChanged(int index)
{
    const QString region = index >= 0 ? ui->select_region_variant_comboBox->currentText() : QString();
    const QStringList variants =
        index >= 0 ? modelVariantsForRegion(m_catalog, m_variants.indexes, region) : QStringList();
    const bool someRelease = index >= 0 && !variants.isEmpty();
    ui->select_model_variant_label->setEnabled(someRelease);
    ui->select_model_variant_comboBox->setEnabled(someRelease);
    // Refilling drops a model variant chosen under the previous region. Signals are blocked
    // meanwhile, so the OK state is settled by the next line alone.
    fillWithPlaceholder(ui->select_model_variant_comboBox, tr("Select the model variant."), variants);
    // If the name has model variants, OK stays off here and is enabled by the model variant slot.
    okButton()->setEnabled(index >= 0 && m_variants.modelVariants.isEmpty());
}

void ModelSearchDialog::on_select_model_variant_comboBox_currentIndexChanged(int index)
{
    okButton()->setEnabled(index != -1);
}

int ModelSearchDialog::chosenDefinition(FirmwareDefinition &definition) const
{
    const QComboBox *region = ui->select_region_variant_comboBox;
    const QComboBox *variant = ui->select_model_variant_comboBox;
    // An empty box is passed on as an empty string, which resolveModelChoice takes as "not
    // chosen".
    return resolveModelChoice(m_catalog, ui->lineEdit->text(), region->count() > 0 ? region->currentText() : QString(),
                              variant->count() > 0 ? variant->currentText() : QString(), definition);
}
