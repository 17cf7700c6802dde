#include <algorithm>
#include <cctype>
#include <set>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/layoutsync/LayoutPolling.hpp"
#include "Orvelline/layoutsync/LayoutPublish.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/layoutsync/LayoutVerb.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::LayoutSync {

namespace {

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// The shared layout's status line starts lower-case, as the Account pane
// shows it after a label; in a reply it is a sentence of its own.
std::string asSentence(std::string s) {
    if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

std::string planCounts(const IconPlan& plan) {
    return std::to_string(plan.show.size()) + " shown, " + std::to_string(plan.hide.size()) + " in the second row, " +
           std::to_string(plan.alwaysHide.size()) + " always hidden.";
}

std::string listing() {
    std::string names = sharedName;
    for (const auto& p : profiles()) names += ", " + p.name;
    return "this Mac follows: " + profileName(activeProfile()) + "\nlayouts: " + names;
}

void answerProfile(const std::string& arg, const VerbReply& reply) {
    const std::string trimmed = trimBlanks(arg);
    const auto space = trimmed.find(' ');
    const std::string sub = trimmed.empty() ? "list" : trimmed.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trimBlanks(trimmed.substr(space + 1));
    const auto noSingle = [&] { reply("No single layout named " + inQuotes(rest) + ".", false); };
    if (sub == "use") {
        const auto id = findProfile(rest);
        if (!id) return noSingle();
        const bool switched = useProfile(*id);
        return reply(switched ? "This Mac now follows " + inQuotes(profileName(*id)) + "." : "Could not switch.",
                     switched);
    }
    if (sub == "shared") {
        const bool switched = useProfile("");
        return reply(switched ? "This Mac now follows the shared layout." : "Could not switch.", switched);
    }
    if (sub == "new") {
        return newProfile(rest, [reply](std::optional<std::string> id) {
            if (id)
                return reply("Made " + inQuotes(profileName(*id)) + " from this Mac's bar; this Mac follows it.", true);
            reply("Nothing made: sign in, choose a name no other layout has, and arrange a few icons first.", false);
        });
    }
    if (sub == "rename") {
        const auto to = rest.find(" to ");
        const bool oneTo = to != std::string::npos && rest.find(" to ", to + 1) == std::string::npos;
        const auto id = oneTo ? findProfile(trimBlanks(rest.substr(0, to))) : std::nullopt;
        if (!id) return reply("Use: rename <old name> to <new name>", false);
        const std::string name = rest.substr(to + 4);
        return renameProfile(*id, name, [reply, id = *id](bool renamed) {
            reply(renamed ? "Renamed to " + inQuotes(profileName(id)) + "." : "Not renamed: another layout has that name.",
                  renamed);
        });
    }
    if (sub == "delete") {
        const auto id = findProfile(rest);
        if (!id) return noSingle();
        return deleteProfile(*id, [reply, name = profileName(*id)](bool deleted) {
            reply(deleted ? "Deleted " + inQuotes(name) + " on every Mac." : "Could not delete.", deleted);
        });
    }
    reply(listing(), true);
}

void answerSeat(const std::string& arg, const VerbReply& reply) {
    std::vector<std::string> words;
    for (size_t at = 0; at < arg.size();) {
        const size_t next = arg.find(' ', at);
        const std::string word = arg.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (!word.empty()) words.push_back(word);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    const auto side = words.size() >= 2 ? seatSide(words.back()) : std::nullopt;
    if (!side) return reply("Use: --remote layout-seat <app name or bundle id> <main | row1 | row2>", false);
    words.pop_back();
    std::string name;
    for (const auto& w : words) name += (name.empty() ? "" : " ") + w;

    const auto snap = BucketModel::snapshot();
    std::vector<const BucketTile*> matches;
    std::set<std::string> bundles;
    for (const auto& t : snap.tiles)
        if (seatMatches(t.item, name)) {
            matches.push_back(&t);
            bundles.insert(t.item.bundle);
        }
    if (matches.empty()) return reply("No icon on the bar matches " + inQuotes(name) + ".", false);
    if (bundles.size() > 1) {
        std::string list;
        for (const auto& b : bundles) list += (list.empty() ? "" : ", ") + b;
        return reply(inQuotes(name) + " matches several apps: " + list, false);
    }
    const BucketTile tile = *matches.front();
    const std::string app = tile.item.app.empty() ? tile.item.bundle : tile.item.app;
    const PlanSide to = *side;
    DisplayProfiles::setLastCarryUpdated(0);
    RowMove::perform(tile, to, std::nullopt, snap.tiles, [reply, app, to](std::string sentence) {
        std::string summary = app + " is now in " + zoneName(to);
        if (!sentence.empty()) summary += " (" + sentence + ")";
        summary += "; " + std::to_string(DisplayProfiles::lastCarryUpdated()) + " other display setup(s) updated.";
        reply(summary, true);
    });
}

void answerPull(const VerbReply& reply) {
    // Not signed in: say so, rather than blame the account.
    if (!syncing() || !LayoutSyncServices::pullAccount)
        return reply("Nothing pulled: this Mac is not signed in to the account.", false);
    LayoutSyncServices::pullAccount("pull", false, [reply](bool applied) {
        platform::MainLoop::post([reply, applied] {
            if (!applied)
                return reply("The account did not answer (or a local change is still uploading). Nothing changed.",
                             false);
            bool adopted = false;
            std::string left;
            if (const auto gone = leaveDeletedLayout()) {
                adopted = *gone;
                left = "This Mac's layout was deleted on another Mac; this Mac now follows the shared layout. ";
            } else if (adoptIfNeeded(DisplayProfiles::liveConfigID(), "pulled by request", false)) {
                settleAfterAdoption();
                adopted = true;
            }
            const auto line = statusLine();
            const auto status = line ? std::optional<std::string>(asSentence(*line)) : std::nullopt;
            if (adopted)
                return reply(left + "Adopted the account's layout: " + planCounts(IconPlan::load()) +
                                 (status ? " " + *status : ""),
                             true);
            reply(left + (left.empty() ? "Already current. " : "") +
                      status.value_or("No layout has been published yet."),
                  true);
        });
    });
}

void answerOrder(const VerbReply& reply) {
    const auto live = StageOrder::liveMain();
    if (!live) return reply("NOT MEASURED: Orvelline could not read the Main Stage.", false);
    std::vector<std::string> keys;
    for (const auto& s : *live) keys.push_back(s.key);
    const auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (const auto& k : v) out += (out.empty() ? "" : " | ") + k;
        return out;
    };
    const auto layout = read();
    const std::string who = layout ? layout->editedOnName : "none";
    const bool ordered = layout && layout->mainOrder;
    reply("this Mac: " + join(keys) + "\naccount (" + who + "): " + (ordered ? join(*layout->mainOrder) : "no order published") +
              "\nmoves to match the account: " +
              (ordered ? std::to_string(StageOrder::moves(keys, *layout->mainOrder).size()) : "n/a"),
          true);
}

} // namespace

std::optional<PlanSide> seatSide(const std::string& word) {
    static const std::map<std::string, PlanSide> words = {
        {"main", PlanSide::keep},       {"stage", PlanSide::keep},         {"mainstage", PlanSide::keep},
        {"shown", PlanSide::keep},      {"keep", PlanSide::keep},          {"row1", PlanSide::hide},
        {"hidden", PlanSide::hide},     {"hide", PlanSide::hide},          {"curtain", PlanSide::hide},
        {"row2", PlanSide::alwaysHide}, {"always", PlanSide::alwaysHide},  {"alwayshidden", PlanSide::alwaysHide},
        {"alwayshide", PlanSide::alwaysHide}};
    const auto found = words.find(lowered(word));
    return found == words.end() ? std::nullopt : std::optional<PlanSide>(found->second);
}

bool seatMatches(const PlacedItem& item, const std::string& name) {
    const std::string n = lowered(name);
    return n == lowered(item.bundle) || n == lowered(item.app) || n == lowered(item.shortName());
}

std::optional<std::string> findProfile(const std::string& name) {
    std::optional<std::string> found;
    for (const auto& p : profiles()) {
        if (platform::intl::localizedCaseInsensitiveCompare(p.name, name) != 0) continue;
        if (found) return std::nullopt;
        found = p.id;
    }
    return found;
}

void answerVerb(const std::string& action, const std::string& arg, VerbReply reply) {
    if (action == "publish") {
        const bool queued = publishThisMac();
        if (!queued) return reply("Nothing published: " + publishRefusal(), false);
        // Queued is not sent while the account turns every change away.
        if (LayoutSyncServices::changeRefused && LayoutSyncServices::changeRefused())
            return reply("Not sent: the account refused this Mac's last change. The layout is kept here and sent "
                         "with the next change the account takes.",
                         false);
        return reply("Queued this Mac's layout for the account: " + planCounts(IconPlan::load()), true);
    }
    if (action == "pull") return answerPull(reply);
    if (action == "realize") {
        armRealize();
        return reply("Armed: Orvelline will move icons into their planned rows after " +
                         std::to_string(int(ItemDrag::idleFloor)) +
                         "s of idle; events.log records layout.realize with what moved.",
                     true);
    }
    if (action == "profile") return answerProfile(arg, reply);
    if (action == "seat") return answerSeat(arg, reply);
    if (action == "order") return answerOrder(reply);
    reply("Unknown layout action '" + action + "'.", false);
}

} // namespace orv::LayoutSync
