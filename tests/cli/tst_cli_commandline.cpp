// The command line of arbenix-cli: what each subcommand accepts and refuses
// (with a one-line reason and status 2), the targeted list read as the
// window reads it, and the table, CSV and JSON forms of its records.

#include "cli/CommandLine.h"
#include "cli/RecordOutput.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Checks the parser and the record formatter in process, with no network and no child program. A
// test writes a command line as one string, parse() splits it and passes it to parseCommandLine(),
// and the test reads the CliParseResult: exitStatus is -1 when the request is ready to run,
// otherwise it is the status to leave with, next to a reason in error or the help in text.
// outputForms() skips the parser and gives hand-made records to formatRecords(). The tests share
// no state, so they can run in any order.
class CliCommandLineTest : public QObject
{
    Q_OBJECT

private:
    // splitCommand() splits at spaces and keeps a double-quoted part together, but it is no shell:
    // "#x" or "@/path" reaches the parser unchanged. The program name goes in front as argv[0]
    // would, so an empty line becomes a list with that name alone, which is the "no command" case.
    static CliParseResult parse(const QString &line)
    {
        return parseCommandLine(QStringList{ QStringLiteral("arbenix-cli") } + QProcess::splitCommand(line));
    }

private slots:
    // A row pairs a line with a fragment of its reason, so the wording around the fragment can
    // change without breaking the row.
    void refusals_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("no command") << "" << "no command";
        QTest::newRow("unknown command") << "frobnicate" << "unknown command \"frobnicate\"";
        QTest::newRow("discover without a place never broadcasts") << "discover" << "--interface NAME";
        QTest::newRow("both places") << "discover --interface eth0 --targets 10.0.0.1" << "not both";
        QTest::newRow("bad target names the item")
            << "discover --targets 10.0.0.1,10.0.0.300" << "format error on item 2 (\"10.0.0.300\")";
        // With both ends counted the range holds 16 x 256 + 1 = 4097 addresses.
        QTest::newRow("too many targets")
            << "discover --targets 10.0.0.0-10.0.16.0" << "Maximum number of addresses exceeded on line 1";
        // A list that parses but yields no address is an error, not a run over nothing.
        QTest::newRow("only comments") << "discover --targets #x" << "holds no address";
        QTest::newRow("missing list file") << "discover --targets @/nonexistent/list" << "cannot read";
        QTest::newRow("bad format") << "discover --targets 127.0.0.2 --format xml" << "unknown --format \"xml\"";
        QTest::newRow("bad timeout") << "discover --targets 127.0.0.2 --timeout 0" << "--timeout";
        // Options are checked per subcommand: --model is good for update, download and usb, yet
        // unknown to catalog.
        QTest::newRow("unknown option") << "catalog --model X" << "Unknown option 'model'";
        QTest::newRow("stray argument") << "catalog extra" << "unexpected argument \"extra\"";
        QTest::newRow("download needs a choice") << "download" << "--model M or --for-discovered";
        // Giving both choices is answered with the same reason as giving neither.
        QTest::newRow("download both") << "download --model A --for-discovered --targets 127.0.0.2"
                                       << "--model M or --for-discovered";
        QTest::newRow("download for discovered needs a place") << "download --for-discovered" << "--interface NAME";
        QTest::newRow("targets without for-discovered") << "download --model A --targets 127.0.0.2"
                                                        << "go with --for-discovered";
        // 21 is the first value past the range; the next row checks that "5x" is not read as 5.
        QTest::newRow("limit too high") << "update --targets 127.0.0.2 --limit 21" << "1 to 20";
        QTest::newRow("limit not a number") << "update --targets 127.0.0.2 --limit 5x" << "1 to 20";
        QTest::newRow("update without a place") << "update --yes" << "--interface NAME";
        QTest::newRow("usb without model") << "usb --to /tmp/x" << "one --model";
        QTest::newRow("usb without folder") << "usb --model A" << "--to DIR";
        // The request keeps only a base name to which .csv and .json belong, so another extension
        // could not be kept and is refused.
        QTest::newRow("report with a foreign extension")
            << "update --targets 127.0.0.2 --report site.txt" << "\"site.txt\" ends in \".txt\", which it would not honour";
        QTest::newRow("first stage too large") << "update --targets 127.0.0.2 --first-stage 101" << "--first-stage";
        QTest::newRow("max failures not a number") << "update --targets 127.0.0.2 --max-failures x" << "--max-failures";
        QTest::newRow("quiet and verbose") << "discover --targets 127.0.0.2 -q -v" << "-q or -v";
        QTest::newRow("reinstall and only outdated")
            << "update --targets 127.0.0.2 --reinstall --only-outdated" << "not both";
    }

    void refusals()
    {
        QFETCH(QString, line);
        QFETCH(QString, reasonPart);
        const CliParseResult r = parse(line);
        QCOMPARE(r.exitStatus, int(CliUsageError));
        QVERIFY2(r.error.contains(reasonPart), qPrintable(r.error));
        // A line break at the end would fail here too, so the caller can print the reason as a
        // single line.
        QVERIFY2(!r.error.contains(QLatin1Char('\n')), "the reason is one line");
    }

    void requestsAsGiven()
    {
        CliParseResult r = parse(QStringLiteral(
            "update --targets \"127.0.0.2, 127.0.0.5-6\" --model CV5-650 --serial A1 --serial B2 --only-outdated "
            "--limit 3 --report out.csv --format json --yes --data-dir /d"));
        QCOMPARE(r.exitStatus, -1);
        // This is a reference into r, so its checks have to come before r is assigned the next
        // result.
        const CliRequest &q = r.request;
        QCOMPARE(q.command, CliCommand::Update);
        QVERIFY(q.targeted);
        QCOMPARE(q.targets, (QList<QHostAddress>{ QHostAddress("127.0.0.2"), QHostAddress("127.0.0.5"),
                                                  QHostAddress("127.0.0.6") }));
        QCOMPARE(q.models, QStringList{ "CV5-650" });
        // A repeated option adds to the list, in the order given.
        QCOMPARE(q.serials, (QStringList{ "A1", "B2" }));
        QVERIFY(q.onlyOutdated && q.yes);
        QCOMPARE(q.limit, 3);
        QCOMPARE(q.reportBase, QString("out"));
        // Neither option was on the line, so both fields hold negative marks. Zero could not mark
        // an absent --first-stage, as it is accepted as a value further down.
        QCOMPARE(q.firstStage, -2); // the setting
        QCOMPARE(q.maxFailures, -1);
        QVERIFY(!q.reinstall && !q.quiet && !q.verbose);
        QCOMPARE(q.format, OutputFormat::Json);
        QCOMPARE(q.dataDir, QString("/d"));

        r = parse(QStringLiteral("discover --interface lab0 --timeout 7"));
        QCOMPARE(r.exitStatus, -1);
        QCOMPARE(r.request.interfaceName, QString("lab0"));
        QVERIFY(!r.request.targeted);
        QCOMPARE(r.request.timeoutSecs, 7);
        QCOMPARE(r.request.format, OutputFormat::Table);

        // The report's base name: as given, or without the .csv/.json it would write anyway.
        for (const char *given : { "reports/site-a", "reports/site-a.csv", "reports/site-a.JSON" }) {
            // The extension is matched without regard to case, and the folder in front of the name
            // is kept.
            r = parse(QStringLiteral("update --targets 127.0.0.2 --report ") + QLatin1String(given));
            QCOMPARE(r.exitStatus, -1);
            QCOMPARE(r.request.reportBase, QString("reports/site-a"));
        }
        r = parse(QStringLiteral("update --targets 127.0.0.2 --first-stage 0 --max-failures 5 --reinstall -q"));
        QCOMPARE(r.exitStatus, -1);
        QCOMPARE(r.request.firstStage, 0);
        QCOMPARE(r.request.maxFailures, 5);
        QVERIFY(r.request.reinstall && r.request.quiet);

        r = parse(QStringLiteral("usb --model CV5-650 --region EU --to /media/x"));
        QCOMPARE(r.exitStatus, -1);
        QCOMPARE(r.request.region, QString("EU"));
        QCOMPARE(r.request.toDir, QString("/media/x"));
    }

    // The file mixes what a hand-edited list may hold: CRLF line ends, comments begun with # or ;,
    // and a range with blanks around its dash.
    void targetsFromFile()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("sites.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# site A\r\n10.1.0.5\r\n10.1.0.7 - 8\r\n; done\r\n");
        // QFile buffers its writes, so the file has to be closed before the parser opens it by
        // name.
        f.close();
        const CliParseResult r = parse(QStringLiteral("discover --targets @") + f.fileName());
        QCOMPARE(r.exitStatus, -1);
        QCOMPARE(r.request.targets.size(), 3);
        QCOMPARE(r.request.targets.last(), QHostAddress("10.1.0.8"));
    }

    void helpEverywhere()
    {
        for (const char *command : { "discover", "catalog", "download", "update", "usb" }) {
            const CliParseResult r = parse(QString::fromLatin1(command) + QStringLiteral(" --help"));
            QCOMPARE(r.exitStatus, int(CliSuccess));
            QVERIFY2(r.text.startsWith(QStringLiteral("Usage: arbenix-cli ") + QLatin1String(command)),
                     qPrintable(r.text));
            QVERIFY(r.text.contains(QLatin1String("--data-dir")));
        }
        const CliParseResult general = parse(QStringLiteral("--help"));
        QCOMPARE(general.exitStatus, int(CliSuccess));
        // One exit status table, and JSON Lines named as such.
        for (const char *part : { "  0  ", "  1  ", "  2  ", "  3  ", "130  ", "JSON Lines", "\"record\"" })
            QVERIFY2(general.text.contains(QLatin1String(part)), part);
        // The table is compared whole with exitStatusTable(), so the update help cannot drift from
        // it.
        QVERIFY(parse(QStringLiteral("update --help")).text.contains(exitStatusTable()));
        for (const char *line : { "--version", "discover --version" }) {
            const CliParseResult version = parse(QLatin1String(line));
            QCOMPARE(version.exitStatus, int(CliSuccess));
            // Only the major number is fixed, so a new minor version does not break the test.
            QVERIFY2(version.text.startsWith("arbenix-cli 1."), qPrintable(version.text));
        }
    }

    // The first record has a list and a text with both quotes and a comma; the second has an empty
    // list and an empty text.
    void outputForms()
    {
        const QStringList columns{ "model", "ip", "versions", "note" };
        const QList<OutputRecord> records{
            { { "model", "CV5-650" }, { "ip", "127.0.0.2" }, { "versions", QStringList{ "3.40", "1.12" } },
              { "note", "says \"hi\", twice" } },
            { { "model", "QH" }, { "ip", "127.0.0.3" }, { "versions", QStringList{} }, { "note", "" } },
        };
        // A list becomes one field joined with " / ". The note is enclosed in quotes, its own
        // quotes doubled, and records end in CRLF.
        QCOMPARE(formatRecords(records, columns, OutputFormat::Csv),
                 QString("model,ip,versions,note\r\n"
                         "CV5-650,127.0.0.2,3.40 / 1.12,\"says \"\"hi\"\", twice\"\r\n"
                         "QH,127.0.0.3,,\r\n"));
        const QStringList table = formatRecords(records, columns, OutputFormat::Table).split('\n');
        QCOMPARE(table.at(0).indexOf("ip"), table.at(1).indexOf("127.0.0.2"));
        QCOMPARE(table.at(1).indexOf("127.0.0.2"), table.at(2).indexOf("127.0.0.3"));

        // Skipping empty parts drops the piece after the last line break, leaving one line per
        // record.
        const QStringList lines = formatRecords(records, columns, OutputFormat::Json).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(lines.first().toUtf8()).object();
        // JSON keeps the list as an array, where CSV joins it into text.
        QCOMPARE(first.value("versions").toArray().size(), 2);
        QCOMPARE(first.value("note").toString(), QString("says \"hi\", twice"));
        // Nothing for an empty list but the header.
        QCOMPARE(formatRecords({}, columns, OutputFormat::Json), QString());
        QCOMPARE(formatRecords({}, columns, OutputFormat::Csv), QString("model,ip,versions,note\r\n"));
    }
};

// The class is declared in this .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(CliCommandLineTest)
#include "tst_cli_commandline.moc"
