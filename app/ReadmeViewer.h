#pragma once
// Help › View README: the guide opens in the desktop's browser when the
// desktop has one, otherwise in a window of the application. Never an error
// while the file is there.

#include <QDialog>

#include <functional>

class QPushButton;
class QTextBrowser;
class QUrl;

// Hands `url` to the desktop and calls `done` once, with whether a handler
// took it. `context` bounds the lifetime of the wait: when it goes first,
// `done` is not called.
using ExternalOpener = std::function<void(const QUrl &url, QObject *context, std::function<void(bool opened)> done)>;

// The desktop's default handler. On Linux and the other free desktops this
// runs xdg-open and awaits its result: the toolkit's openUrl reports success
// as soon as the launcher has started, also when the launcher then finds no
// program for the file. A launcher still running after a few seconds runs a
// browser in its foreground, which counts as opened.
void openWithDesktop(const QUrl &url, QObject *context, std::function<void(bool opened)> done);

// The guide inside the application: a rich-text browser in which anchors and
// relative links to other pages of the guide are followed, and links to
// anything else (web pages, mail, other files) go to the desktop.
class ReadmeWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadmeWindow)

public:
    ReadmeWindow(const QString &path, ExternalOpener opener, QWidget *parent = nullptr);

    QTextBrowser *browser() const { return m_browser; }
    void showPage(const QString &path);

private:
    void followLink(const QUrl &link);
    void updateTitle();

    QTextBrowser *m_browser = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forward = nullptr;
    ExternalOpener m_opener;
};

// Opens the guide at `path`, an existing file: with `opener` (the desktop)
// when it can, else in a ReadmeWindow of `parent` (one at a time: a second
// request brings the open one forward with that page).
void showReadme(QWidget *parent, const QString &path, ExternalOpener opener = openWithDesktop);
