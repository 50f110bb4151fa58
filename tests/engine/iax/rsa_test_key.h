#pragma once

#include <string>

namespace IaxTest {

struct RsaTestKey {
    std::string privatePem;
    std::string publicPem;
};

// A fresh RSA key pair as PEM text.
RsaTestKey MakeRsaKey(unsigned bits = 1024);

}  // namespace IaxTest
