#pragma once
// "--legacy-selftest": the former-product carry-over's checks, one "PASS" or
// "FAIL" line each, the entry point's own inert-control guard, and a count.
namespace orv::LegacyChecks {

// 1 when a check failed or too few ran, else 0.
int run();

} // namespace orv::LegacyChecks
