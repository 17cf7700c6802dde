// The Weather, Metrics and Battery panes: the strips' texts by switch and
// hook, the weather source, the gallery picks and their hooks, every battery
// picker's store, hook and re-render, the low-charge subtitle, the Wi-Fi
// networks field and button, the label search and the Apple icon switch.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/bluetooth/AppleBluetoothIcon.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/readouts/DesignGallery.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/weather/WeatherKitService.hpp"
#include "Orvelline/weather/WeatherSource.hpp"
#include "Orvelline/wifi/WiFiSpeed.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/wifi/WiFi.hpp"
#include "tests/settings/SettingsTestSupport.hpp"
#include "tests/support/TestEnv.hpp"

using orv::SettingsWindowController;
using Pane = SettingsWindowController::Pane;
namespace ui = platform::ui;
namespace MKB = orv::MenuKitBridge;
namespace Bridge = orv::SettingsBridge;

namespace {

class ReadoutPanes : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        controller().resetForTests();
        orv::OrvellineDefaults::registerAtlas();
        Bridge::syncWeather = [this] { ran.push_back("weather"); };
        Bridge::syncMetrics = [this] { ran.push_back("metrics"); };
        Bridge::syncBattery = [this] { ran.push_back("battery"); };
        Bridge::syncBluetooth = [this] { ran.push_back("bluetooth"); };
        Bridge::syncWiFi = [this] { ran.push_back("wifi"); };
    }
    void TearDown() override {
        controller().resetForTests();
        orv::RuleOverlay::clearAll();
        Bridge::syncWeather = weather_, Bridge::syncMetrics = metrics_, Bridge::syncBattery = battery_;
        Bridge::syncBluetooth = bluetooth_, Bridge::syncWiFi = wifi_;
        Bridge::previewWeather = previewWeather_;
        for (const char* key :
             {"weatherSource", "weatherEnabled", "metricsEnabled", "batteryEnabled", "batteryMacNameWhen",
              "batteryMacNameStyle", "bluetoothBarStyle", "wifiSpeedMode", "batteryLayout", "batteryHeldStyle",
              "batteryIconStyle", "batteryStackLabel", "wifiSpeedNetworks", "batteryLowPercent", "bluetoothEnabled",
              "wifiEnabled", "batteryShowMacSymbol", "clockEnabled"})
            platform::Defaults::standard().remove(key);
        for (const auto* m : {&orv::Readouts::weather(), &orv::Readouts::metrics()})
            platform::Defaults::standard().remove(m->key);
        SettingsKitTest::TearDown();
    }
    static SettingsWindowController& controller() { return SettingsWindowController::shared(); }
    static MKB::MKPopUp* popUp(const std::string& label) {
        for (auto* p : orvtest::allViewsOf<MKB::MKPopUp>(*controller().container))
            if (p->model->label == label) return p;
        return nullptr;
    }
    static std::optional<std::string> stored(const std::string& key) {
        return platform::Defaults::standard().getString(key);
    }

    std::vector<std::string> ran;

private:
    std::function<void()> weather_ = Bridge::syncWeather, metrics_ = Bridge::syncMetrics,
                          battery_ = Bridge::syncBattery, bluetooth_ = Bridge::syncBluetooth, wifi_ = Bridge::syncWiFi;
    std::function<std::string()> previewWeather_ = Bridge::previewWeather;
};

TEST_F(ReadoutPanes, AStripShowsTheHooksTextElseWhetherItsItemIsOn) {
    auto& d = platform::Defaults::standard();
    const struct {
        std::string hookText;
        std::optional<bool> on; // none: the registered default
        std::string key, waiting, shown;
    } cases[] = {
        {"", std::nullopt, "weatherEnabled", "loading\u2026", "loading\u2026"},
        {"", false, "weatherEnabled", "loading\u2026", "off"},
        {"72\u00B0", false, "weatherEnabled", "loading\u2026", "72\u00B0"},
        {"", std::nullopt, "metricsEnabled", "sampling\u2026", "off"},
        {"", true, "metricsEnabled", "sampling\u2026", "sampling\u2026"},
        {"", true, "batteryEnabled", "reading\u2026", "reading\u2026"},
        {"", false, "batteryEnabled", "reading\u2026", "off"},
    };
    for (const auto& c : cases) {
        if (c.on) d.set(c.key, platform::Value(*c.on));
        else d.remove(c.key);
        const std::string text = c.hookText;
        EXPECT_EQ(SettingsWindowController::previewText([text] { return text; }, c.key, c.waiting), c.shown)
            << c.key;
    }
    EXPECT_EQ(SettingsWindowController::previewText(nullptr, "batteryEnabled", "reading\u2026"), "off");

    d.set("weatherEnabled", platform::Value(true));
    Bridge::previewWeather = [] { return std::string("64\u00B0"); };
    controller().show(Pane::weather);
    auto* preview = SettingsWindowController::findLabel(*controller().container, "preview").get();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->text(), "64\u00B0");
    Bridge::previewWeather = [] { return std::string("65\u00B0"); };
    controller().tickPreviews();
    EXPECT_EQ(preview->text(), "65\u00B0");
}

