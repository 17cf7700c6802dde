#include "Orvelline/restore/PlanReturn.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/RestoreReading.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::PlanReturn {
namespace {

// The bar as read, with the app's own items found by their autosave names.
using Bar = LayoutRestore::Reading;

std::string whole(double v) { return wholeText(v); }

std::string joined(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + logged(n);
    return out;
}

} // namespace

bool enabled() { return platform::Defaults::standard().getBool(enabledKey).value_or(true); }

std::string logged(const std::string& name) {
    // Cut at a character boundary, never inside a UTF-8 sequence.
    size_t chars = 0, i = 0;
    while (i < name.size() && chars < loggedNameLength) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    return i >= name.size() ? name : name.substr(0, i) + "…";
}

double floorX() {
    if (auto notch = OwnItems::notchGap()) return notch->maxX;
    const auto screens = platform::ws::WindowServer::shared().screens();
    if (screens.empty()) return 580;
    return 0.4 * screens.front().frame.width();
}

int budget(std::optional<platform::Rect> logo, double floor, const std::vector<double>& widths, double margin) {
    if (!logo || !(logo->width() > 0) || widths.empty()) return 0;
    double room = logo->minX() - floor;
    int n = 0;
    for (double w : widths) {
        if (w + margin > room) return n;
        room -= w + margin;
        ++n;
    }
    return n;
}

bool hasRoom(double width, std::optional<platform::Rect> logo) {
    if (!logo || !(logo->width() > 0)) return false;
    return width + 8 <= logo->minX() - floorX();
}

struct Pass::State {
    Result result;
    std::map<std::string, std::string> captions;
    std::vector<BucketTile> candidates;
    bool wasClosed = false;
    size_t next = 0;
    std::vector<std::string> drags;
    std::optional<ItemDrag::Run> run;

    std::string nameOf(const BucketTile& t) const {
        auto it = captions.find(BucketModel::identity(t.item));
        return it != captions.end() && !it->second.empty() ? it->second : t.item.shortName();
    }
};

Pass::Pass() : s_(std::make_shared<State>()) {}

std::optional<double> Pass::begin(Items items) {
    State& s = *s_;
    const auto snap = BucketModel::snapshot(items);
    s.captions = BucketModel::captions(snap.tiles);
    const auto hidden = BucketModel::plannedShownButHidden(snap.tiles, IconPlan::load());
    if (!BucketModel::lastDividerMeasured()) {
        EventLog::record("plan.autoReturn", "skipped inside the pass: divider not seen on re-read");
        return std::nullopt;
    }
    if (hidden.empty()) {
        EventLog::record("plan.autoReturn", "nothing to move on re-read");
        return std::nullopt;
    }
    const Bar bar = Bar::take(std::move(items));
    std::vector<double> widths;
    for (const auto& t : hidden) {
        const BarItem* live = bar.find(t.item.bundle, t.item.label);
        widths.push_back(live ? live->frame.width() : 28);
    }
    const BarItem* button = bar.button();
    const int fit = budget(button ? std::optional(button->frame) : std::nullopt, floorX(), widths, 8);
    s.candidates.assign(hidden.begin(), hidden.begin() + fit);
    for (size_t i = size_t(fit); i < hidden.size(); ++i) s.result.noRoom.push_back(s.nameOf(hidden[i]));
    if (s.candidates.empty()) {
        EventLog::record("plan.autoReturn",
                         "no room: the Orvelline button would be pushed under the notch or off the bar; left hidden: " +
                             joined(s.result.noRoom));
        return std::nullopt;
    }
    s.wasClosed = CurtainState::collapsed();
    ArrangementKeeper::shared().suppressForOwnWrites(20);
    if (!s.wasClosed) return 0.0;
    CurtainState::setCollapsed(false, StageCause::layoutRestore);
    if (SettingsBridge::syncHide) SettingsBridge::syncHide();
    return 0.7;
}

bool Pass::startNext(Items items) {
    State& s = *s_;
    s.run.reset();
    const auto notch = OwnItems::notchGap();
    // An icon skipped moves nothing, so the one reading serves every skip.
    const Bar bar = anyLeft() ? Bar::take(std::move(items)) : Bar{};
    while (s.next < s.candidates.size()) {
        const BucketTile& t = s.candidates[s.next++];
        const std::string name = s.nameOf(t);
        const BarItem* live = bar.find(t.item.bundle, t.item.label);
        const BarItem* btn = bar.button();
        std::string why;
        if (!live)
            why = "not found on re-read";
        else if (!OwnItems::onABar(live->frame) || live->x() <= 2)
            why = "off the bar at x " + whole(live->x());
        else if (notch && notch->minX <= live->x() && live->frame.maxX() <= notch->maxX)
            why = "under the notch";
        else if (!btn)
            why = "Orvelline button not seen";
        if (!why.empty()) {
            s.result.stillHidden.push_back(name);
            s.drags.push_back(logged(name) + ": " + why);
            continue;
        }
        const double to = btn->frame.maxX() + 4;
        s.drags.push_back(logged(name) + ": dragged x " + whole(live->x()) + " -> " + whole(to));
        s.run.emplace(ItemDrag::Item{live->frame, t.item.bundle, t.item.label}, to);
        return true;
    }
    return false;
}

bool Pass::anyLeft() const { return s_->next < s_->candidates.size(); }

std::optional<double> Pass::step() {
    if (!s_->run) return std::nullopt;
    if (const auto pause = s_->run->step()) return pause;
    s_->run.reset();
    return std::nullopt;
}

void Pass::finish(Items items) {
    State& s = *s_;
    if (!s.drags.empty()) {
        std::string d;
        for (const auto& x : s.drags) d += (d.empty() ? "" : "; ") + x;
        EventLog::record("plan.autoReturn.drags", d);
    }
    const Bar bar = Bar::take(std::move(items));
    const BarItem* divider = bar.own(OwnItems::separatorName);
    std::vector<std::string> after;
    Result& result = s.result;
    for (const auto& t : s.candidates) {
        const std::string name = s.nameOf(t);
        if (std::find(result.stillHidden.begin(), result.stillHidden.end(), name) != result.stillHidden.end()) continue;
        const BarItem* live = bar.find(t.item.bundle, t.item.label);
        after.push_back(logged(name) + " at x " + (live ? whole(live->x()) : std::string("gone")));
        if (live && divider && live->x() >= divider->frame.maxX())
            result.returned.push_back(name);
        else
            result.stillHidden.push_back(name);
    }
    if (!after.empty()) {
        std::string d;
        for (const auto& x : after) d += (d.empty() ? "" : "; ") + x;
        d += "; divider ends at x " + (divider ? whole(divider->frame.maxX()) : std::string("not seen"));
        EventLog::record("plan.autoReturn.after", d);
    }
    if (s.wasClosed) {
        CurtainState::setCollapsed(true, StageCause::layoutRestore);
        if (SettingsBridge::syncHide) SettingsBridge::syncHide();
    }
    Stats::record("plan.auto_return");
    EventLog::record("plan.autoReturn", "returned: " + joined(result.returned) + "; still hidden: " +
                                            joined(result.stillHidden) + "; no room: " + joined(result.noRoom));
}

const Result& Pass::result() const { return s_->result; }

} // namespace orv::PlanReturn
