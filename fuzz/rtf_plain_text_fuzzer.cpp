// RTF notices reduced to plain text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rtf_plain_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    volatile size_t sink =
        TRtfPlainText::Convert(std::string_view(reinterpret_cast<const char*>(data), size)).size();
    (void)sink;
    return 0;
}