TEST_F(ReadoutPanes, TheSourcePopUpOffersTwoAndNeverStoresWeatherKit) {
    const struct {
        std::optional<std::string> stored;
        std::string shown;
    } cases[] = {{"weatherKit", "Automatic"}, {"nws", "National Weather Service"}, {std::nullopt, "Automatic"}};
    for (const auto& c : cases) {
        if (c.stored) platform::Defaults::standard().set("weatherSource", platform::Value(*c.stored));
        else platform::Defaults::standard().remove("weatherSource");
        controller().show(Pane::weather);
        auto* source = popUp("Weather source");
        ASSERT_TRUE(source);
        EXPECT_EQ(source->numberOfItems(), 2);
        EXPECT_EQ(source->titleOfSelectedItem(), c.shown);
    }
    auto* source = popUp("Weather source");
    source->selectItem(0);
    controller().pickWeatherSource(*source);
    EXPECT_EQ(stored("weatherSource"), "automatic");
    source->selectItem(1);
    controller().pickWeatherSource(*source);
    EXPECT_EQ(stored("weatherSource"), "nws");
    EXPECT_EQ(ran, (std::vector<std::string>{"weather", "weather"}));
}

// A person reads the Weather pane's prose: no preference key of the app's
// own (the relay's client key among them) appears in it.
TEST_F(ReadoutPanes, TheWeatherPaneNamesNoInternalKey) {
    controller().show(Pane::weather);
    std::vector<std::string> texts;
    for (auto* t : orvtest::allViewsOf<platform::ui::TextField>(*controller().container))
        texts.push_back(t->accessibilityValue());
    ASSERT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("National Weather Service's public interface") != std::string::npos;
    })) << "the source paragraph is shown";
    std::vector<std::string> keys = {orv::WeatherKitService::keyDefaultsKey, orv::WeatherSources::key};
    for (const auto& [key, value] : orv::OrvellineDefaults::atlas()) keys.push_back(key);
    for (const auto& text : texts)
        for (const auto& key : keys) EXPECT_EQ(text.find(key), std::string::npos) << key << " in: " << text;
}

TEST_F(ReadoutPanes, AGalleryPickStoresAndRunsItsModulesHookEvenAfterTheWindowWent) {
    const struct {
        Pane pane;
        const orv::ReadoutModule* module;
        std::string hook;
    } cases[] = {{Pane::weather, &orv::Readouts::weather(), "weather"},
                 {Pane::metrics, &orv::Readouts::metrics(), "metrics"}};
    for (const auto& c : cases) {
        controller().show(c.pane);
        ASSERT_EQ(controller().readoutGalleries.size(), 1u);
        auto gallery = controller().readoutGalleries.front();
        const auto presets = c.module->presetsByWidth();
        ASSERT_GE(presets.size(), 2u);
        const orv::ElementIDs picked = presets.back().ids;
        controller().resetForTests(); // the pane is gone; the pick still lands
        ran.clear();
        gallery->onPick(picked);
        EXPECT_EQ(orv::ReadoutStore::ids(*c.module), picked) << c.hook;
        EXPECT_EQ(ran, std::vector<std::string>{c.hook});
    }
}

