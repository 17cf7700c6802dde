#pragma once
// The command-line printout of the census: one line per item with its x,
// owning bundle id, label and identifier, plus a check of the curtain's
// divider against the stored collapsed state.
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"

namespace orv::CensusDump {

using Output = std::function<void(const std::string& line)>;
// The bundle id of the application with this pid; empty when it has none.
using BundleOf = std::function<std::string(int pid)>;

// 0 after a printout of a bar that was read; 1 when the bar could not be
// read (no Accessibility grant, or no application's items could be listed);
// 2 when this is the installed copy run under another responsible process.
int run();
int run(const Output& out);

// "collapsed: ...  (separator span: ...)" for these items and this state.
std::string dividerLine(const std::vector<BarItem>& items, bool collapsed, const BundleOf& bundleOf);
// The item lines, left to right.
std::vector<std::string> itemLines(const std::vector<BarItem>& items, const BundleOf& bundleOf);

} // namespace orv::CensusDump
