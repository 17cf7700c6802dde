#pragma once
// "--divider-selftest": plan matching, the divider analysis, the position
// scale and the own-item seat ladder on fixed fixtures, with controls and
// decoys. "--divider-report": the analysis of the live bar against the saved
// plan, changing nothing.
#include <string>
#include <tuple>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/census/IconPlan.hpp"

namespace orv::DividerSelfTest {

// Rows of (bundle id, label, x): other applications' items on a bar.
std::vector<PlacedItem> bar(const std::vector<std::tuple<std::string, std::string, double>>& rows);
IconPlan plan(const std::vector<std::string>& show, const std::vector<std::string>& hide,
              const std::vector<std::string>& always = {});

// The seat checks borrow a scratch defaults suite, never the app's own seats.
int run();
int run(const CheckList::Output& out);
int report();
int report(const CheckList::Output& out);

} // namespace orv::DividerSelfTest
