#pragma once
// The curtain on a fresh simulated Mac: this process is the running product,
// its status items on the shared bar, menus scripted.
#include <map>
#include <memory>
#include <string>

#include "Orvelline/curtain/CurtainAutoClose.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/events/Events.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "tests/census/BarTestSupport.hpp"

namespace orvtest {

class CurtainTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        // It lays out more items than fit beside the front app's menus.
        ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
        resetUi();
        orv::Curtain::resetForTests();
        orv::LogoLook::resetForTests();
        orv::CurtainAutoClose::resetForTests();
        host = platform::ui::WindowServerStatusBarHost::install(kProductId, "Orvelline");
        ASSERT_TRUE(host);
    }
    void TearDown() override {
        if (hide) hide->teardown();
        hide.reset();
        orv::SettingsBridge::syncHide = nullptr;
        orv::CurtainAutoClose::resetForTests();
        orv::Curtain::resetForTests();
        orv::LogoLook::resetForTests();
        server().setOwnPressHandler(nullptr);
        resetUi();
        host.reset();
        BarTest::TearDown();
    }
    static void resetUi() {
        platform::ui::StatusBar::system().resetForTests();
        platform::ui::Application::shared().resetForTests();
        platform::ui::MenuTracking::resetForTests();
    }
    static platform::Defaults& defaults() { return platform::Defaults::standard(); }

    // The curtain as the shell makes it.
    void makeCurtain() {
        hide = std::make_shared<orv::Curtain>();
        std::weak_ptr<orv::Curtain> weak = hide;
        orv::SettingsBridge::syncHide = [weak] {
            if (auto h = weak.lock()) h->sync();
        };
        hide->sync();
    }

    // Own items and other apps' items by census: x of each, by identifier
    // for own items and "bundle/label" for others.
    static std::map<std::string, double> censusXs() {
        std::map<std::string, double> xs;
        for (const auto& p : orv::Census::placed())
            xs[p.ours ? p.identifier : p.bundle + "/" + p.label] = p.x;
        return xs;
    }

    std::optional<platform::ws::ItemInfo> shared(const std::shared_ptr<platform::ui::StatusItem>& item) {
        if (!item) return std::nullopt;
        auto serial = host->serialOf(item->handle());
        if (!serial) return std::nullopt;
        return server().item(*serial);
    }

    // A person's click on an item's visible part, answered within one main-loop turn.
    void personClick(const std::shared_ptr<platform::ui::StatusItem>& item, bool right = false, uint64_t flags = 0) {
        auto info = shared(item);
        ASSERT_TRUE(info);
        ASSERT_TRUE(platform::ws::isHittable(info->state)) << platform::ws::stateName(info->state);
        const auto bar = server().bar();
        const double left = std::max(info->axFrame.minX(), bar.display.minX());
        double x = (left + info->axFrame.maxX()) / 2;
        if (bar.deadZone && x >= bar.deadZone->first && x < bar.deadZone->second)
            x = left < bar.deadZone->first ? (left + bar.deadZone->first) / 2
                                           : (bar.deadZone->second + info->axFrame.maxX()) / 2;
        const platform::Point at{x, info->axFrame.midY()};
        using platform::events::EventType;
        auto e = platform::events::Event::mouse(nullptr, right ? EventType::RightMouseDown : EventType::LeftMouseDown,
                                                at, right ? 1 : 0);
        e.flags = flags;
        platform::events::personEvent(e);
        e = platform::events::Event::mouse(nullptr, right ? EventType::RightMouseUp : EventType::LeftMouseUp, at,
                                           right ? 1 : 0);
        e.flags = flags;
        platform::events::personEvent(e);
        platform::MainLoop::runFor(0.01);
    }

    std::shared_ptr<platform::ui::WindowServerStatusBarHost> host;
    std::shared_ptr<orv::Curtain> hide;
};

} // namespace orvtest
