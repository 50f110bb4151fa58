// Arbitrary datagrams as answers to the STUN client: the Binding Response
// parser, and behind it the server list that matches answers to its requests
// and runs discovery on them. Input: records of a flags byte, a 2-byte
// big-endian length and that many bytes. Flag bit 0 copies the outstanding
// request's transaction id into the datagram (so the fuzzer gets past the
// id check); bits 1-2 pick the sender: the server, its other address, the
// server's other port, or a stranger. Each record is one poll, 50 ms after
// the previous one.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "appl_event_queue.h"
#include "application_handlers.h"
#include "callback_table.h"
#include "stun_message.h"
#include "stun_server_list.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const StunEndpoint kSenders[] = {
    {0xCB007101, 3478}, {0xCB007102, 3479}, {0xCB007101, 3479}, {0x0A000001, 3478}};

class ReplayChannel final : public StunChannel {
  public:
    bool send(const StunEndpoint&, std::span<const std::uint8_t> datagram) override {
        lastRequest.assign(datagram.begin(), datagram.end());
        return true;
    }
    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer,
                                       StunEndpoint& from) override {
        if (inbox.empty()) {
            return std::nullopt;
        }
        auto [sender, datagram] = std::move(inbox.front());
        inbox.pop_front();
        from = sender;
        const std::size_t copied = std::min(datagram.size(), buffer.size());
        std::copy_n(datagram.begin(), copied, buffer.begin());
        return datagram.size();
    }
    StunEndpoint localTowards(const StunEndpoint&) const override { return {0x0A4D0002, 40000}; }

    Bytes lastRequest;
    std::deque<std::pair<StunEndpoint, Bytes>> inbox;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)StunMessage::ParseBindingResponse({data, size});

    CallbackTable table;
    ApplicationHandlers handlers{table};
    auto queue = std::make_shared<ApplEventQueue>(handlers);
    auto owned = std::make_unique<ReplayChannel>();
    ReplayChannel& channel = *owned;
    std::int64_t clock = 0;
    StunServerList::Environment environment;
    environment.events = queue;
    environment.channel = std::move(owned);
    environment.clockMs = [&clock] { return clock; };
    StunServerList servers(std::move(environment));
    std::int32_t server = -1;
    servers.add(&server);
    servers.setHost(server, "203.0.113.1");
    servers.setPort(server, 3478);
    if (servers.start(server) != Result::Ok) {
        __builtin_trap();
    }

    std::size_t at = 0;
    while (size - at >= 3) {
        const std::uint8_t flags = data[at];
        const std::size_t length =
            std::min<std::size_t>(data[at + 1] << 8 | data[at + 2], size - at - 3);
        Bytes datagram(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        if ((flags & 1) != 0 && datagram.size() >= 20 && channel.lastRequest.size() >= 20) {
            std::copy_n(channel.lastRequest.begin() + 4, 16, datagram.begin() + 4);
        }
        channel.inbox.emplace_back(kSenders[(flags >> 1) & 3], std::move(datagram));
        clock += 50;
        servers.poll();
        queue->dispatch();
        // Keep discovery running so that every step meets the input.
        if (servers.networkType(server) != StunNetworkType::Unknown && (flags & 0x80) != 0) {
            servers.stop(server);
            servers.start(server);
        }
    }
    return 0;
}
