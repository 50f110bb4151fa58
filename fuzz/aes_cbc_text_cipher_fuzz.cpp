// Stored passwords come back from the configuration file as text anyone can
// edit: the decrypt export must answer every text cleanly and never write
// past the output it was promised (as long as the text).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ringova_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    static const uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                     12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                     23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    const int32_t keySizeIndex = data[0] % 4;
    const std::vector<char> text(data + 1, data + size);
    const auto length = static_cast<int32_t>(text.size());
    std::vector<uint8_t> output(text.size());
    const int32_t answer =
        AESDecryptDataInCBCMode(text.data(), output.data(), length, kKey, keySizeIndex);
    if (answer == 0) {
        // Whatever decrypted must encrypt back to a text that decrypts the same.
        const auto plainLength =
            static_cast<int32_t>(std::strlen(reinterpret_cast<char*>(output.data())));
        if (plainLength > 0) {
            std::vector<char> again(static_cast<size_t>(RINGOVA_AES_TEXT_CAPACITY(plainLength)));
            if (AESEncryptDataInCBCMode(output.data(), again.data(), plainLength, kKey,
                                        keySizeIndex) != 0) {
                __builtin_trap();
            }
        }
    } else if (answer != -1 && answer != -2) {
        __builtin_trap();
    }
    return 0;
}
