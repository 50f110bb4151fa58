#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <utility>

#include "media/result.h"
#include "ringova_engine.h"

// The one place where C++ exceptions stop: every export runs its body
// through Guarded, which answers the export's failure value instead of
// letting an exception cross the C interface.
namespace ExportGuard {

inline void report(const char* what) noexcept {
    std::fprintf(stderr, "ringova engine: export failed: %s\n", what);
}

}  // namespace ExportGuard

// The C interface's value of an engine result: the numbers it documents
// (and a sound device's own error code, passed on).
constexpr std::int32_t CValue(Result result) noexcept {
    static_assert(static_cast<std::int32_t>(Result::Ok) == RINGOVA_OK &&
                  static_cast<std::int32_t>(Result::InvalidArgument) == RINGOVA_INVALID_ARGUMENT &&
                  static_cast<std::int32_t>(Result::NotAvailable) == RINGOVA_NOT_AVAILABLE);
    return static_cast<std::int32_t>(result);
}

// Data answers (ids, counts, levels, texts) leave as they are.
template <typename Data>
constexpr Data CValue(Data value) noexcept {
    return value;
}

template <typename Answer, typename Body>
Answer Guarded(Answer failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& error) {
        ExportGuard::report(error.what());
    } catch (...) {
        ExportGuard::report("unknown exception");
    }
    return failure;
}

// An export that answers an engine result (or data, with a result for its
// failures): the body's answer leaves as its C value, an exception as
// `failure`.
template <typename Body>
std::int32_t GuardedExport(Result failure, Body&& body) noexcept {
    return Guarded<std::int32_t>(CValue(failure),
                                 [&] { return CValue(std::forward<Body>(body)()); });
}

template <typename Body>
void Guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        ExportGuard::report(error.what());
    } catch (...) {
        ExportGuard::report("unknown exception");
    }
}
