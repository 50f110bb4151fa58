// Ciphers and digests checked against the openssl command-line tool, random
// keys, and the tone generators.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ringova_engine.h"

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while (pipe && (got = fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0) {
        output.append(chunk.data(), got);
    }
    return output;
}

std::string hex(const uint8_t* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        std::array<char, 3> pair{};
        std::snprintf(pair.data(), pair.size(), "%02x", bytes[i]);
        text += pair.data();
    }
    return text;
}

class UtilityExports : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ringova-cipher-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        for (std::size_t i = 0; i < key_.size(); ++i) {
            key_[i] = static_cast<uint8_t>(0xA0 + i * 7);
        }
    }
    void TearDown() override { fs::remove_all(directory_); }

    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const fs::path path = directory_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // What the openssl tool makes of the zero-padded plain text.
    std::string opensslCipherText(const std::vector<uint8_t>& plain, int keySizeIndex) const {
        std::vector<uint8_t> padded = plain;
        padded.resize((plain.size() + 15) / 16 * 16, 0);
        const fs::path input = write("plain.bin", padded);
        const int bits = 128 + 64 * keySizeIndex;
        return run("openssl enc -aes-" + std::to_string(bits) + "-cbc -nopad -base64 -K " +
                   hex(key_.data(), static_cast<std::size_t>(bits / 8)) + " -iv " +
                   std::string(32, '0') + " -in " + input.string());
    }

    fs::path directory_;
    std::array<uint8_t, 32> key_{};
};

TEST_F(UtilityExports, EncryptionMatchesOpensslForEveryKeySizeAndLength) {
    for (int keySizeIndex = 0; keySizeIndex < 3; ++keySizeIndex) {
        for (const std::size_t length : {1U, 5U, 15U, 16U, 17U, 47U, 48U, 49U, 100U}) {
            std::vector<uint8_t> plain(length);
            for (std::size_t i = 0; i < length; ++i) {
                plain[i] = static_cast<uint8_t>('a' + i % 26);
            }
            std::vector<char> text(static_cast<std::size_t>(RINGOVA_AES_TEXT_CAPACITY(length)),
                                   'X');
            ASSERT_EQ(
                AESEncryptDataInCBCMode(plain.data(), text.data(), static_cast<int32_t>(length),
                                        key_.data(), keySizeIndex),
                0);
            EXPECT_EQ(std::string(text.data()), opensslCipherText(plain, keySizeIndex))
                << "key size " << keySizeIndex << ", length " << length;
            EXPECT_EQ(std::strlen(text.data()) + 1, text.size()) << "capacity is exact";
        }
    }
}

TEST_F(UtilityExports, FiveBytePasswordRoundTripsWithItsZeroPadding) {
    const std::string password = "s3cr!";
    std::array<char, 2 * 5 + 33> text{};
    ASSERT_EQ(AESEncryptDataInCBCMode(reinterpret_cast<const uint8_t*>(password.data()),
                                      text.data(), 5, key_.data(), 2),
              0);
    const std::string stored(text.data());
    ASSERT_EQ(stored.size(), 25U);
    EXPECT_EQ(stored.back(), '\n');

    std::vector<uint8_t> plain(stored.size(), 0xEE);
    ASSERT_EQ(AESDecryptDataInCBCMode(stored.c_str(), plain.data(),
                                      static_cast<int32_t>(stored.size()), key_.data(), 2),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.data()), 5), password);
    for (std::size_t i = 5; i < 17; ++i) {
        EXPECT_EQ(plain[i], 0) << "byte " << i;
    }
    EXPECT_EQ(plain[17], 0xEE) << "nothing written past the terminator";
    EXPECT_EQ(std::string(text.data()), stored) << "the input text is left as it was";
}