TEST_F(ReadoutPanes, EveryBatteryPickerStoresRunsTheHookAndRendersButTheNamePickers) {
    struct Case {
        std::string label, title, key, raw;
        bool renders;
    };
    const std::vector<Case> cases = {
        {"Show this Mac's name", "Always", "batteryMacNameWhen", "always", false},
        {"Name style", "One line", "batteryMacNameStyle", "line", false},
        {"Bluetooth item style", "Bluetooth symbol, number when low", "bluetoothBarStyle", "rune", true},
        {"Wi-Fi upload and download speed", "On every network", "wifiSpeedMode", "always", true},
        {"Battery layout", "Number only, menu-bar type", "batteryLayout", "numberOnly", true},
        {"Battery style while it holds the charge", "Full battery", "batteryHeldStyle", "full", true},
        {"Battery icon", "Exact level", "batteryIconStyle", "exact", true},
        {"Battery tag", "Off", "batteryStackLabel", "", true},
    };
    controller().show(Pane::battery);
    const std::vector<std::pair<std::string, std::string>> fresh = {
        {"Show this Mac's name", "Through Ombrel"},    {"Name style", "Two lines"},
        {"Bluetooth item style", "Bluetooth symbol and a count"}, {"Wi-Fi upload and download speed", "Off"},
        {"Battery layout", "Battery over number"},     {"Battery style while it holds the charge", "Plug and number"},
        {"Battery icon", "System glyph"},              {"Battery tag", "BAT"},
    };
    for (const auto& [label, title] : fresh) {
        ASSERT_TRUE(popUp(label)) << label;
        EXPECT_EQ(popUp(label)->titleOfSelectedItem(), title) << label;
    }
    using Action = void (SettingsWindowController::*)(MKB::MKPopUp&);
    const std::map<std::string, Action> actions = {
        {"Show this Mac's name", &SettingsWindowController::pickMacNameWhen},
        {"Name style", &SettingsWindowController::pickMacNameStyle},
        {"Bluetooth item style", &SettingsWindowController::pickBluetoothStyle},
        {"Wi-Fi upload and download speed", &SettingsWindowController::pickWiFiSpeedMode},
        {"Battery layout", &SettingsWindowController::pickBatteryLayout},
        {"Battery style while it holds the charge", &SettingsWindowController::pickBatteryHeldStyle},
        {"Battery icon", &SettingsWindowController::pickBatteryIconStyle},
        {"Battery tag", &SettingsWindowController::pickBatteryTag},
    };
    for (const Case& c : cases) {
        auto* p = popUp(c.label);
        ASSERT_TRUE(p) << c.label;
        // A title no choice has: nothing at all.
        MKB::MKPopUp stranger("stranger");
        stranger.addItem("Nothing like it");
        ran.clear();
        const uint64_t renders = controller().renderCount;
        const auto before = stored(c.key);
        if (c.label != "Battery tag") {
            (controller().*actions.at(c.label))(stranger);
            EXPECT_TRUE(ran.empty()) << c.label;
            EXPECT_EQ(stored(c.key), before) << c.label;
        }
        p->selectItem(c.title);
        (controller().*actions.at(c.label))(*p);
        EXPECT_EQ(stored(c.key), c.raw) << c.label;
        EXPECT_EQ(ran, std::vector<std::string>{"battery"}) << c.label;
        EXPECT_EQ(controller().renderCount, renders + (c.renders ? 1 : 0)) << c.label;
    }
    EXPECT_EQ(popUp("Battery tag")->titleOfSelectedItem(), "Off");
    EXPECT_EQ(popUp("Battery layout")->titleOfSelectedItem(), "Number only, menu-bar type");
}

TEST_F(ReadoutPanes, TheLowChargeSubtitleNamesBothThresholds) {
    const std::pair<int, std::string> cases[] = {{20, "20%, red at 10%"}, {9, "9%, red at 5%"}, {15, "15%, red at 7%"}};
    for (const auto& [low, names] : cases)
        EXPECT_EQ(SettingsWindowController::lowChargeSubtitle(low),
                  "Turns orange at " + names + ", the way Control Center does. Never while it is charging.");
}

