// Peer SDP as it arrives in INVITEs and answers: parse it and negotiate it
// against an engine offer, reading every field negotiation reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdp_builder.h"
#include "sdp_description.h"
#include "sdp_negotiation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto own = [] {
        SdpBuilder::Input input;
        input.userName = "ringova";
        input.sessionName = "ringova";
        input.originAddress = input.connectionAddress = 0x7f000001;
        input.port = 40000;
        input.codecs = {0, 6, 1, 24, 25, 27, 28, 16, 29};
        return SdpDescription::Parse(SdpBuilder::Build(input));
    }();
    auto peer = SdpDescription::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!peer) return 0;
    const auto result = SdpNegotiation::Negotiate(*own, *peer);
    volatile std::size_t sink = result.peer.address.size() + peer->AudioCodecs().size();
    (void)sink;
    (void)peer->IsHoldAddress();
    return 0;
}
