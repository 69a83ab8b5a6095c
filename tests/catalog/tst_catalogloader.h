/*
 * Declares a Qt Test case whose tests share one catalog server object for the life of the class.
 * Qt Test calls initTestCase() once, then init() and cleanup() around each test function and each
 * of its data rows; a slot ending in _data supplies the rows for the slot of the same name.
 */
#pragma once
// Declarations only: moc reads this file, the bodies live in the .cpp.

#include "catalogserver/CatalogServer.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

class TestCatalogLoader final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void catalogAddressFromEnvironment();
    void newerServerCopyIsInstalledAndSaved();
    void olderOrEqualServerCopyKeepsLocal_data();
    void olderOrEqualServerCopyKeepsLocal();
    void localFileCap_data();
    void localFileCap();
    void unusableServerCopy_data();
    void unusableServerCopy();
    void serverFailureUsesLocalCopy_data();
    void serverFailureUsesLocalCopy();
    void silentServerEndsInLocalCopy();
    void neitherCopyUsable();
    void optionSwitches_data();
    void optionSwitches();
    void firstSearchOnlyWhenAllowed();

private:
    CatalogServer m_server;
    // Held by pointer so that it can be replaced between tests; destroying a QTemporaryDir removes
    // its directory by default.
    std::unique_ptr<QTemporaryDir> m_cache;
};