TEST_F(UtilityExports, DecryptionReadsOpensslTextAndTerminatesFullBlocks) {
    const std::vector<uint8_t> plain(32, 'k');
    const std::string text = opensslCipherText(plain, 1);
    std::vector<uint8_t> output(text.size(), 0xEE);
    ASSERT_EQ(AESDecryptDataInCBCMode(text.c_str(), output.data(),
                                      static_cast<int32_t>(text.size()), key_.data(), 1),
              0);
    EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + 32), plain);
    EXPECT_EQ(output[32], 0) << "a password filling its blocks still ends a string";
}

TEST_F(UtilityExports, CipherArgumentsAndBadTextAreRefused) {
    const uint8_t input[4] = {1, 2, 3, 4};
    std::array<char, 64> text{};
    text.fill('Z');
    EXPECT_EQ(AESEncryptDataInCBCMode(input, text.data(), 4, key_.data(), 3), -1);
    EXPECT_EQ(text[0], 'Z') << "output untouched";
    EXPECT_EQ(AESEncryptDataInCBCMode(input, text.data(), 0, key_.data(), 0), -1);
    EXPECT_EQ(AESEncryptDataInCBCMode(input, text.data(), -4, key_.data(), 0), -1);
    EXPECT_EQ(AESEncryptDataInCBCMode(nullptr, text.data(), 4, key_.data(), 0), -1);
    EXPECT_EQ(AESEncryptDataInCBCMode(input, nullptr, 4, key_.data(), 0), -1);
    EXPECT_EQ(AESEncryptDataInCBCMode(input, text.data(), 4, nullptr, 0), -1);

    std::array<uint8_t, 64> plain{};
    const auto decrypt = [&](const std::string& stored, int32_t keySizeIndex = 0) {
        return AESDecryptDataInCBCMode(stored.c_str(), plain.data(),
                                       static_cast<int32_t>(stored.size()), key_.data(),
                                       keySizeIndex);
    };
    EXPECT_EQ(decrypt("plain text password"), -2);
    EXPECT_EQ(decrypt("QUJD\n"), -2) << "Base64, but not whole AES blocks";
    EXPECT_EQ(decrypt("AAAAAAAAAAAAAAAAAAAAAA==\n", 3), -1);
    EXPECT_EQ(AESDecryptDataInCBCMode(nullptr, plain.data(), 4, key_.data(), 0), -1);
}

