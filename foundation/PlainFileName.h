#pragma once

#include <QString>

// Whether a name taken from outside (a catalog entry, an archive member, a
// file listed for a drive) may name a file directly inside a folder we chose:
// not empty, not "." or "..", no path separators or drive colon, no control
// characters.
bool isPlainFileName(const QString &name);
