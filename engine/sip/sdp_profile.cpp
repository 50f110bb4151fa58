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
    SdpBuilder::Input input;
    {
        const std::lock_guard lock(mutex_);
        if (codecs.empty()) codecs = globalCodecs_;
        input.userName = userName_;
        input.sessionName = sessionName_;
        input.originAddress = originAddress_;
        input.connectionAddress = hold ? 0 : connectionAddress_;
    }
    input.port = port;
    input.codecs = std::move(codecs);
    const auto numbers = SdpBuilder::DrawOriginNumbers(std::time(nullptr));
    input.sessionId = numbers.sessionId;
    input.version = numbers.version;
    return SdpBuilder::Build(input);
}
