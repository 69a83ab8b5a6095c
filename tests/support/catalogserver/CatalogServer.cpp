/*
 * Runs a Python catalog server as a child process on a loopback address and gives tests its URLs,
 * its certificate file and a record of what it was asked. Both start() forms end in launch(),
 * which waits for a line naming the HTTP and HTTPS base URLs; the URL methods and
 * exportEnvironment() build on those and so come after a successful start. Catalog, faults and
 * request log are exchanged through files in the work folder, not through calls to the server.
 */
#include "catalogserver/CatalogServer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifndef ARBENIX_CATALOG_SERVER_SCRIPT
#error "ARBENIX_CATALOG_SERVER_SCRIPT must name catalog_server.py"
#endif

namespace {
constexpr int kStartTimeoutMs = 60000; // certificate and archive generation included

// QSaveFile writes to a temporary file and renames it in commit(), so a reader never meets a
// half-written file. The result of write() needs no check of its own, since commit() fails after a
// write error.
bool writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}
} // namespace

// Without a folder given, a temporary one is made and removed with this object; a given folder is
// left in place. That one is made absolute so that a later change of the current directory does
// not move it.
CatalogServer::CatalogServer(const QString &workDir)
{
    if (workDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        m_workDir = m_tempDir->path();
    } else {
        m_workDir = QDir(workDir).absolutePath();
    }
}

// Ends the server before m_tempDir is destroyed and its folder removed.
CatalogServer::~CatalogServer()
{
    stop();
}

bool CatalogServer::start(const QString &releasesFile, const QString &host)
{
    QStringList arguments;
    if (!releasesFile.isEmpty())
        arguments << QStringLiteral("--releases") << releasesFile;
    return launch(arguments, host);
}

bool CatalogServer::start(const QJsonObject &releases, const QString &host)
{
    const QString releasesPath = QDir(m_workDir).filePath(QStringLiteral("releases.json"));
    // The caller may have named a folder that does not exist yet, and QSaveFile would not create
    // it.
    QDir().mkpath(m_workDir);
    if (!writeAtomically(releasesPath, QJsonDocument(releases).toJson())) {
        m_error = QStringLiteral("cannot write %1").arg(releasesPath);
        return false;
    }
    return launch({QStringLiteral("--releases"), releasesPath}, host);
}

bool CatalogServer::launch(const QStringList &extraArguments, const QString &host)
{
    stop();
    m_error.clear();
    if (!QHostAddress(host).isLoopback()) {
        m_error = QStringLiteral("the catalog server binds loopback addresses only, not %1").arg(host);
        return false;
    }
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        m_error = QStringLiteral("python3 not found");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Errors of the server go straight to the test's output: a full pipe
    // that nobody reads can never stall it.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral(ARBENIX_CATALOG_SERVER_SCRIPT),
                          QStringLiteral("--workdir"), m_workDir, QStringLiteral("--host"), host};
    arguments << extraArguments;
    m_process->start(python, arguments);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start python3: %1").arg(m_process->errorString());
        m_process.reset();
        return false;
    }

    QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray output;
    // Lines that come before READY are kept for the error message. Because of the continue,
    // buffered lines are used up before the process state is looked at, so what the server printed
    // just before exiting is still read.
    while (!deadline.hasExpired()) {
        if (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            if (line.startsWith("READY ")) {
                const QJsonObject ready = QJsonDocument::fromJson(line.mid(6)).object();
                m_httpBase = QUrl(ready.value(QStringLiteral("http")).toString());
                m_httpsBase = QUrl(ready.value(QStringLiteral("https")).toString());
                return true;
            }
            output += line + '\n';
            continue;
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
        // Short waits let the end of the process be noticed soon: with 5000 ms left it waits 200,
        // with 150 left 150. The lower bound of 1 covers a deadline that ran out since the loop
        // test.
        m_process->waitForReadyRead(int(qMin<qint64>(200, qMax<qint64>(1, deadline.remainingTime()))));
    }
    m_error = QStringLiteral("catalog server did not start (its errors are above): %1")
                  .arg(QString::fromLocal8Bit(output));
    stop();
    return false;
}

// Goes from the gentle way to the hard one: up to 5 seconds after closing stdin, 3 after
// terminate() and 3 after kill(), so about 11 seconds at worst.
void CatalogServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel(); // the server ends when its stdin closes
        if (!m_process->waitForFinished(5000)) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(3000);
            }
        }
    }
    m_process.reset();
}

