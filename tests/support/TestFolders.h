#pragma once
// Removing folders in tests. An empty path names the current directory (the
// test's build folder, or the source tree when run by hand), and a relative
// one lies wherever the test happens to run: a folder is removed only when
// its path is absolute and inside the test's own home.

#include <QDir>
#include <QString>
#include <QtGlobal>

inline bool isInsideTestHome(const QString &path)
{
    const QString home = qEnvironmentVariable("HOME");
    if (path.isEmpty() || QDir::isRelativePath(path) || home.isEmpty() || QDir::isRelativePath(home)
        || !home.contains(QLatin1String("test-home")))
        return false;
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(home) + QLatin1Char('/'));
}

// Removes the folder when it is one the test may remove; false otherwise
// (or when it did not exist).
inline bool removeTestFolder(const QString &path)
{
    if (!isInsideTestHome(path))
        return false;
    QDir folder(path);
    return folder.exists() && folder.removeRecursively();
}
