#pragma once
// What the settings kit's tests share: a fixture that puts back the kit's
// hooks, the controller's window, the pane probes' freeze and the
// application's appearance, and a folder where renders are left to look at.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orvtest {

// Every view of type T under `root` (not the root itself), in tree order.
template <class T> std::vector<T*> allViewsOf(platform::ui::View& root) {
    std::vector<T*> out;
    std::function<void(platform::ui::View&)> walk = [&](platform::ui::View& v) {
        for (const auto& sub : v.subviews()) {
            if (auto* t = dynamic_cast<T*>(sub.get())) out.push_back(t);
            walk(*sub);
        }
    };
    walk(root);
    return out;
}

class SettingsKitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(orv::PaneEnvironment::frozen()) << "a test before left the probes frozen"; }
    void TearDown() override {
        while (orv::PaneEnvironment::freezeDepth() > 0) orv::PaneEnvironment::endFreeze();
        auto& controller = orv::SettingsWindowController::shared();
        if (controller.window && controller.window != savedWindow_) controller.window->orderOut();
        controller.window = savedWindow_;
        orv::SettingsKit::hooks = savedHooks_;
        platform::Appearance::setApplicationDefault(savedLook_);
    }

    // Where a test leaves its pictures for a person to look at.
    static std::string renderPath(const std::string& name) {
        const std::filesystem::path dir = std::filesystem::path(ORV_BINARY_DIR) / "settings-renders";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

private:
    orv::SettingsKit::Hooks savedHooks_ = orv::SettingsKit::hooks;
    std::shared_ptr<platform::ui::Window> savedWindow_ = orv::SettingsWindowController::shared().window;
    platform::Appearance savedLook_ = platform::Appearance::applicationDefault();
};

} // namespace orvtest
