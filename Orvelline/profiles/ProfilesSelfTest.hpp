#pragma once
// "--profiles-selftest": the display-setup layer's own checks, run on a
// private scratch folder so the person's plan, owner record and per-setup
// files are never touched. 0 when every check passed, 1 otherwise.
namespace orv::ProfilesSelfTest {

int run();

} // namespace orv::ProfilesSelfTest
