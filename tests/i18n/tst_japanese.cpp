// The Japanese user interface as an operator on a Japanese system gets it:
// the translation compiled into the real resources, the start-up decision
// taken from the locale (the real start-up code and window, in a child
// process with its own environment), every text the window and its parts look
// up found in the translation, and a translation source with nothing
// unfinished, obsolete or broken.

#include "acquisition/FirmwareCacheController.h"
#include "app/AppTranslations.h"
#include "app/ArbenixWindow.h"
#include "catalog/FirmwareDatabase.h"
#include "presentation/DisplayListModel.h"
#include "lanupdate/ConfirmationText.h"
#include "lanupdate/LanUpdateJob.h"
#include "presentation/DescriptionHtml.h"
#include "presentation/PanelHtml.h"
#include "usb/CreateUSBDriveDialog.h"
#include "usb/UsbDriveCopier.h"
#include "usb/ModelSearchDialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstring>

namespace {

// Tells this executable to act as the probed application instead of running tests.
// startupFollowsTheLocale passes it and main() looks for it.
const char kProbeArgument[] = "--startup-probe";
const QString kQmPath = QStringLiteral(":/translations/TelvaneArbenix_ja.qm");

// Path of the translation source in the source tree. Without ARBENIX_SOURCE_DIR the path starts at
// /resources, readTs finds nothing there, and the tests fail with the path in their message.
QString tsPath()
{
    return qEnvironmentVariable("ARBENIX_SOURCE_DIR") + QStringLiteral("/resources/translations/TelvaneArbenix_ja.ts");
}

// One message of the translation source. An empty type means finished; otherwise it holds the mark
// from the file, such as "unfinished".
struct TsMessage
{
    QString context;
    QString source;
    QString comment;
    QString translation;
    QString type;
};

// Reads the messages of a .ts file in one pass. A file that can't be opened and one with broken
// XML both give an empty list, which the callers treat as a failure.
QVector<TsMessage> readTs(const QString &path)
{
    QVector<TsMessage> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    // Lives outside the loop because a context names itself once, before its messages; each
    // message takes the name read last.
    QString context;
    TsMessage message;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name"))
            context = xml.readElementText();
        else if (name == QLatin1String("message")) {
            // Starts every message afresh. Without this, a message that has no comment would keep
            // the one of the message before it.
            message = TsMessage{context, {}, {}, {}, {}};
            numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        }
        else if (name == QLatin1String("source"))
            message.source = xml.readElementText();
        else if (name == QLatin1String("comment"))
            message.comment = xml.readElementText();
        else if (name == QLatin1String("translation")) {
            // The type is read before the text, because reading the text moves the reader on and
            // the attributes are gone. The message is stored here since the translation follows
            // source and comment in the file.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // A message with a count holds its text in a <numerusform> (Japanese has one form).
            message.translation = numerus ? xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed()
                                          : xml.readElementText();
            messages << message;
        }
    }
    // An error halfway would leave a list that looks complete, so everything read so far is
    // dropped.
    return xml.hasError() ? QVector<TsMessage>() : messages;
}

// Returns all matches, sorted so that order doesn't matter when two texts are compared: "%2 of %1"
// gives %1, %2. Repeats are kept, and the caller removes them where they shouldn't count.
QStringList matches(const QString &text, const QRegularExpression &re)
{
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    found.sort();
    return found;
}

