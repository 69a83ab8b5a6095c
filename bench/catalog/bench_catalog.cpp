// What installing the catalog and matching the display list cost on the GUI
// thread: parsing a catalog near the local-copy cap, looking up releases, and
// the availability evaluation over 1000 and 4096 rows. Prints one table.
//
//   bench_catalog

#include "catalog/CatalogLoader.h"
#include "catalog/FirmwareAvailability.h"
#include "catalog/FirmwareDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

// Releases until the document nears the cap; each with two older change
// lists, two models, archive members and documentation, like real entries.
QByteArray bigCatalog(int *releases)
{
    QJsonArray firmware;
    QByteArray doc;
    // Has no end condition of its own; the size check at the bottom is the only way out.
    for (int i = 0;; ++i) {
        // The index makes each download address and model name unique, while versions repeat every
        // 80 releases: i = 0 gives R1.10, i = 81 gives R2.11. Every third release also carries a
        // serial number condition.
        QJsonObject release{
            {"version", QStringLiteral("R%1.%2").arg(1 + i % 4).arg(10 + i % 80)},
            {"releaseDate", "2026-06-01"},
            {"downloadLoc", QStringLiteral("https://firmware.example/firmwareupdates/FW_%1.zip").arg(i)},
            {"seriesName", "SERIES_CORVID5"},
            {"fileChecksum", "0123456789abcdef0123456789abcdef"},
            {"fileSize", 123456789},
            {"updateViaHTTP", 1},
            {"updateViaUSB", 3},
            {"models", QJsonArray{QStringLiteral("M-%1").arg(i), QStringLiteral("M-%1-B").arg(i)}},
            {"needSNMatchPosition", i % 3 == 0 ? 3 : 0},
            {"needSNMatchDigitsList", "AB"},
            {"changes", QJsonObject{{"version", QStringLiteral("%1.%2").arg(1 + i % 4).arg(10 + i % 80)},
                                    {"revision", "r"},
                                    {"changeList", "Improved start-up time|Fixed input switching|Security fixes"}}},
            {"previousVersionChangeList",
             QJsonArray{QJsonObject{{"version", "1.05"}, {"changeList", "Older change one|Older change two"}},
                        QJsonObject{{"version", "1.01"}, {"changeList", "First release"}}}},
            {"unpackedFileInfo", QJsonArray{QJsonObject{{"fileName", "fw.pac"}, {"fileSize", 100000}}}},
            {"documentationList", QJsonArray{QJsonObject{{"name", "Manual"}, {"url", "https://docs.example/m.pdf"}}}},
        };
        firmware.append(release);
        // Serialising the whole array is the only way to learn its size, and doing so for each
        // release would make the cost grow with the square of the count. It is therefore done
        // after every 50th, and the release count is a multiple of 50.
        if (i % 50 == 49) {
            doc = QJsonDocument(QJsonObject{{"info", QJsonObject{{"databaseVersion", 1}}}, {"firmware", firmware}})
                      .toJson(QJsonDocument::Compact);
            if (doc.size() > CatalogLoader::kLocalFileLimit - 20000) {
                *releases = int(firmware.size());
                return doc;
            }
        }
    }
}

// Goes through nanoseconds because elapsed() would drop the fraction of a millisecond.
double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int releases = 0;
    const QByteArray doc = bigCatalog(&releases);

    constexpr int kRepeats = 10;
    FirmwareDatabase db;
    QElapsedTimer timer;
    timer.start();
    // All repeats parse into the same database object, so the average covers one parse into a
    // fresh object and nine into a used one.
    for (int i = 0; i < kRepeats; ++i)
        db.parseDatabase(doc, false);
    const double parseMs = msSince(timer) / kRepeats;

    std::printf("catalog: %lld bytes, %d releases\n", static_cast<long long>(doc.size()), releases);
    std::printf("%-10s %12s\n", "parse", "ms");
    std::printf("%-10s %12.2f\n", "", parseMs);
    std::printf("\n%6s %16s %18s\n", "rows", "evaluate ms", "per row us");
    for (const int count : {1000, 4096}) {
        DisplayRows rows(count);
        // Model numbers run over a range a tenth larger than the catalog, so about one row in
        // eleven matches no release. With 1000 releases the modulus is 1100: row 1 asks for M-219,
        // and results from 1000 to 1099 find nothing. The factor scatters neighbouring rows across
        // the catalog.
        for (int i = 0; i < count; ++i) {
            // Many displays hit late releases or none at all: the lookup walks far.
            rows[i].modelName = QStringLiteral("M-%1").arg((i * 7919) % (releases + releases / 10));
            rows[i].serialNumber = QStringLiteral("41A%1").arg(i);
            // Gives 1.00 to 1.09, below the lowest version number generated above, 1.10.
            rows[i].currentVersion = QStringLiteral("1.0%1").arg(i % 10);
        }
        // Restarted only after the rows are filled, so building them is not counted.
        timer.restart();
        evaluateFirmwareAvailability(rows, db, FirmwareAvailabilityOptions{true, false, 260807});
        const double ms = msSince(timer);
        // Milliseconds times 1000 are microseconds: 5 ms over 1000 rows is 5 us per row.
        std::printf("%6d %16.2f %18.2f\n", count, ms, ms * 1000.0 / count);
    }
    return 0;
}