bool CatalogServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString CatalogServer::catalogHost() const
{
    return QStringLiteral("%1:%2").arg(m_httpsBase.host()).arg(m_httpsBase.port());
}

QUrl CatalogServer::catalogUrl(bool https) const
{
    QUrl url = https ? m_httpsBase : m_httpBase;
    url.setPath(QStringLiteral("/firmwareupdates/pd_firmware_releases.json"));
    return url;
}

QUrl CatalogServer::firmwareUrl(const QString &fileName, bool https) const
{
    QUrl url = https ? m_httpsBase : m_httpBase;
    url.setPath(QStringLiteral("/firmware/") + fileName);
    return url;
}

QUrl CatalogServer::generatedUrl(qint64 size, const QString &name, bool https) const
{
    QUrl url = https ? m_httpsBase : m_httpBase;
    url.setPath(QStringLiteral("/generated/%1/%2").arg(size).arg(name));
    return url;
}

// Hashes size bytes that count from 0 to 250 over and over, without holding them all in memory.
// The result is the raw 16 bytes, not hex text; a size of 0 gives the MD5 of no data.
QByteArray CatalogServer::generatedMd5(qint64 size)
{
    constexpr int kPeriod = 251;
    QByteArray block;
    for (int i = 0; i < kPeriod * 256; ++i)
        block.append(char(i % kPeriod));
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 offset = 0;
    while (offset < size) {
        // For a size of 100000 this takes 64256 bytes (251 * 256) and then 35744.
        const qint64 n = qMin<qint64>(block.size(), size - offset);
        hash.addData(QByteArrayView(block.constData(), n));
        offset += n; // block length is a multiple of the period, so the pattern continues
    }
    return hash.result();
}

QString CatalogServer::caFile() const
{
    return QDir(m_workDir).filePath(QStringLiteral("ca.pem"));
}

QString CatalogServer::wwwRoot() const
{
    return QDir(m_workDir).filePath(QStringLiteral("www"));
}

// The part below the www folder is the same as the path in catalogUrl(); keep the two alike.
QString CatalogServer::catalogFilePath() const
{
    return QDir(wwwRoot()).filePath(QStringLiteral("firmwareupdates/pd_firmware_releases.json"));
}

// Empty when the file cannot be read, which catalogJson() then turns into an empty object.
QByteArray CatalogServer::catalog() const
{
    QFile file(catalogFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the bytes unchecked, so a test can also put in broken JSON. The folder must exist
// already.
bool CatalogServer::setCatalog(const QByteArray &body)
{
    return writeAtomically(catalogFilePath(), body);
}

QJsonObject CatalogServer::catalogJson() const
{
    return QJsonDocument::fromJson(catalog()).object();
}

bool CatalogServer::setCatalogJson(const QJsonObject &catalog)
{
    return setCatalog(QJsonDocument(catalog).toJson());
}

// Adds to the faults already set, or replaces the one for the same path; the file always receives
// the full set.
bool CatalogServer::setFault(const QString &path, const QJsonObject &fault)
{
    QJsonObject faults = m_faults;
    faults.insert(path, fault);
    return writeFaults(faults);
}

bool CatalogServer::clearFaults()
{
    return writeFaults(QJsonObject());
}

bool CatalogServer::writeFaults(const QJsonObject &faults)
{
    // Kept in memory even when the write fails, so the next setFault() writes these entries again.
    m_faults = faults;
    return writeAtomically(QDir(m_workDir).filePath(QStringLiteral("faults.json")),
                           QJsonDocument(faults).toJson());
}

// Reads the whole log anew, in file order. A log that cannot be opened gives an empty list, and a
// line that is not a JSON object still counts, as an empty object.
QList<QJsonObject> CatalogServer::requests() const
{
    QList<QJsonObject> list;
    QFile file(QDir(m_workDir).filePath(QStringLiteral("requests.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            list.append(QJsonDocument::fromJson(line).object());
    }
    return list;
}

// Changes the environment of the test process itself, which stays set after stop(). Call it again
// after a restart, as the address may differ.
void CatalogServer::exportEnvironment() const
{
    qputenv("ARBENIX_CATALOG_HOST", catalogHost().toUtf8());
    qputenv("ARBENIX_EXTRA_CA_CERTS", QFile::encodeName(caFile()));
}
