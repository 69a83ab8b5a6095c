#include "app/LogWindow.h"

#include "foundation/ThemedIcons.h"
#include "ui_LogWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

LogWindow::LogWindow(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::LogWindow)
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(themedIcon(QStringLiteral("log")));
    refreshIcons();
}

LogWindow::~LogWindow()
{
    delete ui;
}

QString LogWindow::text() const
{
    return ui->data_textEdit->toPlainText();
}

void LogWindow::refreshIcons()
{
    ui->clear_pushbutton->setIcon(themedIcon(QStringLiteral("clear")));
    ui->copy_pushButton->setIcon(themedIcon(QStringLiteral("copy clipboard")));
}

void LogWindow::append(QString string, int showLevel)
{
    Q_UNUSED(showLevel)
    // Lines carry texts that displays on the LAN sent (model names, replies):
    // they are shown exactly as logged, never interpreted as markup.
    QScrollBar *scrollBar = ui->data_textEdit->verticalScrollBar();
    const bool atBottom = scrollBar->value() >= scrollBar->maximum();
    QTextDocument *document = ui->data_textEdit->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        cursor.insertBlock();
    cursor.insertText(string);
    if (atBottom)
        scrollBar->setValue(scrollBar->maximum());
    // Lines written during long synchronous work must show up at once.
    if (isVisible())
        ui->data_textEdit->repaint();
}

void LogWindow::on_clear_pushbutton_clicked()
{
    ui->data_textEdit->clear();
}

void LogWindow::on_copy_pushButton_clicked()
{
    ui->data_textEdit->selectAll();
    // Set explicitly: copying an empty selection would leave the old clipboard text.
    QGuiApplication::clipboard()->setText(ui->data_textEdit->toPlainText());
}
