/*
 * Reads, checks and writes out the JSON form of a simulated display's settings. fromJson starts
 * from defaults, runs applyJson and then fills in what depends on other fields; applyJson alone
 * changes just the settings its keys concern, so it also suits partial changes to an existing
 * profile. A value that fails a check ends the reading with false and an optional error text, with
 * earlier fields already set. toJson gives the current state, including run-time values that
 * applyJson does not read.
 */
#include "DisplayProfile.h"

#include <QJsonArray>
#include <QSet>

namespace {

// A single string counts as a list of one, and array elements that are not strings become empty
// ones. Padding matters where position has a meaning: "1.0" with minSize 4 gives "1.0" and three
// empty texts. Longer lists are not cut here; callers add mid(0, 4) where they need that.
QStringList stringList(const QJsonValue &v, int minSize = 0)
{
    QStringList out;
    if (v.isArray()) {
        for (const QJsonValue &e : v.toArray())
            out << e.toString();
    } else if (v.isString()) {
        out << v.toString();
    }
    while (out.size() < minSize)
        out << QString();
    return out;
}

// Anything but an array gives an empty list; as resultCodes, that means the default 204 for each
// component unless updateFails is set.
QVector<int> intList(const QJsonValue &v)
{
    QVector<int> out;
    for (const QJsonValue &e : v.toArray())
        out << e.toInt();
    return out;
}

// Separators are removed first, so dashes, colons or bare digits give equal bytes. Each pair is
// written as it is read, so mac may be partly changed when a later pair fails.
bool parseMac(const QString &text, std::array<quint8, 6> &mac)
{
    QString hex = text;
    hex.remove(QLatin1Char('-')).remove(QLatin1Char(':'));
    if (hex.size() != 12)
        return false;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        mac[i] = quint8(hex.mid(2 * i, 2).toUInt(&ok, 16));
        if (!ok)
            return false;
    }
    return true;
}

// Accepts one rule or an array of them. A plain string such as "slow" sets just the name and
// leaves the other members at their defaults; an object may add match, times and delayMs, where a
// missing times becomes -1, no limit. The old rules are dropped first, so their use counts go too,
// and an empty array switches the faults off.
bool parseFaults(const QJsonValue &v, QVector<FaultRule> &out, const QSet<QString> &known, QString *error)
{
    out.clear();
    const QJsonArray list = v.isArray() ? v.toArray() : QJsonArray { v };
    for (const QJsonValue &e : list) {
        FaultRule r;
        if (e.isString()) {
            r.fault = e.toString();
        } else {
            const QJsonObject o = e.toObject();
            r.fault = o.value(QStringLiteral("fault")).toString();
            r.match = o.value(QStringLiteral("match")).toString();
            r.times = o.value(QStringLiteral("times")).toInt(-1);
            r.delayMs = o.value(QStringLiteral("delayMs")).toInt(0);
        }
        if (!known.contains(r.fault)) {
            if (error)
                *error = QStringLiteral("unknown fault \"%1\"").arg(r.fault);
            return false;
        }
        out << r;
    }
    return true;
}

QJsonArray faultsJson(const QVector<FaultRule> &rules)
{
    QJsonArray a;
    for (const FaultRule &r : rules)
        a << QJsonObject { { "fault", r.fault }, { "match", r.match }, { "times", r.times },
                           { "delayMs", r.delayMs }, { "used", r.used } };
    return a;
}

QJsonArray intsJson(const QVector<int> &v)
{
    QJsonArray a;
    for (int i : v)
        a << i;
    return a;
}

// A new TCP fault needs both an entry in kTcpFaults and a branch in ControlSession::handleFrame;
// with the entry alone, a rule would match and be counted without any effect.
const QSet<QString> kUdpFaults { "silent", "wrongSequence", "wrongMagic", "wrongSize", "highIdChar",
                                 "type8", "noFilterBit", "emptyName", "twice" };
const QSet<QString> kTcpFaults { "noAnswer", "malformed", "badCheckCode", "drop", "slow", "unsupported" };
const QSet<QString> kHttpFaults { "status500", "status404", "wrongBody", "drop", "noAnswer", "slow", "garbage", "endless" };

} // namespace

