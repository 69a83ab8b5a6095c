/*
 * Opening a page is a question whose answer may come later: showReadme() asks an ExternalOpener,
 * by default openWithDesktop(), and brings up a ReadmeWindow only when the answer is false. The
 * window keeps the same opener, so followLink() shows guide pages in its own browser and passes
 * other targets on. An answer can arrive before the opener returns or seconds afterwards, so the
 * callbacks hold their widgets in QPointers and test them before use.
 */
#include "app/ReadmeViewer.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// How long xdg-open may run before it counts as having handed the file over
// (it fails within a moment when there is no handler).
constexpr int kLauncherVerdictMs = 5000;

// Pages of the guide that the window shows itself; everything else goes to the desktop.
bool isGuidePage(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    // toLocalFile() leaves out the fragment, so a link to page.html#setup is tested as page.html.
    const QFileInfo file(url.toLocalFile());
    const QString suffix = file.suffix().toLower();
    return file.isFile() && (suffix == QLatin1String("html") || suffix == QLatin1String("htm")
                             || suffix == QLatin1String("txt"));
}

} // namespace

void openWithDesktop(const QUrl &url, QObject *context, std::function<void(bool opened)> done)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID) && !defined(Q_OS_IOS)
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        // Here the answer comes before this function returns, so a caller must have its state
        // ready before the call.
        done(false);
        return;
    }
    // A child of context, so that it is deleted with it. Without a context, the deleteLater()
    // calls below are what frees it.
    auto *process = new QProcess(context);
    process->setProgram(launcher);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Whichever comes first: the launcher's exit, its failure to start, or
    // the time after which a still running launcher means an open browser.
    auto reported = std::make_shared<bool>(false);
    // This lambda is copied into three connections, and the shared flag lets the copies agree on
    // the first answer. If the timer has reported true after 5000 ms, a browser closed an hour
    // later with exit code 1 changes nothing.
    auto report = [reported, done](bool opened) {
        if (*reported)
            return;
        *reported = true;
        done(opened);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int exitCode, QProcess::ExitStatus status) {
                         report(status == QProcess::NormalExit && exitCode == 0);
                         process->deleteLater();
                     });
    // A program that cannot start emits no finished(), so this handler has to report and clean up
    // itself. Other errors, such as a crash, are left to finished(), which sees a status other
    // than NormalExit.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            report(false);
            process->deleteLater();
        }
    });
    // Tied to process, so the timer does not fire once that is deleted. It only reports: the
    // process runs on, and finished() deletes it later.
    QTimer::singleShot(kLauncherVerdictMs, process, [report] { report(true); });
    // Started after the connections are made, because a failure may be signalled from within
    // start().
    process->start();
#else
    Q_UNUSED(context)
    done(QDesktopServices::openUrl(url));
#endif
}

ReadmeWindow::ReadmeWindow(const QString &path, ExternalOpener opener, QWidget *parent)
    : QDialog(parent)
    , m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("ReadmeWindow"));
    // Closing destroys the window, so code that runs later must not keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(860, 720);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("readme_textBrowser"));
    // Links are followed here: pages of the guide in this window, the rest on the desktop.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &ReadmeWindow::followLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &ReadmeWindow::updateTitle);

    m_back = new QPushButton(tr("Back"), this);
    m_back->setObjectName(QStringLiteral("back_pushButton"));
    m_back->setEnabled(false);
    m_forward = new QPushButton(tr("Forward"), this);
    m_forward->setObjectName(QStringLiteral("forward_pushButton"));
    m_forward->setEnabled(false);
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *row = new QHBoxLayout;
    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addStretch();
    row->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addLayout(row);

    // Comes last: sourceChanged must already be connected for the first page to set the window
    // title.
    showPage(path);
}

void ReadmeWindow::showPage(const QString &path)
{
    // Made absolute because followLink() resolves links against this URL: on /doc/README.html, a
    // link to de.html becomes /doc/de.html.
    m_browser->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void ReadmeWindow::followLink(const QUrl &link)
{
    // Relative links (and bare anchors) are relative to the page shown.
    const QUrl target = m_browser->source().resolved(link);
    if (isGuidePage(target)) {
        m_browser->setSource(target);
        return;
    }
    // The user may close the window while the opener is still waiting; then there is nothing left
    // to show the message on.
    const QPointer<ReadmeWindow> self(this);
    m_opener(target, this, [self, target](bool opened) {
        if (!opened && self)
            QMessageBox::information(self, self->windowTitle(),
                                     tr("Unable to open %1.").arg(target.toDisplayString(QUrl::PreferLocalFile)));
    });
}

void ReadmeWindow::updateTitle()
{
    const QString title = m_browser->documentTitle();
    // A page without a title of its own lends the window its file name.
    setWindowTitle(title.isEmpty() ? QFileInfo(m_browser->source().toLocalFile()).fileName() : title);
}

void showReadme(QWidget *parent, const QString &path, ExternalOpener opener)
{
    const QPointer<QWidget> owner(parent);
    // A null owner alone is ambiguous: it means either that no parent was given or that the parent
    // has been destroyed. Only in the second case must the fallback window be dropped.
    const bool owned = parent != nullptr;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    opener(url, parent, [owner, owned, path, opener](bool opened) {
        if (opened || (owned && !owner))
            return;
        // No browser on this desktop: the guide in a window of our own.
        ReadmeWindow *window = owner ? owner->findChild<ReadmeWindow *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (window)
            window->showPage(path);
        else
            window = new ReadmeWindow(path, opener, owner);
        window->show();
        window->raise();
        window->activateWindow();
    });
}
