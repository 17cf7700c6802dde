#pragma once
// The restore pass's self tests: its pure rules ("--layout-selftest") and
// the awaited wait it relies on ("--restore-await-selftest"). Both print one
// line per check and return the process's exit code.
#include <cstdint>

namespace orv::LayoutRestoreSelfTest {
int32_t run();
} // namespace orv::LayoutRestoreSelfTest

namespace orv::RestoreAwaitSelfTest {
int32_t run();
} // namespace orv::RestoreAwaitSelfTest
