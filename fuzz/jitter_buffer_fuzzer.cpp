// The jitter buffer on arbitrary sequences of Put, Get and Pop. Checks that every
// payload it accepted comes back exactly once and that the delay stays in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "media/jitter_buffer.h"

namespace {

int32_t Read32(const uint8_t* data) {
    int32_t value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    CrvMedia::JitterBuffer buffer({static_cast<int8_t>(data[0]) * 4, data[1] * 4,
                                   static_cast<int8_t>(data[2]) * 8, data[3] * 8 - 200});
    std::set<uintptr_t> inside;
    uintptr_t nextPayload = 1;
    auto takeBack = [&inside](void* payload) {
        if (inside.erase(reinterpret_cast<uintptr_t>(payload)) != 1) std::abort();
    };
    size_t at = 4;
    while (at < size) {
        const uint8_t op = data[at++];
        void* frame = nullptr;
        if (op % 3 == 0 && at + 12 <= size) {
            // Small durations and timestamps most of the time, full range otherwise.
            const bool wide = op & 0x80;
            const int32_t duration = wide ? Read32(data + at) : static_cast<int8_t>(data[at]);
            const int32_t timestamp =
                wide ? Read32(data + at + 4) : static_cast<int16_t>(Read32(data + at + 4));
            const int32_t arrival =
                wide ? Read32(data + at + 8) : static_cast<int16_t>(Read32(data + at + 8)) + 40000;
            at += 12;
            void* payload = reinterpret_cast<void*>(nextPayload);
            const int result = buffer.Put(payload, duration, timestamp, arrival);
            if (result == 0)
                inside.insert(nextPayload);
            else if (result != 1)
                std::abort();
            ++nextPayload;
        } else if (op % 3 == 1 && at + 5 <= size) {
            const int32_t now =
                (op & 0x80) ? Read32(data + at) : static_cast<int16_t>(Read32(data + at)) + 40000;
            const int32_t frameTime = static_cast<int8_t>(data[at + 4]);
            at += 5;
            const int result = buffer.Get(&frame, now, frameTime);
            if (result == 0 || result == 1)
                takeBack(frame);
            else if (result < -1 || result > 3)
                std::abort();
            buffer.Next();
        } else if (op % 3 == 2) {
            if (buffer.Pop(&frame) == 0) takeBack(frame);
        }
        const int32_t delay = buffer.GetDelay();
        if (delay < buffer.MinimumDelay() || delay > buffer.MaximumDelay()) std::abort();
    }
    void* frame = nullptr;
    while (buffer.Pop(&frame) == 0) takeBack(frame);
    if (!inside.empty()) std::abort();
    return 0;
}
