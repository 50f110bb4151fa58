// The update endpoint's answer over any bytes: it never crashes, and an update is only
// ever offered with a web address.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "update_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    long long engineVersion = 0;
    if (size >= sizeof engineVersion) {
        std::memcpy(&engineVersion, data, sizeof engineVersion);
        data += sizeof engineVersion;
        size -= sizeof engineVersion;
    }
    const TUpdateResponse answer = TUpdateResponse::Parse(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
        engineVersion);
    if (answer.Available != !answer.Address.isEmpty()) std::abort();
    if (answer.Available && !answer.Address.startsWith(QLatin1String("http"))) std::abort();
    return 0;
}
