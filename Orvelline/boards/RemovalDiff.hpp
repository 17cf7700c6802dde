#pragma once
// The bar before a person's Command-drag against the bar after it: which
// items macOS removed (a release below the bar is its remove gesture) and
// whether the dragged item was committed to the far left, each worded as a
// sentence that names the application and the way back. Pure.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::RemovalDiff {

// One bar item as the comparison sees it; `id` is the bundle identifier,
// U+0001, then the label.
struct Entry {
    std::string id;
    std::string app;
    std::string bundle; // empty when the application has none
    friend bool operator==(const Entry&, const Entry&) = default;
};

// An entry with its left edge in points.
struct Positioned {
    Entry entry;
    double x = 0;
    friend bool operator==(const Positioned&, const Positioned&) = default;
};

// A drop further left than this (points) is macOS's commit to the far left.
inline constexpr double movedLeftThreshold = 300;

Entry entry(const std::string& bundle, const std::string& app, const std::string& label);

// Entries of `pre` missing from `post` whose application still runs and is
// not this one, each id once, in `pre` order. Parked and off-screen items are
// still in the census, so they never count.
std::vector<Entry> removed(const std::vector<Entry>& pre, const std::vector<Entry>& post,
                           const std::set<std::string>& running, const std::string& own);
// The sentence about removed entries; empty for none.
std::string note(const std::vector<Entry>& removed);
// The sentence about the dragged item's jump to the far left; empty when it
// did not jump, vanished, went out of sight, or there was no dragged item.
std::string movedLeftNote(const std::optional<Positioned>& candidate, const std::vector<Positioned>& post);

} // namespace orv::RemovalDiff
