#include <malloc.h>
#include <openssl/crypto.h>

#include <string>
#include <vector>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/app/TerminationSignals.hpp"
#include "platform/runloop/Ending.hpp"

int main(int argc, char** argv) {
    orv::TerminationSignals::block(); // before anything else: a SIGTERM waits for a clean end
    // Each thread that allocates under contention would otherwise get a malloc
    // arena of its own, keeping what it freed. Set before any thread starts:
    // an arena made earlier stays. One arena: what a worker's burst frees
    // serves the next burst of any thread instead of sitting in an arena of
    // its own; the per-thread caches keep small blocks off the lock.
    (void)::mallopt(M_ARENA_MAX, 1);
    // Large blocks (pictures, panel and window buffers) are mapped on their
    // own and given back as they are freed. Left alone, glibc raises this
    // threshold after the first such block is freed, and later ones stay in
    // the heap, which keeps the memory of every panel opened.
    (void)::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // The crypto library's error texts (never shown: failures are reported
    // by what failed) and the system's crypto configuration (the app asks for
    // its algorithms by name) are left unloaded: both cost memory for as long
    // as the process runs.
    (void)::OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    const int code = orv::runMain(std::vector<std::string>(argv, argv + argc));
    // No thread of ours runs under the static destruction that follows.
    platform::ending::stopBackgroundWork();
    return code;
}
