#include "Orvelline/boards/BucketSelfTest.hpp"

#include <map>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/boards/BarClickMenu.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/boards/BucketSelfTestFixtures.hpp"
#include "Orvelline/boards/MenuBarLayoutView.hpp"
#include "Orvelline/boards/RowDrag.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/mover/ItemMover.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::BucketSelfTest {

Higher& higher() {
    static auto* h = new Higher();
    return *h;
}

namespace {
std::map<std::string, std::function<void(CheckList&)>>& registeredGroups() {
    static auto* table = new std::map<std::string, std::function<void(CheckList&)>>();
    return *table;
}

void runRegistered(const char* name, CheckList& checks) {
    const auto& table = registeredGroups();
    const auto it = table.find(name);
    if (it == table.end() || !it->second) {
        checks.info(std::string("LEFT OUT ") + name + ": its subsystem is not part of this build");
        return;
    }
    it->second(checks);
}

void locationMemory(CheckList& checks, const Subjects&) { runRegistered("location memory", checks); }
} // namespace

void registerGroup(const std::string& name, std::function<void(CheckList&)> group) {
    registeredGroups()[name] = std::move(group);
}

void unregisterGroup(const std::string& name) { registeredGroups().erase(name); }

Subjects real() {
    Subjects s;
    s.notchSplit = &MenuBarLayoutView::notchSplit;
    s.boardContent = [](double width) { return BucketController::shared().contentForSelfTest(width); };
    s.dividerRule = &BucketController::dividerRuleText;
    s.moverSelfTest = [](const MoverCheck& check) { ItemMover::selfTest(check); };
    s.makePanel = [](platform::Rect frame, unsigned styleMask) { return EscapablePanel::make(frame, styleMask); };

    s.build = [](const Items& census, const IconPlan& plan, std::optional<double> dividerX,
                 std::optional<double> alwaysX, bool two, const std::set<std::string>& arrived, bool byHiding) {
        return BucketModel::build(census, plan, dividerX, alwaysX, two, arrived, byHiding);
    };
    s.realZone = [](double x, std::optional<double> dividerX, std::optional<double> alwaysX, bool two) {
        return BucketModel::realZone(x, dividerX, alwaysX, two);
    };
    s.zoneAnchors = &BucketModel::zoneAnchors;
    s.captions = &BucketModel::captions;
    s.pending = &BucketModel::pending;
    s.pendingInstructions = &BucketModel::pendingInstructions;
    s.arrivals = &BucketModel::arrivals;
    s.plannedShownButHidden = &BucketModel::plannedShownButHidden;
    s.unphotographed = &BucketModel::unphotographed;
    s.unphotographedSentence = &BucketModel::unphotographedSentence;
    s.stripRoute = &BucketModel::stripRoute;
    s.dropIndex = &BucketLayout::dropIndex;
    s.tooltip = &TileView::tooltip;

    s.shortName = [](const PlacedItem& i) { return i.shortName(); };
    s.fullName = [](const PlacedItem& i) { return i.fullName(); };
    s.isMainDivider = [](const PlacedItem& i) { return i.isMainDivider(); };
    s.isAlwaysHiddenDivider = [](const PlacedItem& i) { return i.isAlwaysHiddenDivider(); };
    s.setSide = [](const PlacedItem& item, PlanSide to, std::optional<int> slot, IconPlan& plan) {
        return IconPlanEditor::setSide(item, to, slot, plan);
    };
    s.analyse = [](const Items& census, const IconPlan& plan, std::optional<double> x) {
        return DividerPlanner::analyse(census, plan, x);
    };
    s.dragTarget = &dragTarget;

    s.recordSeen = &NewItems::record;
    s.arrivedRecently = &NewItems::arrivedRecently;
    s.seenKey = [](const std::string& bundle, const std::string& app) { return NewItems::key(bundle, app); };
    s.arrivalSentence = &NewItems::sentence;
    s.noticeWindow = NewItems::noticeWindow;

    s.driftFlips = &DriftWatch::flips;
    s.driftSplit = &DriftWatch::split;
    s.isHandMove = &HandMoves::isHandMove;
    s.barClickHit = &BarClickMenu::hit;
    s.isCommandClick = &RowDrag::isCommandClick;

    s.higher = higher();
    return s;
}

const std::vector<Group>& groups() {
    using namespace groups_;
    static const std::vector<Group> all = {
        {"notch split", &notchSplit},
        {"mover", &mover},
        {"notch split control", &notchSplitControl},
        {"board content", &boardContent},
        {"escape", &escape},
        {"captions", &captions},
        {"short names", &shortNames},
        {"tiles from the bar", &tilesFromTheBar},
        {"a plan opposing reality", &opposingPlan},
        {"planned but hidden", &plannedButHidden},
        {"rows held by hiding", &rowsByHiding},
        {"planned but hidden decoys", &plannedButHiddenDecoys},
        {"real row", &realRow},
        {"drift flips", &driftFlips},
        {"bar click", &barClick},
        {"drift arm", &driftArm},
        {"launch flags", &launchFlags},
        {"hand moves", &handMoves},
        {"location memory", &locationMemory},
        {"unmentioned items", &unmentioned},
        {"plan editing", &planEditing},
        {"drop slots", &dropSlots},
        {"reordering", &reordering},
        {"tile order", &tileOrder},
        {"three zones", &threeZones},
        {"off-screen always-hidden divider", &offscreenAlwaysDivider},
        {"editing always hidden", &editingAlwaysHidden},
        {"divider planning", &dividerPlanning},
        {"seen apps", &seenApps},
        {"new-app guard", &newAppGuard},
        {"arrivals", &arrivals},
        {"unphotographed", &unphotographed},
        {"tooltips", &tooltips},
        {"divider rules", &dividerRules},
        {"pushed-off strip", &pushedOffStrip},
        {"evicted divider", &evictedDivider},
        {"evicted icon", &evictedIcon},
    };
    return all;
}

const Group* group(const std::string& name) {
    for (const Group& g : groups())
        if (name == g.name) return &g;
    return nullptr;
}

int run(const Subjects& subjects, CheckList& checks) {
    for (const Group& g : groups()) g.run(checks, subjects);
    return checks.summary();
}

int run() {
    platform::assertMain("BucketSelfTest::run");
    CheckList checks;
    return run(real(), checks);
}

} // namespace orv::BucketSelfTest
