/*
 * Appends time-stamped lines to one file and, once it is full, shifts it to a numbered name.
 * open() sets the folder, limits and file that append() and rotateLocked() work from, so append()
 * returns false until it has succeeded. The mutex guards all of this state; append() formats its
 * line before taking it, then checks the size, rotates, writes and flushes under one lock.
 */
#include "foundation/RotatingLogFile.h"

#include <QDir>
#include <QMutexLocker>

RotatingLogFile::~RotatingLogFile()
{
    close();
}

bool RotatingLogFile::open(const QString &folder, const QString &fileName, qint64 maxBytes, int keep)
{
    QMutexLocker lock(&m_mutex);
    m_file.close();
    m_folder = folder;
    m_fileName = fileName;
    m_maxBytes = qMax<qint64>(maxBytes, 1024);
    m_keep = qMax(keep, 1);
    m_error.clear();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    m_file.setFileName(QDir(folder).filePath(fileName));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

void RotatingLogFile::close()
{
    QMutexLocker lock(&m_mutex);
    m_file.close();
}

bool RotatingLogFile::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.isOpen();
}

QString RotatingLogFile::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.fileName();
}

QString RotatingLogFile::folder() const
{
    QMutexLocker lock(&m_mutex);
    return m_folder;
}

QString RotatingLogFile::errorString() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

QString RotatingLogFile::formatLine(const QDateTime &when, const QString &message)
{
    QString text = message;
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    }
    // ISO output of a plain local time carries no offset; converting to a fixed offset makes
    // toString() add one, such as +02:00.
    const QDateTime local = when.toOffsetFromUtc(when.offsetFromUtc());
    return local.toString(Qt::ISODateWithMs) + QLatin1Char(' ') + text;
}

bool RotatingLogFile::append(const QString &message, const QDateTime &when)
{
    const QByteArray line = (formatLine(when, message) + QLatin1Char('\n')).toUtf8();
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return false;
    // Sizes are UTF-8 bytes. With a limit of 1024, 1000 + 24 still fits and 1000 + 25 rotates. An
    // empty file takes even an overlong line, since rotating would gain nothing.
    if (m_file.size() > 0 && m_file.size() + line.size() > m_maxBytes && !rotateLocked())
        return false;
    if (m_file.write(line) != line.size() || !m_file.flush()) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

// The caller must hold m_mutex; it is not recursive, so calling close() or isOpen() from here
// would deadlock.
bool RotatingLogFile::rotateLocked()
{
    m_file.close();
    const QDir dir(m_folder);
    const auto name = [this, &dir](int n) {
        return dir.filePath(n == 0 ? m_fileName : m_fileName + QLatin1Char('.') + QString::number(n));
    };
    QFile::remove(name(m_keep - 1));
    // Goes from old to new because QFile::rename() does not overwrite. With m_keep 3, ".2" is
    // already removed, ".1" becomes ".2", then the current file becomes ".1".
    for (int n = m_keep - 2; n >= 0; --n) {
        if (QFile::exists(name(n)))
            QFile::rename(name(n), name(n + 1));
    }
    if (m_keep == 1)
        QFile::remove(name(0));
    m_file.setFileName(name(0));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}
