#pragma once
// `--drain-selftest`: the drain explanation's rules on fixed fixtures, one
// PASS or FAIL line per check, then "DRAIN SELFTEST PASS" or the count of
// failures. It touches no monitor, report, `ps` or assertion.
namespace orv::DrainSelfTest {

int run();

} // namespace orv::DrainSelfTest
