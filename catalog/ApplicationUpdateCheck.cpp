/*
 * Turns the catalog's announcement of a newer application build into one message text.
 * applicationReleaseForPlatform first reduces the header to the fields for the platform of this
 * build, and applicationUpdateMessage then compares that release with the running build and words
 * the result. Nothing is kept between calls, and an empty result is the signal to stay silent.
 */
#include "catalog/ApplicationUpdateCheck.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

// The texts below are the main window's: it shows them, so they are
// translated in its context.

ApplicationRelease applicationReleaseForPlatform(const FirmwareDatabase &header)
{
    ApplicationRelease release;
#ifdef Q_OS_MACOS
    release.latestBuild = header.latestAppBuildMacOS;
    release.downloadLoc = header.latestAppdownloadLocMacOS;
    release.versionString = header.latestAppVersionStringMacOS;
    release.changes = header.previousAppChangeListMacOS;
#else
    release.latestBuild = header.latestAppBuildWindows;
    release.downloadLoc = header.latestAppdownloadLocWindows;
    release.versionString = header.latestAppVersionStringWindows;
    release.changes = header.previousAppChangeListWindows;
#endif
    return release;
}

QString applicationUpdateMessage(const ApplicationRelease &release, bool catalogAvailable,
                                 int runningBuild, bool showMessageIfNoNewer)
{
    QString message;
    if (catalogAvailable) {
        qInfo().nospace() << "Current application build: " << runningBuild;
        qInfo().nospace() << "Latest download application build: " << release.latestBuild;
        // A latestBuild of 0, the default, means no release is known, so neither this branch nor
        // the next one is taken and the last test decides what is said.
        if (release.latestBuild > 0 && runningBuild < release.latestBuild) {
            // Every change of every build newer than ours, numbered across builds.
            QString lines;
            int counter = 1;
            for (const AppChangeEntry &entry : release.changes) {
                // With build 100 running, entries for 99 and 100 are skipped and those for 101 and
                // 102 are listed, in the order the catalog has them.
                if (entry.build <= runningBuild)
                    continue;
                for (const QString &item : entry.changeList.split(QLatin1Char('|'))) {
                    // The number is filled in before the text, so a "%1" inside a change text is
                    // left as it is.
                    lines += QCoreApplication::translate("ApplicationUpdateCheck", "%1. %2<br>",
                                                         "1=counter for fw change list 2=text for change information")
                                 .arg(counter++)
                                 .arg(item);
                }
            }
            // Stays empty when no entry is newer than the running build; the message then ends
            // right after the link.
            QString changes;
            if (!lines.isEmpty()) {
                changes = QCoreApplication::translate(
                              "ApplicationUpdateCheck", "<br>The following changes have been made in this version:<br>%1<br>")
                              .arg(lines);
            }
            // The address goes into an attribute: a quote in it must not end the attribute.
            message = QCoreApplication::translate(
                          "ApplicationUpdateCheck",
                          "<html>A newer version %1 is <a href=\"%2\">available for download</a>.%3</html>",
                          "1=latest version 2=URL link 3=changes list")
                          .arg(release.versionString, release.downloadLoc.toHtmlEscaped(), changes);
        } else if (release.latestBuild > 0 && showMessageIfNoNewer) {
            // Reached when the running build equals or exceeds the announced one, for example 120
            // or 121 against 120.
            message = QCoreApplication::translate(
                "ApplicationUpdateCheck", "No newer updates are available. You are using the latest version.");
        }
    }
    // Covers a missing catalog and a catalog without a usable build number. A silent check passes
    // false and gets the empty text.
    if (showMessageIfNoNewer && message.isEmpty())
        message = QCoreApplication::translate("ApplicationUpdateCheck", "Error: Unable to retrieve latest version information.");
    return message;
}
