#include "object_id_counter.h"

std::int32_t ObjectIdCounter::take() {
    std::int32_t current = next_.load();
    std::int32_t answer = 0;
    std::int32_t following = 0;
    do {
        answer = current == -1 ? 0 : current;
        // Unsigned arithmetic wraps past the largest id without overflow.
        following = static_cast<std::int32_t>(static_cast<std::uint32_t>(answer) + 1U);
    } while (!next_.compare_exchange_weak(current, following));
    return answer;
}

ObjectIdCounter& NextObjectId() {
    static ObjectIdCounter counter;
    return counter;
}
