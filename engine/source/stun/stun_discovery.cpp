#include "stun_discovery.h"

namespace {

constexpr int kDone = 6;

StunDiscovery::Request RequestOf(int step) {
    using Target = StunDiscovery::Target;
    switch (step) {
        case 2:
        case 3:
            return {Target::Server, true, true};
        case 4:
            return {Target::OtherAddress, false, false};
        case 5:
            return {Target::Server, false, true};
        default:
            return {Target::Server, false, false};
    }
}

}  // namespace

StunDiscovery::Request StunDiscovery::start() {
    step_ = 1;
    firstMapped_ = {};
    changed_.reset();
    return RequestOf(step_);
}

StunDiscovery::Outcome StunDiscovery::advance(int step) {
    step_ = step;
    return {RequestOf(step), std::nullopt};
}

StunDiscovery::Outcome StunDiscovery::finish(StunNetworkType type) {
    step_ = kDone;
    return {std::nullopt, type};
}

StunDiscovery::Outcome StunDiscovery::onResponse(const StunEndpoint& mapped,
                                                 const std::optional<StunEndpoint>& changed,
                                                 const StunEndpoint& local) {
    switch (step_) {
        case 1:
            // Without the server's other address no change test means anything.
            if (!changed) {
                return finish(StunNetworkType::Unknown);
            }
            firstMapped_ = mapped;
            changed_ = changed;
            return advance(mapped == local ? 2 : 3);
        case 2:
            return finish(StunNetworkType::Open);
        case 3:
            return finish(StunNetworkType::FullCone);
        case 4:
            // A symmetric NAT often keeps the address and changes only the
            // port, so the whole pair decides.
            return mapped == firstMapped_ ? advance(5) : finish(StunNetworkType::Symmetric);
        case 5:
            return finish(StunNetworkType::RestrictedCone);
        default:
            return finish(StunNetworkType::Unknown);
    }
}

StunDiscovery::Outcome StunDiscovery::onTimeout() {
    switch (step_) {
        case 1:
            return finish(StunNetworkType::Blocked);
        case 2:
            return finish(StunNetworkType::SymmetricFirewall);
        case 3:
            return advance(4);
        case 5:
            return finish(StunNetworkType::PortRestrictedCone);
        default:
            return finish(StunNetworkType::Unknown);
    }
}
