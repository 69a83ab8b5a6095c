#pragma once
// An append-only log file that rotates by size: "<name>" is the current file,
// "<name>.1" the one before it, up to "<name>.<keep - 1>"; the oldest goes
// when a new one starts, so the folder never holds more than keep * maxBytes.
// Each line is written and flushed at once with an ISO 8601 time stamp
// (local time with its offset, milliseconds). Control characters inside a
// message (line breaks from display texts, escape sequences) become spaces,
// so one message is always exactly one line. Thread-safe; widget-free.

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>

class RotatingLogFile
{
public:
    static constexpr qint64 kDefaultMaxBytes = 2 * 1024 * 1024;
    static constexpr int kDefaultKeep = 5;

    RotatingLogFile() = default;
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile &) = delete;
    RotatingLogFile &operator=(const RotatingLogFile &) = delete;

    // Creates the folder when needed and opens "<folder>/<fileName>" for
    // appending. false (and errorString()) when the folder or file cannot be written.
    bool open(const QString &folder, const QString &fileName = QStringLiteral("arbenix.log"),
              qint64 maxBytes = kDefaultMaxBytes, int keep = kDefaultKeep);
    void close();
    bool isOpen() const;
    QString filePath() const;
    QString folder() const;
    QString errorString() const;

    // Writes "<time stamp> <message>\n". false when the line could not be written.
    bool append(const QString &message, const QDateTime &when = QDateTime::currentDateTime());

    // The line as written, without its line end.
    static QString formatLine(const QDateTime &when, const QString &message);

private:
    bool rotateLocked();

    mutable QMutex m_mutex;
    QFile m_file;
    QString m_folder;
    QString m_fileName;
    QString m_error;
    qint64 m_maxBytes = kDefaultMaxBytes;
    int m_keep = kDefaultKeep;
};
