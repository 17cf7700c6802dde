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
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/mover/ItemMover.hpp"
#include "platform/defaults/DomainFile.hpp"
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
        // It lays out more items than fit beside the front app's menus.
        ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
        ASSERT_TRUE(joinAsProduct());
        // Items 6 points apart, as the item mover's own tests have them.
        platform::defaults::DomainFile::at(
            platform::defaults::domainPath(platform::defaults::kGlobalDomain, platform::defaults::Host::Current))
            ->write({{"NSStatusItemSpacing", platform::Value(int64_t(6))},
                     {"NSStatusItemSelectionPadding", platform::Value(int64_t(3))}});
        for (const char* app : {"com.getdropbox.dropbox", "com.nordvpn.macos", "com.apple.Spotlight",
                                "com.apple.weather.menu", "com.kelvaroduvrenne.ostrivane.mac",
                                "com.zentrova.tarrowindrive", "com.zentrova.varnick"})
            ASSERT_TRUE(server().relaunch(app)) << app;
        orv::OwnItems::seedPositions();
        ASSERT_TRUE(makeOwnItem(orv::OwnItems::logoName, "Orvelline"));
        ASSERT_TRUE(makeOwnItem(orv::OwnItems::separatorName, orv::Curtain::dividerLabel, 8));
        ASSERT_TRUE(makeOwnItem(orv::OwnItems::separator2Name, orv::Curtain::alwaysHiddenDividerLabel, 8));
        orv::Curtain::setCollapsed(false);
        orv::Curtain::alwaysHiddenExpanded = false;
        orv::SettingsBridge::syncHide = [this] {
            syncs.push_back({orv::Curtain::collapsed(), orv::Curtain::alwaysHiddenExpanded, posted()});
        };
        orv::HandMoves::lastSyntheticMoveAt = orv::HandMoves::distantPast;
        platform::events::clearPostLog();
    }
    void TearDown() override {
        orv::SettingsBridge::syncHide = nullptr;
        orv::Curtain::alwaysHiddenExpanded = false;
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
    // Moves an item just right of the divider, onto the Main Stage, as the
    // setting of a test (not counted as the app's own move).
    static void toStage(const std::string& label) {
        const auto items = orv::Census::menuBarItems();
        const orv::BarItem *item = nullptr, *divider = nullptr;
        for (const auto& i : items) {
            if (i.label == label) item = &i;
            if (i.label == orv::Curtain::dividerLabel) divider = &i;
        }
        ASSERT_TRUE(item && divider);
        ASSERT_TRUE(orv::ItemMover::move(*item, orv::ItemMover::Side::rightOf, *divider).landed) << label;
        orv::HandMoves::lastSyntheticMoveAt = orv::HandMoves::distantPast;
        platform::events::clearPostLog();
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
