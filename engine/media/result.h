#pragma once

#include <cstdint>

// What an engine operation answers when it answers no data. The values are
// the ones the C interface documents; only the export guard turns a result
// into a number, so no layer spells those numbers itself.
enum class Result : std::int32_t {
    Ok = 0,
    // The arguments can never be right (a null pointer, a value out of range).
    InvalidArgument = -1,
    // Right arguments the engine cannot act on now: an unknown id, a state
    // that does not allow it, a resource that is missing, full or refused.
    NotAvailable = -2,
};

// A sound device's own error code, passed on unchanged as the answer of the
// operation that met it (the device layer's numbering is negative and never
// one of the values above).
constexpr Result DeviceError(std::int32_t code) {
    return static_cast<Result>(code);
}
