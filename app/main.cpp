// Start-up: identity, settings carry-over, single instance, translations,
// splash screen, main window, event loop.

#include "foundation/AppIdentity.h"
#include "foundation/AppSettings.h"
#include "app/ApplicationTheme.h"
#include "app/AppTranslations.h"
#include "app/SingleInstance.h"
#include "foundation/TerminationSignals.h"

#include "app/ArbenixWindow.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QSplashScreen>
#include <QTimer>

#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QLatin1String(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganizationDomain));
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
    QCoreApplication::setApplicationVersion(QLatin1String(kAppVersion));

    migrateOldSettings();

    SingleInstance instance{QString::fromLatin1(kSingleInstanceName)};
    if (instance.acquire() == SingleInstance::AlreadyTaken) {
        singleInstanceBeep();
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/ArbenixWindow.ico")));
    // Matches the installed arbenix.desktop, so desktops show the right name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("arbenix"));
    installTranslations(app, QLocale::system());
    applyThemeChoice(themeChoiceFromKey(loadThemeSetting()));

    const QIcon splashIcon(QStringLiteral(":/resources/app splash.svg"));
    const QPixmap splashPixmap = splashIcon.pixmap(splashIcon.actualSize(QSize(300, 300)));
    QSplashScreen splash(splashPixmap, Qt::WindowStaysOnTopHint);
    splash.show();
    splash.showMessage(versionText(), Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter, Qt::black);
    QTimer::singleShot(5000, &splash, &QWidget::close);

    // Log-out or kill closes the window as "Exit" does, so the settings are kept.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     [] { QApplication::closeAllWindows(); }, Qt::QueuedConnection);

    auto window = std::make_unique<ArbenixWindow>();
    window->show();
    // Stays over the window until its timer ends, also where no window
    // manager honours the stay-on-top hint.
    splash.raise();
    const int result = app.exec();
    // The window writes the settings when it is destroyed.
    window.reset();
    return result;
}
