#include "Orvelline/settings/ArrangementVerb.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include <nlohmann/json.hpp>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/profiles/ClusterGuesses.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/panes/PersonaImages.hpp"
#include "Orvelline/settings/panes/PersonaPane.hpp"
#include "Orvelline/settings/panes/PersonaTierStrip.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/View.hpp"

namespace orv::ArrangementVerb {

namespace ui = platform::ui;
using nlohmann::json;

const std::string& requestName() {
    static const std::string name = RemoteVerb::nameFor(RemoteVerb::arrangementSuffix);
    return name;
}
const std::string& replyName() {
    static const std::string name = RemoteVerb::replyNameFor(requestName());
    return name;
}

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

std::string iso8601(double seconds) {
    const auto whole = wholeNumber(seconds);
    if (!whole) return "";
    const std::time_t t = static_cast<std::time_t>(*whole);
    std::tm tm{};
    if (!::gmtime_r(&t, &tm)) return "";
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) ? text : "";
}

// One appearance of the pane: built on a tall canvas, trimmed to its content
// plus a bottom margin, captured and written. The note says what happened.
bool renderOne(const std::string& folder, const std::string& name, const platform::Appearance& look,
               std::vector<std::string>& notes) {
    auto canvas = std::make_shared<ui::View>(platform::Rect{0, 0, canvasWidth, canvasHeight});
    canvas->setAppearance(look);
    {
        platform::Appearance::Scope scope(look);
        SettingsWindowController::shared().buildArrangement(*canvas);
    }
    bool ok = true;
    double lowest = canvasHeight;
    for (const auto& sub : canvas->subviews()) lowest = std::min(lowest, sub->frame().minY());
    if (lowest < 0) {
        notes.push_back(name + ": the pane ran " + wholeText(-lowest) + "pt past the canvas and is cut off");
        ok = false;
        lowest = 0;
    }
    const double height = std::min(canvasHeight - lowest + 28, canvasHeight);
    for (const auto& sub : canvas->subviews()) {
        sub->setAutoresizingMask(ui::autoresize::none);
        const platform::Rect f = sub->frame();
        sub->setFrameOrigin({f.minX(), f.minY() - (canvasHeight - height)});
    }
    canvas->setFrame({0, 0, canvasWidth, height});

    std::optional<platform::Bitmap> shot;
    {
        platform::Appearance::Scope scope(look);
        shot = SettingsWindowController::capture(*canvas, true);
    }
    const auto png = shot ? shot->pngData() : std::nullopt;
    if (!png) {
        notes.push_back(name + ": the capture failed");
        return false;
    }
    const std::string path = folder + "/arrangement-" + name + ".png";
    const auto written = platform::fs::writeSafe(path, *png);
    if (!written) {
        notes.push_back(name + ": the capture failed (" + written.error + ")");
        return false;
    }
    notes.push_back(path + " (" + wholeText(canvasWidth) + "x" + wholeText(height) + "pt)");
    return ok;
}

std::string yourSeat(PlanSide twoDividers, PlanSide live) {
    switch (twoDividers) {
    case PlanSide::keep: return "Main Stage";
    case PlanSide::hide: return "Row 1";
    case PlanSide::alwaysHide:
        return live == PlanSide::hide ? "Row 2 (hidden with Row 1: the second divider is off)" : "Row 2";
    case PlanSide::unknown: return "no choice saved";
    }
    return "no choice saved";
}

json conceal27() {
    const Concealer27& c = Concealer27::shared();
    const auto& concealed = c.concealed();
    const auto at = c.appliedAt();
    return {{"inUse", Concealer27::inUse()},
            {"level", caseName(CurtainState::revealLevel27())},
            {"concealed", std::vector<std::string>(concealed.begin(), concealed.end())},
            {"lastError", c.lastError().value_or("")},
            {"leavingWithCurtain", c.leavingWithCurtain()},
            {"row2OpenedFor", c.row2OpenedFor()},
            {"appliedAt", at ? iso8601(*at) : ""}};
}

} // namespace

