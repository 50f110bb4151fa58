#include "stun_port_mapping.h"

#include <array>

#include "engine_log.h"

namespace {
constexpr std::size_t kDatagramLimit = 2048;
// A flood on the port must not hold the poll (and the server list's lock).
constexpr int kReadsPerPoll = 64;
}  // namespace

std::unique_ptr<StunPortMapping> StunPortMapping::Open(std::uint16_t localPort,
                                                       const StunEndpoint& server,
                                                       const Requester& requester,
                                                       std::int64_t nowMs) {
    auto socket = StunSocket::Open(0, localPort);
    if (!socket) {
        EngineLog::Write("source/stun_server: AddStunPort: cannot bind port %u\n", localPort);
        return nullptr;
    }
    std::unique_ptr<StunPortMapping> mapping(
        new StunPortMapping(std::move(socket), localPort, server, requester));
    EngineLog::Write("source/stun_server: AddStunPort: added port %u for server %s\n", localPort,
                     server.text().c_str());
    if (!mapping->ask(nowMs)) {
        return nullptr;
    }
    return mapping;
}

StunPortMapping::StunPortMapping(std::unique_ptr<StunSocket> socket, std::uint16_t localPort,
                                 const StunEndpoint& server, const Requester& requester)
    : socket_(std::move(socket)), localPort_(localPort), server_(server), requester_(requester) {}

bool StunPortMapping::ask(std::int64_t nowMs) {
    request_.emplace(server_, server_, false, false, nowMs);
    return socket_->send(server_, request_->request());
}

void StunPortMapping::readAnswers(std::int64_t nowMs) {
    std::array<std::uint8_t, kDatagramLimit> buffer;
    StunEndpoint from;
    for (int reads = 0; reads < kReadsPerPoll; ++reads) {
        const auto size = socket_->receive(buffer, from);
        if (!size) {
            break;
        }
        if (!request_ || *size > buffer.size()) {
            continue;
        }
        const auto response = StunMessage::ParseBindingResponse(std::span(buffer).first(*size));
        if (!response || !request_->accepts(*response, from)) {
            continue;
        }
        request_.reset();
        mapped_ = response->mapped;
        resolvedAtMs_ = nowMs;
        EngineLog::Write(
            "source/stun_server: PollStunPort: successfully resolved port %u on server %s to %s\n",
            localPort_, server_.text().c_str(), mapped_->text().c_str());
    }
}

StunPortMapping::Progress StunPortMapping::poll(std::int64_t nowMs, std::int64_t refreshPeriodMs) {
    if (failed_) {
        return Progress::Failed;
    }
    readAnswers(nowMs);
    if (request_) {
        if (request_->timedOut(nowMs)) {
            EngineLog::Write("source/stun_server: PollStunPort: resolving of port %u failed\n",
                             localPort_);
            failed_ = true;
            return Progress::Failed;
        }
        if (request_->resendDue(nowMs)) {
            socket_->send(server_, request_->request());
        }
    } else if (nowMs >= resolvedAtMs_ + refreshPeriodMs) {
        // Asking again keeps the binding in the NAT alive; the last mapping
        // stays valid meanwhile.
        ask(nowMs);
    }
    return mapped_ ? Progress::Resolved : Progress::Waiting;
}
