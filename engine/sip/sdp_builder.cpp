#include "sdp_builder.h"

#include <random>

#include "sdp_payloads.h"

std::string SdpBuilder::Build(const Input& input) {
    std::string text;
    text.reserve(256 + input.codecs.size() * 32);
    text += "v=0\r\n";
    text += "o=" + OriginUserName(input.userName) + " " + FormatOriginNumber(input.sessionId) +
            " " + FormatOriginNumber(input.version) + " IN IP4 " + DottedQuad(input.originAddress) +
            "\r\n";
    text += "s=" + input.sessionName + "\r\n";
    text += "c=IN IP4 " + DottedQuad(input.connectionAddress) + "\r\n";
    text += "t=0 0\r\n";

    // Ids outside the codec table (or its empty placeholder) have no payload
    // to announce and are left out rather than written as a bogus format.
    std::vector<SdpPayload> payloads;
    for (int codec : input.codecs) {
        auto payload = SdpPayloads::ForCodec(codec);
        if (payload && !payload->encodingName.empty()) payloads.push_back(*payload);
    }

    text += "m=audio " + std::to_string(input.port) + " RTP/AVP";
    for (const auto& payload : payloads) text += " " + std::to_string(payload.payloadType);
    text += "\r\n";
    for (const auto& payload : payloads) {
        const std::string pt = std::to_string(payload.payloadType);
        text += "a=rtpmap:" + pt + " " + std::string(payload.encodingName) + "/" +
                std::to_string(payload.clockRate) + "\r\n";
        if (payload.encodingName == "telephone-event") text += "a=fmtp:" + pt + "  0-15\r\n";
        if (!payload.parameters.empty()) text += "a=fmtp:" + pt + " " + payload.parameters + "\r\n";
    }
    return text;
}

std::string SdpBuilder::OriginUserName(const std::string& configured) {
    // The o= fields are split at blanks, and an empty one leaves the line
    // short: either way no parser, ours included, reads the SDP, and every
    // call would fail once answered. "-" is RFC 4566's "no user id".
    std::string name;
    for (char c : configured) {
        if (c != ' ' && c != '\t') name += c;
    }
    return name.empty() ? "-" : name;
}

SdpBuilder::OriginNumbers SdpBuilder::DrawOriginNumbers(std::time_t now) {
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(now));
    std::uniform_int_distribution<std::int32_t> draw(0, 32767);
    const std::int32_t sessionId = OriginNumber(now, draw(generator));
    const std::int32_t version = OriginNumber(now, draw(generator));
    return {sessionId, version};
}

std::int32_t SdpBuilder::OriginNumber(std::int64_t seconds, std::int32_t random) {
    const auto product = static_cast<std::uint32_t>(seconds) * static_cast<std::uint32_t>(random);
    return static_cast<std::int32_t>(product) / 32767;
}

std::string SdpBuilder::FormatOriginNumber(std::int32_t value) {
    const auto wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    return std::to_string(wide >> 32) + std::to_string(wide & 0xffffffffu);
}

std::string SdpBuilder::DottedQuad(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}
