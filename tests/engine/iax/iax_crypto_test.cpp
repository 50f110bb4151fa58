#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "iax_authentication.h"
#include "iax_base64.h"
#include "iax_cipher.h"
#include "iax_frame.h"
#include "iax_protocol.h"
#include "iax_rsa_key.h"
#include "rsa_test_key.h"

namespace Iax {
namespace {

using Bytes = std::vector<std::uint8_t>;

using IaxTest::MakeRsaKey;

std::span<const std::uint8_t> Span(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(IaxAuthentication, TheOfferedMethodsChooseTheAnswer) {
    struct Case {
        std::uint16_t methods;
        AuthReply reply;
    };
    const Case cases[] = {
        {kAuthPlaintext, AuthReply::kPassword},
        {kAuthMd5, AuthReply::kMd5},
        {kAuthMd5 | kAuthPlaintext, AuthReply::kMd5},
        {kAuthPlaintext | kAuthMd5 | kAuthRsa, AuthReply::kMd5},
        {kAuthRsa, AuthReply::kRsa},
        {kAuthMd5 | kAuthRsa, AuthReply::kNone},
        {kAuthPlaintext | kAuthRsa, AuthReply::kNone},
        {0, AuthReply::kNone},
        {0x10, AuthReply::kNone},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(c.methods);
        EXPECT_EQ(ChooseAuthReply(c.methods), c.reply);
    }
}

TEST(IaxAuthentication, AnswersVerifyOnlyWithTheRightSecretOrKey) {
    const IaxTest::RsaTestKey pair = MakeRsaKey();
    const auto local = RsaKey::FromPrivatePem(pair.privatePem);
    const auto peer = RsaKey::FromPublicPem(pair.publicPem);
    const auto stranger = RsaKey::FromPublicPem(MakeRsaKey().publicPem);
    ASSERT_TRUE(local && peer && stranger);
    EXPECT_EQ(RsaKey::FromPublicPem(pair.privatePem), nullptr);
    EXPECT_EQ(RsaKey::FromPrivatePem("not a key"), nullptr);

    EXPECT_EQ(Md5Response("214748364", "secret"), "06ce0e2cb100ccb7fd2d47a290780571");
    for (const std::uint16_t methods : {kAuthPlaintext, kAuthMd5, kAuthRsa}) {
        SCOPED_TRACE(methods);
        IeWriter answer;
        ASSERT_TRUE(AddAuthReply(answer, methods, "214748364", "secret", local.get()));
        Ies ies;
        ASSERT_TRUE(ies.Parse(answer.Data()));
        EXPECT_TRUE(VerifyAuthReply(ies, methods, "214748364", "secret", peer.get()));
        if (methods != kAuthPlaintext) {
            EXPECT_FALSE(VerifyAuthReply(ies, methods, "214748365", "secret", peer.get()));
        }
        if (methods != kAuthRsa) {
            EXPECT_FALSE(VerifyAuthReply(ies, methods, "214748364", "Secret", peer.get()));
        } else {
            EXPECT_FALSE(VerifyAuthReply(ies, methods, "214748364", "secret", stranger.get()));
        }
        // An answer by a method that was not offered does not count.
        EXPECT_FALSE(VerifyAuthReply(ies, kAuthRsa + kAuthMd5 + kAuthPlaintext - methods,
                                     "214748364", "secret", peer.get()));
    }
    IeWriter none;
    EXPECT_FALSE(AddAuthReply(none, kAuthRsa, "c", "s", nullptr));
    EXPECT_FALSE(AddAuthReply(none, kAuthRsa | kAuthMd5, "c", "s", local.get()));
    const auto large = RsaKey::FromPrivatePem(MakeRsaKey(2048).privatePem);
    EXPECT_FALSE(AddAuthReply(none, kAuthRsa, "c", "s", large.get()))
        << "its signature would be cut";
    EXPECT_TRUE(none.Data().empty());
}

TEST(IaxBase64, RoundTripsAndRefusesNonsense) {
    for (const std::string& text :
         std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
        SCOPED_TRACE(text);
        Bytes back;
        ASSERT_TRUE(Base64Decode(Base64Encode(Span(text)), back));
        EXPECT_EQ(std::string(back.begin(), back.end()), text);
    }
    Bytes out;
    EXPECT_EQ(Base64Encode(Span("abcd")), "YWJjZA==");
    EXPECT_FALSE(Base64Decode("YWJ", out));
    EXPECT_FALSE(Base64Decode("Y!Jj", out));
}

class IaxCipherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const Cipher::Key key = EncryptionKey("challenge", "secret");
        ASSERT_TRUE(sender.SetEncryptKey(key));
        ASSERT_TRUE(receiver.SetDecryptKey(key));
    }
    Cipher sender;
    Cipher receiver;
};

TEST_F(IaxCipherTest, FramesOfEveryLengthComeBackWhole) {
    for (const bool full : {true, false}) {
        for (std::size_t length = 0; length < 40; ++length) {
            SCOPED_TRACE(std::to_string(full) + "/" + std::to_string(length));
            const std::size_t clear = full ? 4 : 2;
            const std::size_t header = full ? kFullHeaderBytes : kMiniHeaderBytes;
            Bytes frame(header + length);
            for (std::size_t i = 0; i < frame.size(); ++i)
                frame[i] = static_cast<std::uint8_t>(i * 7);
            Bytes encrypted = frame;
            ASSERT_TRUE(sender.Encrypt(encrypted, clear));
            EXPECT_EQ((encrypted.size() - clear) % 16, 0u);
            EXPECT_GE(encrypted.size() - frame.size(), 16u);
            EXPECT_LE(encrypted.size() - frame.size(), 31u);
            EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + static_cast<long>(clear),
                                   encrypted.begin()));
            Bytes plain;
            ASSERT_TRUE(receiver.Decrypt(encrypted, clear, header - clear, plain));
            EXPECT_EQ(plain, frame);
        }
    }
}

TEST_F(IaxCipherTest, TheSameFrameNeverEncryptsTheSameWayTwice) {
    const Bytes frame(20, 0x42);
    Bytes first = frame;
    Bytes second = frame;
    ASSERT_TRUE(sender.Encrypt(first, 4));
    ASSERT_TRUE(sender.Encrypt(second, 4));
    EXPECT_NE(first, second);
}

TEST_F(IaxCipherTest, MalformedCiphertextIsRefused) {
    Bytes good(12, 1);
    ASSERT_TRUE(sender.Encrypt(good, 4));
    Bytes plain;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"clear part only", Bytes(good.begin(), good.begin() + 4)},
        {"one block", Bytes(good.begin(), good.begin() + 20)},
        {"not whole blocks", Bytes(good.begin(), good.end() - 1)},
        {"no bytes", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(receiver.Decrypt(c.bytes, 4, 8, plain));
    }
    Cipher stranger;
    ASSERT_TRUE(stranger.SetDecryptKey(EncryptionKey("challenge", "other")));
    // A wrong key gives garbage or a refusal, never the frame.
    if (stranger.Decrypt(good, 4, 8, plain)) {
        EXPECT_NE(plain, Bytes(12, 1));
    }
    Cipher keyless;
    EXPECT_FALSE(keyless.Decrypt(good, 4, 8, plain));
    Bytes frame(12, 1);
    EXPECT_FALSE(keyless.Encrypt(frame, 4));
}

}  // namespace
}  // namespace Iax
