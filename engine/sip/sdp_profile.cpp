#include "sdp_profile.h"

#include <ctime>

#include "sdp_builder.h"

void SdpProfile::addCodec(std::int32_t codec) {
    const std::lock_guard lock(mutex_);
    globalCodecs_.push_back(codec);
}

void SdpProfile::clearCodecs() {
    const std::lock_guard lock(mutex_);
    globalCodecs_.clear();
}

void SdpProfile::setText(Text which, const std::string& text) {
    const std::lock_guard lock(mutex_);
    switch (which) {
        case Text::SessionName:
            sessionName_ = text;
            break;
        case Text::Username:
            userName_ = text;
            break;
        case Text::Url:
            url_ = text;
            break;
        case Text::Email:
            email_ = text;
            break;
    }
}

void SdpProfile::setAddress(Address which, std::uint32_t address) {
    const std::lock_guard lock(mutex_);
    (which == Address::Origin ? originAddress_ : connectionAddress_) = address;
}

std::string SdpProfile::Build(std::uint16_t port, std::vector<std::int32_t> codecs,
                              bool hold) const {
    std::uint32_t origin = 0;
    std::uint32_t connection = 0;
    {
        const std::lock_guard lock(mutex_);
        origin = originAddress_;
        connection = hold ? 0 : connectionAddress_;
    }
    return Compose(origin, connection, port, std::move(codecs));
}

std::string SdpProfile::Build(std::uint16_t port, const std::optional<StunEndpoint>& mapped,
                              std::vector<std::int32_t> codecs, bool hold) const {
    if (!mapped) return Build(port, std::move(codecs), hold);
    return Compose(mapped->address, hold ? 0 : mapped->address, mapped->port, std::move(codecs));
}

std::string SdpProfile::Compose(std::uint32_t origin, std::uint32_t connection, std::uint16_t port,
                                std::vector<std::int32_t> codecs) const {
    SdpBuilder::Input input;
    {
        const std::lock_guard lock(mutex_);
        if (codecs.empty()) codecs = globalCodecs_;
        input.userName = userName_;
        input.sessionName = sessionName_;
    }
    input.originAddress = origin;
    input.connectionAddress = connection;
    input.port = port;
    input.codecs = std::move(codecs);
    const auto numbers = SdpBuilder::DrawOriginNumbers(std::time(nullptr));
    input.sessionId = numbers.sessionId;
    input.version = numbers.version;
    return SdpBuilder::Build(input);
}
