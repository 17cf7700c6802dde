#include "Orvelline/settings/panes/IconsPaneText.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "Orvelline/census/ProfileImport.hpp"
#include "Orvelline/restore/Arrangement.hpp"

namespace orv::IconsPaneText {

namespace {

bool bareIdentifier(const std::string& s) {
    return s.size() >= 20 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) || c == '-'; });
}

std::string plural(int n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

} // namespace

std::string heroLine(bool granted, int pending, int offscreen, bool madeRoom) {
    if (!granted) return "Your menu bar, once Orvelline is allowed to read it.";
    if (pending > 0) {
        std::string line = plural(pending, "drag") + " left";
        if (offscreen > 0) line += " · " + std::to_string(offscreen) + " off-screen";
        return line + " · Tidy walks them one at a time";
    }
    if (offscreen > 0)
        return std::to_string(offscreen) + " off-screen (macOS ran out of room) · " +
               (madeRoom ? "icons moved behind the curtain for Orvelline's button"
                         : "everything else is where you put it");
    if (madeRoom) return "Orvelline moved icons behind the curtain to make room for its button.";
    return "Every icon is where you put it.";
}

std::string moduleName(const std::string& detail) {
    if (detail.empty() || detail == "app not installed") return {};
    const auto dot = detail.rfind('.');
    const std::string part = dot == std::string::npos ? detail : detail.substr(dot + 1);
    if (part.rfind("Item", 0) == 0 || bareIdentifier(part)) return {};
    // A space at every lower-to-upper boundary, then the words.
    std::string spaced;
    for (size_t i = 0; i < part.size(); ++i) {
        if (i > 0 && std::islower(static_cast<unsigned char>(part[i - 1])) &&
            std::isupper(static_cast<unsigned char>(part[i])))
            spaced += ' ';
        spaced += part[i];
    }
    std::vector<std::string> words;
    std::string word;
    for (char c : spaced + " ") {
        if (c != ' ') {
            word += c;
            continue;
        }
        if (word.empty()) continue;
        std::string lower = word;
        for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (lower == "cpu" || lower == "gpu" || lower == "wifi" || lower == "ram") {
            for (auto& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        } else {
            word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
        }
        words.push_back(word);
        word.clear();
    }
    if (words.empty()) return {};
    std::string out = "(";
    for (size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
    return out + ")";
}

std::string nameList(const std::vector<std::string>& ids, int limit) {
    if (ids.empty()) return "nothing";
    std::vector<std::string> entries;
    std::set<std::string> seen;
    for (const auto& id : ids) {
        const auto d = ProfileImport::describe(id);
        // A detail that is the app's own bundle identifier (an id ending in
        // "-Item-N", or the bare bundle) names no module of it.
        const bool ownBundle = !d.detail.empty() && id.rfind(d.detail, 0) == 0;
        const std::string label = ownBundle ? std::string() : moduleName(d.detail);
        std::string entry = label.empty() ? d.name : d.name + " " + label;
        if (seen.insert(entry).second) entries.push_back(std::move(entry));
    }
    const size_t shown = limit > 0 && entries.size() > size_t(limit) ? size_t(limit) : entries.size();
    std::string out;
    for (size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + entries[i];
    if (shown < entries.size()) out += ", and " + std::to_string(entries.size() - shown) + " more";
    return out;
}

std::string arrangementStatus(int drift, bool hasSaved) {
    if (drift > Arrangement::dragBurstLimit) return std::to_string(drift) + " icons moved at once, so your saved order was kept.";
    if (drift >= 1) return std::to_string(drift) + " icon" + (drift == 1 ? " has" : "s have") + " moved since the last save.";
    return hasSaved ? "Your bar matches the saved arrangement." : "";
}

std::string plannedHiddenTitle(size_t count) {
    if (count == 1) return "Your arrangement shows 1 icon that is behind the curtain";
    return "Your arrangement shows " + std::to_string(count) + " icons that are behind the curtain";
}

std::string plannedHiddenNote(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    const bool one = names.size() == 1;
    std::string phrase = names.back();
    if (!one) {
        std::string head;
        for (size_t i = 0; i + 1 < names.size(); ++i) head += (i ? ", " : "") + names[i];
        phrase = head + " and " + names.back();
    }
    return phrase + (one ? " is" : " are") + " on the main stage in your arrangement, but " + (one ? "sits" : "sit") +
           " behind the curtain right now, so a collapse hides " + (one ? "it" : "them") + ".";
}

std::string relativeTime(double secondsAgo) {
    const bool ahead = secondsAgo < 0;
    const double d = ahead ? -secondsAgo : secondsAgo;
    struct Unit {
        double seconds;
        const char* name;
    };
    static constexpr Unit units[] = {{365 * 86400.0, "year"}, {30 * 86400.0, "month"}, {7 * 86400.0, "week"},
                                     {86400, "day"},          {3600, "hour"},          {60, "minute"},
                                     {1, "second"}};
    int n = 0;
    const char* name = "second";
    for (const auto& u : units)
        if (d >= u.seconds) {
            n = int(d / u.seconds);
            name = u.name;
            break;
        }
    const std::string amount = plural(n, name);
    return ahead ? "in " + amount : amount + " ago";
}

} // namespace orv::IconsPaneText
