#pragma once
// The pure rules of the macOS 27 concealment: which applications are
// concealed at each reveal level, which visible applications block it, what
// goes on the agent's allowlist, when a cached census may be reused, when a
// forced re-apply would change nothing, which quit applications stay
// concealed, which process changes are launches or quits, and the rules that
// make room on the built-in display. Each takes all its inputs as arguments
// (keepOnBar alone reads one default).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/barstate/RevealLevel27.hpp"

namespace orv::ConcealPlan27 {

// One status item of another application: (bundle, side).
struct Row {
    std::string bundle;
    PlanSide side = PlanSide::unknown;
    friend bool operator==(const Row&, const Row&) = default;
};
using Rows = std::vector<Row>;

// A running application as the workspace lists it.
struct ProcessEntry {
    int32_t pid = 0;
    std::optional<std::string> bundle;
};

using BundleSet = std::set<std::string>;

std::vector<PlacedItem> placeable(const std::vector<PlacedItem>& census, const std::vector<PlacedItem>& carried,
                                  const BundleSet& running);
bool cacheUsable(double age, const BundleSet& cachedRunning, const BundleSet& running, bool force);
BundleSet concealed(const Rows& rows, RevealLevel27 level, const BundleSet& neverConceal);
std::vector<std::string> homeBlockers(const BundleSet& visible, const std::map<std::string, std::string>& paths,
                                      const std::string& home);

inline constexpr const char* keepOnBarKey = "room.keepOnBar";
inline const std::vector<std::string> keepOnBarDefault = {"com.zentrova.varnick"};
BundleSet keepOnBar();

struct RunningChange {
    bool launched = false;
    bool quit = false;
};
RunningChange runningChange(const std::set<int32_t>& old, const std::set<int32_t>& now);

bool redundantForced(const BundleSet& target, const BundleSet& concealed, bool liveHeld, const BundleSet& needed,
                     const BundleSet& liveAllow, int32_t agent, int32_t liveAgent);
BundleSet keepingQuit(const BundleSet& target, const BundleSet& concealed, const BundleSet& running,
                      const BundleSet& placed, const BundleSet& never, bool sameLevel);
std::set<int32_t> nameable(const std::vector<ProcessEntry>& list);
std::set<int32_t> unnamed(const std::vector<ProcessEntry>& list);
std::vector<std::string> allowlist(const BundleSet& concealing, const BundleSet& running, const std::string& own);

struct Resolved {
    BundleSet target;
    std::vector<std::string> leaving;
    std::vector<std::string> openedFor;
};
Resolved resolve(const BundleSet& target, RevealLevel27 level, const std::vector<std::string>& blockers,
                 bool homeLift);

// Making room on the built-in display -----------------------------------

// One item's place on the built-in bar as the room rule sees it.
struct Seat {
    std::string bundle;
    double x = 0;
    double width = 0;
    bool hideable = false;
    Seat() = default;
    Seat(std::string bundle, double x, double width, bool hideable)
        : bundle(std::move(bundle)), x(x), width(width), hideable(hideable) {}
    friend bool operator==(const Seat&, const Seat&) = default;
};

struct RoomChoice {
    std::vector<std::string> apps; // always a prefix of order
    double need = 0;
    std::vector<std::string> order;
};

struct OwnPoint {
    double x = 0;
    double y = 0;
};

bool makesRoom(bool builtIn, bool primary, bool housing);
std::optional<double> roomAnchorY(std::optional<double> buttonY, const std::vector<OwnPoint>& own, double screenMinX,
                                  double screenMaxX, double barTop);
RoomChoice makeRoom(const std::vector<Seat>& seats, double room, double margin = 8,
                    const std::map<std::string, int>& rank = {});
std::optional<int> roomStep(std::optional<bool> overflow, std::optional<double> slack,
                            std::optional<double> lastWidth, int count, int max, bool shrinkBlocked);

struct ProbeHit {
    bool menuBarAgentButton = false;
    double x = 0;
};
std::optional<bool> overflowShown(const std::vector<ProbeHit>& hits, double areaMinX, double within = 80);

// The ranks of the published Main Stage order: for each key ("bundle#label")
// at index i, its bundle (leading "#" skipped) ranks i unless ranked before.
std::map<std::string, int> ranks(const std::vector<std::string>& order);

} // namespace orv::ConcealPlan27
