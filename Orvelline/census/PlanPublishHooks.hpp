#pragma once
// A publishing write of the plan with no readable plan before it (the first
// edit): nothing can be carried to other setups, but layout sync still
// stamps it. Filled by the app; empty, nobody hears of it.
// Filled in `app/LayoutSyncWiring.cpp`.
#include <functional>

#include "Orvelline/census/IconPlan.hpp"

namespace orv::PlanPublishHooks {

inline std::function<void(const IconPlan& plan)> overNothing;

} // namespace orv::PlanPublishHooks
