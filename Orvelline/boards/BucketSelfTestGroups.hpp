#pragma once
// The board self test's groups, each a function of the subjects it checks,
// so a test can hand one group a deliberately wrong subject.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/BucketSelfTest.hpp"
#include "Orvelline/boards/DriftWatch.hpp"
#include "Orvelline/census/DividerPlanner.hpp"
#include "Orvelline/census/IconPlanEditor.hpp"
#include "Orvelline/census/NewItems.hpp"
#include "Orvelline/foundation/CheckList.hpp"

namespace orv {
class EscapablePanel;
}
namespace platform::ui {
class View;
}

namespace orv::BucketSelfTest {

using Tiles = std::vector<BucketTile>;
using Items = std::vector<PlacedItem>;
using MoverCheck = std::function<void(const std::string& name, bool passed)>;

// What the checks examine; `real()` holds the product's own functions.
struct Subjects {
    std::function<std::optional<std::pair<int, std::set<int>>>(const std::vector<double>& xs,
                                                               const std::vector<double>& widths,
                                                               double gapMinX, double gapMaxX)>
        notchSplit;
    std::function<void(const MoverCheck&)> moverSelfTest;
    // The board panel's content at a width; its divider rule sentences.
    std::function<std::shared_ptr<platform::ui::View>(double width)> boardContent;
    std::function<std::string(PlanSide zone, bool evicted)> dividerRule;
    std::function<std::shared_ptr<EscapablePanel>(platform::Rect, unsigned styleMask)> makePanel;

    std::function<Tiles(const Items&, const IconPlan&, std::optional<double> dividerX,
                        std::optional<double> alwaysDividerX, bool twoDividers,
                        const std::set<std::string>& justArrived, bool rowsByHiding)>
        build;
    std::function<PlanSide(double x, std::optional<double> dividerX, std::optional<double> alwaysDividerX,
                           bool twoDividers)>
        realZone;
    std::function<BucketModel::Anchors(const Items&)> zoneAnchors;
    std::function<std::map<std::string, std::string>(const Tiles&)> captions;
    std::function<Tiles(const Tiles&)> pending, pendingInstructions, arrivals;
    std::function<Tiles(const Tiles&, const IconPlan&)> plannedShownButHidden;
    std::function<Tiles(const Tiles&, const std::function<bool(const BucketTile&)>&)> unphotographed;
    std::function<std::string(int count, int total, bool upgradable)> unphotographedSentence;
    std::function<BucketModel::Strips(const Tiles&)> stripRoute;
    std::function<int(platform::Point, const std::vector<platform::Rect>&)> dropIndex;
    std::function<std::string(const BucketTile&, bool photographed)> tooltip;

    std::function<std::string(const PlacedItem&)> shortName, fullName;
    std::function<bool(const PlacedItem&)> isMainDivider, isAlwaysHiddenDivider;
    std::function<IconPlanEditor::Result(const PlacedItem&, PlanSide, std::optional<int> slot, IconPlan&)> setSide;
    std::function<DividerAnalysis(const Items&, const IconPlan&, std::optional<double> currentSeparatorX)> analyse;
    std::function<std::string(PlanSide, bool twoDividers)> dragTarget;

    std::function<std::vector<std::string>(SeenBar&, const std::vector<std::string>& keys, double now)> recordSeen;
    std::function<bool(const SeenBar&, const std::string& key, double now)> arrivedRecently;
    std::function<std::string(const std::string& bundle, const std::string& app)> seenKey;
    std::function<std::string(const std::vector<std::string>& apps, bool hidden, bool twoDividers)> arrivalSentence;
    double noticeWindow = 0;

    std::function<std::vector<DriftFlip>(const DriftSnapshot& was, const DriftSnapshot& now)> driftFlips;
    std::function<std::pair<std::vector<DriftFlip>, std::vector<DriftFlip>>(const std::vector<DriftFlip>&)>
        driftSplit;
    std::function<bool(double learnedAt, double lastSynthetic)> isHandMove;
    std::function<std::optional<BucketTile>(platform::Point, const Tiles&)> barClickHit;
    std::function<bool(platform::Point from, platform::Point to, double held)> isCommandClick;

    Higher higher;
};

// The product's functions, the higher libraries' as wired (`higher()`).
Subjects real();

struct Group {
    const char* name;
    void (*run)(CheckList&, const Subjects&);
};
// Every group in printing order.
const std::vector<Group>& groups();
// The group of that name; none when there is no such group.
const Group* group(const std::string& name);

// Every group, then the closing lines; the exit code.
int run(const Subjects& subjects, CheckList& checks);

} // namespace orv::BucketSelfTest