QString macText(const std::array<quint8, 6> &mac)
{
    QStringList parts;
    for (quint8 b : mac)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('-'));
}

bool DisplayProfile::fromJson(const QJsonObject &json, DisplayProfile &out, QString *error)
{
    out = DisplayProfile();
    if (!out.applyJson(json, error))
        return false;
    if (out.address.protocol() != QAbstractSocket::IPv4Protocol) {
        if (error)
            *error = QStringLiteral("display without a valid IPv4 \"address\"");
        return false;
    }
    // The last three bytes of the address, as 8 decimal digits: an address ending in 0.0.5 gives
    // "SIM00000005". The largest value, 16777215, still has 8 digits. This comes before the name,
    // which is built from the serial.
    if (out.serial.isEmpty())
        out.serial = QStringLiteral("SIM%1").arg(out.address.toIPv4Address() & 0xFFFFFF, 8, 10, QLatin1Char('0'));
    // An explicit empty name is kept; only a missing key gets the default.
    if (out.nameText.isEmpty() && !json.contains(QStringLiteral("name")))
        out.nameText = QStringLiteral("PD-") + out.serial;
    // The udp versions follow the normal ones unless the JSON set either of them. This comes after
    // applyJson, when revision and components are final.
    if (!out.udpVersionsOverridden) {
        out.udpRevision = out.revision;
        out.udpComponents = out.components;
    }
    return true;
}

