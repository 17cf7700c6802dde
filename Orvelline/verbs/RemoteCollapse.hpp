#pragma once
// The collapse/expand remote verb: sets the curtain as asked and reads the
// bar back until it shows the asked state before answering. The curtain's
// operations are handed in by the curtain when it registers the verb.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"

namespace orv::RemoteCollapse {

// The answer comes as soon as the bar reads back the asked state, at the
// latest this long after the change (from macOS 27, after the agent applied
// the concealment, which is waited for up to concealLimitSeconds, inside the
// asker's 30 s).
inline constexpr double settleSeconds = 1.5;
inline constexpr double concealLimitSeconds = 20;

struct CurtainCalls {
    std::function<bool()> collapsed;          // Curtain's stored state
    std::function<void(bool)> setCollapsed;   // then the syncHide hook applies it
    std::function<bool()> quiet;              // LogoLook's one-time hints held back
    std::function<void(bool)> setQuiet;
};

struct ReadBack {
    std::string summary;
    bool landed = false; // the divider was seen where the asked state puts it
};

// The main divider's frame in a census (the app's own item with its label).
std::optional<platform::Rect> dividerFrame(const std::vector<BarItem>& census);
// "not readable in the census", "extended off-screen (x N)", "narrow, pushed
// off-screen by a crowded bar (x N)" or "on the bar at x N".
std::string dividerPlace(const std::optional<platform::Rect>& frame);
// The reply for a census read after the change. Collapsed means the divider
// has its collapsed length and its left edge off screen (x below -1); open
// means it is narrow again, wherever a crowded bar puts it.
ReadBack readBack(bool before, bool asked, const std::vector<BarItem>& census);

// From macOS 27 the divider takes no room and the agent conceals instead:
// the concealment as it stood after the change.
struct Concealment {
    bool hidingOn = true;
    bool allHidden = false;                 // the level last applied hides Row 1
    std::optional<double> appliedAt;        // wall seconds of the last finished apply
    bool inFlight = false;                  // an apply still waits for the agent
    std::optional<std::string> lastError;   // the agent refused or stayed silent
    std::set<std::string> concealed;        // bundles concealed now
    int concealedItems = 0;                 // their items, as the last census knew them
};
// Landed: the level the curtain last asked for hides Row 1 exactly when a
// collapse was asked, the agent has taken it (nothing in flight, no
// failure), and no item of a concealed application is in the census read
// after it.
ReadBack readBack27(bool before, bool asked, const Concealment& now,
                    const std::vector<BarItem>& census);

// Registers the handler of the set-collapsed verb with the curtain's operations.
void armVerb(CurtainCalls curtain);

} // namespace orv::RemoteCollapse