// What a translation breaks in its source; empty when it is sound.
QStringList brokenParts(const QString &source, const QString &translation)
{
    // Matches numbered placeholders only, such as %1 or %12.
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    static const QRegularExpression tag(QStringLiteral("<[^<>]+>"));
    // Finds the letter or digit after an ampersand, unless the ampersand begins an HTML entity:
    // "&File" gives F, while "&quot;x&quot;" gives nothing.
    static const QRegularExpression accelerator(QStringLiteral("&(?!(?:quot|amp|lt|gt|nbsp|apos|#\\d+);)([A-Za-z0-9])"));
    QStringList broken;
    // Word order differs between the languages, and a translation may need a value twice. So only
    // the set of placeholders has to agree, not their order or number.
    QStringList a = matches(source, placeholder), b = matches(translation, placeholder);
    a.removeDuplicates();
    b.removeDuplicates();
    if (a != b)
        broken << QStringLiteral("placeholders");
    // Tags are compared whole, attributes included, and with their number: of two <b> in the
    // source, both must be in the translation. Their order is free.
    if (matches(source, tag) != matches(translation, tag))
        broken << QStringLiteral("HTML tags");
    // The key must appear after an ampersand somewhere in the translation, in either case. "E&xit"
    // is satisfied by "終了(&X)". Each lost key is reported by itself.
    for (auto it = accelerator.globalMatch(source); it.hasNext();) {
        const QString key = it.next().captured(1);
        if (!translation.contains(QLatin1Char('&') + key, Qt::CaseInsensitive))
            broken << QStringLiteral("accelerator &") + key;
    }
    // Only the number of line breaks counts, not where they stand.
    if (source.count(QLatin1Char('\n')) != translation.count(QLatin1Char('\n')))
        broken << QStringLiteral("line breaks");
    return broken;
}

