#pragma once
// The command-line self test of the census: the gate's rule, the running
// application copy, a real walk against its budget and statistics, the
// hidden-item filter, the off-main walk's threading and sharing, phantoms,
// the on-bar flag of placed items, a background walk and the skip rule.
#include <functional>
#include <string>

namespace orv::CensusSelfTest {

using Output = std::function<void(const std::string& line)>;

// Main thread. Prints PASS/FAIL lines and the summary; 0 when every check
// passed, else 1.
int run();
int run(const Output& out);

} // namespace orv::CensusSelfTest