TEST_F(UtilityExports, DigestsMatchOpensslForDataAndFiles) {
    std::vector<uint8_t> data(40000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    const fs::path file = write("data.bin", data);
    const char* names[] = {"md5", "sha1", "sha256"};
    for (int32_t algorithm = 0; algorithm < 3; ++algorithm) {
        const std::string expected =
            run(std::string("openssl dgst -") + names[algorithm] + " -r " + file.string())
                .substr(0, 64);
        std::array<uint8_t, RINGOVA_DIGEST_MAX_BYTES> digest{};
        int32_t size = 0;
        ASSERT_EQ(DigestData(data.data(), static_cast<int32_t>(data.size()), algorithm,
                             digest.data(), &size),
                  0);
        EXPECT_EQ(hex(digest.data(), static_cast<std::size_t>(size)),
                  expected.substr(0, static_cast<std::size_t>(size) * 2))
            << names[algorithm];
        digest.fill(0);
        ASSERT_EQ(DigestFile(file.c_str(), algorithm, digest.data(), &size), 0);
        EXPECT_EQ(hex(digest.data(), static_cast<std::size_t>(size)),
                  expected.substr(0, static_cast<std::size_t>(size) * 2))
            << names[algorithm] << " of the file";
    }
    std::array<uint8_t, RINGOVA_DIGEST_MAX_BYTES> digest{};
    int32_t size = 0;
    EXPECT_EQ(DigestData(data.data(), 4, 3, digest.data(), &size), -1);
    EXPECT_EQ(DigestFile((directory_ / "missing").c_str(), 0, digest.data(), &size), -1);
    EXPECT_EQ(RSADecryptData(data.data(), 4, digest.data(), "key"), -2);
}

TEST_F(UtilityExports, RandomKeysFillExactlyTheirSize) {
    for (int32_t keySizeIndex = 0; keySizeIndex < 3; ++keySizeIndex) {
        std::array<uint8_t, 40> first{};
        std::array<uint8_t, 40> second{};
        ASSERT_EQ(GeneratePseudoRandomAESKey(first.data(), keySizeIndex), 0);
        ASSERT_EQ(GeneratePseudoRandomAESKey(second.data(), keySizeIndex), 0);
        const std::size_t bytes = 16 + 8 * static_cast<std::size_t>(keySizeIndex);
        EXPECT_NE(std::memcmp(first.data(), second.data(), bytes), 0);
        for (std::size_t i = bytes; i < first.size(); ++i) {
            EXPECT_EQ(first[i], 0) << "byte " << i << " past the key";
        }
    }
    std::array<uint8_t, 32> key{};
    EXPECT_EQ(GeneratePseudoRandomAESKey(key.data(), 3), -1);
    EXPECT_EQ(GeneratePseudoRandomAESKey(nullptr, 0), -1);
}

int16_t expectedSample(double f1, double f2, int n) {
    const double value = (std::sin(2 * std::numbers::pi * f1 * n / 8000) +
                          std::sin(2 * std::numbers::pi * f2 * n / 8000)) *
                         16384;
    return static_cast<int16_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

TEST(ToneExports, SamplesAreSignedPcmOfTheTwoFrequencies) {
    std::vector<int16_t> samples(400, 1234);
    GenerateSamples(1000, 2000, samples.data(), 320);
    for (int n = 0; n < 320; ++n) {
        EXPECT_EQ(samples[static_cast<std::size_t>(n)], expectedSample(1000, 2000, n)) << n;
    }
    EXPECT_EQ(samples[0], 0) << "centred on zero";
    EXPECT_EQ(samples[320], 1234) << "nothing past the count";

    // 2000 Hz twice peaks at 32768 on sample 1, just past the 16-bit range.
    std::array<int16_t, 2> peak{};
    GenerateSamples(2000, 2000, peak.data(), 2);
    EXPECT_EQ(peak[1], 32767);

    std::array<int16_t, 4> untouched{7, 7, 7, 7};
    GenerateSamples(70000, 2000, untouched.data(), 4);
    GenerateSamples(1000, 2000, untouched.data(), -1);
    GenerateSamples(1000, 2000, nullptr, 4);
    EXPECT_EQ(untouched[0], 7);
}

TEST(ToneExports, DtmfUsesTheToneTable) {
    struct Case {
        int32_t index;
        double high;
        double low;
    };
    for (const Case& c : {Case{0, 1336, 941}, Case{5, 1336, 770}, Case{10, 1209, 941},
                          Case{11, 1477, 941}, Case{15, 1633, 941}, Case{16, 1633, 697}}) {
        std::vector<int16_t> samples(80);
        GenerateDTMF(c.index, 10, samples.data());
        for (int n = 0; n < 80; ++n) {
            ASSERT_EQ(samples[static_cast<std::size_t>(n)], expectedSample(c.high, c.low, n))
                << "tone " << c.index << " sample " << n;
        }
    }
}

TEST(ToneExports, DtmfOutsideTheTableOrEmptyWritesNothing) {
    std::vector<int16_t> samples(16, 99);
    GenerateDTMF(17, 2, samples.data());
    GenerateDTMF(-1, 2, samples.data());
    GenerateDTMF(1, 0, samples.data());
    GenerateDTMF(1, 2, nullptr);
    EXPECT_EQ(samples, std::vector<int16_t>(16, 99));
}

TEST(ToneExports, LongDtmfFillsEveryRequestedSample) {
    // 9000 ms need 72000 samples, more than a 16-bit count can say.
    std::vector<int16_t> samples(72001, 99);
    GenerateDTMF(1, 9000, samples.data());
    EXPECT_EQ(samples[71999], expectedSample(1209, 697, 71999));
    EXPECT_EQ(samples[72000], 99);
}

}  // namespace
