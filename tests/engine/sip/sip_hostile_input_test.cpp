#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/manager_harness.h"
#include "support/sip_wire.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> Seeds(std::uint16_t port) {
    const std::string target = "sip:alice@127.0.0.1:" + std::to_string(port);
    const std::string common =
        "Via: SIP/2.0/UDP 127.0.0.1:5999;branch=z9hG4bKhostile\r\n"
        "From: \"Mallory\" <sip:mallory@127.0.0.1>;tag=m1\r\n"
        "To: <" +
        target + ">\r\nCall-ID: hostile@127.0.0.1\r\nMax-Forwards: 70\r\n";
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio 5004 RTP/AVP 0 8 101\r\na=rtpmap:101 telephone-event/8000\r\n";
    return {
        "INVITE " + target + " SIP/2.0\r\n" + common +
            "CSeq: 1 INVITE\r\nContact: <sip:mallory@127.0.0.1:5999>\r\n"
            "Content-Type: application/sdp\r\nContent-Length: " +
            std::to_string(sdp.size()) + "\r\n\r\n" + sdp,
        "REGISTER sip:127.0.0.1 SIP/2.0\r\n" + common +
            "CSeq: 2 REGISTER\r\nContact: <sip:mallory@127.0.0.1:5999>\r\nExpires: 60\r\n"
            "Content-Length: 0\r\n\r\n",
        "MESSAGE " + target + " SIP/2.0\r\n" + common +
            "CSeq: 3 MESSAGE\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello",
        "SUBSCRIBE " + target + " SIP/2.0\r\n" + common +
            "CSeq: 4 SUBSCRIBE\r\nEvent: presence\r\nExpires: 60\r\n"
            "Contact: <sip:mallory@127.0.0.1:5999>\r\nContent-Length: 0\r\n\r\n",
        "NOTIFY " + target + " SIP/2.0\r\n" + common +
            "CSeq: 5 NOTIFY\r\nEvent: refer\r\nSubscription-State: active\r\n"
            "Content-Type: message/sipfrag\r\nContent-Length: 16\r\n\r\nSIP/2.0 200 OK\r\n",
        "REFER " + target + " SIP/2.0\r\n" + common +
            "CSeq: 6 REFER\r\nRefer-To: <sip:bob@127.0.0.1>\r\n"
            "Contact: <sip:mallory@127.0.0.1:5999>\r\nContent-Length: 0\r\n\r\n",
        "BYE " + target + " SIP/2.0\r\n" + common + "CSeq: 7 BYE\r\nContent-Length: 0\r\n\r\n",
        "SIP/2.0 200 OK\r\n" + common + "CSeq: 8 INVITE\r\nContent-Length: 0\r\n\r\n",
    };
}

std::string Mutate(const std::string& seed, std::mt19937& random) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const std::size_t at = random() % text.size();
        switch (random() % 7) {
            case 0:  // flip a byte
                text[at] = static_cast<char>(random());
                break;
            case 1:  // cut the message short
                text.resize(at);
                break;
            case 2:  // repeat a stretch, e.g. a header many times
                text.insert(at, text.substr(at, random() % 200), 0, std::string::npos);
                break;
            case 3:  // claim a body far longer than sent
                text.insert(at, "\r\nContent-Length: 4294967295");
                break;
            case 4:  // delete a stretch
                text.erase(at, random() % 40);
                break;
            case 5:  // stray separators and quotes
                text.insert(at, std::string(1 + random() % 3, "\"<>;,:@\r\n\0"[random() % 11]));
                break;
            default:  // a huge header value
                text.insert(at, std::string(1000 + random() % 3000, 'a'));
                break;
        }
    }
    return text;
}

TEST(SipHostileInputTest, MutatedRequestsNeitherCrashNorSilenceTheStack) {
    ManagerHarness engine;
    ASSERT_TRUE(engine.manager().running());
    const auto port = static_cast<std::uint16_t>(engine.manager().sipPort());
    // A registered-looking user, so that requests addressed to it reach the
    // code that looks users up.
    ASSERT_GE(engine.AddUser("alice", "pw", "127.0.0.1:9"), 0);

    std::mt19937 random(20261216);
    const auto seeds = Seeds(port);
    int sent = 0;
    for (int round = 0; round < 60; ++round) {
        for (const auto& seed : seeds) {
            SendUdp(port, Mutate(seed, random));
            ++sent;
        }
        // Unmutated ones too, mixed in, so that whole transactions start.
        SendUdp(port, seeds[random() % seeds.size()]);
        ++sent;
        if (round % 10 == 0) {
            engine.CountOver("GeneralFailure", 1ms);
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_GE(sent, 500);
    // The backlog takes the stack a moment; after it, it must answer again.
    bool answered = false;
    for (int probe = 0; probe < 20 && !answered; ++probe) answered = AnswersOptions(port, 500ms);
    EXPECT_TRUE(answered) << "the stack stopped answering";
    EXPECT_FALSE(engine.WaitFor("GeneralFailure", 100ms));
}

}  // namespace
