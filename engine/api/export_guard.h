#pragma once

#include <cstdio>
#include <exception>
#include <utility>

// The one place where C++ exceptions stop: every export runs its body
// through Guarded, which answers the export's failure value instead of
// letting an exception cross the C interface.
namespace ExportGuard {

inline void report(const char* what) noexcept {
    std::fprintf(stderr, "ringova engine: export failed: %s\n", what);
}

}  // namespace ExportGuard

template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& error) {
        ExportGuard::report(error.what());
    } catch (...) {
        ExportGuard::report("unknown exception");
    }
    return failure;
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
