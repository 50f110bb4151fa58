// The flat interface over the process-wide endpoint, against a second layer.
#include "iax_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "iax_frame.h"
#include "iax_protocol.h"
#include "layer_endpoint.h"
#include "rsa_test_key.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kBasePort = 45000;

std::vector<std::string> logged;

// Waits for the next event of the flat interface's endpoint, keeping the
// other endpoint running.
iax_event* NextEvent(IaxTest::LayerEndpoint& other) {
    for (int round = 0; round < 200; ++round) {
        if (iax_event* event = iax2_get_event(0)) return event;
        other.Pump();
        std::this_thread::sleep_for(5ms);
    }
    return nullptr;
}

class IaxApiTest : public ::testing::Test {
  protected:
    void TearDown() override { iax2_shutdown(); }
};

TEST_F(IaxApiTest, EveryEntryRefusesWhatItCannotUse) {
    using Iax::Status;
    EXPECT_EQ(iax_session_new(), nullptr) << "not running";
    EXPECT_EQ(iax2_get_event(0), nullptr);
    EXPECT_EQ(iax_init(-1), std::nullopt);
    EXPECT_EQ(iax_init(70000), std::nullopt);
    EXPECT_EQ(iax_init(kBasePort, "::1"), std::nullopt) << "IPv4 only";
    EXPECT_EQ(iax_init(kBasePort, "localhost"), std::nullopt) << "an address, not a name";
    const std::optional<std::uint16_t> port = iax_init(kBasePort, "127.0.0.1");
    ASSERT_TRUE(port.has_value());
    ASSERT_GE(*port, kBasePort);
    iax_session* session = iax_session_new();
    ASSERT_NE(session, nullptr);
    Iax::Session foreign(9);
    const unsigned char key[16] = {};

    const struct {
        const char* what;
        Status answer;
        Status expected;
    } refusals[] = {
        {"call without a session", iax_call(nullptr, "1", "n", "127.0.0.1/1", 4, 4),
         Status::kNoSession},
        {"call on another layer's session", iax_call(&foreign, "1", "n", "127.0.0.1/1", 4, 4),
         Status::kNoSession},
        {"call to nowhere", iax_call(session, "1", "n", nullptr, 4, 4), Status::kInvalidArgument},
        {"call to a port out of range", iax_call(session, "1", "n", "127.0.0.1:99999/1", 4, 4),
         Status::kInvalidArgument},
        {"register without a user", iax_register(session, "127.0.0.1", nullptr, "s", 60),
         Status::kInvalidArgument},
        {"register for no time", iax_register(session, "127.0.0.1", "u", "s", 0),
         Status::kInvalidArgument},
        {"register a user too long",
         iax_register(session, "127.0.0.1", std::string(80, 'u').c_str(), "s", 60),
         Status::kInvalidArgument},
        {"voice without data", iax2_send_voice(session, 4, nullptr, 160, 160),
         Status::kInvalidArgument},
        {"a digit with no peer yet", iax2_send_dtmf(session, '5'), Status::kNoSession},
        {"no text", iax2_send_text(session, nullptr), Status::kInvalidArgument},
        {"an unknown method", iax2_auth_request(session, 8, "s", 0), Status::kInvalidArgument},
        {"no keys", iax2_set_encryption(session, nullptr, nullptr, 128), Status::kInvalidArgument},
        {"256-bit keys", iax2_set_encryption(session, key, key, 256), Status::kInvalidArgument},
        {"a key that does not parse", iax2_set_local_rsa_key(session, "no key"),
         Status::kInvalidArgument},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(refusal.answer, refusal.expected) << refusal.what;
    EXPECT_EQ(iax2_rsa_sign(session, "challenge"), "");
    EXPECT_FALSE(iax2_check_signature_bin(session, "challenge", {1, 2})) << "no peer key";
    iax2_destroy_session(session);
    EXPECT_EQ(iax2_hangup(session, "gone", 16), Status::kNoSession) << "a destroyed session";
    iax_event_free(nullptr);
}

TEST_F(IaxApiTest, ACallThroughTheFlatInterface) {
    IaxTest::LayerEndpoint callee(kBasePort + 10);
    ASSERT_GE(iax_init(kBasePort + 20).value_or(0), kBasePort + 20);
    iax2_set_log_sink([](const char* line) { logged.emplace_back(line); });
    iax_session* session = iax_session_new();
    const std::string destination = "127.0.0.1:" + std::to_string(callee.Port()) + "/200";
    ASSERT_EQ(iax_call(session, "100", "Caller", destination.c_str(), 4, 6), Iax::Status::kOk);
    const auto connect = callee.WaitFor(Iax::kEventConnect, 2s);
    ASSERT_NE(connect, nullptr);
    ASSERT_EQ(callee.layer().Accept(connect->session, 4), Iax::Status::kOk);

    iax_event* accepted = NextEvent(callee);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->type, Iax::kEventAccept);
    EXPECT_EQ(accepted->session, session);
    EXPECT_EQ(accepted->format, 4u);
    iax_event_free(accepted);

    const std::vector<unsigned char> voice(160, 0x33);
    ASSERT_EQ(iax2_send_voice(session, 4, voice.data(), 160, 160), Iax::Status::kOk);
    ASSERT_EQ(iax2_send_dtmf(session, '#'), Iax::Status::kOk);
    ASSERT_EQ(iax2_ping(session), Iax::Status::kOk);
    const auto heard = callee.WaitFor(Iax::kEventVoice, 2s);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->data.size(), 160u);
    const auto digit = callee.WaitFor(Iax::kEventDtmf, 2s);
    ASSERT_NE(digit, nullptr);
    EXPECT_EQ(digit->subclass, static_cast<std::uint32_t>('#'));
    iax_event* pong = NextEvent(callee);
    ASSERT_NE(pong, nullptr);
    EXPECT_EQ(pong->type, Iax::kEventPong);
    iax_event_free(pong);

    // A peer's element of the wrong size is skipped and logged.
    callee.layer().SendIax(connect->session, Iax::kQuelch, Iax::IeWriter().U8(Iax::kIeRefresh, 1));
    iax_event* quelch = NextEvent(callee);
    ASSERT_NE(quelch, nullptr);
    EXPECT_EQ(quelch->type, Iax::kEventQuelch);
    EXPECT_FALSE(quelch->ies.Has(Iax::kIeRefresh));
    iax_event_free(quelch);
    EXPECT_EQ(logged, std::vector<std::string>{"Expecting refresh to be 2 bytes long but was 1\n"});
    iax2_set_log_sink(nullptr);

    ASSERT_EQ(iax2_hangup(session, "User call hangup", 0), Iax::Status::kOk);
    iax2_destroy_session(session);
    const auto hangup = callee.WaitFor(Iax::kEventHangup, 2s);
    ASSERT_NE(hangup, nullptr);
    EXPECT_FALSE(hangup->ies.Has(Iax::kIeCauseCode)) << "cause 0 is not sent";
}

