#pragma once
// The rule for items macOS refused to move, checked on a table of its own:
// which refusals wait for their app's relaunch, and what the person reads.
#include <functional>
#include <string>

#include "Orvelline/layoutsync/LayoutRowPass.hpp"

namespace orv::LayoutSync {

namespace RelaunchWait {
// The five checks of the rule, one line each and the verdict line, on a
// table of its own; true when all held.
bool selfTest(const std::function<void(const std::string&)>& out,
              const std::string& timingMiss = timingMissSentence);
} // namespace RelaunchWait

} // namespace orv::LayoutSync
