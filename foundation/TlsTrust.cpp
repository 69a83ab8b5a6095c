#include "foundation/TlsTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <mutex>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtDebug>

namespace {

// The certificates of the PEM files ARBENIX_EXTRA_CA_CERTS names; a file
// that cannot be read or holds none is reported and skipped.
QList<QSslCertificate> extraCaCertificates()
{
    QList<QSslCertificate> extra;
    const QString names = qEnvironmentVariable("ARBENIX_EXTRA_CA_CERTS");
    for (const QString &name : names.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "Unable to read CA certificate file" << name;
            continue;
        }
        const QList<QSslCertificate> certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (certs.isEmpty())
            qWarning() << "No PEM certificate found in" << name;
        extra += certs;
    }
    return extra;
}

QByteArray extraCaPem()
{
    QByteArray pem;
    for (const QSslCertificate &cert : extraCaCertificates())
        pem += cert.toPem();
    return pem;
}

} // namespace

void addTrustedCaCertificatesFromEnvironment()
{
    const QList<QSslCertificate> extra = extraCaCertificates();
    if (extra.isEmpty())
        return;

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Setting a CA list turns off the on-demand loading of the system roots,
    // so they are put in explicitly beside the added ones.
    QList<QSslCertificate> cas = config.caCertificates();
    for (const QSslCertificate &cert : QSslConfiguration::systemCaCertificates()) {
        if (!cas.contains(cert))
            cas.append(cert);
    }
    for (const QSslCertificate &cert : extra) {
        if (!cas.contains(cert))
            cas.append(cert);
    }
    config.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
}

QByteArray trustedCaBundle()
{
    // Read again only when the list of files or one of them changes.
    static std::mutex lock;
    static QByteArray key;
    static QByteArray bundle;
    static const QByteArray system = [] {
        for (const char *path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
            QFile file(QString::fromLatin1(path));
            if (file.open(QIODevice::ReadOnly)) {
                QByteArray all = file.readAll();
                if (!all.isEmpty() && !all.endsWith('\n'))
                    all += '\n';
                return all;
            }
        }
        return QByteArray();
    }();
    const QString names = qEnvironmentVariable("ARBENIX_EXTRA_CA_CERTS");
    QByteArray now = names.toUtf8();
    for (const QString &name : names.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        const QFileInfo info(name);
        now += '|' + QByteArray::number(info.size()) + ':' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    }
    std::lock_guard<std::mutex> guard(lock);
    if (now != key) {
        key = now;
        // Certificates once trusted stay trusted for the process, as with
        // the TLS default configuration of Qt's sockets.
        static QByteArray extra;
        const QByteArray added = extraCaPem();
        if (!extra.contains(added))
            extra += added;
        bundle = extra.isEmpty() ? QByteArray() : system + extra;
    }
    return bundle;
}
