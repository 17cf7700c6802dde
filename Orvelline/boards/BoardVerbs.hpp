#pragma once
// Two remote verbs of the running app that belong to the plan and the board:
// the move-icon verb seats one application's icons in a zone of the saved
// plan (no drag), and the census verb answers with a plain-text census of
// the live bar against the plan. Both answer through the remote-verb
// channel, on the main thread.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/PlacedItem.hpp"

namespace orv {

namespace MoveIconVerb {
const std::string& requestName(); // the bundle id + ".moveIcon"
const std::string& replyName();
inline constexpr const char* refusal = "REFUSED: give a bundle id and one of main, row1, row2.";
// A bundle id longer than this, or holding a control character, is none.
inline constexpr size_t maxBundleBytes = 255;

// Registers the handler once; a second call does nothing.
void arm();
bool isArmed();
// "main", "mainstage", "keep", "row1", "hide", "row2", "alwayshide", in any case.
std::optional<PlanSide> side(const std::string& name);
// (summary, landed) of one request.
std::pair<std::string, bool> perform(const std::string& bundle, const std::string& sideName);
} // namespace MoveIconVerb

namespace CensusVerb {
const std::string& requestName(); // the bundle id + ".census"
const std::string& replyName();
inline constexpr const char* noGrant = "NOT MEASURED: Orvelline cannot read the menu bar (no Accessibility grant).";
inline constexpr const char* noIcons = "NOT MEASURED: the menu bar walk returned no icons.";

void arm();
bool isArmed();
// (text, ok); without items it reads the bar itself.
std::pair<std::string, bool> report(const std::optional<std::vector<BarItem>>& items = std::nullopt);
} // namespace CensusVerb

// Opens or closes the Row 1 strip under the bar and reads it back.
namespace RowVerb {
inline constexpr double settleSeconds = 0.6;
void arm();
bool isArmed();
// The answer for the strip as read back after the request.
std::string summary(bool open, bool askedOpen, const std::optional<platform::Rect>& frame, bool curtainClosed,
                    const std::string& styleName);
} // namespace RowVerb

} // namespace orv
