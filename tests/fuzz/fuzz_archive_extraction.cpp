// libFuzzer entry for unpacking a cached release archive: the input is the
// archive as it lies in the firmware folder (listed without checksum, so its
// size alone admits it). Whatever it holds, nothing may be written outside the
// cache folder, and only the catalog's members may appear there.
#include "acquisition/DownloadExtractFirmware.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_archive_extraction";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir root;
    if (!root.isValid())
        __builtin_trap();

    const QString cache = root.filePath(QStringLiteral("cache"));
    QDir(cache).removeRecursively();
    QDir().mkpath(cache);

    FirmwareDefinition release;
    release.downloadLoc = QStringLiteral("https://127.0.0.1:9/firmware/release.zip");
    release.fileSize = qint32(size);
    release.unpackedFileInfo = {
        {QStringLiteral("main.bin"), qint32(size % 4096), QString()},
        {QStringLiteral("sub.bin"), 3, QString()},
    };
    {
        QFile archive(QDir(cache).filePath(QStringLiteral("release.zip")));
        if (!archive.open(QIODevice::WriteOnly))
            __builtin_trap();
        archive.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    DownloadExtractFirmware job(1, release, cache);
    job.start();

    const QStringList allowed{QStringLiteral("main.bin"), QStringLiteral("sub.bin"), QStringLiteral("release.zip")};
    const QStringList present = QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : present)
        if (!allowed.contains(entry))
            __builtin_trap();
    const QStringList outside = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (outside != QStringList{QStringLiteral("cache")})
        __builtin_trap();
    return 0;
}
