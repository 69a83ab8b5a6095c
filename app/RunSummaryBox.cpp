/*
 * Builds a message box from the RunSummary of a run and returns it without showing it. The
 * report's outcome and the list of failed addresses decide the texts and which extra buttons
 * exist, so a caller looking a button up by object name must expect null. The box belongs to
 * parent, or to the caller when parent is null.
 */
#include "app/RunSummaryBox.h"

#include "lanupdate/UpdateRunTracker.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

QMessageBox *createRunSummaryBox(QWidget *parent, const QString &title, const RunSummary &summary)
{
    const bool failures = summary.counts.unsuccessful() > 0;
    auto *box = new QMessageBox(failures ? QMessageBox::Warning : QMessageBox::Information, title, summary.text,
                                QMessageBox::Close, parent);
    box->setObjectName(QStringLiteral("run_summary_messageBox"));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QString longestLine = summary.text;
    if (summary.report.ok) {
        const QString csv = QDir::toNativeSeparators(summary.report.csvPath);
        // The context is spelled out because a free function has no tr() of its own; translations
        // are found under this name only.
        box->setInformativeText(QCoreApplication::translate("ArbenixWindow", "The run report was saved as:\n%1").arg(csv));
        longestLine = csv;
        box->addButton(QCoreApplication::translate("ArbenixWindow", "Open report"), QMessageBox::ActionRole)
            ->setObjectName(QStringLiteral("open_report_pushButton"));
    } else {
        // Even a run without failures becomes a warning when its report is lost.
        box->setIcon(QMessageBox::Warning);
        box->setInformativeText(QCoreApplication::translate("ArbenixWindow", "The run report could not be written: %1").arg(summary.report.error));
    }
    if (!summary.failedAddresses.isEmpty()) {
        box->addButton(QCoreApplication::translate("ArbenixWindow", "Show failed"), QMessageBox::ActionRole)
            ->setObjectName(QStringLiteral("show_failed_pushButton"));
    }
    // A message box makes short texts into a narrow box that wraps the path
    // over many lines: room for the path on one line, up to most of the screen.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
        // A path 500 pixels wide asks for 620; on a screen 1920 wide the cap is 1440. The minimum
        // of 420 below wins over the cap on very small screens.
        const int wanted = qMin(box->fontMetrics().horizontalAdvance(longestLine) + 120, screenWidth * 3 / 4);
        // An empty row across all columns, whose minimum width widens the whole box. The grid
        // takes ownership of the spacer.
        grid->addItem(new QSpacerItem(qMax(wanted, 420), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}
