#pragma once
// Which applications the plan keeps on the main stage macOS pushed off an
// overfull bar right now, in a sentence, so that a missing icon is not
// blamed on the curtain. Moves nothing.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orv {
struct BarItem;
}

namespace orv::BarFit {

struct Report {
    std::vector<std::string> evicted; // application names, once each, sorted
    bool isOverfull() const { return !evicted.empty(); }
    // Empty for an empty report.
    std::string sentence() const;
    friend bool operator==(const Report&, const Report&) = default;
};

// Items are (application name, left edge x); an item is off the bar below -1.
// An item left of the curtain's divider (`curtainX`, when read) is behind the
// curtain: hidden by Orvelline, never counted as pushed off by macOS.
Report report(const std::set<std::string>& keep, const std::vector<std::pair<std::string, double>>& items,
              std::optional<double> curtainX = std::nullopt);
// The live bar against the saved plan (main thread; one census walk).
Report live();
// The same for a reading already taken (no walk).
Report of(const std::vector<BarItem>& reading);

} // namespace orv::BarFit
