// The reasons that keep a LAN update from starting: which ticked rows block
// it and the sentence that names them.

#include "EnglishPlurals.h"
#include <QTest>

#include "lanupdate/LanUpdateReadiness.h"

namespace {
DisplayRow row(const char *ip, bool ticked)
{
    DisplayRow r;
    r.ipAddress = QHostAddress(QString::fromLatin1(ip));
    r.updateSelected = ticked;
    r.powerState = 1;
    return r;
}
} // namespace

class TestLanUpdateReadiness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installEnglishPluralsForTests()); }

    void namesTickedBlockersOnly()
    {
        DisplayRows rows;
        rows << row("10.0.0.1", true);                      // fine
        rows << row("10.0.0.2", true);
        rows.last().commState = 1;                          // no answer
        rows << row("10.0.0.3", false);
        rows.last().commState = 1;                          // not ticked: not a blocker
        rows << row("10.0.0.4", true);
        rows.last().needPowerOnToUpdateViaHTTP = 1;
        rows.last().powerState = 2;
        rows << row("10.0.0.5", true);
        rows.last().httpServerModeVcp = 1;
        rows << row("10.0.0.6", true);
        rows.last().commState = 2;

        const auto list = LanUpdateReadiness::blockers(rows, false);
        QCOMPARE(list.size(), 4);
        QCOMPARE(LanUpdateReadiness::explanation(rows, list),
                 QStringLiteral("4 ticked displays cannot be updated via LAN: 10.0.0.2 (no answer), 10.0.0.4 (power is "
                                "not on), 10.0.0.5 (HTTP server disabled), 10.0.0.6 (update address unreachable)"));
        QCOMPARE(LanUpdateReadiness::explanation(rows, list, 2),
                 QStringLiteral("4 ticked displays cannot be updated via LAN: 10.0.0.2 (no answer), 10.0.0.4 (power is "
                                "not on) and 2 more"));
        // The application switches the HTTP server on by itself: that row no longer blocks.
        QCOMPARE(LanUpdateReadiness::blockers(rows, true).size(), 3);
        QVERIFY(LanUpdateReadiness::explanation(rows, {}).isEmpty());
        // One display: the singular.
        const auto one = LanUpdateReadiness::blockers(DisplayRows{rows.at(1)}, false);
        QCOMPARE(LanUpdateReadiness::explanation(DisplayRows{rows.at(1)}, one),
                 QStringLiteral("1 ticked display cannot be updated via LAN: 10.0.0.2 (no answer)"));
    }
};

QTEST_GUILESS_MAIN(TestLanUpdateReadiness)
#include "tst_lanupdatereadiness.moc"