// True as soon as one character is kana, a common ideograph, or a halfwidth or fullwidth form. The
// Japanese brackets 「」 lie below the first range, so they don't count by themselves.
bool hasJapanese(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// Records every lookup in the application's own contexts and translates
// nothing, so the lookup goes on to the translators installed before it.
class RecordingTranslator final : public QTranslator
{
public:
    // Takes the contexts worth recording. The test passes those of the translation source, which
    // keeps the toolkit's own lookups out of the result.
    explicit RecordingTranslator(QSet<QString> contexts) : m_contexts(std::move(contexts)) {}

    // Null and empty sources are ignored, as there is nothing to translate in them. A null
    // disambiguation becomes an empty string, so lookups with none and with an empty one share a
    // key.
    QString translate(const char *context, const char *source, const char *disambiguation, int) const override
    {
        const QString name = QString::fromUtf8(context);
        if (source && *source && m_contexts.contains(name))
            m_seen.insert({name, QString::fromUtf8(source), QString::fromUtf8(disambiguation)});
        return QString();
    }
    // A translator without loaded data reports itself empty. This one has no file behind it, yet
    // must count as a working translator when installed.
    bool isEmpty() const override { return false; }

    // A lookup is identified by all three parts, because the same source may be translated
    // differently by context or disambiguation. Equality and hash must cover the same fields for
    // the set to work.
    struct Key
    {
        QString context, source, disambiguation;
        bool operator==(const Key &o) const
        {
            return context == o.context && source == o.source && disambiguation == o.disambiguation;
        }
    };
    friend size_t qHash(const Key &k, size_t seed = 0) { return qHashMulti(seed, k.context, k.source, k.disambiguation); }

    const QSet<Key> &seen() const { return m_seen; }

private:
    QSet<QString> m_contexts;
    // Mutable because translate() is const in the base class, yet recording has to happen there.
    mutable QSet<Key> m_seen;
};

// Every state a display row can be in, as far as the texts shown for it go.
DisplayRows rowsInEveryState()
{
    // The four nested states are combined in full: 7 firmware states, 10 update states, 4 power
    // states and 4 download states make 1120 rows. The remaining fields are derived from the
    // running number with different divisors, which mixes them without multiplying the rows.
    DisplayRows rows;
    // Counts across all the loops. It advances with the innermost one, so i % 4 always equals
    // downloadState; fields derived from i % 4 are therefore tied to that state, not mixed with
    // it.
    int i = 0;
    for (int firmwareStatus = 0; firmwareStatus <= 6; ++firmwareStatus)
        for (int updateState = -5; updateState <= 4; ++updateState)
            for (int powerState : {-1, 1, 2, 3})
                for (int downloadState = 0; downloadState <= 3; ++downloadState, ++i) {
                    DisplayRow row;
                    // The remainder keeps the last number between 1 and 250, so the address stays
                    // valid for all rows; addresses repeat after 250 rows.
                    row.ipAddress = QHostAddress(QStringLiteral("192.168.10.%1").arg(1 + i % 250));
                    row.ip2Address = QHostAddress(QStringLiteral("192.168.11.%1").arg(1 + i % 250));
                    row.modelName = QStringLiteral("CV5-650");
                    row.serialNumber = QStringLiteral("SN%1").arg(i);
                    row.assetTag = i % 2 ? QStringLiteral("Gate A12") : QString();
                    row.macAddress = QStringLiteral("00-1A-2B-3C-4D-5E");
                    row.currentVersion = QStringLiteral("3.40");
                    row.latestVersion = QStringLiteral("3.52");
                    row.changeList = QStringList{QStringLiteral("Faster input switching")};
                    row.firmwareStatus = firmwareStatus;
                    row.updateState = updateState;
                    // Only negative update states are carried over as a result; the others leave
                    // it at 0.
                    row.updateResult = updateState < 0 ? updateState : 0;
                    row.powerState = powerState;
                    row.downloadState = downloadState;
                    row.downloadPercent = 40;
                    row.updateSelected = i % 3 != 0;
                    row.uploading = i % 4 == 1;
                    // Uploading rows come both with and without a percentage: row 1 uploads at 30,
                    // row 5 uploads with -1.
                    row.uploadPercent = i % 8 == 1 ? 30 : -1;
                    row.componentPercent = {{i % 5 * 20, -1, -1, -1, -1, -1}};
                    row.updateTimer.start();
                    // Runs through 1 to 11. legacyModel below uses the same divisor, so the legacy
                    // rows are exactly those with series 1.
                    row.catalogSeries = 1 + i % 11;
                    row.updateViaHTTP = i % 7 == 0 ? 0 : 1;
                    row.updateViaUSB = i % 5 == 0 ? 0 : 3;
                    row.updateViaHTTPDurationSecs = i % 6 == 0 ? 0 : 900;
                    row.numPACComponents = i % 2 ? 3 : 1;
                    row.requiresAppBuild = i % 13 == 0 ? 999999 : 0;
                    row.useIP2 = i % 3 == 0;
                    row.needPowerOnToUpdateViaHTTP = i % 2;
                    row.needPowerOnToReadInfo = i % 3 == 1;
                    row.needPowerSaveModeToNormal = i % 5 == 2;
                    row.legacyModel = i % 11 == 0;
                    // Gives 0, 1 and 2 for the first three rows of every nine and 0 for the other
                    // six, so most rows keep the value 0.
                    row.commState = i % 9 < 3 ? i % 9 : 0;
                    row.manualPowerCycle = i % 3;
                    row.ip2Status = i % 10 == 4 ? 0 : 1;
                    row.lockStatus = i % 10 == 5 ? 1 : 0;
                    row.powerSaveMode = i % 4 - 1;
                    row.powerSaveModeVcp = i % 4 - 1;
                    row.httpServerModeVcp = i % 6 == 3 ? 1 : 2;
                    rows << row;
                }
    return rows;
}

// The child process: the start-up code's translation step with the
// process's own locale, then the real window; prints what the operator sees.
int startupProbe(int argc, char **argv)
{
    // The probe has its own application object; main() comes here before it creates one, since a
    // process can have only one at a time.
    QApplication app(argc, argv);
    // Has to come before the window is built, because the widgets look up their texts while they
    // are created.
    installTranslations(app, QLocale::system());
    auto window = std::make_unique<ArbenixWindow>();
    window->show();
    // Gives the event loop 300 ms, in which the refused catalog connection can reach the panel,
    // and then ends it.
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    app.exec();

    QJsonObject out;
    out[QStringLiteral("locale")] = QLocale::system().name();
    out[QStringLiteral("japaneseUiActive")] = app.property("japaneseUiActive").toBool();
    QStringList menus;
    for (QAction *action : window->menuBar()->actions())
        menus << action->text();
    // Titles of the menu bar only. They are reported apart from `texts`, which receives the
    // entries inside the menus.
    out[QStringLiteral("menus")] = QJsonArray::fromStringList(menus);
    // Every text of the window: menu entries, buttons, labels, column titles.
    QStringList texts;
    // A std::function because the lambda calls itself for submenus, which an `auto` variable can't
    // do inside its own initializer.
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            texts << action->text();
            if (action->menu())
                walk(action->menu());
        }
    };
    for (QAction *action : window->menuBar()->actions())
        if (action->menu())
            walk(action->menu());
    // Hidden buttons and labels are left out, since the operator doesn't see them.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isVisible() && !button->text().isEmpty())
            texts << button->text();
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    // Column titles are painted by the header and aren't labels, so they are taken from the model.
    // Column 1 is also reported by itself for a direct comparison.
    if (auto *table = window->findChild<QTableView *>(QStringLiteral("display_list_tableView"))) {
        for (int c = 0; table->model() && c < table->model()->columnCount(); ++c)
            texts << table->model()->headerData(c, Qt::Horizontal).toString();
        out[QStringLiteral("modelColumn")] = table->model()->headerData(1, Qt::Horizontal).toString();
    }
    out[QStringLiteral("texts")] = QJsonArray::fromStringList(texts);
    if (auto *panel = window->findChild<QTextBrowser *>(QStringLiteral("info_textBrowser")))
        out[QStringLiteral("panel")] = panel->toPlainText();
    // A text from Qt's own context. It shows whether the toolkit's translation was installed along
    // with the application's.
    out[QStringLiteral("toolkitCancel")] = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // The window must be gone before the application object, which is destroyed when the function
    // returns.
    window.reset();
    // Compact form keeps the result on one line. The parent reads only the last line, so anything
    // printed earlier does no harm.
    QTextStream(stdout) << QJsonDocument(out).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

} // namespace

