/*
 * Turns the JSON text of a fleet into checked display profiles. Listed displays and then generated
 * ranges become plain JSON entries with the defaults merged underneath, so both kinds pass through
 * the same DisplayProfile::fromJson and the same address checks. The first problem found ends the
 * parse with a message; by then the output may already hold part of the fleet, so use it only
 * after a true result.
 */
#include "FleetFile.h"

#include "AddressPolicy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Display keys over defaults; "update" and "faults" are merged one level deep.
QJsonObject merged(const QJsonObject &base, const QJsonObject &over)
{
    QJsonObject out = base;
    for (auto it = over.begin(); it != over.end(); ++it) {
        // Defaults {"update": {"a": 1, "b": 2}} with a display's {"update": {"b": 3}} give a=1,
        // b=3. Anything nested deeper, such as a list inside "faults", is replaced as a whole.
        if ((it.key() == QLatin1String("update") || it.key() == QLatin1String("faults")) && out.value(it.key()).isObject()) {
            QJsonObject inner = out.value(it.key()).toObject();
            const QJsonObject o = it.value().toObject();
            for (auto j = o.begin(); j != o.end(); ++j)
                inner.insert(j.key(), j.value());
            out.insert(it.key(), inner);
        } else {
            out.insert(it.key(), it.value());
        }
    }
    return out;
}

} // namespace

bool FleetFile::parse(const QByteArray &json, FleetFile &out, QString *error)
{
    auto fail = [error](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("fleet file is not a JSON object: %1 at offset %2").arg(pe.errorString()).arg(pe.offset));
    const QJsonObject root = doc.object();
    // Clears whatever the caller's object held, since displays are only appended below.
    out = FleetFile();
    out.timeScale = root.value("timeScale").toDouble(1.0);
    if (out.timeScale <= 0)
        return fail(QStringLiteral("\"timeScale\" must be above 0"));
    out.udpReplyPort = root.value("udpReplyPort").toInt(5320);
    out.answerJitterMs = qBound(0, root.value("answerJitterMs").toInt(0), 3000);
    const QJsonObject defaults = root.value("defaults").toObject();

    QVector<QJsonObject> entries;
    for (const QJsonValue &v : root.value("displays").toArray())
        entries.append(merged(defaults, v.toObject()));
    // A single generator may stand without an array around it. When the key is missing, the list
    // holds one value that reads as an empty object, which the loop skips.
    const QJsonArray generators = root.value("generate").isArray() ? root.value("generate").toArray()
                                                                   : QJsonArray { root.value("generate") };
    for (const QJsonValue &g : generators) {
        const QJsonObject gen = g.toObject();
        if (gen.isEmpty())
            continue;
        const QHostAddress first(gen.value("firstAddress").toString());
        bool ok = false;
        const quint32 base = first.toIPv4Address(&ok);
        const int count = gen.value("count").toInt();
        if (!ok || count < 1 || count > 65000)
            return fail(QStringLiteral("\"generate\" needs \"firstAddress\" and a \"count\" from 1 to 65000"));
        const QJsonObject tmpl = merged(defaults, gen.value("template").toObject());
        int made = 0;
        for (quint32 a = base; made < count; ++a) {
            const quint32 last = a & 0xFF;
            if (last == 0 || last == 255 || a == 0x7F000001)
                continue; // network, broadcast and the application's own 127.0.0.1
            QJsonObject e = tmpl;
            e.insert("address", QHostAddress(a).toString());
            // The template's own serial wins; otherwise the first display gets G0000001, and the
            // numbering starts anew for each generator.
            if (!tmpl.contains("serial"))
                e.insert("serial", QStringLiteral("G%1").arg(made + 1, 7, 10, QLatin1Char('0')));
            entries.append(e);
            ++made;
        }
    }

    QSet<quint32> used;
    // Numbers in the messages are positions in the combined list, so generated displays count on
    // after the listed ones.
    for (int i = 0; i < entries.size(); ++i) {
        DisplayProfile p;
        QString why;
        if (!DisplayProfile::fromJson(entries.at(i), p, &why))
            return fail(QStringLiteral("display %1 (%2): %3")
                            .arg(i + 1).arg(entries.at(i).value("address").toString(), why));
        const quint32 a = p.address.toIPv4Address();
        if (a == 0x7F000001)
            return fail(QStringLiteral("display %1: 127.0.0.1 is left to the application (its answers arrive there)")
                            .arg(i + 1));
        if (used.contains(a))
            return fail(QStringLiteral("display %1: address %2 is used twice").arg(i + 1).arg(p.address.toString()));
        used.insert(a);
        if (p.mac == std::array<quint8, 6> {}) {
            // Locally administered MAC derived from the address: unique and stable.
            p.mac = { 0x02, 0x53, quint8(a >> 24), quint8(a >> 16), quint8(a >> 8), quint8(a) };
        }
        out.displays.append(p);
    }
    if (out.displays.isEmpty())
        return fail(QStringLiteral("the fleet has no displays"));

    // The key's presence decides, not its content: an empty array leaves the list empty and also
    // turns off the loopback default below.
    if (root.contains("broadcastAddresses")) {
        for (const QJsonValue &v : root.value("broadcastAddresses").toArray())
            out.broadcastAddresses.append(QHostAddress(v.toString()));
    } else {
        // A single display outside loopback is enough to leave the list empty when the key is
        // missing.
        bool allLoopback = true;
        for (const DisplayProfile &p : out.displays)
            allLoopback = allLoopback && AddressPolicy::isLoopback(p.address);
        if (allLoopback)
            out.broadcastAddresses.append(QHostAddress(QStringLiteral("127.255.255.255")));
    }
    return true;
}