Outcome render(const std::string& folder) {
    if (folder.rfind('/', 0) != 0) return {"Refused: give an absolute folder (got '" + folder + "').", false};
    // Files are written only into a real folder, never through a link, be it
    // the folder itself or a folder above it.
    const auto refusedLink = [](const std::string& link) {
        return Outcome{"Refused: " + link + " is a link; give a real folder.", false};
    };
    if (const auto link = platform::fs::linkOnPath(folder)) return refusedLink(*link);
    if (!platform::fs::makeDirs(folder) || !platform::fs::isDirectory(folder)) {
        const int err = errno;
        const std::string why = platform::fs::exists(folder) && !platform::fs::isDirectory(folder)
                                    ? "it is not a folder"
                                    : std::strerror(err ? err : EIO);
        return {"Could not make " + folder + ": " + why, false};
    }
    if (const auto link = platform::fs::linkOnPath(folder)) return refusedLink(*link);

    PaneEnvironment::beginFreeze();
    bool landed = true;
    std::vector<std::string> notes;
    landed = renderOne(folder, "light", platform::Appearance::aqua(), notes) && landed;
    landed = renderOne(folder, "dark", platform::Appearance::darkAqua(), notes) && landed;
    PaneEnvironment::endFreeze();
    return {"Rendered the Arrangement pane: " + joined(notes, ", "), landed};
}

Outcome report() { return report(Personas::inventory()); }

Outcome report(const std::optional<Personas::Inventory>& inventory) {
    if (!inventory) return {notMeasured, false};
    const Personas::Inventory& inv = *inventory;
    PersonaImages::capture(inventory);

    const Persona& previewed = PersonaPaneState::previewed();
    std::map<std::string, std::string> tierOf;
    if (previewed.automatic) {
        const PersonaPlan plan =
            PersonaPlanner::plan(previewed, inv.entries, Personas::variant(Personas::onLaptopScreen(), inv.pinnedWidth),
                                 inv.keptHidden, inv.keptBehind, ClusterGuesses::load());
        for (const auto& tier : PersonaTierStrip::tiers(plan))
            for (const PlannedIcon& icon : tier.icons) tierOf[icon.entry.key] = tier.title;
    }

    const IconPlan plan = IconPlan::load();
    const PlanIndex withTwo(plan, true), live(plan, CurtainState::twoDividers());
    const std::set<std::string>& refused = GlyphStore::shared().refusedIdentities;

    json icons = json::array();
    for (const BarEntry& e : inv.entries) {
        const auto placed = inv.placed.find(e.key);
        if (placed == inv.placed.end()) continue;
        const PlacedItem& item = placed->second;
        const auto source = PersonaImages::lastSources.find(e.key);
        const auto tier = tierOf.find(e.key);
        icons.push_back({{"name", e.name},
                         {"key", e.key},
                         {"own", e.ownReadout},
                         {"yourSeat", yourSeat(withTwo.side(item), live.side(item))},
                         {"keptRow2", inv.keptHidden.count(e.key) > 0},
                         {"keptRow1", inv.keptBehind.count(e.key) > 0},
                         {"picture", source == PersonaImages::lastSources.end() ? "none" : source->second},
                         {"refusedOrvellineShape", refused.count(identityKey(item)) > 0},
                         {"personaSeat", tier != tierOf.end()   ? tier->second
                                         : previewed.automatic ? "not planned"
                                                               : "persona arranges nothing"}});
    }
    std::map<std::string, int> pictures;
    for (const auto& [key, source] : PersonaImages::lastSources) ++pictures[source];

    const json reading = {{"persona", previewed.name},
                          {"curtainPicks", inv.keptHidden.size() + inv.keptBehind.size()},
                          {"conceal27", conceal27()},
                          {"row1Picks", inv.keptBehind.size()},
                          {"row2Picks", inv.keptHidden.size()},
                          {"pictures", pictures},
                          {"refused", std::vector<std::string>(refused.begin(), refused.end())},
                          {"icons", icons}};
    try {
        return {reading.dump(2), !icons.empty()};
    } catch (const json::exception&) {
        return {"Could not encode the reading.", false};
    }
}

void arm() {
    if (isArmed()) return;
    RemoteVerb::handle(requestName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        const auto dir = request.stringValue("dir");
        // The walk runs off the main thread; the pane is built from what it read.
        Census::menuBarItemsOffMain([dir, reply = std::move(reply)](std::vector<BarItem> items) {
            const auto inventory = Personas::inventory(items);
            Outcome outcome;
            if (dir) {
                PaneEnvironment::beginFreeze();
                PaneEnvironment::inject("personaInventory", inventory);
                outcome = render(*dir);
                PaneEnvironment::endFreeze();
                Stats::record("remote.render_pane");
            } else {
                outcome = report(inventory);
                Stats::record("remote.arrangement");
            }
            platform::host::systemLog("Orvelline: remote arrangement -> " + outcome.summary.substr(0, 400));
            reply(outcome.summary, outcome.landed, true);
        });
    });
}

bool isArmed() { return RemoteVerb::hasHandler(requestName()); }

} // namespace orv::ArrangementVerb