bool DisplayProfile::applyJson(const QJsonObject &j, QString *error)
{
    auto fail = [error](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    // These helpers leave a field alone when its key is missing. A key with the wrong type is
    // still written, as an empty string, 0 or false.
    auto str = [&j](const char *k, QString &field) {
        if (j.contains(QLatin1String(k)))
            field = j.value(QLatin1String(k)).toString();
    };
    auto num = [&j](const char *k, int &field) {
        if (j.contains(QLatin1String(k)))
            field = j.value(QLatin1String(k)).toInt();
    };
    auto flag = [&j](const char *k, bool &field) {
        if (j.contains(QLatin1String(k)))
            field = j.value(QLatin1String(k)).toBool();
    };
    // Read as a double because values above 2147483647, such as 4294967295, do not fit toInt,
    // while a double holds each 32-bit number exactly.
    auto u32 = [&j](const char *k, quint32 &field) {
        if (j.contains(QLatin1String(k)))
            field = quint32(j.value(QLatin1String(k)).toDouble());
    };

    if (j.contains("address"))
        address = QHostAddress(j.value("address").toString());
    if (j.contains("address2")) {
        const QString a2 = j.value("address2").toString();
        // An empty text removes the second address, so it must not reach the IPv4 check.
        address2 = a2.isEmpty() ? QHostAddress() : QHostAddress(a2);
        if (!a2.isEmpty() && address2.protocol() != QAbstractSocket::IPv4Protocol)
            return fail(QStringLiteral("invalid \"address2\" %1").arg(a2));
    }
    flag("address2Reachable", address2Reachable);
    flag("address2PageEmpty", address2PageEmpty);
    str("name", nameText);
    str("modelName", modelName);
    str("serial", serial);
    if (j.contains("mac") && !parseMac(j.value("mac").toString(), mac))
        return fail(QStringLiteral("invalid \"mac\" %1").arg(j.value("mac").toString()));
    num("seriesByUdp", seriesByUdp);
    num("idChar", idChar);
    u32("rawWord20", rawWord20);
    u32("filterWordA", filterWordA);
    u32("filterWordB", filterWordB);
    str("revision", revision);
    if (j.contains("components"))
        components = stringList(j.value("components"), 4).mid(0, 4);
    // When the first udp key arrives, the other udp value is copied from the normal one, so giving
    // udpRevision alone does not leave udpComponents stale. This has to follow the reading of
    // revision and components. Once the flag is set, later udp keys change only their own value.
    if (j.contains("udpRevision")) {
        if (!udpVersionsOverridden)
            udpComponents = components;
        udpVersionsOverridden = true;
        udpRevision = j.value("udpRevision").toString();
    }
    if (j.contains("udpComponents")) {
        if (!udpVersionsOverridden)
            udpRevision = revision;
        udpVersionsOverridden = true;
        udpComponents = stringList(j.value("udpComponents"), 4).mid(0, 4);
    }
    num("powerState", powerState);
    num("powerSave", powerSave);
    // A string stands for the code of its first character, so "A" is stored as 65 and an empty
    // string as 0; a number is taken as it is.
    if (j.value("vcp023E").isString())
        vcp023E = j.value("vcp023E").toString().isEmpty() ? 0 : j.value("vcp023E").toString().at(0).unicode();
    else
        num("vcp023E", vcp023E);
    num("powerSaveModeVcp", powerSaveModeVcp);
    num("httpServerMode", httpServerMode);
    str("assetTag", assetTag);
    // The limit counts UTF-8 bytes, as the asset tag command reads the tag by byte offset.
    if (assetTag.toUtf8().size() > 64)
        return fail(QStringLiteral("\"assetTag\" longer than 64 bytes"));
    str("versionCommands", versionCommands);
    // Any other word would pass both version tests in ControlResponder and act like "both", so it
    // is refused.
    if (versionCommands != "older" && versionCommands != "newer" && versionCommands != "both")
        return fail(QStringLiteral("\"versionCommands\" must be older, newer or both"));
    if (j.contains("unsupportedCommands"))
        unsupportedCommands = stringList(j.value("unsupportedCommands"));
    flag("readsNeedPower", readsNeedPower);
    flag("webServer", webServer);
    flag("webLocked", webLocked);
    str("httpFraming", httpFraming);
    if (httpFraming != "length" && httpFraming != "chunked" && httpFraming != "close")
        return fail(QStringLiteral("\"httpFraming\" must be length, chunked or close"));
    num("httpPort", httpPort);
    num("uploadPort", uploadPort);
    // Moving only the web port takes the upload port along: httpPort 8080 alone sets both to 8080,
    // whereas uploadPort alone leaves httpPort as it was.
    if (j.contains("httpPort") && !j.contains("uploadPort"))
        uploadPort = httpPort;
    num("catalogSeries", catalogSeries);
    str("uploadKeyWord", uploadKeyWord);

    if (j.contains("update")) {
        const QJsonObject u = j.value("update").toObject();
        // For the numbers and texts of this block the current value is the fallback, so a missing
        // key or one of the wrong type keeps it, unlike num above, which writes 0 for a wrong
        // type.
        UpdateBehaviour &b = update;
        b.numComponents = qBound(1, u.value("numComponents").toInt(b.numComponents), 6);
        b.deleteSecs = u.value("deleteSecs").toDouble(b.deleteSecs);
        b.fileCheckSecs = u.value("fileCheckSecs").toDouble(b.fileCheckSecs);
        b.durationSecs = u.value("durationSecs").toDouble(b.durationSecs);
        // controlUpdateProgress divides by this, so it has to be at least 1.
        b.progressSteps = qMax(1, u.value("progressSteps").toInt(b.progressSteps));
        if (u.contains("resultCodes"))
            b.resultCodes = intList(u.value("resultCodes"));
        if (u.contains("fileCheckCodes"))
            b.fileCheckCodes = intList(u.value("fileCheckCodes"));
        b.packageCheckCode = u.value("packageCheckCode").toInt(b.packageCheckCode);
        b.expectMd5 = u.value("expectMd5").toString(b.expectMd5).toLower();
        b.newRevision = u.value("newRevision").toString(b.newRevision);
        if (u.contains("newComponents"))
            b.newComponents = stringList(u.value("newComponents"), 4);
        if (u.contains("uploadReplies"))
            b.uploadReplies = stringList(u.value("uploadReplies"));
        b.restartDelaySecs = qMax(0.0, u.value("restartDelaySecs").toDouble(b.restartDelaySecs));
        b.restartSecs = qMax(0.0, u.value("restartSecs").toDouble(b.restartSecs));
    }

    if (j.contains("faults")) {
        const QJsonObject f = j.value("faults").toObject();
        if (f.contains("udp")) {
            udpFaults = stringList(f.value("udp"));
            for (const QString &u : udpFaults)
                if (!kUdpFaults.contains(u))
                    return fail(QStringLiteral("unknown udp fault \"%1\"").arg(u));
        }
        if (f.contains("tcp") && !parseFaults(f.value("tcp"), tcpFaults, kTcpFaults, error))
            return false;
        if (f.contains("http") && !parseFaults(f.value("http"), httpFaults, kHttpFaults, error))
            return false;
        if (f.contains("tcpRefuse"))
            tcpRefuse = f.value("tcpRefuse").toBool();
        FaultKnobs &k = knobs;
        auto knobFlag = [&f](const char *key, bool &field) {
            if (f.contains(QLatin1String(key)))
                field = f.value(QLatin1String(key)).toBool();
        };
        // Negative delays become 0, which handleFrame treats as no delay.
        auto knobMs = [&f](const char *key, int &field) {
            if (f.contains(QLatin1String(key)))
                field = qMax(0, f.value(QLatin1String(key)).toInt());
        };
        knobFlag("keepOldVersion", k.keepOldVersion);
        knobFlag("dropControlOnce", k.dropControlOnce);
        knobFlag("http500Once", k.http500Once);
        knobFlag("http500Always", k.http500Always);
        knobFlag("cutUploadOnce", k.cutUploadOnce);
        knobFlag("uploadAlwaysCut", k.uploadAlwaysCut);
        knobFlag("updateFails", k.updateFails);
        knobFlag("gzipReplies", k.gzipReplies);
        knobMs("slowAnswerMs", k.slowAnswerMs);
        knobMs("slowWhileFlashingMs", k.slowWhileFlashingMs);
        knobMs("splitAnswersMs", k.splitAnswersMs);
        if (f.contains("refuseSetRequests"))
            k.refuseSetRequests = stringList(f.value("refuseSetRequests"));
        if (f.contains("silentAfterRestart"))
            k.silentAfterRestart = f.value("silentAfterRestart").toDouble();
        if (f.contains("restartFactor")) {
            k.restartFactor = f.value("restartFactor").toDouble(1);
            if (k.restartFactor < 0)
                return fail(QStringLiteral("\"restartFactor\" must not be negative"));
        }
        if (f.contains("wrongAnswerCode")) {
            const QJsonValue v = f.value("wrongAnswerCode");
            // true is short for componentVersion, and false or an empty string turns the knob off.
            k.wrongAnswerCode = v.isBool() ? (v.toBool() ? QStringLiteral("componentVersion") : QString()) : v.toString();
            if (!k.wrongAnswerCode.isEmpty() && k.wrongAnswerCode != "assetTag" && k.wrongAnswerCode != "componentVersion"
                && k.wrongAnswerCode != "otherParameter")
                return fail(QStringLiteral("\"wrongAnswerCode\" must be assetTag, componentVersion or otherParameter"));
        }
        if (f.contains("uploadReject")) {
            const QJsonValue v = f.value("uploadReject");
            // The number 401 and the text "401" end up as the same string, so one list of allowed
            // values covers both.
            k.uploadReject = v.isDouble() ? QString::number(v.toInt()) : v.toString();
            if (!k.uploadReject.isEmpty() && k.uploadReject != "401" && k.uploadReject != "403" && k.uploadReject != "500"
                && k.uploadReject != "json")
                return fail(QStringLiteral("\"uploadReject\" must be 401, 403, 500 or \"json\""));
        }
    }
    return true;
}

// component counts from 1. With resultCodes [204, 300], component 2 gives 300 and component 3,
// past the end, gives the default 204. updateFails overrides the list for all of them.
// controlUpdateProgress asks about component 1 alone and treats anything but 204 as a failure.
int DisplayProfile::finalResultCode(int component) const
{
    if (knobs.updateFails)
        return 300;
    return update.resultCodes.value(component - 1, 204);
}

// The keys are those applyJson reads, but packageReady, challenge and the used counts are ignored
// on reading. As the udp versions are always written, reading them back marks them as overridden,
// and they then no longer follow revision and components.
QJsonObject DisplayProfile::toJson() const
{
    QJsonArray comps, udpComps, newComps;
    for (const QString &c : components)
        comps << c;
    for (const QString &c : udpComponents)
        udpComps << c;
    for (const QString &c : update.newComponents)
        newComps << c;
    QJsonArray udpF;
    for (const QString &u : udpFaults)
        udpF << u;
    // An absent address2 is written as an empty text, which applyJson takes as none. The 32-bit
    // words go out as doubles, since the larger ones would not fit an int.
    return QJsonObject {
        { "address", address.toString() },
        { "address2", address2.isNull() ? QString() : address2.toString() },
        { "address2Reachable", address2Reachable },
        { "address2PageEmpty", address2PageEmpty },
        { "name", nameText },
        { "modelName", modelName },
        { "serial", serial },
        { "mac", macText(mac) },
        { "seriesByUdp", seriesByUdp },
        { "idChar", idChar },
        { "rawWord20", double(rawWord20) },
        { "filterWordA", double(filterWordA) },
        { "filterWordB", double(filterWordB) },
        { "revision", revision },
        { "components", comps },
        { "udpRevision", udpRevision },
        { "udpComponents", udpComps },
        { "powerState", powerState },
        { "powerSave", powerSave },
        { "vcp023E", vcp023E },
        { "powerSaveModeVcp", powerSaveModeVcp },
        { "httpServerMode", httpServerMode },
        { "assetTag", assetTag },
        { "versionCommands", versionCommands },
        { "unsupportedCommands", QJsonArray::fromStringList(unsupportedCommands) },
        { "readsNeedPower", readsNeedPower },
        { "webServer", webServer },
        { "webLocked", webLocked },
        { "httpFraming", httpFraming },
        { "httpPort", httpPort },
        { "uploadPort", uploadPort },
        { "catalogSeries", catalogSeries },
        { "update", QJsonObject {
              { "numComponents", update.numComponents },
              { "deleteSecs", update.deleteSecs },
              { "fileCheckSecs", update.fileCheckSecs },
              { "durationSecs", update.durationSecs },
              { "progressSteps", update.progressSteps },
              { "resultCodes", intsJson(update.resultCodes) },
              { "fileCheckCodes", intsJson(update.fileCheckCodes) },
              { "packageCheckCode", update.packageCheckCode },
              { "expectMd5", update.expectMd5 },
              { "newRevision", update.newRevision },
              { "newComponents", newComps },
              { "uploadReplies", QJsonArray::fromStringList(update.uploadReplies) },
              { "restartDelaySecs", update.restartDelaySecs },
              { "restartSecs", update.restartSecs } } },
        { "uploadKeyWord", uploadKeyWord },
        { "packageReady", packageReady },
        { "faults", QJsonObject {
              { "udp", udpF },
              { "tcp", faultsJson(tcpFaults) },
              { "http", faultsJson(httpFaults) },
              { "tcpRefuse", tcpRefuse },
              { "keepOldVersion", knobs.keepOldVersion },
              { "silentAfterRestart", knobs.silentAfterRestart },
              { "restartFactor", knobs.restartFactor },
              { "dropControlOnce", knobs.dropControlOnce },
              { "http500Once", knobs.http500Once },
              { "http500Always", knobs.http500Always },
              { "cutUploadOnce", knobs.cutUploadOnce },
              { "uploadAlwaysCut", knobs.uploadAlwaysCut },
              { "updateFails", knobs.updateFails },
              { "slowAnswerMs", knobs.slowAnswerMs },
              { "slowWhileFlashingMs", knobs.slowWhileFlashingMs },
              { "splitAnswersMs", knobs.splitAnswersMs },
              { "wrongAnswerCode", knobs.wrongAnswerCode },
              { "uploadReject", knobs.uploadReject },
              { "gzipReplies", knobs.gzipReplies },
              { "refuseSetRequests", QJsonArray::fromStringList(knobs.refuseSetRequests) } } },
        { "challenge", challenge },
    };
}
