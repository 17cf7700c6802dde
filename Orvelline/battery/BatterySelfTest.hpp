#pragma once
// `--battery-selftest`: the battery area's checks on fixed fixtures, one
// PASS or FAIL line each, information lines indented five spaces, then an
// empty line and "ALL CHECKS PASSED" or the count of failures. It never
// writes the person's saved settings: what a check needs goes into the
// volatile argument domain, and the previous one is put back on every path.
#include <functional>
#include <string>

#include "platform/defaults/Value.hpp"

namespace orv::BatterySelfTest {

// A pass flag and a label; a failure counts once in the run's total.
using Check = std::function<void(bool ok, const std::string& label)>;

// 0 when every check passed, 1 otherwise. `live` adds the live cross-checks.
int run(bool live);

// Neighbours' self tests that higher libraries register at wiring, run by
// name in their group; a name nobody registered prints its LEFT OUT line.
void registerNeighbour(const std::string& name, std::function<void(const Check&)> selfTest);
void unregisterNeighbour(const std::string& name);

// The entries of the app's saved defaults whose key begins with "battery".
platform::ValueDict batteryKeys();

// Runs `body` with `values` laid over the current argument domain, and puts
// the previous argument domain back however `body` ends.
void withArgumentDomain(const platform::ValueDict& values, const std::function<void()>& body);

} // namespace orv::BatterySelfTest
