#include "sip_nat_traversal.h"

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
        return context_.users.with(userId, [](SipUser&) { return 0; }) == 0;
    };
    servers_ = std::make_unique<StunServerList>(std::move(environment));
}

void SipNatTraversal::Attach(int socketFd) {
    channel_->Attach(StunSocket::Adopt(socketFd));
}

void SipNatTraversal::Poll() {
    servers_->poll();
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
