// Arbitrary datagrams into an RTP media source's receive path: oRTP's parse,
// the payload-type filter, the jitter buffer, telephone events, decoding and
// concealment. Input: records of a 2-byte big-endian length and that many
// bytes, each sent as one UDP datagram to the source's port on 127.0.0.1,
// followed by one receive step 20 ms after the previous one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/rtp/rtp_media_stream_source.h"

namespace {

constexpr uint16_t kPort = 31400;

struct Harness {
    Harness() {
        CrvMedia::RtpMediaStreamSource::Settings settings;
        settings.localAddress = "127.0.0.1";
        settings.localPort = kPort;
        settings.dtmfReceived = [this](uint8_t) { ++digits; };
        source = std::make_unique<CrvMedia::RtpMediaStreamSource>(settings);
        if (source->Open() != Result::Ok) __builtin_trap();
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        target.sin_family = AF_INET;
        target.sin_port = htons(kPort);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }

    std::size_t digits = 0;
    std::unique_ptr<CrvMedia::RtpMediaStreamSource> source;
    int sender = -1;
    sockaddr_in target{};
    int32_t now = 1000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Harness harness;
    std::size_t at = 0;
    for (int datagrams = 0; datagrams < 64 && at + 2 <= size; ++datagrams) {
        const std::size_t length =
            std::min<std::size_t>(std::size_t{data[at]} << 8 | data[at + 1], size - at - 2);
        sendto(harness.sender, data + at + 2, length, 0,
               reinterpret_cast<const sockaddr*>(&harness.target), sizeof harness.target);
        at += 2 + length;
    }
    harness.now += 20;
    harness.source->ReceiveStep(harness.now);
    return 0;
}
