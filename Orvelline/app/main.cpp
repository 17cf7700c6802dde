#include <malloc.h>

#include <string>
#include <vector>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/app/TerminationSignals.hpp"

int main(int argc, char** argv) {
    orv::TerminationSignals::block(); // before anything else: a SIGTERM waits for a clean end
    // Each thread that allocates under contention would otherwise get a malloc
    // arena of its own, keeping what it freed. Set before any thread starts:
    // an arena made earlier stays. With two the app's memory stays flat under
    // a long load.
    (void)::mallopt(M_ARENA_MAX, 2);
    // Large blocks (pictures, panel and window buffers) are mapped on their
    // own and given back as they are freed. Left alone, glibc raises this
    // threshold after the first such block is freed, and later ones stay in
    // the heap, which keeps the memory of every panel opened.
    (void)::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    return orv::runMain(std::vector<std::string>(argv, argv + argc));
}