TEST_F(ReadoutPanes, TheNetworksFieldStoresOnlyAChangedListAndTheButtonAddsOnce) {
    platform::Defaults::standard().set("wifiSpeedMode", platform::Value("only"));
    controller().show(Pane::battery);
    auto field = controller().wifiSpeedField.lock();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->accessibilityLabel(), "Networks for the Wi-Fi speed readout");
    field->setText("Home, home , Office,,");
    controller().saveWiFiSpeedNetworks(*field);
    EXPECT_EQ(orv::WiFiSpeed::networks(), (std::vector<std::string>{"Home", "Office"}));
    EXPECT_EQ(ran.size(), 1u);
    for (const std::string same : {"Home, Office", " Home , Office,, home"}) {
        field->setText(same);
        controller().saveWiFiSpeedNetworks(*field);
    }
    EXPECT_EQ(ran.size(), 1u) << "an equal list is not stored again";

    // Without Location the name is withheld: only the placeholder says so.
    controller().addCurrentWiFiNetwork();
    EXPECT_EQ(orv::WiFiSpeed::networks().size(), 2u);
    EXPECT_EQ(field->placeholder(), "Allow Location in the Wi-Fi item's panel to add by name");

    ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Location, platform::privacy::effectiveClient()));
    // The home network's name has a typographic apostrophe; a stored plain one matches it.
    platform::Defaults::standard().set("wifiSpeedNetworks", platform::Value(platform::ValueArray{
                                                                platform::Value("test user's  home")}));
    controller().addCurrentWiFiNetwork();
    EXPECT_EQ(orv::WiFiSpeed::networks().size(), 1u);
    ASSERT_TRUE(platform::wifi::setNetwork(std::string("Cafe")));
    controller().addCurrentWiFiNetwork();
    controller().addCurrentWiFiNetwork();
    EXPECT_EQ(orv::WiFiSpeed::networks(), (std::vector<std::string>{"test user's  home", "Cafe"}));
    EXPECT_EQ(field->text(), "test user's  home, Cafe");
    platform::privacy::reset(platform::privacy::Service::Location, platform::privacy::effectiveClient());
    (void)platform::wifi::reset();
}

TEST_F(ReadoutPanes, FindLabelSearchesDepthFirstFromTheViewItself) {
    auto root = ui::TextField::label("root");
    auto branch = std::make_shared<ui::View>();
    auto deep = ui::TextField::label("deep");
    auto later = ui::TextField::label("later");
    deep->setIdentifier("x");
    later->setIdentifier("x");
    branch->addSubview(deep);
    root->addSubview(branch);
    root->addSubview(later);
    EXPECT_EQ(SettingsWindowController::findLabel(*root, "x"), deep);
    root->setIdentifier("x");
    EXPECT_EQ(SettingsWindowController::findLabel(*root, "x"), root);
    EXPECT_FALSE(SettingsWindowController::findLabel(*branch, "y"));
}

TEST_F(ReadoutPanes, TheAppleIconSwitchShowsWhatControlCenterReports) {
    struct PutBack {
        ~PutBack() {
            (void)platform::Preferences::setValue("Bluetooth", std::nullopt, "com.apple.controlcenter",
                                                  platform::Preferences::Host::Current);
        }
    } putBack;
    controller().show(Pane::battery);
    orv::ActionSwitch* hide = nullptr;
    for (auto* s : orvtest::allViewsOf<orv::ActionSwitch>(*controller().container))
        if (s->accessibilityLabel() == "Hide Apple's Bluetooth icon") hide = s;
    ASSERT_TRUE(hide);
    EXPECT_EQ(hide->isOn(), !orv::AppleBluetoothIcon::isVisible());
    const bool before = hide->isOn();
    hide->performClick();
    EXPECT_EQ(hide->isOn(), !orv::AppleBluetoothIcon::isVisible());
    EXPECT_NE(hide->isOn(), before);
    EXPECT_TRUE(ran.empty()) << "no hook runs for Control Center's own preference";
}

TEST_F(ReadoutPanes, EachBatteryPaneSwitchRunsTheHookOfItsOwnItem) {
    const std::pair<const char*, const char*> cases[] = {
        {"Show a Bluetooth item that shows what is connected", "bluetooth"},
        {"Show a narrower Wi-Fi item", "wifi"},
        {"Show the Mac's symbol beside its name", "battery"},
    };
    controller().show(Pane::battery);
    for (const auto& [title, hook] : cases) {
        orv::BoundSwitch* flip = nullptr;
        for (auto* s : orvtest::allViewsOf<orv::BoundSwitch>(*controller().container))
            if (s->accessibilityLabel() == title) flip = s;
        ASSERT_TRUE(flip) << title;
        ran.clear();
        flip->performClick();
        EXPECT_EQ(ran, std::vector<std::string>{hook}) << title;
    }
}

