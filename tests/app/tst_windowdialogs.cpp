// Tools › Application settings..., Help › About... and Help › View README on
// the real main window; the choices reach the settings store when the window goes.
#include "app/AboutDialog.h"
#include "foundation/AppSettings.h"
#include "app/AppTranslations.h"
#include "app/ApplicationTheme.h"
#include "app/ArbenixWindow.h"
#include "app/ReadmeViewer.h"
#include "app/SettingsDialog.h"
#include "presentation/DescriptionHtml.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs `handle` on the next modal dialog of the given type once it is up
// (the action under test blocks in its own event loop until then).
template<typename Dialog>
void whenModalOpens(std::function<void(Dialog *)> handle, bool *seen)
{
    // Allocated on the heap because this function returns before the dialog opens. The timer fires
    // inside the dialog's own event loop, so callers must arm it before they trigger the action,
    // and `seen` and whatever `handle` refers to must still exist then.
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, handle, seen] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            // Stopped before the handler runs, as the handler may process events and another tick
            // would call it a second time.
            poll->stop();
            // A plain delete would destroy the lambda while it is still running.
            poll->deleteLater();
            *seen = true;
            handle(dialog);
        }
    });
    poll->start();
}

// Gives null for an unknown name, and the callers use the result unchecked, so the names must
// match the object names in the window.
QAction *action(ArbenixWindow &window, const char *name)
{
    return window.findChild<QAction *>(name);
}

} // namespace

