#include "sip_nat_traversal.h"

#include "appl_events.h"
#include "sdp_payloads.h"
#include "stun_socket.h"

SipNatTraversal::SipNatTraversal(SipCallContext& context, std::shared_ptr<ApplEventQueue> events)
    : context_(context) {
    auto channel = std::make_unique<SipStunChannel>();
    channel_ = channel.get();
    StunServerList::Environment environment;
    environment.events = std::move(events);
    environment.channel = std::move(channel);
    environment.takePort = [this] { return context_.factory.TakePort(); };
    environment.returnPort = [this](std::uint16_t port) { context_.factory.ReturnPort(port); };
    environment.userKnown = [this](std::int32_t userId) {
        return context_.users.with(userId, [](SipUser&) { return Result::Ok; }) == Result::Ok;
    };
    environment.callPortMapped = [this](std::int32_t callId, std::optional<StunEndpoint> mapped) {
        OnCallPortMapped(callId, mapped);
    };
    servers_ = std::make_unique<StunServerList>(std::move(environment));
}

void SipNatTraversal::Attach(int socketFd) {
    channel_->Attach(StunSocket::Adopt(socketFd));
}

bool SipNatTraversal::Poll() {
    return servers_->poll();
}

void SipNatTraversal::Deliver(std::span<const std::uint8_t> datagram, const sockaddr_in& from) {
    channel_->Deliver(datagram, {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)});
}

void SipNatTraversal::AddPublicContact(std::int32_t userId, SipUser::Profile& profile) const {
    if (const auto mapped = servers_->userMapping(userId)) {
        profile.contact = "<sip:" + profile.contactUser + "@" + mapped->text() + ">";
    }
}

std::optional<std::pair<std::uint16_t, StunEndpoint>> SipNatTraversal::TakeMappedPort(
    std::int32_t userId) {
    return servers_->takeMappedPort(userId);
}

void SipNatTraversal::ForgetUser(std::int32_t userId) {
    servers_->forgetUser(userId);
}

bool SipNatTraversal::DeferAnnouncement(std::int32_t callId, std::int32_t userId,
                                        std::uint16_t port, const std::string& caller,
                                        std::int32_t codec) {
    {
        const std::lock_guard lock(mutex_);
        waiting_[callId] = {userId, caller, codec};
    }
    if (servers_->mapCallPort(userId, callId, port)) return true;
    const std::lock_guard lock(mutex_);
    waiting_.erase(callId);
    return false;
}

void SipNatTraversal::OnCallPortMapped(std::int32_t callId,
                                       const std::optional<StunEndpoint>& mapped) {
    Announcement announcement;
    {
        const std::lock_guard lock(mutex_);
        const auto waiting = waiting_.find(callId);
        if (waiting == waiting_.end()) return;
        announcement = std::move(waiting->second);
        waiting_.erase(waiting);
    }
    // A failed mapping lets the call go ahead on the local address.
    const Result known = context_.calls.with(callId, [&](SipCall& call) {
        if (mapped) {
            call.setMapped(*mapped);
            call.SetLocalSdp(context_.sdp.Build(
                call.rtpPort(), call.mapped(), {announcement.codec, SdpPayloads::kTelephoneEvent}));
        }
        return Result::Ok;
    });
    if (known != Result::Ok) return;
    context_.Post(ApplEvents::CallCreated(callId, announcement.userId, announcement.caller));
    context_.Post(ApplEvents::CallCodecNegotiated(callId, announcement.codec));
}

std::optional<StunEndpoint> SipNatTraversal::EndCallMapping(std::int32_t callId) {
    return servers_->releaseCallPort(callId);
}

bool SipNatTraversal::ForgetCall(std::int32_t callId) {
    servers_->releaseCallPort(callId);
    const std::lock_guard lock(mutex_);
    return waiting_.erase(callId) != 0;
}
