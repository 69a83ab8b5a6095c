/*
 * Looks for a data file in two folders worked out from the executable's folder and returns the
 * first match.
 */
#include "app/InstallPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef ARBENIX_DATA_FROM_BINDIR
// From /opt/demo/bin this leads to /opt/demo/share/arbenix; a build may define another path.
#define ARBENIX_DATA_FROM_BINDIR "../share/arbenix"
#endif

QStringList dataFolders(const QString &executableFolder)
{
    const QDir folder(executableFolder);
    return {QDir::cleanPath(folder.absolutePath()),
            QDir::cleanPath(folder.absoluteFilePath(QStringLiteral(ARBENIX_DATA_FROM_BINDIR)))};
}

QString findDataFile(const QString &name, const QString &executableFolder)
{
    for (const QString &folder : dataFolders(executableFolder)) {
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
        // A folder with the wanted name does not count, and the search goes on.
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString findDataFile(const QString &name)
{
    return findDataFile(name, QCoreApplication::applicationDirPath());
}
