/*
 * Drives the targeted search dialog through its real widgets and checks that text, status, preview
 * and buttons stay in step. Each test builds its own dialog, looks the widgets up by object name
 * and sets the text with setListText. The checks follow at once without running the event loop, so
 * validation has to be finished when setListText returns.
 */
#include <QtTest>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "discovery/AdvancedIPSearchDialog.h"

class TestAdvancedIPSearchDialog : public QObject
{
    Q_OBJECT

private:
    // Plain pointers into one dialog, which owns the widgets; they must not be used after that
    // dialog is gone.
    struct Widgets
    {
        QPlainTextEdit *edit;
        QLabel *status;
        QLabel *icon;
        QLabel *preview;
        QPushButton *ok;
        QPushButton *clear;
    };
    static Widgets widgets(AdvancedIPSearchDialog &d)
    {
        // The initialisers follow the field order of Widgets. Three fields are QLabel pointers, so
        // swapping their names would still compile. findChild gives null for an unknown name or
        // another type, which liveValidation checks before use.
        return {d.findChild<QPlainTextEdit *>("ip_list_plainTextEdit"), d.findChild<QLabel *>("status_label"),
                d.findChild<QLabel *>("status_icon_label"), d.findChild<QLabel *>("expanded_ip_list_label"),
                d.findChild<QPushButton *>("scan_pushButton"), d.findChild<QPushButton *>("clear_list_pushButton")};
    }

private slots:
    void liveValidation()
    {
        AdvancedIPSearchDialog dialog;
        const Widgets w = widgets(dialog);
        QVERIFY(w.edit && w.status && w.icon && w.preview && w.ok && w.clear);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Configure Targeted network search"));

        // Empty text: valid, nothing to clear.
        QVERIFY(w.ok->isEnabled());
        QVERIFY(!w.clear->isEnabled());

        dialog.setListText(QStringLiteral("192.168.0.10 - 12, 10.0.0.1"));
        QVERIFY(w.ok->isEnabled());
        QVERIFY(w.clear->isEnabled());
        QCOMPARE(w.status->text(), QString());
        // One address per line, with a line end after the last one too.
        QCOMPARE(w.preview->text(), QStringLiteral("192.168.0.10\n192.168.0.11\n192.168.0.12\n10.0.0.1\n"));
        QCOMPARE(dialog.addresses().size(), 4);

        // The comma counts as a separator: the bad address is item 2.
        dialog.setListText(QStringLiteral("10.0.0.1, 10.0.0.300"));
        QCOMPARE(w.status->text(), QStringLiteral("Error: Address format error on item 2"));
        QVERIFY(!w.ok->isEnabled());
        QVERIFY(!w.icon->pixmap().isNull());
        // The preview keeps what was read before the bad item.
        QCOMPARE(w.preview->text(), QStringLiteral("10.0.0.1\n"));

        // 17 wildcards of 254 addresses make 4318, over the limit that 16 of them (4064) still
        // meet. Each line holds one item, so line and item number agree here.
        QStringList lines;
        for (int i = 0; i < 17; ++i)
            lines << QStringLiteral("10.1.%1.*").arg(i);
        dialog.setListText(lines.join('\n'));
        QCOMPARE(w.status->text(), QStringLiteral("Error: Maximum number of addresses exceeded on line 17"));
        QVERIFY(!w.ok->isEnabled());

        // Comments only: valid and empty, so it can be accepted to clear the list.
        dialog.setListText(QStringLiteral("# nothing yet\n"));
        QVERIFY(w.ok->isEnabled());
        // The previous text left an error, so this also shows that the icon is removed again.
        QVERIFY(w.icon->pixmap().isNull());
        QVERIFY(dialog.addresses().isEmpty());
    }

    void buttons()
    {
        AdvancedIPSearchDialog dialog;
        const Widgets w = widgets(dialog);
        dialog.setListText(QStringLiteral("10.0.0.1"));
        // A disabled button ignores clicks, so the text has to be set first to enable this one.
        QTest::mouseClick(w.clear, Qt::LeftButton);
        QCOMPARE(dialog.listText(), QString());
        QVERIFY(!w.clear->isEnabled());

        dialog.setListText(QStringLiteral("10.0.0.2"));
        QTest::mouseClick(w.ok, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.listText(), QStringLiteral("10.0.0.2"));

        // A new dialog is needed, since the first one already holds Accepted as its result.
        AdvancedIPSearchDialog other;
        QTest::mouseClick(other.findChild<QPushButton *>("cancel_pushButton"), Qt::LeftButton);
        QCOMPARE(other.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestAdvancedIPSearchDialog)
#include "tst_advancedipsearchdialog.moc"
