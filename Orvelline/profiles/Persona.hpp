#pragma once
// A persona: a named way of arranging the bar by purpose. Which clusters come
// first from the top-right corner, which a desk bar shows and how many icons
// of each a laptop bar keeps beside the notch. The four built-ins are the
// only ones. Pure data; any thread.
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Orvelline/profiles/BarClusters.hpp"

namespace orv {

struct Persona {
    std::string id;
    std::string name;
    std::string summary;
    std::vector<BarCluster> order;        // from the top-right corner leftwards
    std::set<BarCluster> desk;            // clusters a desk bar shows, all of their icons
    std::map<BarCluster, int64_t> laptop; // most icons shown on a laptop bar; missing shows none
    bool automatic = false;               // arranges the bar at all

    friend bool operator==(const Persona&, const Persona&) = default;

    // A laptop cap without a limit.
    static constexpr int64_t noCap = std::numeric_limits<int64_t>::max();
    // The version of the built-in definitions, stored with what they arranged.
    static constexpr int version = 1;
    static constexpr const char* ownID = "own";

    static const Persona& atAGlance();
    static const Persona& essentials();
    static const Persona& everything();
    static const Persona& ownOrder();
    // In the order of the choices in settings.
    static const std::vector<Persona>& builtIns();
    // The first built-in with exactly this id, else none.
    static const Persona* named(std::string_view id);
};

} // namespace orv
