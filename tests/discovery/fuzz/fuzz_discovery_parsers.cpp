// libFuzzer entry for the discovery and control-protocol parsers: every input
// is read as a discovery answer and as a control answer to each request.
// Smoke run in the checked build's tests (smoke_fuzz_discovery_parsers); seeds
// in tests/fuzz/corpus/discovery_parsers: an answer datagram and one framed
// answer of each kind, so that every request's reader is reached at once.
#include "discovery/ControlProtocol.h"
#include "discovery/DiscoveryDatagram.h"

#include <QHostAddress>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    DiscoveryDatagram::Answer answer;
    // Pad or cut to the answer size too, so the field readers see every byte pattern.
    const QByteArray sized = bytes.leftJustified(DiscoveryDatagram::kAnswerSize, '\0', true);
    for (const QByteArray &d : {bytes, sized}) {
        if (DiscoveryDatagram::parseAnswer(d, &answer)) {
            (void)DiscoveryDatagram::passesChecks(answer, 1);
            (void)DiscoveryDatagram::toRecord(answer, QHostAddress(QStringLiteral("::ffff:10.0.0.1")));
        }
    }

    (void)ControlProtocol::parseFrame(bytes);
    const int extent = ControlProtocol::frameExtent(bytes);
    if (extent > bytes.size() || extent > ControlProtocol::kMaxFrameBytes
        || (extent > 0 && !ControlProtocol::parseFrame(bytes.left(extent)).valid
            && ControlProtocol::parseFrame(bytes).valid))
        __builtin_trap();
    for (quint32 bit = 1; bit <= 0x2000000; bit <<= 1) {
        for (int kind = 0; kind <= 1; ++kind) {
            ControlQueryState state;
            state.pendingFlags = 0x3FFFFFF;
            state.currentRequest = bit;
            state.requestKind = kind;
            state.assetOffset = (bit & 1) ? 32 : 0;
            DisplayQueryReply reply;
            const int r = ControlProtocol::interpretAnswer(bytes, state, reply);
            if (r == ControlProtocol::kParseUnsupported)
                ControlProtocol::dropUnsupported(state);
            if (state.versionIndex < -1 || state.versionIndex > 4
                || reply.assetTag.toUtf8().size() > ControlProtocol::kMaxAssetTagBytes)
                __builtin_trap();
            (void)ControlProtocol::requestFrame(ControlProtocol::nextRequestBit(state.pendingFlags), state);
        }
    }
    return 0;
}