// The tests look at the translation from several sides: the compiled file, the start-up in a child
// process, the lookups made by the running code, and the source file together with the checker
// that judges it.
class TestJapanese final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The window loads the catalog at start: refused at once, on loopback.
        qputenv("ARBENIX_CATALOG_HOST", "127.0.0.1:1");
    }

    void compiledTranslationTranslatesInItsContexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("disambiguation");
        QTest::addColumn<QString>("expected");
        // Spares each row the conversions. The literals are UTF-8, and the first argument names
        // the row in the test output.
        auto row = [](const char *name, const char *context, const char *source, const char *disambiguation,
                      const QString &expected) {
            QTest::newRow(name) << QString::fromUtf8(context) << QString::fromUtf8(source)
                                << QString::fromUtf8(disambiguation) << expected;
        };
        row("File menu", "ArbenixWindow", "&File", "", QStringLiteral("ファイル(&F)"));
        row("Tools menu", "ArbenixWindow", "&Tools", "", QStringLiteral("ツール(&T)"));
        row("Exit", "ArbenixWindow", "E&xit", "", QStringLiteral("終了(&X)"));
        row("search button menu", "ArbenixWindow", "Targeted search", "search button menu text",
            QStringLiteral("IPアドレス指定検索"));
        row("status bar", "ArbenixWindow", "Found %1 display(s) on LAN", "1=number of displays",
            QStringLiteral("LAN上で%1台のディスプレイが見つかりました"));
        row("status bar while searching", "ArbenixWindow", "Searching... Found %1 display(s) on LAN",
            "1=number of displays found", QStringLiteral("検索中... LAN上で%1台のディスプレイが見つかりました"));
        row("panel card", "ArbenixWindow", "<img src=\"%1\" width=\"16\" height=\"16\"> Firmware is up to date", "",
            QStringLiteral("<img src=\"%1\" width=\"16\" height=\"16\"> ファームウェアは最新です"));
        row("panel card with icon", "ArbenixWindow",
            "<img src=\"%1\" width=\"16\" height=\"16\"> Error: The display is currently locked", "",
            QStringLiteral("<img src=\"%1\" width=\"16\" height=\"16\"> エラー：ディスプレイがロックされています"));
        row("model column title", "DisplayListModel", "Model Name", "column title", QStringLiteral("モデル名"));
        // The text belongs to DisplayListModel, so the same words in this context must give
        // nothing. An empty expectation means that the lookup has to fail.
        row("column title of another context", "DisplayTableView", "Model Name", "column title", QString());
        // This row and the next look up the same English word in two contexts and expect different
        // Japanese texts, so the contexts can't be merged.
        row("same word, table", "DisplayListModel", "Available", "", QStringLiteral("ダウンロード可能"));
        row("same word, panel", "ArbenixWindow", "Available", "", QStringLiteral("最新"));
        row("right-click menu", "DisplayTableView", "Set \"Power Save Mode\" to \"Auto Standby\"", "right-click menu",
            QStringLiteral("「省電力モード」を「自動スタンバイ」に設定"));
        row("version on the splash", "QObject", "Application version: %1 (Build %2)",
            "software version and build number", QStringLiteral("アプリケーションバージョン：%1（ビルド%2）"));
        row("power LED", "QObject", "Flashing <font color=\"red\"><b>RED</b></font>", "powerLEDBlinkCodeToString",
            QStringLiteral("<font color=\"red\"><b>赤</b></font>の点滅"));
        row("settings dialog", "SettingsDialog", "Application settings", "", QStringLiteral("アプリケーション設定"));
        row("log window", "LogWindow", "Log", "", QStringLiteral("ログ"));
        // The application's file must not answer for the toolkit. That text comes from the
        // separate file checked in toolkitTranslationIsBuiltIn.
        row("nothing in a foreign context", "QPlatformTheme", "Cancel", "", QString());
    }

    void compiledTranslationTranslatesInItsContexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, disambiguation);
        QFETCH(QString, expected);
        // The translator is asked directly and isn't installed. A missing text then comes back
        // empty, whereas tr() would fall back to the English source and hide the gap.
        QTranslator translator;
        QVERIFY2(translator.load(kQmPath), "the compiled translation is not in the resources");
        QCOMPARE(translator.language(), QStringLiteral("ja_JP"));
        // An empty disambiguation is passed as null, just as tr() passes it when none is given.
        const QByteArray d = disambiguation.toUtf8();
        QCOMPARE(translator.translate(context.toUtf8().constData(), source.toUtf8().constData(),
                                      d.isEmpty() ? nullptr : d.constData()),
                 expected);
    }

    void toolkitTranslationIsBuiltIn()
    {
        // Loaded directly from the resources, so the test doesn't depend on a translation
        // installed with Qt on the machine.
        QTranslator toolkit;
        QVERIFY2(toolkit.load(QStringLiteral(":/translations/qtbase_ja.qm")),
                 "the toolkit's Japanese translation (Debian qt6-translations-l10n) is not in the resources");
        QCOMPARE(toolkit.translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    }

    // An empty `messages` leaves LC_MESSAGES unset, so that LANG alone decides.
    void startupFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("messages");
        QTest::addColumn<bool>("japanese");
        QTest::newRow("Japanese system") << "ja_JP.UTF-8" << "" << true;
        QTest::newRow("English system") << "en_US.UTF-8" << "" << false;
        QTest::newRow("German system") << "de_DE.UTF-8" << "" << false;
        QTest::newRow("no locale") << "C" << "" << false;
        // LC_MESSAGES takes precedence over LANG for the language of texts, so the interface must
        // be Japanese although the system is set to English.
        QTest::newRow("Japanese messages on an English system") << "en_US.UTF-8" << "ja_JP.UTF-8" << true;
    }

    void startupFollowsTheLocale()
    {
        QFETCH(QString, lang);
        QFETCH(QString, messages);
        QFETCH(bool, japanese);
        QProcess probe;
        // A changed copy of the environment for the child. The locale is thus set before its
        // process starts, and the test's own process keeps its locale.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL would override both variables set below, and LANGUAGE can also change the choice
        // of language. Left in place, the tester's own settings could decide the result.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), lang);
        if (!messages.isEmpty())
            env.insert(QStringLiteral("LC_MESSAGES"), messages);
        // The offscreen platform lets the window open without a display server.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ARBENIX_CATALOG_HOST"), QStringLiteral("127.0.0.1:1"));
        probe.setProcessEnvironment(env);
        // Starts this same executable again; main() sees the argument and runs startupProbe
        // instead of the tests.
        probe.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kProbeArgument)});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        const QByteArray output = probe.readAllStandardOutput();
        // Trimming removes the final line break, so the last piece is the JSON line and not an
        // empty string. Output that can't be parsed gives an empty object, which the next check
        // reports together with the raw text.
        const QJsonObject seen = QJsonDocument::fromJson(output.trimmed().split('\n').last()).object();
        QVERIFY2(!seen.isEmpty(), output.constData());

        QCOMPARE(seen.value("japaneseUiActive").toBool(), japanese);
        const QJsonArray menus = seen.value("menus").toArray();
        QVERIFY(!menus.isEmpty());
        // The first menu is compared exactly, accelerator included, in both languages.
        QCOMPARE(menus.first().toString(), japanese ? QStringLiteral("ファイル(&F)") : QStringLiteral("&File"));
        QCOMPARE(seen.value("modelColumn").toString(), japanese ? QStringLiteral("モデル名") : QStringLiteral("Model Name"));
        // The panel's card for the catalog that could not be loaded.
        const QString panel = seen.value("panel").toString();
        QVERIFY2(panel.contains(japanese ? QStringLiteral("ファームウェア定義をダウンロードできません")
                                         : QStringLiteral("Unable to download firmware definitions")),
                 qPrintable(panel));
        // The toolkit's own texts follow too.
        QCOMPARE(seen.value("toolkitCancel").toString(), japanese ? QStringLiteral("キャンセル") : QStringLiteral("Cancel"));

        if (japanese) {
            // No English left in the window's menus, buttons, labels and column titles.
            static const QSet<QString> latinOnly{QStringLiteral("Arbenix"), QStringLiteral("OK"), QStringLiteral("#")};
            QStringList english;
            // A text counts as English when it has no Japanese character and isn't one of the few
            // that stay the same in both languages. All such texts are collected, so one failure
            // lists everything that is left.
            for (const QJsonValue &v : seen.value("texts").toArray()) {
                const QString text = v.toString().trimmed();
                if (!text.isEmpty() && !hasJapanese(text) && !latinOnly.contains(text))
                    english << text;
            }
            QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(" | "))));
        } else {
            // The opposite check for the other locales: no Japanese text may show up anywhere in
            // the window.
            for (const QJsonValue &v : seen.value("texts").toArray())
                QVERIFY2(!hasJapanese(v.toString()), qPrintable(v.toString()));
        }
    }

    // A text looked up in one context but collected by lupdate into another
    // (a helper that hides the literal, a tr() of the wrong class) would stay
    // English: every lookup the window and its parts make must be translated.
    void everyTextLookedUpIsTranslated()
    {
        // The source file supplies the contexts to record. An empty list would leave the recorder
        // with nothing to watch, so it fails here.
        const QVector<TsMessage> ts = readTs(tsPath());
        QVERIFY2(!ts.isEmpty(), qPrintable(tsPath()));
        QSet<QString> contexts;
        for (const TsMessage &m : ts)
            contexts.insert(m.context);

        RecordingTranslator recorder(contexts);
        // The translator installed last is asked first, so the recorder sees each lookup before
        // any other translator could answer it.
        QCoreApplication::installTranslator(&recorder);
        {
            DisplayRows rows = rowsInEveryState();
            // The model is given the address of `rows`, so the list is declared first and outlives
            // it.
            DisplayListModel model;
            model.setRowList(&rows);
            for (int c = 0; c < model.columnCount(); ++c)
                model.headerData(c, Qt::Horizontal, Qt::DisplayRole);
            for (int r = 0; r < model.rowCount(); ++r)
                for (int c = 0; c < model.columnCount(); ++c)
                    for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                        model.data(model.index(r, c), role);

            // The panel is built for every row, once without and once with a catalog, because it
            // chooses its texts by both.
            for (const bool catalog : {false, true}) {
                DescriptionPanelState state;
                state.startupFinished = true;
                state.catalogAvailable = catalog;
                fillPanelColors(state.colors, false);
                state.iconPath = [](const QString &name) { return QStringLiteral(":/resources/%1.svg").arg(name); };
                // Counts the calls, so that the three LED codes move on together through 0 to 7:
                // the first call gives 0, 1, 2 and the eighth gives 7, 0, 1. Every code thus
                // appears in each of the three roles.
                int code = 0;
                state.findFirmware = [&code](const QString &, const QString &, FirmwareDefinition &definition) {
                    definition.version = QStringLiteral("3.52");
                    definition.powerLEDBinkCodeProgress = code % 8;
                    definition.powerLEDBinkCodeDone = (code + 1) % 8;
                    definition.powerLEDBinkCodeError = (code + 2) % 8;
                    definition.documentationList = {{QStringLiteral("User manual"), QStringLiteral("https://docs.example/um")}};
                    ++code;
                    return true;
                };
                // Index -1 stands for no selected row, which has texts of its own.
                descriptionHtml(rows, -1, state);
                for (int r = 0; r < rows.size(); ++r)
                    descriptionHtml(rows, r, state);
            }
            for (const bool dark : {false, true})
                for (int code = 0; code <= 7; ++code)
                    powerLEDBlinkCodeToString(code, dark);

            // Builds the confirmation for all four combinations of the two switches, each time
            // with the full set of rows.
            for (const bool assetTag : {false, true})
                for (const bool normal : {false, true}) {
                    ConfirmationText::Options options;
                    options.headerColor = QStringLiteral("#e0e0e0");
                    options.showAssetTag = assetTag;
                    options.switchPowerSaveToNormal = normal;
                    options.resetPowerIconPath = QStringLiteral(":/resources/reset power.svg");
                    ConfirmationText::build(rows, options);
                }
            // Goes one step beyond the update states used in rowsInEveryState at both ends, so
            // that the answer to an unknown code is looked up as well.
            for (int code = -6; code <= 5; ++code)
                updateStatusText(code);
            for (int status : {0, 10000, 10001, 10002, 10003, 10004, 10005, 77})
                FirmwareCacheController::downloadStatusText(status);

            for (int result = -8; result <= 1; ++result)
                usbCopyResultText(result);
            // Two opposite definitions: variant 0 leaves out the region, instructions and file
            // size and has equal version and revision, while variant 1 fills them and lets the two
            // differ. Texts shown only under such conditions are reached in one or the other.
            for (const int variant : {0, 1}) {
                FirmwareDefinition definition;
                definition.models = QStringList{QStringLiteral("CV5-650"), QStringLiteral("CV5-550")};
                definition.changes.version = QStringLiteral("3.52");
                definition.changes.revision = variant ? QStringLiteral("R3.52") : QStringLiteral("3.52");
                definition.changes.changeList = QStringLiteral("Faster input switching|Security updates");
                definition.updateViaUSB = variant ? 7 : 2;
                definition.fileSize = variant ? 2000000 : 0;
                definition.needSNMatchPosition = variant;
                definition.needSNMatchDetailedDescription = QStringLiteral("Serial numbers from 53000000");
                definition.needRegionSelectListingText = variant ? QStringLiteral("Europe") : QString();
                definition.needRegionSelectDescription = QStringLiteral("European models");
                definition.updateviaUSBInstructions = variant ? QStringLiteral("^Before you start|Insert the drive|Wait") : QString();
                definition.downloadLoc = QStringLiteral("https://firmware.example/CV5.zip");
                CreateUSBDriveDialog usb(QDir::tempPath(), definition);
                usb.show();
            }
            FirmwareDatabase catalog;
            ModelSearchDialog search(catalog);
            search.show();

            ArbenixWindow window;
            window.show();
            // Emitting aboutToShow runs whatever a menu prepares just before it opens, so those
            // texts are looked up without a user.
            for (QMenu *menu : window.findChildren<QMenu *>())
                emit menu->aboutToShow();
            // Lets the event loop deliver what the window has queued before everything in this
            // block is destroyed.
            QTest::qWait(100);
        }
        // The widgets are gone by now, so lookups made while they closed are recorded too. The
        // recorder is a local object and has to be removed before it goes out of scope.
        QCoreApplication::removeTranslator(&recorder);

        QTranslator japanese;
        QVERIFY(japanese.load(kQmPath));
        QStringList missing;
        // Checks against the compiled file, which is what the application loads, and not against
        // the source it was built from.
        for (const RecordingTranslator::Key &key : recorder.seen()) {
            const QByteArray c = key.context.toUtf8(), s = key.source.toUtf8(), d = key.disambiguation.toUtf8();
            if (japanese.translate(c.constData(), s.constData(), d.isEmpty() ? nullptr : d.constData()).isEmpty())
                missing << QStringLiteral("%1 | %2 | %3").arg(key.context, key.source, key.disambiguation);
        }
        // Guards against an empty success: if the exercise recorded nothing, nothing would be
        // missing and the next check would pass.
        QVERIFY2(recorder.seen().size() > 100, "the exercise looked up too few texts to mean anything");
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the translation:\n") + missing.join('\n')));
    }

    // What scripts/update-translations.sh --check demands: nothing unfinished,
    // obsolete or vanished, and no translation that loses a placeholder, a
    // tag, an accelerator or a line break of its source.
    void translationSourceIsComplete()
    {
        const QVector<TsMessage> ts = readTs(tsPath());
        QVERIFY2(!ts.isEmpty(), qPrintable(tsPath()));
        QStringList problems;
        // Every message is examined and all problems are collected. The checks exclude each other,
        // so an unfinished message is reported once and its text isn't judged any further.
        for (const TsMessage &m : ts) {
            // The source is cut to 60 characters to keep each problem on a readable line.
            const QString where = QStringLiteral("%1 | %2 | %3").arg(m.context, m.source.left(60), m.comment);
            if (!m.type.isEmpty())
                problems << m.type + QStringLiteral(": ") + where;
            // A separator made of blanks translates to blanks; any other text needs more.
            else if (m.translation.trimmed().isEmpty() && !m.source.trimmed().isEmpty())
                problems << QStringLiteral("empty: ") + where;
            else
                for (const QString &part : brokenParts(m.source, m.translation))
                    problems << part + QStringLiteral(" differ: ") + where;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Tests the checker itself: if brokenParts missed a fault, translationSourceIsComplete would
    // pass without meaning anything.
    void brokenTranslationsAreFound_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("broken");
        QTest::newRow("sound") << "Found %1 display(s)" << "%1台" << "";
        QTest::newRow("placeholder lost") << "Found %1 display(s)" << "台" << "placeholders";
        // Both tags are lost here, but the tag check reports once for the whole text.
        QTest::newRow("tag lost") << "<b>Note</b>" << "注" << "HTML tags";
        QTest::newRow("accelerator lost") << "&File" << "ファイル" << "accelerator &F";
        // The quotes may turn into Japanese brackets, because the ampersand of an entity isn't an
        // accelerator.
        QTest::newRow("entity is no accelerator") << "&quot;x&quot;" << "「x」" << "";
        QTest::newRow("line break lost") << "a\n\nb" << "ab" << "line breaks";
    }

    void brokenTranslationsAreFound()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(QString, broken);
        // The joined list must match exactly, so a row also fails when a second check reports
        // something it shouldn't.
        QCOMPARE(brokenParts(source, translation).join(','), broken);
    }
};

// Written by hand instead of using QTEST_MAIN, because the probe has to be recognised before an
// application object exists.
int main(int argc, char **argv)
{
    // The probe is given an argument count of 1, so its QApplication sees only the program name
    // and not the probe argument.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kProbeArgument) == 0)
            return startupProbe(1, argv);
    QApplication app(argc, argv);
    TestJapanese test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_japanese.moc"
