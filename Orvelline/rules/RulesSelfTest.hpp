#pragma once
// `--rules-selftest`: the whole rules subsystem on fixed inputs, one
// "PASS "/"FAIL " line per check, then a summary. Never touches the running
// app: the overlay it fills is this process's, the rules and restorer files
// are scratch files in the temporary folder, its runners are wired to maps
// of its own, and the person's rules file is checked byte for byte at the
// end. Main thread.
#include <cstdint>

namespace orv::RulesSelfTest {

// 0 when every check passed, 1 otherwise.
int32_t run();

} // namespace orv::RulesSelfTest
