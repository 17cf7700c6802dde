#pragma once
// The default simulated bar with the app's own logo, divider and
// always-hidden divider, an open curtain, and helpers to find items and
// build tiles for them. Puts back the curtain, the hooks and the board's
// cache.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/HideItem.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/Patience.hpp"

namespace orvtest {

class LiveBar : public BarTest {
protected:
    struct Sync {
        bool collapsed;
        bool expanded;
        size_t posted; // events this process had posted by then
    };
    std::vector<Sync> syncs; // the curtain at each apply

    void SetUp() override {
        BarTest::SetUp();
        orv::BucketModel::resetForTests();
        ASSERT_TRUE(server().reset());
        ASSERT_TRUE(joinAsProduct());
        orv::OwnItems::seedPositions();
        ASSERT_TRUE(makeOwnItem(orv::OwnItems::logoName, "Orvelline"));
        ASSERT_TRUE(makeOwnItem(orv::OwnItems::separatorName, orv::HideItem::dividerLabel, 8));
        ASSERT_TRUE(makeOwnItem(orv::OwnItems::separator2Name, orv::HideItem::alwaysHiddenDividerLabel, 8));
        orv::HideItem::setCollapsed(false);
        orv::HideItem::alwaysHiddenExpanded = false;
        orv::SettingsBridge::syncHide = [this] {
            syncs.push_back({orv::HideItem::collapsed(), orv::HideItem::alwaysHiddenExpanded, posted()});
        };
        orv::HandMoves::lastSyntheticMoveAt = orv::HandMoves::distantPast;
        platform::events::clearPostLog();
    }
    void TearDown() override {
        orv::SettingsBridge::syncHide = nullptr;
        orv::HideItem::alwaysHiddenExpanded = false;
        orv::HandMoves::lastSyntheticMoveAt = orv::HandMoves::distantPast;
        orv::BucketModel::resetForTests();
        BarTest::TearDown();
    }

    static size_t posted() {
        size_t n = 0;
        for (const auto& r : platform::events::postLog()) n += r.route != "person";
        return n;
    }
    // The placed item of an application's first item on the live bar.
    static orv::PlacedItem placedOf(const std::string& app) {
        for (const auto& p : orv::Census::placed())
            if (p.app == app) return p;
        ADD_FAILURE() << app << " is not on the bar";
        return {};
    }
    static std::string identityOf(const std::string& app) { return orv::BucketModel::identity(placedOf(app)); }
    static orv::BucketTile tile(const std::string& app, orv::PlanSide real, orv::PlanSide zone) {
        return orv::BucketTile(placedOf(app), zone, zone == real, true, false, real);
    }
    static orv::BucketTile tile(const std::string& app, orv::PlanSide real) { return tile(app, real, real); }
    static std::optional<double> mainDividerX() {
        for (const auto& p : orv::Census::placed())
            if (p.ours && p.isTheDivider()) return p.x;
        return std::nullopt;
    }
    // Turns the main loop until `done` holds; off-main walks run on real threads.
    template <class P> static bool settle(P done) {
        for (Patience patience; patience.left() && !done();) {
            platform::MainLoop::runFor(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

} // namespace orvtest
