/*
 * Turns single request bits into control frames and turns received bytes into changes of a query's
 * state and reply. A caller picks a bit with nextRequestBit, builds its frame with requestFrame,
 * cuts the answer out of the stream with frameExtent and hands it to interpretAnswer. That
 * function checks the frame, tests whether it fits the request in flight, and passes it to one of
 * three interpreters. No state is kept here: the caller must set currentRequest and requestKind in
 * ControlQueryState before an answer is interpreted, because both decide how the bytes are read.
 */
#include "discovery/ControlProtocol.h"

namespace ControlProtocol {
namespace {

constexpr char SOH = 0x01;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char CR = 0x0D;

// Request table in priority order: bit, message type, body.
struct RequestEntry
{
    quint32 bit;
    char type; // 0 for the web probes
    // ASCII hex digits, sent as they stand. For AssetTag and ComponentVersionsNew this is only a
    // prefix, which requestFrame completes from the query state.
    const char *body;
    const char *purpose;
};

constexpr RequestEntry kRequests[] = {
    {ControlRequest::ModelName, 'A', "C217", "read model name"},
    {ControlRequest::PowerStatus, 'A', "01D6", "read power status"},
    {ControlRequest::PowerOn, 'A', "C203D60001", "power on"},
    {ControlRequest::SerialNumber, 'A', "C216", "read serial number"},
    {ControlRequest::VersionOld, 'A', "C03F", "read current firmware version"},
    {ControlRequest::SecondAddressProbe, 0, "", "probe the second address"},
    {ControlRequest::LockProbe, 0, "", "probe the web lock status"},
    {ControlRequest::Vcp023E, 'C', "023E", "read parameter 0x023E"},
    {ControlRequest::AssetTag, 'A', "C00B", "read the asset tag"},
    {ControlRequest::PowerSaveRead, 'A', "CA0B00", "read power-save setting"},
    {ControlRequest::PowerSaveOff, 'A', "CA0B0102", "set power-save setting to Off"},
    {ControlRequest::PowerSaveAutoPowerSave, 'A', "CA0B0100", "set power-save setting to Auto Power Save"},
    {ControlRequest::PowerSaveAutoStandby, 'A', "CA0B0101", "set power-save setting to Auto Standby"},
    {ControlRequest::ComponentVersionsOld, 'A', "C03E", "read firmware component versions"},
    {ControlRequest::VersionNew, 'A', "CA0200", "read current firmware version"},
    {ControlRequest::ComponentVersionsNew, 'A', "CA02", "read one firmware component version"},
    {ControlRequest::Set1307, 'E', "13070001", "request a firmware upload (set parameter 0x1307 to 1)"},
    {ControlRequest::Set1303, 'E', "13030001", "start the firmware update (set parameter 0x1303 to 1)"},
    {ControlRequest::Read1306, 'C', "1306", "read update progress (parameter 0x1306)"},
    {ControlRequest::HttpServerModeRead, 'C', "11F0", "read HTTP server mode"},
    {ControlRequest::HttpServerModeEnable, 'E', "11F00002", "set HTTP server mode to 2 (enabled)"},
    {ControlRequest::HttpServerModeDisable, 'E', "11F00001", "set HTTP server mode to 1 (disabled)"},
    {ControlRequest::PowerSaveModeVcpRead, 'C', "11EE", "read power-save mode (parameter 0x11EE)"},
    {ControlRequest::PowerSaveModeVcpSet1, 'E', "11EE0001", "set power-save mode (parameter 0x11EE) to 1"},
    {ControlRequest::PowerSaveModeVcpNormal, 'E', "11EE0002", "set power-save mode (parameter 0x11EE) to 2 (Normal)"},
    {ControlRequest::PowerOff, 'A', "C203D60004", "power off"},
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Lets frameExtent and parseFrame reject a bad length digit, while hexField turns it into 0.
    return -1;
}

QByteArray hexByte(int value)
{
    // The padding matters because each field has a fixed width: 10 must become "0A", not "A".
    // Values above 255 lose their high bits.
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

// At most 'limit' bytes, never splitting a UTF-8 character.
QByteArray cutUtf8(QByteArray bytes, int limit)
{
    if (bytes.size() > limit) {
        // bytes.at(cut) is the first byte to be dropped. With limit 127 and a three-byte character
        // at 126 to 128, byte 127 is a continuation byte, so cut moves to 126 and the whole
        // character goes.
        int cut = limit;
        // Step back over continuation bytes so a character is never split.
        while (cut > 0 && (static_cast<quint8>(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    return bytes;
}

// Cuts a text at its terminator and to the field size, keeping whole UTF-8 characters.
QString textFromBytes(QByteArray bytes, bool stopAtFF)
{
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // The cut comes before the UTF-8 conversion, so padding after the terminator never reaches
        // the text. Only the asset tag treats 0xFF as an end mark.
        if (c == '\n' || c == '\0' || (stopAtFF && static_cast<quint8>(c) == 0xFF)) {
            bytes.truncate(i);
            break;
        }
    }
    return QString::fromUtf8(cutUtf8(bytes, kMaxTextBytes));
}

// Expects exactly one bit. Zero or a combination of bits matches no entry and gives null, which
// callers must test for.
const RequestEntry *requestEntry(quint32 bit)
{
    for (const RequestEntry &entry : kRequests) {
        if (entry.bit == bit)
            return &entry;
    }
    return nullptr;
}

// Answer codes of the command answers the client knows.
bool isKnownAnswerCode(quint32 code)
{
    // Keep this list in step with the cases of interpretCommandAnswer. A code handled there but
    // absent here would pass belongsToRequest without being compared with the request.
    switch (code) {
    case 0x0200:
    case 0xC317:
    case 0xC316:
    case 0xC13F:
    case 0xC13E:
    case 0xC10B:
    case 0xCB02:
    case 0xCB0B:
        return true;
    default:
        return false;
    }
}

// The answer code a command request is answered with: its own code with the
// second digit one higher (C217 -> C317, CA0B -> CB0B), and 01D6 -> 0200.
quint32 expectedAnswerCode(const QByteArray &requestBody)
{
    // Only the first four digits count, so the power-save read CA0B00 and the setting CA0B0102
    // both expect CB0B.
    const quint32 code = hexField(requestBody, 0, 4);
    return code == 0x01D6 ? 0x0200 : code + 0x0100;
}

// Whether an answer frame (well formed, not a null answer) belongs to the
// request in flight. Answers that break the protocol's own rules (a body too
// short, a parameter answer of the wrong size, a power-control answer of the
// wrong shape) are left to the interpretation, which fails them.
bool belongsToRequest(const Frame &frame, const ControlQueryState &state)
{
    const RequestEntry *entry = requestEntry(state.currentRequest);
    if (!entry || entry->type == 0)
        return false;
    const QByteArray &b = frame.body;
    switch (entry->type) {
    case 'C':
    case 'E':
        if (frame.messageType != (entry->type == 'C' ? 'D' : 'F'))
            return false;
        // The answer has two result digits before the parameter code, the request has none, hence
        // position 2 against position 0.
        return b.size() != 16 || hexField(b, 2, 4) == hexField(QByteArray(entry->body), 0, 4);
    default:
        break;
    }
    if (frame.messageType != 'B')
        return false;
    // A power-control answer starts with its result digits instead of an answer code, so it must
    // leave before the code comparison below.
    if (state.requestKind == 1 || b.size() < 4)
        return true;
    const quint32 code = hexField(b, 0, 4);
    if (!isKnownAnswerCode(code))
        return true; // an unknown answer: the request is dropped as unsupported
    if (code != expectedAnswerCode(QByteArray(entry->body)))
        return false;
    // The index is compared only when the display reports success; an answer with an error result
    // is accepted for the current request whatever index it holds.
    if (code == 0xCB02 && hexField(b, 4, 2) == 0) {
        // A version answer names the component it reads.
        const quint32 wanted = state.currentRequest == ControlRequest::VersionNew ? 0 : quint32(state.versionIndex + 1);
        // With versionIndex 2 the request was CA0203, so wanted is 3 and only a body starting
        // CB020003 is taken.
        return hexField(b, 6, 2) == wanted;
    }
    return true;
}

// Two digits make one byte, and a negative length means up to the end. An odd last digit is
// ignored. A pair without hex digits becomes a zero byte, at which textFromBytes ends the text.
QByteArray decodeHexBytes(const QByteArray &hex, int from, int length = -1)
{
    QByteArray out;
    const int end = length < 0 ? hex.size() : qMin(hex.size(), from + length);
    for (int i = from; i + 1 < end; i += 2)
        out.append(static_cast<char>(hexField(hex, i, 2)));
    return out;
}

void clearBit(ControlQueryState &state, quint32 bit)
{
    state.pendingFlags &= ~bit;
}

int vcpMode(quint32 result, quint32 value)
{
    // Modes other than 1 and 2 and failed reads both become -1, so the reply never holds an
    // unchecked mode.
    return (result == 0 && (value == 1 || value == 2)) ? int(value) : -1;
}

// Reads the fixed 16-digit layout: result at 0, parameter code at 2, value at 12. For
// "0011F00000020002" the result is 0, the code 0x11F0 and the value 2, so httpServerModeVcp
// becomes 2. Digits 6 to 11 are not used.
int interpretParameterAnswer(const Frame &frame, ControlQueryState &state, DisplayQueryReply &reply)
{
    const bool get = frame.messageType == 'D';
    if (frame.body.size() != 16) {
        if (get)
            clearBit(state, state.currentRequest);
        return kParseMalformed;
    }
    const QByteArray &b = frame.body;
    const quint32 result = hexField(b, 0, 2);
    const quint32 code = hexField(b, 2, 4);
    const quint32 value = hexField(b, 12, 4);
    // A set request the display did not carry out: nothing it says about the
    // parameter is taken, and the query fails.
    if (!get && result != 0)
        return kParseRefused;
    switch (code) {
    case 0x00D6:
        if (result == 0)
            reply.powerState = int(value);
        break;
    case 0x023E:
        if (result == 0)
            reply.vcp023EChar = value ? QString(QChar(char16_t(value))) : QString();
        break;
    // Unlike the other parameters, the two mode fields are written even when a read reports an
    // error: they then become -1 instead of keeping an earlier value.
    case 0x11EE:
        reply.powerSaveModeVcp = vcpMode(result, value);
        break;
    case 0x11F0:
        reply.httpServerModeVcp = vcpMode(result, value);
        break;
    case 0x1306:
        if (get && result == 0)
            reply.vcp1306Value = int(value);
        break;
    case 0x1307:
        if (result == 0)
            reply.vcp1307Value = int(value);
        break;
    case 0x1303:
        if (!get && result == 0)
            reply.vcp1307Value = int(value);
        break;
    default:
        break;
    }
    // Reached by reads with an error result too, so a parameter the display cannot report is asked
    // for once and not repeated.
    clearBit(state, state.currentRequest);
    return kParseOk;
}

int interpretPowerControlAnswer(const Frame &frame, ControlQueryState &state, DisplayQueryReply &reply)
{
    const QByteArray &b = frame.body;
    // The expected shape is result, C203, D6, value: "00C203D60001" gives result 0 and power state
    // 1. The shape is tested before the result so that digits from some other answer are not taken
    // for a refusal.
    if (b.size() < 10 || b.mid(2, 4) != "C203" || b.mid(6, 2) != "D6")
        return kParseMalformed;
    if (hexField(b, 0, 2) != 0)
        return kParseRefused; // the power control answer's own result says no
    reply.powerState = int(hexField(b, 8, 4));
    if (state.currentRequest & (ControlRequest::PowerOn | ControlRequest::PowerOff))
        clearBit(state, state.currentRequest);
    return kParseOk;
}

// Chooses the field by answer code and clears the matching bit. A case that returns kParseOk with
// the bit still pending causes the request to be sent again, which is intended for multi-part
// reads and otherwise limited by the stall count in interpretAnswer.
int interpretCommandAnswer(const Frame &frame, ControlQueryState &state, DisplayQueryReply &reply)
{
    const QByteArray &b = frame.body;
    if (b.size() < 4)
        return kParseMalformed;
    const quint32 code = hexField(b, 0, 4);
    const QByteArray rest = b.mid(4);
    switch (code) {
    case 0x0200:
        // "0200D60000040001" leaves "D60000040001", whose last four digits give power state 1. Any
        // other shape keeps the bit pending and counts as a stalled answer.
        if (rest.size() == 12 && rest.startsWith("D600")) {
            reply.powerState = int(hexField(rest, 8, 4));
            clearBit(state, ControlRequest::PowerStatus);
        }
        return kParseOk;
    case 0xC317:
        // Model name, serial number and the C13F and C13E versions carry two hex digits per
        // character. The asset tag and the CB02 versions carry the characters themselves and must
        // not be decoded this way.
        reply.modelName = textFromBytes(decodeHexBytes(rest, 0), false);
        clearBit(state, ControlRequest::ModelName);
        return kParseOk;
    case 0xC316:
        reply.serialNumber = textFromBytes(decodeHexBytes(rest, 0), false);
        clearBit(state, ControlRequest::SerialNumber);
        return kParseOk;
    case 0xC13F:
        reply.revision = textFromBytes(decodeHexBytes(rest, 0), false);
        clearBit(state, ControlRequest::VersionOld);
        return kParseOk;
    case 0xC13E:
        // Four fields of 16 digits, or 8 bytes, follow each other: i = 2 reads digits 32 to 47. A
        // shorter answer changes no version, but the request still counts as done.
        if (rest.size() >= 64) {
            for (int i = 0; i < 4; ++i)
                reply.firmwareVersions[i] = textFromBytes(decodeHexBytes(rest, i * 16, 16), false);
        }
        clearBit(state, ControlRequest::ComponentVersionsOld);
        return kParseOk;
    case 0xC10B: {
        // Two 32-character chunks make the tag; keep it within the row's field.
        const QString chunk = textFromBytes(rest, true);
        // Appends to what the reply already holds, so the chunks must arrive in order; the cut
        // applies to the joined text.
        reply.assetTag = QString::fromUtf8(cutUtf8(reply.assetTag.toUtf8() + chunk.toUtf8(), kMaxAssetTagBytes));
        // The first chunk only moves the offset and leaves the bit pending, so requestFrame next
        // asks for C00B2020 after C00B0020. The second chunk ends the read.
        if (state.assetOffset == 0)
            state.assetOffset = 32;
        else
            clearBit(state, ControlRequest::AssetTag);
        return kParseOk;
    }
    case 0xCB02: {
        const quint32 result = hexField(rest, 0, 2);
        const quint32 index = hexField(rest, 2, 2);
        // The display has no such version: the request ends and the reply's version fields stay as
        // they are.
        if (result != 0) {
            if (state.currentRequest == ControlRequest::ComponentVersionsNew
                || state.currentRequest == ControlRequest::VersionNew)
                clearBit(state, state.currentRequest);
            return kParseOk;
        }
        const QString text = textFromBytes(rest.mid(4), false);
        if (index == 0) {
            reply.revision = text;
            clearBit(state, ControlRequest::VersionNew);
        } else if (index >= 1 && index <= 3) {
            reply.firmwareVersions[int(index) - 1] = text;
            // Leaves the bit pending, so the next request asks for index + 1: after component 1
            // has filled slot 0, CA0202 follows.
            state.versionIndex = int(index);
        } else if (index == 4) {
            reply.firmwareVersions[3] = text;
            state.versionIndex = 4; // the last component
            clearBit(state, ControlRequest::ComponentVersionsNew);
        } else {
            clearBit(state, ControlRequest::ComponentVersionsNew);
            // At -1 requestFrame returns an empty frame for the component versions.
            state.versionIndex = -1;
        }
        return kParseOk;
    }
    case 0xCB0B:
        // Must come before the mode is decoded, so that a refused setting does not overwrite
        // powerSaveMode.
        if (rest.size() >= 4 && hexField(rest, 0, 2) != 0 && isSetRequest(state.currentRequest))
            return kParseRefused; // a power-save setting the display did not take
        if (rest.size() < 4) {
            reply.powerSaveMode = -1;
        } else {
            const quint32 result = hexField(rest, 0, 2);
            const quint32 next = hexField(rest, 2, 2);
            // Rest "0001" gives mode 1. Result 1 with 0, reached only by a read because a set was
            // refused above, is stored as 2, the value the request table sends for Off.
            if (result == 0)
                reply.powerSaveMode = next <= 2 ? int(next) : -1;
            else if (result == 1 && next == 0)
                reply.powerSaveMode = 2;
            else
                reply.powerSaveMode = -1;
        }
        clearBit(state, state.currentRequest);
        return kParseOk;
    default:
        return kParseUnsupported;
    }
}

} // namespace

// The length field counts the body plus STX and ETX, so "C217" is announced as "06" and the whole
// frame takes 15 bytes. Two digits hold at most 255, so a body must not exceed 253 bytes.
QByteArray buildFrame(char messageType, const QByteArray &body)
{
    QByteArray frame;
    frame.reserve(body.size() + 12);
    frame.append(SOH);
    frame.append('0');
    frame.append('*');
    frame.append('0');
    frame.append(messageType);
    frame.append(hexByte(body.size() + 2));
    frame.append(STX);
    frame.append(body);
    frame.append(ETX);
    // The check code is the XOR of everything after SOH up to and including ETX. It must be
    // computed before the check byte and CR are appended.
    char check = 0;
    for (int i = 1; i < frame.size(); ++i)
        check ^= frame.at(i);
    frame.append(check);
    frame.append(CR);
    return frame;
}

// Returns a frame with valid false at the first mismatch, with type and body left empty. Eleven
// bytes are the size of a frame without a body.
Frame parseFrame(const QByteArray &bytes)
{
    Frame frame;
    if (bytes.size() < 11 || bytes.at(0) != SOH || bytes.at(1) != '0' || bytes.at(2) != '0')
        return frame;
    const char type = bytes.at(4);
    if (type != '0' && type != 'B' && type != 'D' && type != 'F')
        return frame;
    const int hi = hexDigit(bytes.at(5));
    const int lo = hexDigit(bytes.at(6));
    if (hi < 0 || lo < 0 || bytes.at(7) != STX)
        return frame;
    const int length = hi * 16 + lo;
    if (length < 2 || bytes.size() < length + 9)
        return frame;
    // For length 6 the body occupies 8 to 11, ETX is at 12, the check code at 13 and CR at 14. The
    // size test above makes these positions readable.
    if (bytes.at(length + 6) != ETX || bytes.at(length + 8) != CR)
        return frame;
    char check = 0;
    for (int i = 1; i <= length + 6; ++i)
        check ^= bytes.at(i);
    if (check != bytes.at(length + 7))
        return frame;
    frame.valid = true;
    frame.messageType = type;
    frame.body = bytes.mid(8, length - 2);
    return frame;
}

// Looks only at the header, never at ETX, check code or CR. A positive extent therefore marks
// where a frame ends, and parseFrame must still decide whether it is valid.
int frameExtent(const QByteArray &bytes)
{
    // Check each header byte as soon as it is there, so that bytes which can
    // never become a frame fail at once instead of waiting for the time-out.
    static const char kLead[] = {SOH, '0', '0'};
    for (int i = 0; i < 3 && i < bytes.size(); ++i) {
        if (bytes.at(i) != kLead[i])
            return -1;
    }
    if (bytes.size() > 4) {
        const char type = bytes.at(4);
        if (type != '0' && type != 'B' && type != 'D' && type != 'F')
            return -1;
    }
    if (bytes.size() > 5 && hexDigit(bytes.at(5)) < 0)
        return -1;
    if (bytes.size() > 6 && hexDigit(bytes.at(6)) < 0)
        return -1;
    if (bytes.size() > 7 && bytes.at(7) != STX)
        return -1;
    if (bytes.size() < 8)
        return 0;
    // Both digits were tested above, so neither call can return -1 here.
    const int length = hexDigit(bytes.at(5)) * 16 + hexDigit(bytes.at(6));
    if (length < 2)
        return -1;
    return bytes.size() >= length + 9 ? length + 9 : 0;
}

quint32 hexField(const QByteArray &text, int pos, int digits)
{
    quint32 value = 0;
    for (int i = 0; i < digits; ++i) {
        const int index = pos + i;
        const int digit = (index >= 0 && index < text.size()) ? hexDigit(text.at(index)) : -1;
        value = value * 16 + quint32(digit < 0 ? 0 : digit);
    }
    return value;
}

quint32 nextRequestBit(quint32 pendingFlags)
{
    for (const RequestEntry &entry : kRequests) {
        // Table order decides, not the bit's value: with SerialNumber (0x2) and PowerStatus (0x4)
        // pending, PowerStatus is returned first.
        if (pendingFlags & entry.bit)
            return entry.bit;
    }
    return 0;
}

// Type 'A' carries reads as well as settings, so its settings are listed by hand; a new one must
// be added here. Type 'E' is always a setting.
bool isSetRequest(quint32 bit)
{
    switch (bit) {
    case ControlRequest::PowerOn:
    case ControlRequest::PowerOff:
    case ControlRequest::PowerSaveOff:
    case ControlRequest::PowerSaveAutoPowerSave:
    case ControlRequest::PowerSaveAutoStandby:
        return true;
    default: {
        const RequestEntry *entry = requestEntry(bit);
        return entry && entry->type == 'E';
    }
    }
}

const char *requestPurpose(quint32 bit)
{
    const RequestEntry *entry = requestEntry(bit);
    return entry ? entry->purpose : "";
}

bool isProbeBit(quint32 bit)
{
    return bit == ControlRequest::SecondAddressProbe || bit == ControlRequest::LockProbe;
}

// Writes the request kind even when no frame results. The caller must store it in the state, since
// kind 1 makes interpretAnswer expect a power-control answer.
QByteArray requestFrame(quint32 bit, const ControlQueryState &state, int *requestKind)
{
    if (requestKind)
        *requestKind = (bit == ControlRequest::PowerOn || bit == ControlRequest::PowerOff) ? 1 : 0;
    for (const RequestEntry &entry : kRequests) {
        if (entry.bit != bit)
            continue;
        if (entry.type == 0)
            return {};
        QByteArray body(entry.body);
        if (bit == ControlRequest::AssetTag) {
            body += hexByte(state.assetOffset) + "20";
        } else if (bit == ControlRequest::ComponentVersionsNew) {
            if (state.versionIndex < 0 || state.versionIndex > 4)
                return {};
            // versionIndex is the last component read, starting at 0, so the first request is
            // CA0201.
            body += hexByte(state.versionIndex + 1);
        }
        return buildFrame(entry.type, body);
    }
    return {};
}

int interpretAnswer(const QByteArray &bytes, ControlQueryState &state, DisplayQueryReply &reply)
{
    const Frame frame = parseFrame(bytes);
    if (!frame.valid)
        return kParseMalformed;
    // Tested before belongsToRequest because such an answer names no request; there it would be
    // turned away and the request would wait for its time-out.
    if (frame.messageType == '0' || frame.body == "BE")
        return kParseUnsupported;
    if (!belongsToRequest(frame, state))
        return kParseNotForRequest;

    // Copies taken before the interpreters change the state; the progress test below compares
    // against them.
    const quint32 current = state.currentRequest;
    const int assetOffset = state.assetOffset;
    const int versionIndex = state.versionIndex;

    int result = kParseMalformed;
    // The message type decides first, and requestKind only separates the two readings of a 'B'
    // answer.
    if (frame.messageType == 'D' || frame.messageType == 'F')
        result = interpretParameterAnswer(frame, state, reply);
    else if (state.requestKind == 1)
        result = interpretPowerControlAnswer(frame, state, reply);
    else
        result = interpretCommandAnswer(frame, state, reply);

    if (result != kParseOk)
        return result;
    // An answer that moved nothing along (odd power status shape, an answer
    // code belonging to another request) would have the same request sent
    // for ever; after a few such answers the request is given up.
    const bool movedOn = !(state.pendingFlags & current)
        || (current == ControlRequest::AssetTag && state.assetOffset != assetOffset)
        || (current == ControlRequest::ComponentVersionsNew && state.versionIndex != versionIndex);
    // With a limit of 3, a power status of odd shape is asked again after the first and second
    // such answer and dropped at the third. Any progress in between restarts the count.
    if (current != 0 && !movedOn) {
        if (++state.stalledAnswers >= kMaxStalledAnswers) {
            clearBit(state, current);
            state.stalledAnswers = 0;
        }
    } else {
        state.stalledAnswers = 0;
    }
    return kParseOk;
}

void dropUnsupported(ControlQueryState &state)
{
    const quint32 current = state.currentRequest;
    // The old bit goes before its replacement is set. C03F gives way to CA0200, whose answer fills
    // the same revision field, while a missing C03E ends the newer version commands too.
    clearBit(state, current);
    if (current == ControlRequest::VersionOld)
        state.pendingFlags |= ControlRequest::VersionNew;
    else if (current == ControlRequest::ComponentVersionsOld)
        clearBit(state, ControlRequest::ComponentVersionsOld | ControlRequest::ComponentVersionsNew
                            | ControlRequest::VersionNew);
    state.stalledAnswers = 0;
}

} // namespace ControlProtocol