TEST_F(IaxApiTest, EncryptionAndSignatureHelpers) {
    ASSERT_GE(iax_init(kBasePort + 30).value_or(0), kBasePort + 30);
    iax_session* session = iax_session_new();
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(iax2_set_enc_on(session), Iax::Status::kNoSession) << "no keys yet";
    ASSERT_EQ(iax2_set_encryption(session, key, key, 128), Iax::Status::kOk);
    EXPECT_EQ(iax2_set_enc_on(session), Iax::Status::kOk);
    Iax::FullFrameHeader header{
        .sourceCall = 5, .destinationCall = 6, .type = Iax::kIaxControl, .subclass = Iax::kPing};
    const std::vector<std::uint8_t> full = Iax::EncodeFullFrame(header, {});
    const std::vector<std::uint8_t> mini =
        Iax::EncodeMiniFrame(5, 1, std::vector<std::uint8_t>(33, 7));
    for (const auto& frame : {full, mini}) {
        std::vector<std::uint8_t> datagram = frame;
        ASSERT_EQ(iax2_encrypt_frame(session, datagram), Iax::Status::kOk);
        EXPECT_NE(datagram, frame);
        ASSERT_EQ(iax2_decrypt_frame(session, datagram), Iax::Status::kOk);
        EXPECT_EQ(datagram, frame);
    }
    const IaxTest::RsaTestKey rsaKey = IaxTest::MakeRsaKey();
    ASSERT_EQ(iax2_set_local_rsa_key(session, rsaKey.privatePem.c_str()), Iax::Status::kOk);
    ASSERT_EQ(iax2_set_peer_rsa_key(session, rsaKey.publicPem.c_str()), Iax::Status::kOk);
    const std::string signature = iax2_rsa_sign(session, "314159265");
    EXPECT_TRUE(iax2_rsa_verify(session, "314159265", signature));
    EXPECT_FALSE(iax2_rsa_verify(session, "314159266", signature));
    EXPECT_FALSE(iax2_rsa_verify(session, "314159265", "@@@@")) << "not Base64";
    EXPECT_TRUE(
        iax2_check_signature_bin(session, "314159265", iax2_sign_bin(session, "314159265")));

    EXPECT_EQ(iax2_base64decode(iax2_base64encode({0, 1, 2, 250})),
              (std::vector<std::uint8_t>{0, 1, 2, 250}));
    EXPECT_EQ(iax2_base64decode("@@@@"), std::nullopt);
}

}  // namespace
