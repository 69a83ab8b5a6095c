#pragma once
// The display control protocol as pure functions on bytes: frame building and
// checking, the request table in priority order, and the interpretation of an
// answer against the state of the query. The DisplayQuery only moves bytes.

#include "discovery/DisplayRecords.h"

#include <QByteArray>

// Request bits of a control query.
namespace ControlRequest {
enum : quint32 {
    ModelName = 0x1,
    SerialNumber = 0x2,
    PowerStatus = 0x4,
    VersionOld = 0x8,             // C03F
    ComponentVersionsOld = 0x10,  // C03E
    ComponentVersionsNew = 0x20,  // CA02nn
    VersionNew = 0x40,            // CA0200
    Vcp023E = 0x80,
    AssetTag = 0x100,
    SecondAddressProbe = 0x200,   // HTTP probe, not a control message
    PowerOn = 0x400,
    PowerOff = 0x800,
    LockProbe = 0x1000,           // HTTP probe, not a control message
    PowerSaveRead = 0x2000,
    PowerSaveOff = 0x4000,
    PowerSaveAutoPowerSave = 0x8000,
    PowerSaveAutoStandby = 0x10000,
    Set1307 = 0x20000,
    Set1303 = 0x40000,
    Read1306 = 0x80000,
    HttpServerModeRead = 0x100000,
    HttpServerModeEnable = 0x200000,
    HttpServerModeDisable = 0x400000,
    PowerSaveModeVcpRead = 0x800000,
    PowerSaveModeVcpSet1 = 0x1000000,
    PowerSaveModeVcpNormal = 0x2000000,
};
}

// What the client knows about the query between two answers.
struct ControlQueryState
{
    quint32 pendingFlags = 0;
    quint32 currentRequest = 0;
    int requestKind = 0;    // 1 while a power on/off command is in flight
    int versionIndex = 0;   // next component for CA02nn; -1 after an unexpected index
    int assetOffset = 0;    // 0 or 32
    int stalledAnswers = 0; // answers in a row that left the current request pending
};

namespace ControlProtocol {

constexpr int kParseOk = 0;
constexpr int kParseMalformed = -3001;
constexpr int kParseUnsupported = -3002;
// An answer that belongs to another request (another answer code, parameter
// or component index): it is not taken, and the request keeps waiting.
constexpr int kParseNotForRequest = 1;
// The display refused a request that sets something (result code other than 0
// in its answer to a set-parameter request, a power-save setting or power
// control): nothing was changed, and the query fails with this code.
constexpr int kParseRefused = -3003;
constexpr int kMaxTextBytes = 127;
// The asset tag is read in two chunks of 32 characters; the field holds 64 bytes.
constexpr int kMaxAssetTagBytes = 64;
// Longest answer frame: a length of 0xFF plus the 9 bytes around the body.
constexpr int kMaxFrameBytes = 0xFF + 9;
// Answers in a row that leave the current request pending before it is dropped
// (a display answering the power status in an odd shape, or the wrong answer code).
constexpr int kMaxStalledAnswers = 3;

// Frame of message type 'A', 'C' or 'E' around an ASCII body.
QByteArray buildFrame(char messageType, const QByteArray &body);

// A received frame after the layout and check-code tests.
struct Frame
{
    bool valid = false;
    char messageType = 0;
    QByteArray body;
};
Frame parseFrame(const QByteArray &bytes);

// How much of 'bytes' (what has arrived since the request) makes one answer
// frame: its size once it is all there, 0 while the frame is still coming
// (a frame may arrive in several reads), -1 when the bytes cannot begin a frame.
int frameExtent(const QByteArray &bytes);

// Hexadecimal field of 'digits' characters at 'pos'; any other character, and
// any position past the end, counts as 0.
quint32 hexField(const QByteArray &text, int pos, int digits);

// The first pending bit in priority order, or 0.
quint32 nextRequestBit(quint32 pendingFlags);
bool isProbeBit(quint32 bit);

// The frame for 'bit' in the given state, and the request kind it sets.
// Empty when the bit has nothing to send (CA02nn past the last component).
QByteArray requestFrame(quint32 bit, const ControlQueryState &state, int *requestKind = nullptr);

// Interprets one answer to state.currentRequest: updates the state and the
// reply and returns kParseOk, kParseUnsupported (drop the request),
// kParseNotForRequest (the answer belongs to another request: nothing is
// taken from it), kParseRefused (a set request was refused: fail the query)
// or kParseMalformed (fail the query). Bits are cleared as the
// protocol says; the caller applies the fall-backs for unsupported requests.
int interpretAnswer(const QByteArray &bytes, ControlQueryState &state, DisplayQueryReply &reply);

// Requests that change a setting of the display (set-parameter messages,
// power-save setting, power on/off): their answers say whether the display
// accepted them.
bool isSetRequest(quint32 bit);
// What a request does, for log lines ("set HTTP server mode to 2 (enabled)").
const char *requestPurpose(quint32 bit);

// Clears the current request after kParseUnsupported, with the fall-backs of
// the version commands.
void dropUnsupported(ControlQueryState &state);

} // namespace ControlProtocol
