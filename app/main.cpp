// Start-up: identity, settings carry-over, single instance, translations,
// splash screen, main window, event loop.

#include "app/AppIdentity.h"
#include "app/AppSettings.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"

#include "acquisition/TlsTrust.h"
#if __has_include("app/ArbenixWindow.h")
#include "app/ArbenixWindow.h"
#define ARBENIX_HAS_WINDOW 1
#endif

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QSplashScreen>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace {

// Japanese systems get the application's and the toolkit's Japanese texts;
// files that do not load are skipped and the interface stays English.
void installTranslations(QApplication &app)
{
    bool applicationTranslated = false;
    if (QLocale::system().language() == QLocale::Japanese) {
        auto *own = new QTranslator(&app);
        if (own->load(QStringLiteral(":/translations/TelvaneArbenix_ja.qm"))) {
            QCoreApplication::installTranslator(own);
            applicationTranslated = true;
        }
        auto *toolkit = new QTranslator(&app);
        if (toolkit->load(QStringLiteral(":/translations/qtbase_ja.qm")))
            QCoreApplication::installTranslator(toolkit);
    }
    app.setProperty("japaneseUiActive", applicationTranslated);
}

} // namespace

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
    installTranslations(app);
    addTrustedCaCertificatesFromEnvironment();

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

#ifdef ARBENIX_HAS_WINDOW
    auto window = std::make_unique<ArbenixWindow>();
    window->show();
    const int result = app.exec();
    // The window writes the settings when it is destroyed.
    window.reset();
    return result;
#else
    return app.exec();
#endif
}
