#pragma once
// "--clusters-selftest": the cluster catalogue, the built-in personas and the
// persona planner against a fixed, measured bar. Reads and writes nothing.
#include <string>
#include <vector>

#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/profiles/BarClusters.hpp"

namespace orv::ClustersSelfTest {

// The measured bar: 32 icons in live order, left to right.
const std::vector<BarEntry>& measured();

// Prints the checks and the closing line; 0 when every check passed.
int run();
// The same over another bar and into `out`.
int run(const std::vector<BarEntry>& bar, const CheckList::Output& out);

} // namespace orv::ClustersSelfTest
