#include "test_registrar.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace IaxTest {

namespace {

// Message and element numbers, as the protocol description lists them.
constexpr std::uint8_t kIaxType = 6;
enum : std::uint8_t {
    kAck = 4,
    kRegReq = 13,
    kRegAuth = 14,
    kRegAck = 15,
    kRegRej = 16,
    kRegRel = 17,
    kCallTokenMessage = 40,
};
enum : std::uint8_t {
    kUsername = 6,
    kPassword = 7,
    kAuthMethods = 14,
    kChallenge = 15,
    kMd5Result = 16,
    kApparentAddress = 18,
    kRefresh = 19,
    kCause = 22,
    kDateTime = 31,
    kCauseCode = 42,
    kCallToken = 54,
};

void Element(std::vector<std::uint8_t>& out, std::uint8_t id, const std::string& value) {
    out.push_back(id);
    out.push_back(static_cast<std::uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

std::string Be(std::uint32_t value, int bytes) {
    std::string text;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        text += static_cast<char>((value >> shift) & 0xff);
    }
    return text;
}

std::string Md5Hex(const std::string& text) {
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

}  // namespace

TestRegistrar::TestRegistrar(Settings settings) : settings_(std::move(settings)) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    for (unsigned port = 43000; port < 43100 && port_ == 0; ++port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            port_ = static_cast<std::uint16_t>(port);
        }
    }
    if (port_ == 0) throw std::runtime_error("registrar: no free port");
    thread_ = std::thread([this] { Serve(); });
}

TestRegistrar::~TestRegistrar() {
    running_ = false;
    thread_.join();
    close(fd_);
}

std::vector<TestRegistrar::Message> TestRegistrar::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void TestRegistrar::Serve() {
    std::vector<std::uint8_t> buffer(2048);
    while (running_) {
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t received = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                          reinterpret_cast<sockaddr*>(&from), &length);
        if (received <= 0) continue;
        Handle({buffer.begin(), buffer.begin() + received}, ntohs(from.sin_port));
    }
}

void TestRegistrar::Handle(const std::vector<std::uint8_t>& datagram, std::uint16_t fromPort) {
    if (datagram.size() < 12 || (datagram[0] & 0x80) == 0 || datagram[10] != kIaxType) return;
    const std::uint16_t peerCall =
        static_cast<std::uint16_t>((datagram[0] & 0x7f) << 8 | datagram[1]);
    const std::uint32_t timestamp = static_cast<std::uint32_t>(
        datagram[4] << 24 | datagram[5] << 16 | datagram[6] << 8 | datagram[7]);
    const std::uint8_t outSequence = datagram[8];
    Message message{datagram[11], (datagram[2] & 0x80) != 0, {}};
    for (std::size_t at = 12; at + 2 <= datagram.size();) {
        const std::size_t length = datagram[at + 1];
        if (at + 2 + length > datagram.size()) return;
        message.ies[datagram[at]] =
            std::string(datagram.begin() + static_cast<long>(at) + 2,
                        datagram.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    if (message.subclass == kAck) return;
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }
    if (settings_.silent) return;
    const bool opensCall = datagram[2] == 0 && datagram[3] == 0;
    if (opensCall && !settings_.callToken.empty() &&
        (!message.ies.count(kCallToken) || message.ies.at(kCallToken) != settings_.callToken)) {
        SendCallToken(peerCall, fromPort, timestamp);
        return;
    }

    auto found = calls_.find({fromPort, peerCall});
    if (found == calls_.end()) {
        found =
            calls_.emplace(std::make_pair(fromPort, peerCall), Call{nextCall_++, 0, 0, {}}).first;
    }
    Call& call = found->second;
    if (outSequence != call.inSequence) {
        // A repeat of something already taken: acknowledge it again.
        Send(call, peerCall, fromPort, timestamp, kAck, {}, false);
        return;
    }
    ++call.inSequence;
    Send(call, peerCall, fromPort, timestamp, kAck, {}, false);
    Answer(call, message, peerCall, fromPort);
}

void TestRegistrar::Answer(Call& call, const Message& message, std::uint16_t peerCall,
                           std::uint16_t toPort) {
    if (message.subclass != kRegReq && message.subclass != kRegRel) return;
    const auto has = [&](std::uint8_t id) { return message.ies.count(id) != 0; };
    std::vector<std::uint8_t> ies;
    const std::uint32_t now = 1000u * call.inSequence;
    if (!has(kMd5Result) && !has(kPassword)) {
        call.challenge = std::to_string(314159265 + call.ownNumber);
        Element(ies, kAuthMethods, Be(settings_.methods, 2));
        Element(ies, kChallenge, call.challenge);
        Element(ies, kUsername, settings_.user);
        Send(call, peerCall, toPort, now, kRegAuth, ies, true);
        return;
    }
    const auto value = [&](std::uint8_t id) {
        return has(id) ? message.ies.at(id) : std::string();
    };
    const bool md5Ok =
        (settings_.methods & 2) && value(kMd5Result) == Md5Hex(call.challenge + settings_.secret);
    const bool plainOk =
        (settings_.methods & 1) && has(kPassword) && value(kPassword) == settings_.secret;
    if (value(kUsername) != settings_.user || !(md5Ok || plainOk)) {
        Element(ies, kCause, "Registration Refused");
        Element(ies, kCauseCode, std::string(1, '\x1d'));
        Send(call, peerCall, toPort, now, kRegRej, ies, true);
        return;
    }
    Element(ies, kUsername, settings_.user);
    Element(ies, kDateTime, Be(0x5a3c0000, 4));
    if (message.subclass == kRegReq) Element(ies, kRefresh, Be(settings_.grantedRefresh, 2));
    std::string address(16, '\0');
    address[0] = 2;
    address[2] = static_cast<char>(toPort >> 8);
    address[3] = static_cast<char>(toPort & 0xff);
    address[4] = 127;
    address[7] = 1;
    Element(ies, kApparentAddress, address);
    Send(call, peerCall, toPort, now, kRegAck, ies, true);
}

void TestRegistrar::SendCallToken(std::uint16_t peerCall, std::uint16_t toPort,
                                  std::uint32_t timestamp) {
    // Not a call of the registrar's: call number 1, sequence numbers as if
    // the request had been taken, nothing kept.
    Call none{1, 0, 1, {}};
    std::vector<std::uint8_t> ies;
    Element(ies, kCallToken, settings_.callToken);
    Send(none, peerCall, toPort, timestamp, kCallTokenMessage, ies, false);
}

void TestRegistrar::Send(Call& call, std::uint16_t peerCall, std::uint16_t toPort,
                         std::uint32_t timestamp, std::uint8_t subclass,
                         const std::vector<std::uint8_t>& ies, bool counted) {
    std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(0x80 | call.ownNumber >> 8),
                                       static_cast<std::uint8_t>(call.ownNumber),
                                       static_cast<std::uint8_t>(peerCall >> 8),
                                       static_cast<std::uint8_t>(peerCall),
                                       static_cast<std::uint8_t>(timestamp >> 24),
                                       static_cast<std::uint8_t>(timestamp >> 16),
                                       static_cast<std::uint8_t>(timestamp >> 8),
                                       static_cast<std::uint8_t>(timestamp),
                                       call.outSequence,
                                       call.inSequence,
                                       kIaxType,
                                       subclass};
    frame.insert(frame.end(), ies.begin(), ies.end());
    if (counted) ++call.outSequence;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(toPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace IaxTest
