/*
 * Shows the text from applicationUpdateMessage in a modal box, and shows nothing when that text is
 * empty.
 */
#include "catalog/ApplicationUpdateMessageBox.h"

#include "catalog/ApplicationUpdateCheck.h"

#include <QMessageBox>
#include <QWidget>

void checkForApplicationUpdates(QWidget *window, const FirmwareDatabase &catalog, bool catalogAvailable,
                                int runningBuild, bool showMessageIfNoNewer)
{
    const QString message = applicationUpdateMessage(applicationReleaseForPlatform(catalog),
                                                     catalogAvailable, runningBuild, showMessageIfNoNewer);
    if (message.isEmpty())
        return;
    // Without a window the box has an empty title and no parent.
    QMessageBox box(QMessageBox::Information, window ? window->windowTitle() : QString(), message,
                    QMessageBox::Ok, window);
    box.setTextFormat(Qt::RichText); // the download address is a link
    // Blocks until the user closes the box, so the caller continues only afterwards.
    box.exec();
}
