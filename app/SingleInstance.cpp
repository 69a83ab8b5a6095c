#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The kernel drops an flock() when the last descriptor of the open file goes
// away, which is at process end whatever the cause (crash included). The lock
// file itself stays in place: removing it would let two starts race.

namespace {

bool isPrivateFolder(const QString &folder)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid();
}

// Every start must arrive at the same folder, whatever else has created
// folders in between: the runtime folder when the session names one (made
// like the toolkit makes it when missing), else a private folder in /tmp.
QString lockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (!QFileInfo::exists(runtime) && QDir().mkpath(runtime))
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (isPrivateFolder(runtime))
            return runtime;
    }
    const QString fallback = QDir::tempPath() + QStringLiteral("/arbenix-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    // Someone else's folder there could hold the name for us: do not use it.
    return isPrivateFolder(fallback) ? fallback : QString();
}

} // namespace

SingleInstance::SingleInstance(const QString &name)
    : m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    // Normally never reached before exit; closing releases the name.
    if (m_handle >= 0)
        ::close(m_handle);
}

SingleInstance::Result SingleInstance::acquire()
{
    if (m_handle >= 0)
        return Acquired;
    const QString folder = lockFolder();
    if (folder.isEmpty())
        return Unavailable;
    const QString path = folder + QLatin1Char('/') + m_name + QStringLiteral(".lock");
    // Close-on-exec: programs started from the application (desktop handlers)
    // must not keep the name after it ends.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? AlreadyTaken : Unavailable;
    }
    m_handle = fd;
    return Acquired;
}

void singleInstanceBeep()
{
    std::fputc('\a', stderr);
    std::fflush(stderr);
}
