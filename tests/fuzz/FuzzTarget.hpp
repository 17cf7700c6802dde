#pragma once
// One fuzz target: LLVMFuzzerTestOneInput over bytes, plus its seeds and a
// small dictionary for the fixed-seed mutation loop that ctest runs (clang's
// libFuzzer uses only LLVMFuzzerTestOneInput and LLVMFuzzerInitialize).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace orvfuzz {

std::vector<std::string> seeds();
std::vector<std::string> dictionary();
// Per-target set-up once per process (a scratch HOME and simulated Mac).
void setUp();

// A scratch HOME, ORV_SIMMAC and TMPDIR for this process, removed at exit.
void useScratchHome();

// With ORV_FUZZ_WRITE_SEEDS=<folder>, writes the seeds there, one file each,
// and the dictionary to <folder>.dict (to seed a libFuzzer run), and ends
// the process.
void writeSeedsWhenAsked();

// A broken promise of the code under test: report and stop.
[[noreturn]] inline void fail(const std::string& what, std::string_view input) {
    std::fprintf(stderr, "FUZZ INVARIANT BROKEN: %s (input of %zu bytes)\n", what.c_str(), input.size());
    std::abort();
}
inline void require(bool ok, const std::string& what, std::string_view input) {
    if (!ok) fail(what, input);
}

} // namespace orvfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Defines LLVMFuzzerInitialize for a target from its setUp().
#define ORV_FUZZ_INITIALIZE                                                                                            \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                                               \
        orvfuzz::writeSeedsWhenAsked();                                                                                \
        orvfuzz::setUp();                                                                                              \
        return 0;                                                                                                      \
    }
