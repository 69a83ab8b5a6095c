#pragma once
// The maker's web server played by the catalog server, the catalog it serves
// parsed, and an empty cache folder inside a folder of its own (so a test can
// see that nothing was written beside the cache).

#include "foundation/TlsTrust.h"
#include "catalog/FirmwareDatabase.h"
#include "catalogserver/CatalogServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

struct AcquisitionFixture
{
    CatalogServer server;
    FirmwareDatabase database;
    std::unique_ptr<QTemporaryDir> root;
    QString cacheFolder;

    int requestBaseline = 0;

    // releases: the catalog server's release list (see its README).
    bool start(const QJsonObject &releases, QString *error)
    {
        resetCache();
        if (!server.start(releases)) {
            *error = server.errorText();
            return false;
        }
        server.exportEnvironment();
        addTrustedCaCertificatesFromEnvironment();
        if (database.parseDatabase(server.catalog(), false) != 0) {
            *error = QStringLiteral("catalog does not parse");
            return false;
        }
        return true;
    }

    // A fresh, empty cache folder; faults cleared, requests counted from here.
    void resetCache()
    {
        root = std::make_unique<QTemporaryDir>();
        cacheFolder = root->filePath(QStringLiteral("Firmware"));
        QDir().mkpath(cacheFolder);
        if (server.isRunning()) {
            server.clearFaults();
            requestBaseline = 0;
            requestBaseline = firmwareRequests();
        }
    }

    FirmwareDefinition release(int index) const
    {
        FirmwareDefinition definition;
        database.firmwareAt(index, definition);
        return definition;
    }

    int firmwareRequests() const
    {
        int n = 0;
        for (const QJsonObject &request : server.requests()) {
            if (request.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/firmware/")))
                ++n;
        }
        return n - requestBaseline;
    }

    QStringList cacheFiles() const
    {
        return QDir(cacheFolder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }
    // Everything beside the cache folder (must stay just "Firmware").
    QStringList rootEntries() const
    {
        return QDir(root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
};

inline QJsonObject jsonObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
