#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Writes the engine's SDP (offer or answer) from its fixed template. Peers
// and our own negotiation read this text, so its form is part of what we
// speak: v, o, s, c, t, one audio m= line, one rtpmap per codec and the
// fmtp lines of telephone-event and iLBC, nothing else. Pure text; callable
// from any thread.
class SdpBuilder {
  public:
    struct Input {
        std::string userName;             // o= user name, see OriginUserName
        std::string sessionName;          // s= line
        std::uint32_t originAddress = 0;  // IPv4, first octet most significant
        std::uint32_t connectionAddress = 0;
        std::uint16_t port = 0;
        std::vector<int> codecs;  // codec ids in offer order, duplicates kept
        std::int32_t sessionId = 0;
        std::int32_t version = 0;
    };

    struct OriginNumbers {
        std::int32_t sessionId;
        std::int32_t version;
    };

    static std::string Build(const Input& input);

    // Session id and version as the engine has always made them: t * r / 32767
    // in wrapping 32-bit arithmetic, r drawn from a generator seeded with t.
    static OriginNumbers DrawOriginNumbers(std::time_t now);
    static std::int32_t OriginNumber(std::int64_t seconds, std::int32_t random);

    // The o= line's number form: the value widened with its sign to 64 bits,
    // written as its upper 32 bits immediately followed by its lower 32 bits.
    static std::string FormatOriginNumber(std::int32_t value);

    static std::string DottedQuad(std::uint32_t address);

    // The user name as the o= line carries it: without blanks, "-" when
    // nothing is left.
    static std::string OriginUserName(const std::string& configured);
};
