#include "Orvelline/profiles/Persona.hpp"

namespace orv {

namespace {

using C = BarCluster;

std::vector<Persona> makeBuiltIns() {
    // Shared by the three arranging personas; context comes before remote.
    // Local, so a caller during static initialisation never sees it empty.
    const std::vector<BarCluster> commonOrder = {C::time,   C::power, C::connection, C::live,   C::context, C::remote,
                                                 C::agents, C::tools, C::sync,       C::health, C::other};
    const int64_t free = Persona::noCap;
    std::set<BarCluster> allButOther(allClusters.begin(), allClusters.end());
    allButOther.erase(C::other);
    std::map<BarCluster, int64_t> everyCluster;
    for (C c : allClusters) everyCluster[c] = free;
    return {
        {"glance",
         "At a glance",
         "Date, time and power in the top-right corner, then connection and anything recording or listening. "
         "On the laptop screen, only what fits beside the notch.",
         commonOrder,
         allButOther,
         {{C::time, free}, {C::power, free}, {C::connection, 2}, {C::live, 3}, {C::agents, 1}, {C::context, 1}},
         true},
        {"essentials",
         "Essentials",
         "Date, time, power, connection and anything recording or listening. The rest one click away.",
         commonOrder,
         {C::time, C::power, C::connection, C::live},
         {{C::time, free}, {C::power, free}, {C::connection, 2}, {C::live, 2}},
         true},
        {"everything", "Everything in view",
         "Every icon on the bar, grouped by purpose. The laptop keeps all that fit.", commonOrder,
         std::set<BarCluster>(allClusters.begin(), allClusters.end()), everyCluster, true},
        {Persona::ownID,
         "Keep my own order",
         "Orvelline keeps the order you drag, separately for the monitor and the laptop screen.",
         {},
         {},
         {},
         false},
    };
}

} // namespace

const std::vector<Persona>& Persona::builtIns() {
    static const std::vector<Persona> all = makeBuiltIns();
    return all;
}

const Persona& Persona::atAGlance() { return builtIns()[0]; }
const Persona& Persona::essentials() { return builtIns()[1]; }
const Persona& Persona::everything() { return builtIns()[2]; }
const Persona& Persona::ownOrder() { return builtIns()[3]; }

const Persona* Persona::named(std::string_view id) {
    for (const auto& p : builtIns())
        if (p.id == id) return &p;
    return nullptr;
}

} // namespace orv
