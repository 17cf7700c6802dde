#pragma once
// Shared by the benchmarks.
#include <cstdio>
#include <cstdlib>

#include "platform/fs/Result.hpp"

// A benchmark whose setup failed measures nothing: stop with the reason.
inline void must(const platform::Result<>& r) {
    if (r) return;
    std::fprintf(stderr, "setup failed: %s\n", r.error.c_str());
    std::exit(1);
}
