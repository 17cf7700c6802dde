#pragma once
// Per-process test environment: every test process gets a fresh HOME,
// ORV_SIMMAC and TMPDIR under the build tree (set by the test main).
#include <string>

namespace orvtest {

std::string scratchRoot(); // the process's own folder
std::string sourceDir();   // the repository (fixtures)

// Switches the clock to virtual time for one test and back afterwards.
struct VirtualTime {
    VirtualTime();
    ~VirtualTime();
};

} // namespace orvtest
