/*
 * Answers one control request from a DisplayProfile. respond picks a handler by frame type; the
 * handler builds the reply body and stores accepted settings straight in the profile, so the next
 * read shows them. An update runs without a timer: parameter 0x1303 stores a start time, and
 * controlUpdateProgress and controlUpdateFlashing work out the state from it and the clock value
 * passed in. Reading 0x1306 can change the profile too, as it marks the end of an update as
 * reported.
 */
#include "ControlResponder.h"

#include "ControlFrameCodec.h"
#include "DisplayProfile.h"

#include <QRandomGenerator>

using namespace ControlFrameCodec;

namespace ControlResponder {
namespace {

const QByteArray kNull = QByteArrayLiteral("BE");

// -1 stands for text that is empty, not hex or too large for an int, so callers test for a
// negative result before use; "00D6" gives 214.
int hexValue(const QByteArray &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    return ok ? v : -1;
}

QByteArray fixedText(const QString &text, int width)
{
    // left() cuts bytes, not characters, after the conversion to UTF-8, so the slot has exactly
    // width bytes: "1.02" at width 8 becomes four characters and four zero bytes.
    QByteArray b = text.toUtf8().left(width);
    b.append(QByteArray(width - b.size(), '\0'));
    return b;
}

// result(2) code(4) type(2) maximum(4) value(4)
QByteArray parameterAnswer(int result, int code, int maximum, int value)
{
    return hex2(result) + hex4(code) + hex2(0) + hex4(maximum) + hex4(value);
}

bool supportsOlderVersions(const DisplayProfile &d)
{
    return d.versionCommands != QLatin1String("newer");
}

bool supportsNewerVersions(const DisplayProfile &d)
{
    return d.versionCommands != QLatin1String("older");
}

Answer command(DisplayProfile &d, const QByteArray &body, qint64 nowMs)
{
    Q_UNUSED(nowMs);
    Answer a;
    a.type = 'B';
    for (const QString &prefix : d.unsupportedCommands)
        if (!prefix.isEmpty() && body.startsWith(prefix.toLatin1())) {
            a.body = kNull;
            return a;
        }
    // Some displays read their identity and firmware only while powered on.
    static const QByteArray kNeedsPower[] = { "C217", "C216", "C03F", "C03E", "CA02" };
    if (d.readsNeedPower && d.powerState != 1)
        for (const QByteArray &prefix : kNeedsPower)
            if (body.startsWith(prefix)) {
                a.body = kNull;
                return a;
            }
    if (body == "C217") {
        a.body = "C317" + hexText(d.modelName.toUtf8());
    } else if (body == "01D6") {
        a.body = "0200D600" + hex4(4) + hex4(d.powerState);
    } else if (body.startsWith("C203D6") && body.size() == 10) {
        // "C203D60004" carries state 0004 after six command characters: it is stored and answered
        // with "00C203D60004". A value outside 1 to 4 gets 01 and the unchanged state.
        const int v = hexValue(body.mid(6, 4));
        if (v >= 1 && v <= 4) {
            d.powerState = v;
            a.settingsChanged = true;
            a.body = "00C203D6" + hex4(v);
        } else {
            a.body = "01C203D6" + hex4(d.powerState);
        }
    } else if (body == "C216") {
        a.body = "C316" + hexText(d.serial.toUtf8());
    } else if (body == "C03F" && supportsOlderVersions(d)) {
        a.body = "C13F" + hexText(d.revision.toUtf8());
    } else if (body == "C03E" && supportsOlderVersions(d)) {
        QByteArray blocks;
        for (int i = 0; i < 4; ++i)
            blocks += fixedText(d.components.value(i), 8);
        a.body = "C13E" + hexText(blocks);
    } else if (body.startsWith("C00B") && body.size() == 8) {
        // "C00B0020" asks for 32 bytes from offset 0. The tag goes out as plain bytes, not hex,
        // and a start beyond its end gives the bare "C10B".
        const int offset = hexValue(body.mid(4, 2));
        const int count = hexValue(body.mid(6, 2));
        const QByteArray tag = d.assetTag.toUtf8();
        a.body = "C10B" + (offset >= 0 && count > 0 ? tag.mid(offset, count) : QByteArray());
    } else if (body == "CA0B00" && d.powerSave >= 0) {
        // A negative powerSave means the display lacks this setting; both requests for it then
        // fall through to the null answer.
        a.body = "CB0B00" + hex2(d.powerSave);
    } else if (body.startsWith("CA0B01") && body.size() == 8 && d.powerSave >= 0) {
        const int v = hexValue(body.mid(6, 2));
        if (v >= 0 && v <= 2) {
            d.powerSave = v;
            a.settingsChanged = true;
            a.body = "CB0B00" + hex2(v);
        } else {
            a.body = "CB0B01" + hex2(d.powerSave);
        }
    } else if (body.startsWith("CA02") && body.size() == 6 && supportsNewerVersions(d)) {
        // Index 0 is the revision, and 1 to 4 are the components at list positions 0 to 3.
        // Unreadable hex arrives as -1 and is echoed as 00 in the refusal.
        const int index = hexValue(body.mid(4, 2));
        if (index == 0)
            a.body = "CB0200" + hex2(0) + d.revision.toUtf8();
        else if (index >= 1 && index <= 4)
            a.body = "CB0200" + hex2(index) + d.components.value(index - 1).toUtf8();
        else
            a.body = "CB0201" + hex2(qMax(index, 0));
    } else {
        a.body = kNull;
    }
    return a;
}

Answer getParameter(DisplayProfile &d, const QByteArray &body, qint64 nowMs)
{
    Answer a;
    a.type = 'D';
    const int code = body.size() == 4 ? hexValue(body) : -1;
    if (code < 0) {
        a.body = kNull;
        return a;
    }
    // A negative stored value means the parameter does not exist here, so it becomes result 01
    // with zeros instead of a number.
    auto value = [&](int v, int maximum) {
        a.body = v < 0 ? parameterAnswer(1, code, 0, 0) : parameterAnswer(0, code, maximum, v);
    };
    switch (code) {
    case 0x00D6: value(d.powerState, 4); break;
    case 0x023E: value(d.vcp023E, 0xFF); break;
    case 0x11EE: value(d.powerSaveModeVcp, 2); break;
    case 0x11F0: value(d.httpServerMode, 2); break;
    case 0x1306: {
        const int progress = controlUpdateProgress(d, nowMs);
        // Progress 200 counts as an end only after the start time, since before it 200 means not
        // yet started. A failed update stays at 208, so a late first read of 200 still means
        // success. The flag lets updateFinalRead go out once per update.
        const bool ended = d.controlUpdateStartMs >= 0 && nowMs >= d.controlUpdateStartMs
            && (progress == 100 || progress == 208 || progress == 200);
        if (ended && !d.controlUpdateReported) {
            d.controlUpdateReported = true;
            a.updateFinalRead = true;
            a.updateSucceeded = progress != 208;
        }
        value(progress, 0xFF);
        break;
    }
    case 0x1307: value(d.challenge, 0xFFFF); break;
    default: a.body = parameterAnswer(1, code, 0, 0); break;
    }
    return a;
}

Answer setParameter(DisplayProfile &d, const QByteArray &body, qint64 nowMs)
{
    Answer a;
    a.type = 'F';
    const int code = body.size() == 8 ? hexValue(body.left(4)) : -1;
    const int v = body.size() == 8 ? hexValue(body.mid(4)) : -1;
    if (code < 0 || v < 0) {
        a.body = kNull;
        return a;
    }
    auto accept = [&](int stored, int maximum) {
        a.settingsChanged = true;
        a.body = parameterAnswer(0, code, maximum, stored);
    };
    auto reject = [&](int current) { a.body = parameterAnswer(1, code, 0, qMax(current, 0)); };
    switch (code) {
    case 0x00D6:
        if (v >= 1 && v <= 4) { d.powerState = v; accept(v, 4); } else reject(d.powerState);
        break;
    case 0x11EE:
        if (d.powerSaveModeVcp >= 0 && (v == 1 || v == 2)) { d.powerSaveModeVcp = v; accept(v, 2); } else reject(d.powerSaveModeVcp);
        break;
    case 0x11F0:
        if (d.httpServerMode >= 0 && (v == 1 || v == 2)) { d.httpServerMode = v; accept(v, 2); } else reject(d.httpServerMode);
        break;
    case 0x1307:
        // Permission to upload: the display hands out a new challenge for the upload key.
        if (v == 1) {
            // The upper bound is exclusive, so the challenge is 1 to 65535 and fits the four value
            // digits.
            d.challenge = int(QRandomGenerator::global()->bounded(1, 0x10000));
            accept(d.challenge, 0xFFFF);
        } else {
            reject(d.challenge);
        }
        break;
    case 0x1303:
        // Series 11 starts only with an uploaded package waiting.
        if (v == 1 && (d.catalogSeries != 11 || d.packageReady)) {
            // The start uses up the package, and its marker moves to the running update before
            // being cleared. Resetting controlUpdateReported lets the end of this update be
            // reported in its turn.
            d.packageReady = false;
            d.controlUpdateMarker = d.packageMarker;
            d.packageMarker = FirmwareMarker();
            d.controlUpdateStartMs = nowMs + qint64(kControlUpdateStartDelaySecs * 1000);
            d.controlUpdateFailed = false;
            d.controlUpdateReported = false;
            accept(1, 1);
        } else {
            reject(0);
        }
        break;
    default:
        reject(0);
        break;
    }
    return a;
}

} // namespace

int controlUpdateProgress(const DisplayProfile &d, qint64 nowMs)
{
    if (d.controlUpdateStartMs < 0 || nowMs < d.controlUpdateStartMs)
        return 200;
    const double elapsed = (nowMs - d.controlUpdateStartMs) / 1000.0;
    const double duration = qMax(0.001, d.update.durationSecs);
    const bool fails = d.finalResultCode(1) != 204;
    // Tested before the two success branches, so a failed update shows 208 from half its duration
    // on and does not reach 100 or return to idle.
    if (fails && elapsed >= duration / 2)
        return 208;
    if (elapsed >= duration + kControlUpdateIdleAfterSecs)
        return 200;
    if (elapsed >= duration)
        return 100;
    const int steps = d.update.progressSteps;
    // With 5 steps over 10 s, an elapsed time of 5 s gives int(2.5) = 2 and so 40. The cap leaves
    // 100 to the finished branch above.
    const int step = int(elapsed / duration * steps);
    return qMin(99, step * 100 / steps);
}

bool controlUpdateFlashing(const DisplayProfile &d, qint64 nowMs)
{
    if (d.controlUpdateStartMs < 0 || d.controlUpdateReported)
        return false;
    // Taking the start delay off again gives the moment of the request. The first read of a final
    // progress ends the period early, which matters for a failure shown at half time.
    const qint64 requested = d.controlUpdateStartMs - qint64(kControlUpdateStartDelaySecs * 1000);
    const qint64 end = d.controlUpdateStartMs + qint64(qMax(0.001, d.update.durationSecs) * 1000);
    return nowMs >= requested && nowMs < end;
}

Answer refusal(const DisplayProfile &d, char type, const QByteArray &body)
{
    Answer a;
    // Any readable parameter code is refused, even one without a setting here, which gets 0 as its
    // value. The body stays empty for unreadable codes and for reads, which tells the caller to
    // use respond instead.
    if (type == 'E' && body.size() == 8) {
        const int code = hexValue(body.left(4));
        int current = 0;
        switch (code) {
        case 0x00D6: current = d.powerState; break;
        case 0x11EE: current = d.powerSaveModeVcp; break;
        case 0x11F0: current = d.httpServerMode; break;
        case 0x1307: current = d.challenge; break;
        default: break;
        }
        a.type = 'F';
        if (code >= 0)
            a.body = parameterAnswer(1, code, 0, qMax(current, 0));
    } else if (type == 'A' && body.startsWith("CA0B01") && body.size() == 8) {
        a.body = "CB0B01" + hex2(qMax(d.powerSave, 0));
    } else if (type == 'A' && body.startsWith("C203D6") && body.size() == 10) {
        a.body = "01C203D6" + hex4(d.powerState);
    }
    return a;
}

Answer respond(DisplayProfile &d, char type, const QByteArray &body, qint64 nowMs)
{
    switch (type) {
    case 'A': return command(d, body, nowMs);
    case 'C': return getParameter(d, body, nowMs);
    case 'E': return setParameter(d, body, nowMs);
    default: {
        Answer a;
        a.type = '0';
        a.body = kNull;
        return a;
    }
    }
}

} // namespace ControlResponder
