#include "Orvelline/boards/RemovalDiff.hpp"

namespace orv::RemovalDiff {

Entry entry(const std::string& bundle, const std::string& app, const std::string& label) {
    return Entry{bundle + "\x01" + label, app, bundle};
}

std::vector<Entry> removed(const std::vector<Entry>& pre, const std::vector<Entry>& post,
                           const std::set<std::string>& running, const std::string& own) {
    std::set<std::string> after;
    for (const auto& e : post) after.insert(e.id);
    std::vector<Entry> out;
    std::set<std::string> reported;
    for (const auto& e : pre) {
        if (after.count(e.id)) continue;
        // An application that quit took its items with it.
        if (!running.count(e.bundle)) continue;
        if (e.bundle == own) continue;
        if (!reported.insert(e.id).second) continue;
        out.push_back(e);
    }
    return out;
}

std::string note(const std::vector<Entry>& removed) {
    if (removed.empty()) return "";
    std::string apps;
    for (const auto& e : removed) apps += (apps.empty() ? "" : ", ") + e.app;
    return "macOS removed " + apps + "'s icon (releasing a ⌘-drag below the bar is macOS's own " +
           "remove gesture); reopen " + apps + "'s settings to bring it back.";
}

std::string movedLeftNote(const std::optional<Positioned>& candidate, const std::vector<Positioned>& post) {
    if (!candidate || post.empty()) return "";
    for (const auto& p : post) {
        if (p.entry.id != candidate->entry.id) continue;
        if (p.x > -1 && candidate->x - p.x > movedLeftThreshold)
            return "macOS moved " + candidate->entry.app + " to the left end of the bar. That is where the " +
                   "⌘-drag released, not something Orvelline did. ⌘-drag it along the bar to put " +
                   "it back, or into the bar's glowing left end to hide it now.";
        return "";
    }
    return "";
}

} // namespace orv::RemovalDiff
