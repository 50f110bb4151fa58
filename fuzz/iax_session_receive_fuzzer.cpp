// Datagrams into a protocol layer's whole receive path: session lookup,
// decryption, sequencing, acknowledgements, authentication, registration,
// transfer and the events, with the scheduler running between them. The
// layer holds a call, an encrypted call in transfer, and a registration.
//
// Input: records of a flags byte, a 2-byte big-endian length and that many
// bytes. Flags: bit 0 encrypts the bytes with the encrypted call's key first;
// bits 1-2 pick the sender (the peer, the transfer peer, a stranger); bits
// 4-7 move the clock on by that many 300 ms steps afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "iax_authentication.h"
#include "iax_clock.h"
#include "iax_layer.h"

namespace {

constexpr std::uint16_t kLayerPort = 31500;
constexpr std::uint16_t kPeerPort = 31510;

class FuzzClock final : public Iax::Clock {
  public:
    std::uint64_t NowUs() override { return nowUs; }
    std::uint64_t nowUs = 1'000'000;
};

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzClock clock;
    Iax::Layer layer(clock);
    if (!layer.Init(kLayerPort)) __builtin_trap();
    const sockaddr_in peer = Loopback(kPeerPort);
    const sockaddr_in transferPeer = Loopback(kPeerPort + 1);
    const sockaddr_in stranger = Loopback(kPeerPort + 2);

    Iax::Session* call = layer.NewSession();  // call number 1
    call->peer = peer;
    call->peerCallNumber = 7;
    call->secret = "secret";
    Iax::Session* secure = layer.NewSession();  // call number 2
    secure->peer = peer;
    secure->peerCallNumber = 8;
    const Iax::Cipher::Key key = Iax::EncryptionKey("challenge", "secret");
    secure->cipher.SetEncryptKey(key);
    secure->cipher.SetDecryptKey(key);
    secure->encrypting = true;
    secure->transferState = Iax::Session::TransferState::kRequested;
    secure->transferPeer = transferPeer;
    secure->transferCallNumber = 9;
    secure->challengeSent = "314159";
    secure->methodsOffered = 7;
    Iax::Session* registration = layer.NewSession();  // call number 3
    layer.Register(registration, "127.0.0.1:31510", "alice", "secret", 60);
    Iax::Cipher encryptor;
    encryptor.SetEncryptKey(key);

    std::size_t at = 0;
    for (int records = 0; records < 32 && at + 3 <= size; ++records) {
        const std::uint8_t flags = data[at];
        const std::size_t length =
            std::min<std::size_t>(std::size_t{data[at + 1]} << 8 | data[at + 2], size - at - 3);
        std::vector<std::uint8_t> datagram(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        if ((flags & 1) && !datagram.empty())
            encryptor.Encrypt(datagram, (datagram[0] & 0x80) ? 4 : 2);
        const int sender = (flags >> 1) & 3;
        layer.HandleDatagram(datagram, sender == 0 ? peer : sender == 1 ? transferPeer : stranger);
        clock.nowUs += static_cast<std::uint64_t>(flags >> 4) * 300000;
        while (auto event = layer.GetEvent(false)) {
            if (event->type == Iax::kEventHangup) layer.DestroySession(event->session);
        }
    }
    return 0;
}