// While a rule holds a readout against the person's switch, the switch
// shows the person's setting, the pane says a rule holds it, and the strip
// says it is hidden rather than loading; once the rule lets go the pane
// says nothing of it.
TEST_F(ReadoutPanes, ARuleHoldIsSaidBesideTheSwitchItOverrides) {
    const struct {
        Pane pane;
        std::string key, title, note;
        bool strip;
    } cases[] = {
        {Pane::weather, "weatherEnabled", "Show weather in the menu bar",
         "A rule hides the weather now. Your switch stays on, and the weather comes back once the rule no longer holds.", true},
        {Pane::metrics, "metricsEnabled", "Show metrics in the menu bar", "A rule hides the metrics readout now.", true},
        {Pane::clock, "clockEnabled", "Show the clock in the menu bar", "A rule hides the clock now.", false},
        {Pane::battery, "batteryEnabled", "Show battery in the menu bar", "A rule hides the battery item now.", true},
        {Pane::battery, "bluetoothEnabled", "Show a Bluetooth item that shows what is connected",
         "A rule hides the Bluetooth item now.", false},
    };
    Bridge::previewWeather = [] { return std::string(); }; // the item is off the bar
    for (const auto& c : cases) {
        platform::Defaults::standard().set(c.key, platform::Value(true));
        orv::RuleOverlay::set(c.key, false);
        controller().show(c.pane);
        orv::BoundSwitch* own = nullptr;
        for (auto* s : orvtest::allViewsOf<orv::BoundSwitch>(*controller().container))
            if (s->accessibilityLabel() == c.title) own = s;
        ASSERT_TRUE(own) << c.title;
        EXPECT_TRUE(own->isOn()) << c.title << ": the person's own switch, not the rule's hold";
        const auto says = [&](const std::string& part) {
            for (auto* t : orvtest::allViewsOf<ui::TextField>(*controller().container))
                if (t->text().find(part) != std::string::npos && !t->isTruncated()) return true;
            return false;
        };
        EXPECT_TRUE(says(c.note)) << c.title;
        if (c.strip) {
            auto preview = SettingsWindowController::findLabel(*controller().container, "preview");
            ASSERT_TRUE(preview);
            EXPECT_EQ(preview->text(), "hidden by a rule") << c.title;
        }
        if (c.key == "weatherEnabled") {
            auto shot = SettingsWindowController::capture(*controller().container, true);
            ASSERT_TRUE(shot);
            EXPECT_TRUE(shot->writePNG(renderPath("pane-weather-held-by-a-rule.png")));
        }
        orv::RuleOverlay::set(c.key, std::nullopt);
        controller().tickPreviews();
        EXPECT_FALSE(says("A rule hides")) << c.title << ": the pane follows the rule letting go";
        platform::Defaults::standard().set(c.key, platform::Value(false));
        orv::RuleOverlay::set(c.key, true);
        controller().tickPreviews();
        EXPECT_FALSE(says("hides")) << c.title;
        EXPECT_TRUE(says("once the rule no longer holds")) << c.title << ": a rule that shows it against an off switch";
        orv::RuleOverlay::set(c.key, std::nullopt);
    }
}

TEST_F(ReadoutPanes, TheFivePanesDrawWithNothingCutShortOrBelowThePane) {
    const std::pair<Pane, std::string> panes[] = {{Pane::clock, "clock"},     {Pane::combined, "combined"},
                                                 {Pane::weather, "weather"}, {Pane::metrics, "metrics"},
                                                 {Pane::battery, "battery"}};
    for (const auto& [pane, name] : panes) {
        controller().show(pane);
        EXPECT_FALSE(SettingsWindowController::lastLayoutOverflow) << *SettingsWindowController::lastLayoutOverflow;
        // The galleries draw their own rows (their library's look).
        std::vector<ui::TextField*> own;
        for (auto* g : orvtest::allViewsOf<orv::ReadoutGallery>(*controller().container))
            for (auto* t : orvtest::allViewsOf<ui::TextField>(*g)) own.push_back(t);
        for (auto* g : orvtest::allViewsOf<orv::DesignGallery>(*controller().container))
            for (auto* t : orvtest::allViewsOf<ui::TextField>(*g)) own.push_back(t);
        for (auto* t : orvtest::allViewsOf<ui::TextField>(*controller().container)) {
            if (t->identifier() == "preview" || t->isHiddenOrHasHiddenAncestor()) continue;
            if (std::find(own.begin(), own.end(), t) != own.end()) continue;
            EXPECT_FALSE(t->isTruncated()) << name << ": " << t->text();
        }
        auto shot = SettingsWindowController::capture(*controller().container, true);
        ASSERT_TRUE(shot) << name;
        EXPECT_TRUE(shot->writePNG(renderPath("pane-" + name + ".png"))) << name;
    }
    controller().livePreviews.clear();
}

} // namespace
