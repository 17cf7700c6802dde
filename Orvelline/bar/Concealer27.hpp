#pragma once
// The macOS 27 concealer: holds the system menu-bar agent's assertion that
// lets only an allowed set of applications show their items. Not in use
// until the concealment path is built for this system; while not in use the
// curtain hides by divider length.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/bar/HideItem.hpp"

namespace orv {

class Concealer27 {
public:
    static Concealer27& shared();
    // Whether concealment through the agent is what hides items here.
    static bool inUse();

    // Plans and replaces the agent's assertion for the level and rows;
    // completion receives whether an assertion now stands.
    void apply(RevealLevel27 level, const std::vector<ConcealRow>& rows, bool force,
               std::function<void(bool)> completion = {});
    // Ends every concealment so that every icon shows.
    void releaseAll();

    // Installed by the first concealment refresh.
    std::function<void()> reapply;
    std::function<void()> reapplyIfChanged;
    // Applications concealed to make room on the built-in display.
    std::set<std::string> roomApps;
};

} // namespace orv