// The tests trigger the window's own menu actions and answer the modal dialogs through
// whenModalOpens. They share one settings store and one application-wide theme and language, and
// Qt Test runs them in the order of declaration, so what one test leaves behind is seen by the
// next.
class TestWindowDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Korvell");
        QCoreApplication::setApplicationName("Arbenix");
        // Nothing listens there: no catalog, on loopback only.
        qputenv("ARBENIX_CATALOG_HOST", "127.0.0.1:1");
        // Removes what an earlier run stored. themeMenuAppliesAndKeepsTheChoice relies on this, as
        // it expects System to be ticked in a fresh window.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Korvell", "Arbenix").clear();
    }

    void settingsDialogChoiceIsKept()
    {
        // Held by pointer because the test has to destroy the window before it reads the settings.
        auto window = std::make_unique<ArbenixWindow>();
        window->show();
        bool seen = false;
        whenModalOpens<SettingsDialog>(
            [](SettingsDialog *dialog) {
                auto *twenty = dialog->findChild<QRadioButton *>("radioButton_3");
                // Clicks 6 pixels from the left edge, at half height, to land on the indicator. A
                // radio button ignores clicks beside its indicator and label, which the middle of
                // a wide button might be.
                QTest::mouseClick(twenty, Qt::LeftButton, Qt::NoModifier, QPoint(6, twenty->height() / 2));
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            },
            &seen);
        action(*window, "actionOption_T")->trigger();
        QVERIFY(seen);

        // Cancel changes nothing.
        seen = false;
        whenModalOpens<SettingsDialog>(
            [](SettingsDialog *dialog) {
                // The second dialog must open with the 20 accepted in the first one, before
                // anything has been written to the store.
                QCOMPARE(dialog->selectedUpdateLimit(), 20);
                auto *one = dialog->findChild<QRadioButton *>("radioButton_1");
                QTest::mouseClick(one, Qt::LeftButton, Qt::NoModifier, QPoint(6, one->height() / 2));
                dialog->reject();
            },
            &seen);
        action(*window, "actionOption_T")->trigger();
        QVERIFY(seen);

        window.reset(); // writes the settings
        // 20 shows that the accepted choice was written and that the 1 clicked before Cancel was
        // dropped.
        QCOMPARE(loadArbenixSettings().multiUpdateLimit, 20);
    }

    void aboutWithoutCatalog()
    {
        ArbenixWindow window;
        bool seen = false;
        QString version;
        QString links;
        // The texts are copied out while the dialog is open; the click then closes it, which lets
        // trigger() return.
        whenModalOpens<AboutDialog>(
            [&](AboutDialog *dialog) {
                version = dialog->findChild<QLabel *>("version_label")->text();
                links = dialog->findChild<QLabel *>("URL_label")->text();
                dialog->findChild<QPushButton *>("pushButton")->click();
            },
            &seen);
        action(window, "actionVersion_A")->trigger();
        QVERIFY(seen);
        // Without a catalog the database version is shown as 0.
        QCOMPARE(version, QString("Firmware database version: 0<br>Application version: 1.3.0 (Build 260807)"));
        QVERIFY(links.contains("<a href="));
    }

    void missingReadmeIsReported()
    {
        // The test executable's folder holds no README.
        QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + "/ReadME.html"));
        ArbenixWindow window;
        bool seen = false;
        QString text;
        whenModalOpens<QMessageBox>(
            [&](QMessageBox *box) {
                text = box->text();
                box->accept();
            },
            &seen);
        action(window, "actionView_README")->trigger();
        QVERIFY(seen);
        QCOMPARE(text, QString("Unable to open README file."));
    }

    void readmeWithoutBrowserOpensInAWindow()
    {
        // Laid out as installed: <prefix>/share/arbenix beside <prefix>/<folder of the executable>.
        const QString installed = QCoreApplication::applicationDirPath() + "/../share/arbenix";
        QVERIFY(QDir().mkpath(installed));
        // QFile::copy does not overwrite, so a ReadME.html already in that folder fails the test
        // here, before the clean-up guard exists. That way an existing file is never removed.
        QVERIFY(QFile::copy(qEnvironmentVariable("ARBENIX_SOURCE_DIR") + "/resources/readme/ReadME.html",
                            installed + "/ReadME.html"));
        // Only what was put there goes again: the file, then the folders as far as they are empty.
        const auto removeInstalled = qScopeGuard([&] {
            QFile::remove(installed + "/ReadME.html");
            QDir().rmpath(installed);
        });
        // No desktop launcher to be found.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        // Guards run in reverse order of declaration: the window goes first, then PATH is
        // restored, then the copied guide is removed.
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

        ArbenixWindow window;
        action(window, "actionView_README")->trigger();
        // Looked up straight after the trigger, without waiting, so with no launcher the fallback
        // window has to open before trigger() returns.
        auto *readme = window.findChild<ReadmeWindow *>();
        QVERIFY(readme);
        QVERIFY(readme->isVisible());
        QCOMPARE(readme->windowTitle(), QString::fromUtf8("Arbenix \u2013 Read me"));
    }

    void themeMenuAppliesAndKeepsTheChoice()
    {
        auto window = std::make_unique<ArbenixWindow>();
        window->show();
        QVERIFY(action(*window, "actionThemeSystem")->isChecked());

        action(*window, "actionThemeDark")->trigger();
        QVERIFY(action(*window, "actionThemeDark")->isChecked());
        QVERIFY(!action(*window, "actionThemeSystem")->isChecked());
        // Polled, because the new palette may reach the window only once events are processed.
        QTRY_VERIFY(window->palette().color(QPalette::Window).lightness() < 128);
        // Icons and the panel switch with it.
        QCOMPARE(QApplication::palette().color(QPalette::Window), darkThemePalette().color(QPalette::Window));
        QVERIFY(window->descriptionHtml(-1).contains("background-color: #000000;"));
        // Read through a fresh QSettings while the window still exists: the theme is stored as
        // soon as it is chosen, whereas the update limit is checked only after the window is gone.
        QCOMPARE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Korvell", "Arbenix")
                     .value("Settings/Theme").toString(),
                 QStringLiteral("Dark"));

        action(*window, "actionThemeLight")->trigger();
        QTRY_VERIFY(window->palette().color(QPalette::Window).lightness() >= 128);
        QVERIFY(window->descriptionHtml(-1).contains("background-color: #ffffff;"));
        QCOMPARE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Korvell", "Arbenix")
                     .value("Settings/Theme").toString(),
                 QStringLiteral("Light"));

        // Also puts the desktop's palette back for the tests that follow.
        action(*window, "actionThemeSystem")->trigger();
        QCOMPARE(currentThemeChoice(), ThemeChoice::System);
        QCOMPARE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Korvell", "Arbenix")
                     .value("Settings/Theme").toString(),
                 QStringLiteral("System"));
    }

    void panelUsbLinkRunsTheWindowAction()
    {
        auto window = std::make_unique<ArbenixWindow>();
        window->show();
        // Nothing selected and no catalog: the USB button is disabled, so the
        // link explains instead of opening anything.
        window->updateUi();
        QVERIFY(!window->findChild<QPushButton *>("create_usb_drive_pushButton")->isEnabled());
        // openUrl returns true because the window has registered a handler for this kind of link,
        // even though here it only puts a message in the status bar.
        QVERIFY(QDesktopServices::openUrl(QUrl(QString::fromLatin1(kCreateUsbDriveLink))));
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("A USB drive can be created when no search, download or update is running."));
        window.reset();
        // The handler goes with the window.
        QVERIFY(!QDesktopServices::openUrl(QUrl(QString::fromLatin1(kCreateUsbDriveLink))));
    }

    // Last: it switches the application to Japanese.
    void guidesNameTheRealMenus()
    {
        // Reduces a menu text to what the guide prints: "&File" and "File(&F)" both become "File".
        // The bracketed form has to go first, since removing the ampersand alone would leave
        // "(F)". Trailing dots stay, so the guide must print them too.
        auto menuText = [](QString text) {
            text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
            return text.remove(QLatin1Char('&')).trimmed();
        };
        auto check = [&](const QString &guide) {
            QFile file(qEnvironmentVariable("ARBENIX_SOURCE_DIR") + QStringLiteral("/resources/readme/") + guide);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            const QString html = QString::fromUtf8(file.readAll());
            // A new window for each guide, so that its menus are built in the language installed
            // at that moment.
            auto window = std::make_unique<ArbenixWindow>();
            int paths = 0;
            // Matches emphasised text with at least one › in it; other emphasis is not taken for a
            // menu path.
            QRegularExpression reference(QStringLiteral("<em>([^<]*\u203a[^<]*)</em>"));
            for (auto matches = reference.globalMatch(html); matches.hasNext();) {
                const QString path = matches.next().captured(1);
                const QStringList steps = path.split(QChar(0x203a));
                QList<QAction *> actions = window->menuBar()->actions();
                // Walks down one level per step. "Help › About..." is looked up as "Help" in the
                // menu bar, then as "About..." among that menu's entries.
                for (const QString &step : steps) {
                    QAction *found = nullptr;
                    for (QAction *action : actions)
                        if (!action->isSeparator() && menuText(action->text()) == step.trimmed())
                            found = action;
                    QVERIFY2(found, qPrintable(QStringLiteral("%1: no menu entry \"%2\" in \"%3\"")
                                                   .arg(guide, step.trimmed(), path)));
                    // An entry without a submenu leaves an empty list, so a path that goes on
                    // below it fails at the next step.
                    actions = found->menu() ? found->menu()->actions() : QList<QAction *>();
                }
                ++paths;
            }
            // Demands at least six paths, so the check cannot pass just because the pattern
            // matched nothing.
            QVERIFY(paths > 5);
        };
        check(QStringLiteral("ReadME.html"));
        // Must come after the English check, since the translations stay installed. It returns
        // true only when the application's own Japanese texts were loaded, which the second guide
        // needs.
        QVERIFY(installTranslations(*qApp, QLocale(QLocale::Japanese, QLocale::Japan)));
        check(QStringLiteral("ReadME_JA.html"));
    }
};

QTEST_MAIN(TestWindowDialogs)
#include "tst_windowdialogs.moc"
