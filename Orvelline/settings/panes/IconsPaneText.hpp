#pragma once
// The sentences of the Menu Bar Items pane that follow from counts and
// names alone: the hero line, the list of imported items by app name, the
// arrangement status line and the "behind the curtain" card.
#include <string>
#include <vector>

namespace orv::IconsPaneText {

// The hero's line: no grant; drags left (and kept items pushed off screen);
// only off-screen items; a tidy bar. `madeRoom`: icons stand behind the
// curtain so the logo fits beside the notch, so not all are where the
// person put them.
std::string heroLine(bool granted, int pending, int offscreen, bool madeRoom);

// Item ids as readable app names, each with its module label, repeats
// dropped; with `limit` > 0 and more entries, the first `limit` and how many
// more. "nothing" for no ids.
std::string nameList(const std::vector<std::string>& ids, int limit);
// A short "(Label)" from an item's detail, or empty for a detail that names
// no module (not installed, an "Item" part, a bare identifier).
std::string moduleName(const std::string& detail);

// Under the arrangement buttons: how many icons moved since the last save;
// empty when there is nothing to say.
std::string arrangementStatus(int drift, bool hasSaved);

// The section title and first note of the card for icons the plan keeps on
// the main stage that sit behind the curtain.
std::string plannedHiddenTitle(size_t count);
std::string plannedHiddenNote(const std::vector<std::string>& names);

// How long ago something happened, in the system's relative wording: "2
// hours ago", "in 5 minutes" for a time ahead, the largest whole unit.
std::string relativeTime(double secondsAgo);

} // namespace orv::IconsPaneText
