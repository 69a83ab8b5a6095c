#pragma once
// Where the application's own data files (README pages, translations) are:
// beside the executable (a build tree, a copy run from one folder) or in the
// data folder of the installation, share/arbenix under the prefix the
// executable was installed into. That folder is found relative to the
// executable, so an installation under any prefix, or in a staging folder,
// works as it is.

#include <QString>
#include <QStringList>

// The folders searched, in order: the executable's folder, then the
// installation's data folder relative to it.
QStringList dataFolders(const QString &executableFolder);

// The first existing file `name` (which may contain a sub-folder) in those
// folders, cleaned; empty when none has it.
QString findDataFile(const QString &name, const QString &executableFolder);

// The same for this process's executable.
QString findDataFile(const QString &name);
