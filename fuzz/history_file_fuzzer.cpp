// The call history reader over any bytes: it never crashes, every line it makes an entry
// of is written back as a line that reads as the same entry.
#include <cstdint>
#include <cstdlib>

#include "call_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto entries = TCallHistory::Parse(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const THistoryEntry& entry : entries) {
        const QByteArray line = TCallHistory::Format(entry);
        int damaged = -1;
        const auto again = TCallHistory::Parse(line, &damaged);
        if (again.size() != 1 || damaged != 0) std::abort();
        if (again[0].Line != entry.Line || again[0].DurationSeconds != entry.DurationSeconds)
            std::abort();
        if (TCallHistory::Format(again[0]) != line) std::abort();
    }
    return 0;
}
