// The settings hooks the shell fills at launch, and the rebuild of the own
// items with their seats kept.
#include "Orvelline/app/Shell.hpp"
#include "Orvelline/curtain/CurtainAutoClose.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/Reveal.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/clock/ClockItem.hpp"
#include "Orvelline/bluetooth/BluetoothItem.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "Orvelline/battery/BatteryItem.hpp"
#include "Orvelline/readouts/MetricsItem.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv {

void Shell::wireSettings() {
    std::weak_ptr<Shell> weak = weak_from_this();
    SettingsBridge::syncClock = [weak] {
        if (auto self = weak.lock(); self && self->clock_) self->clock_->sync();
    };
    // The combined item first, then the four it stands in for, so the swap
    // happens in one step; the swap's placement is judged 8 s later.
    SettingsBridge::syncCombined = [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->combined_) self->combined_->sync();
        if (self->clock_) self->clock_->sync();
        if (self->weather_) self->weather_->sync();
        if (self->battery_) self->battery_->sync();
        if (self->metrics_) self->metrics_->sync();
        platform::MainLoop::postAfter(8, [weak] {
            if (auto later = weak.lock()) later->verifySwapPlacement(0);
        });
    };
    SettingsBridge::syncWeather = [weak] {
        if (auto self = weak.lock(); self && self->weather_) self->weather_->sync();
    };
    watchCurrentLocation();
    SettingsBridge::syncHide = [weak] {
        if (auto self = weak.lock(); self && self->hide_) self->hide_->sync();
    };
    SettingsBridge::rebuildHide = [weak] {
        if (auto self = weak.lock(); self && self->hide_) self->hide_->rebuild();
    };
    CurtainAutoClose::closeCurtain = [weak] {
        // Open because closing hid the logo: it stays open until the bar is sound.
        auto self = weak.lock();
        if (!self || !self->hide_ || self->logoKeptOpen_) return false;
        self->hide_->closeCurtainIfOpen();
        return Curtain::collapsed();
    };
    SettingsBridge::rebuildOwnItems = [weak] {
        if (auto self = weak.lock()) self->rebuildOwnItems();
    };
    SettingsBridge::logoVisiblyOnBar = [weak] {
        auto self = weak.lock();
        return self && self->logoVisiblyOnBar();
    };
    SettingsBridge::syncReveal = [weak] {
        if (auto self = weak.lock(); self && self->reveal_) self->reveal_->sync();
    };
    SettingsBridge::syncMetrics = [weak] {
        if (auto self = weak.lock(); self && self->metrics_) self->metrics_->sync();
    };
    SettingsBridge::syncBluetooth = [weak] {
        if (auto self = weak.lock(); self && self->bluetooth_) self->bluetooth_->sync();
    };
    SettingsBridge::syncWiFi = [weak] {
        if (auto self = weak.lock(); self && self->wifi_) self->wifi_->sync();
    };
    // The battery item, then Bluetooth, then Wi-Fi.
    SettingsBridge::syncBattery = [weak] {
        if (auto self = weak.lock(); self && self->battery_) self->battery_->sync();
        SettingsBridge::run(SettingsBridge::syncBluetooth);
        SettingsBridge::run(SettingsBridge::syncWiFi);
    };
    SettingsBridge::previewBattery = [weak] {
        auto self = weak.lock();
        return self && self->battery_ ? self->battery_->previewText() : std::string();
    };
    SettingsBridge::reloadRules = [weak] {
        if (auto self = weak.lock(); self && self->rules_) self->rules_->reload();
    };
    SettingsBridge::previewMetrics = [weak] {
        auto self = weak.lock();
        return self && self->metrics_ ? self->metrics_->previewText() : std::string();
    };
    // Every "Settings…" opens the one settings window: an item's gear on
    // its pane (a name that is no pane: the remembered one), the board's
    // button and the curtain's menu row on Menu Bar Items.
    using Window = SettingsWindowController;
    SettingsBridge::showSettingsPane = [](const std::string& name) { Window::shared().show(Window::paneNamed(name)); };
    BucketController::openIconSettingsHook = [] { Window::shared().show(Window::Pane::icons); };
    Curtain::openSettingsHook = [] { Window::shared().show(Window::Pane::icons); };
    openAccountSettings = [] { Window::shared().show(Window::Pane::account); };
    SettingsBridge::previewWeather = [weak] {
        auto self = weak.lock();
        return self && self->weather_ ? self->weather_->previewText() : std::string();
    };
}

// The weather of the current location follows the Mac: a new fix re-syncs
// the item while the current location is the selection.
void Shell::watchCurrentLocation() {
    std::weak_ptr<Shell> weak = weak_from_this();
    const auto followsTheMac = [] {
        return WeatherLocations::selection() == WeatherLocations::Selection::current();
    };
    CurrentLocation::shared().observe("menubar", [weak, followsTheMac] {
        auto self = weak.lock();
        if (!self || !followsTheMac()) return;
        if (self->weather_) self->weather_->sync();
        if (self->combined_) self->combined_->sync();
    });
    if (followsTheMac() && (WeatherItem::isEnabled() || CombinedItem::isEnabled())) CurrentLocation::shared().start();
}

void Shell::rebuildOwnItems() {
    std::weak_ptr<Shell> weak = weak_from_this();
    OwnItems::rebuildPreservingSeats(
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (self->clock_) self->clock_->teardown();
            if (self->weather_) self->weather_->teardown();
            if (self->battery_) self->battery_->teardown();
            if (self->metrics_) self->metrics_->teardown();
            if (self->bluetooth_) self->bluetooth_->teardown();
            if (self->wifi_) self->wifi_->teardown();
            if (self->hide_) self->hide_->teardown();
            if (self->combined_) self->combined_->teardown();
            if (self->item_) platform::ui::StatusBar::system().removeStatusItem(self->item_);
            self->item_.reset();
        },
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            OwnItems::enforceDividerPairs();
            for (const auto& name : OwnItems::canonicalOrder) {
                if (name == OwnItems::toggleName) {
                    if (self->hide_) self->hide_->syncMain();
                } else if (name == OwnItems::separator2Name) {
                    if (self->hide_) self->hide_->syncAlways();
                } else if (name == OwnItems::logoName) {
                    self->makeLogoItem();
                } else if (name == ClockItem::autosaveName) {
                    if (self->clock_) self->clock_->sync();
                } else if (name == WeatherItem::autosaveName) {
                    if (self->weather_) self->weather_->sync();
                } else if (name == BatteryItem::autosaveName) {
                    if (self->battery_) self->battery_->sync();
                } else if (name == MetricsItem::autosaveName) {
                    if (self->metrics_) self->metrics_->sync();
                } else if (name == BluetoothItem::autosaveName) {
                    if (self->bluetooth_) self->bluetooth_->sync();
                } else if (name == CombinedItem::autosaveName) {
                    if (self->combined_) self->combined_->sync();
                } else if (name == WiFiItem::autosaveName) {
                    if (self->wifi_) self->wifi_->sync();
                }
            }
        });
    later(1.5, &Shell::enforceLogoVisible);
}

} // namespace orv
