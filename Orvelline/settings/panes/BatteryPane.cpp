// The Battery pane: the battery item and its neighbours on the bar (the
// devices' levels, the Mac's name, the Bluetooth item and Apple's icon, the
// narrow Wi-Fi item and its speed readout), a strip of what it reads now,
// how the battery is drawn, the energy mode and the design gallery.
#include "Orvelline/settings/panes/BatteryPane.hpp"

#include <algorithm>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatteryPresets.hpp"
#include "Orvelline/bluetooth/AppleBluetoothIcon.hpp"
#include "Orvelline/bluetooth/BluetoothLook.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/power/PowerPolicy.hpp"
#include "Orvelline/readouts/ComposerSheet.hpp"
#include "Orvelline/readouts/DesignGallery.hpp"
#include "Orvelline/readouts/MacNameLook.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"
#include "Orvelline/wifi/WiFiSpeed.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;
using MKPopUp = MenuKitBridge::MKPopUp;

namespace {

struct BatteryChoice {
    std::string title, raw, note;
};

std::vector<BatteryChoice> whenChoices() {
    std::vector<BatteryChoice> out;
    for (auto w : MacNameLook::allWhens) out.push_back({MacNameLook::title(w), MacNameLook::rawValue(w), {}});
    return out;
}
std::vector<BatteryChoice> nameStyleChoices() {
    std::vector<BatteryChoice> out;
    for (auto s : MacNameLook::allStyles) out.push_back({MacNameLook::title(s), MacNameLook::rawValue(s), {}});
    return out;
}
std::vector<BatteryChoice> bluetoothChoices() {
    std::vector<BatteryChoice> out;
    for (auto s : BluetoothLook::allStyles)
        out.push_back({BluetoothLook::title(s), BluetoothLook::rawValue(s), BluetoothLook::note(s)});
    return out;
}
std::vector<BatteryChoice> speedChoices() {
    std::vector<BatteryChoice> out;
    for (auto m : WiFiSpeedModes::all)
        out.push_back({WiFiSpeedModes::title(m), WiFiSpeedModes::rawValue(m), WiFiSpeedModes::note(m)});
    return out;
}
template <class T, size_t N> std::vector<BatteryChoice> lookChoices(const std::array<T, N>& all) {
    std::vector<BatteryChoice> out;
    for (auto v : all)
        out.push_back({std::string(BatteryLook::title(v)), std::string(BatteryLook::rawValue(v)),
                       std::string(BatteryLook::note(v))});
    return out;
}

std::shared_ptr<MKPopUp> batteryPopUp(const std::string& label, const std::vector<BatteryChoice>& choices,
                                      const std::string& currentTitle, double minWidth,
                                      std::function<void(MKPopUp&)> action) {
    auto popUp = MKPopUp::make(label);
    for (const auto& c : choices) popUp->addItem(c.title);
    popUp->selectItem(currentTitle);
    popUp->action = std::move(action);
    popUp->fit(minWidth);
    popUp->setAccessibilityLabel(label);
    return popUp;
}

std::string noteOf(const std::vector<BatteryChoice>& choices, const std::string& title) {
    for (const auto& c : choices)
        if (c.title == title) return c.note;
    return {};
}

// Names compared as the Wi-Fi speed readout compares them.
std::string networkKey(std::string name) {
    const std::string curly = "\u2019";
    for (size_t at; (at = name.find(curly)) != std::string::npos;) name.replace(at, curly.size(), "'");
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

std::string joinNetworks(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Stores the fast networks and lets the battery item read them.
void storeNetworks(const std::vector<std::string>& names) {
    platform::ValueArray out;
    for (const auto& name : names) out.emplace_back(name);
    (void)platform::Defaults::standard().set(WiFiSpeed::networksKey, platform::Value(std::move(out)));
    SettingsBridge::run(SettingsBridge::syncBattery);
    Stats::record("settings.change");
}

// Sends its action when editing ends as well as on Return.
class NetworksField : public ui::TextField {
public:
    bool resignFirstResponder() override {
        sendAction();
        return true;
    }
};

} // namespace

std::string SettingsWindowController::lowChargeSubtitle(int low) {
    const int red = low > 9 ? low / 2 : 5;
    return "Turns orange at " + std::to_string(low) + "%, red at " + std::to_string(red) +
           "%, the way Control Center does. Never while it is charging.";
}

std::shared_ptr<ui::TextField> SettingsWindowController::findLabel(ui::View& view, const std::string& id) {
    if (auto* field = dynamic_cast<ui::TextField*>(&view); field && field->identifier() == id)
        return std::static_pointer_cast<ui::TextField>(field->shared_from_this());
    for (const auto& sub : view.subviews())
        if (auto found = findLabel(*sub, id)) return found;
    return nullptr;
}

void BatteryPane::build(SettingsWindowController& settings, ui::View& host) {
    PaneFlow flow(host);
    // A switch re-syncs its own item: the battery's, else Bluetooth or Wi-Fi.
    auto bound = [](const char* key, const std::function<void()>& slot = SettingsBridge::syncBattery) {
        return BoundSwitch::make(key, false, [&slot] { SettingsBridge::run(slot); });
    };
    flow.hero("battery.100", "Battery", "Your Mac's charge, plus the batteries of the devices around it.");

    flow.section("In your menu bar");
    const auto bluetooth = bluetoothChoices();
    const std::string bluetoothTitle = BluetoothLook::title(BluetoothLook::style());
    const auto speeds = speedChoices();
    const WiFiSpeedMode mode = WiFiSpeed::mode();
    const std::string speedTitle = WiFiSpeedModes::title(mode);
    auto appleIcon = ActionSwitch::make(!AppleBluetoothIcon::isVisible(), [](bool hide) {
        return !AppleBluetoothIcon::setVisible(!hide);
    });
    std::vector<PaneRow> rows{
        PaneRow("Show battery in the menu bar", "Charge, time remaining, and what is draining it.",
                bound("batteryEnabled")),
        PaneRow("Include AirPods, mouse, keyboard, and iPhone",
                "Their levels appear in the dropdown, and in the bar item too.", bound("batteryShowDevices")),
        PaneRow("Show this Mac's name",
                "Through Ombrel: the bar says which Mac this is while someone is connected with Ombrel Desktop. "
                "Click the name for its overview, color and layout.",
                batteryPopUp("Show this Mac's name", whenChoices(), MacNameLook::title(MacNameLook::when()), 170,
                             [&settings](MKPopUp& p) { settings.pickMacNameWhen(p); })),
        PaneRow("Name style",
                "Two lines take about half the width: the owner over the model, the model in this Mac's own color.",
                batteryPopUp("Name style", nameStyleChoices(), MacNameLook::title(MacNameLook::style()), 170,
                             [&settings](MKPopUp& p) { settings.pickMacNameStyle(p); })),
        PaneRow("Name in color", "Each Mac gets its own color, so you can tell them apart at a glance.",
                bound(MacNameLook::colorKey)),
        PaneRow("Show the Mac's symbol beside its name",
                "On a Mac with no battery. Turn it off when another app, such as Brevanto, already draws the Mac in "
                "the bar.",
                bound("batteryShowMacSymbol")),
        PaneRow("Show a Bluetooth item that shows what is connected",
                "Its icon becomes the connected device, with its battery. Click a device to connect or disconnect it "
                "through Brevanto.",
                bound("bluetoothEnabled", SettingsBridge::syncBluetooth)),
        PaneRow("Bluetooth item style", noteOf(bluetooth, bluetoothTitle),
                batteryPopUp("Bluetooth item style", bluetooth, bluetoothTitle, 240,
                             [&settings](MKPopUp& p) { settings.pickBluetoothStyle(p); })),
        PaneRow("Hide Apple's Bluetooth icon",
                "Apple's own symbol sits beside this one unless it is hidden. It is set on each Mac separately, so a "
                "Mac that just synced the Bluetooth item may still show both.",
                appleIcon),
        PaneRow("Show a narrower Wi-Fi item",
                "Replaces Apple's Wi-Fi icon with the same signal fan at half the width. Click it for signal, speed, "
                "band and security.",
                bound("wifiEnabled", SettingsBridge::syncWiFi)),
        PaneRow("Wi-Fi upload and download speed", noteOf(speeds, speedTitle),
                batteryPopUp("Wi-Fi upload and download speed", speeds, speedTitle, 240,
                             [&settings](MKPopUp& p) { settings.pickWiFiSpeedMode(p); })),
    };
    // A rule's hold, under the switch it overrides.
    const auto noteAfter = [&rows](const std::string& title, std::optional<std::string> note) {
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const PaneRow& r) { return r.title == title; });
        if (note && at != rows.end()) rows.insert(at + 1, PaneRow::note(*note));
    };
    noteAfter("Show a Bluetooth item that shows what is connected",
              ruleHoldNote("bluetooth", "bluetoothEnabled", "the Bluetooth item"));
    noteAfter("Show battery in the menu bar", ruleHoldNote("battery", "batteryEnabled", "the battery item"));
    flow.card(rows);

    if (mode == WiFiSpeedMode::only || mode == WiFiSpeedMode::except) {
        flow.blurb(mode == WiFiSpeedMode::only
                       ? "Networks that show the speed, separated by commas. Press Return to save."
                       : "Networks that keep the fan alone, such as home, separated by commas. Press Return to save.");
        const double w = flow.contentWidth();
        auto row = std::make_shared<ui::View>();
        flow.custom(row, 32, 0);
        auto field = std::make_shared<NetworksField>();
        field->setEditable(true);
        field->setSelectable(true);
        field->setBezeled(true);
        field->setPlaceholder("Home, Office");
        field->setFont(Theme::ui(13));
        field->setText(joinNetworks(WiFiSpeed::networks()));
        field->action = [&settings](ui::Control& c) {
            if (auto* f = dynamic_cast<ui::TextField*>(&c)) settings.saveWiFiSpeedNetworks(*f);
        };
        field->setAccessibilityLabel("Networks for the Wi-Fi speed readout");
        field->setFrame({0, 0, w - 170, 26});
        field->setAutoresizingMask(ui::autoresize::widthSizable);
        row->addSubview(field);
        settings.wifiSpeedField = field;
        auto add =
            ui::Button::push("Add this network", [&settings](ui::Control&) { settings.addCurrentWiFiNetwork(); });
        add->setFrame({w - 160, -1, 160, 30});
        add->setAutoresizingMask(ui::autoresize::minXMargin);
        row->addSubview(add);
    }

    settings.livePreviewStrip(flow, [] {
        return SettingsWindowController::previewText(SettingsBridge::previewBattery, "batteryEnabled", "reading\u2026");
    });

    flow.section("How it is drawn");
    const auto layouts = lookChoices(BatteryLook::allLayouts);
    const std::string layoutTitle(BatteryLook::title(BatteryLook::layout()));
    const auto helds = lookChoices(BatteryLook::allHeldStyles);
    const std::string heldTitle(BatteryLook::title(BatteryLook::heldStyle()));
    const auto icons = lookChoices(BatteryLook::allIconStyles);
    const std::string iconTitle(BatteryLook::title(BatteryLook::iconStyle()));
    std::vector<BatteryChoice> tags;
    for (const auto& t : BatteryLook::tagChoices()) tags.push_back({t, BatteryLook::tagValue(t), {}});
    flow.card({
        PaneRow("Layout", noteOf(layouts, layoutTitle),
                batteryPopUp("Battery layout", layouts, layoutTitle, 170,
                             [&settings](MKPopUp& p) { settings.pickBatteryLayout(p); })),
        PaneRow("While it holds the charge", noteOf(helds, heldTitle),
                batteryPopUp("Battery style while it holds the charge", helds, heldTitle, 170,
                             [&settings](MKPopUp& p) { settings.pickBatteryHeldStyle(p); })),
        PaneRow("Battery icon", noteOf(icons, iconTitle),
                batteryPopUp("Battery icon", icons, iconTitle, 170,
                             [&settings](MKPopUp& p) { settings.pickBatteryIconStyle(p); })),
        PaneRow("Tag",
                "The short word a design can print before the reading. Only designs that include it show it; Off "
                "removes it everywhere.",
                batteryPopUp("Battery tag", tags, BatteryLook::tagChoiceTitle(), 170,
                             [&settings](MKPopUp& p) { settings.pickBatteryTag(p); })),
        PaneRow("Color it when the charge is low",
                SettingsWindowController::lowChargeSubtitle(BatteryLook::lowPercent()), bound("batteryLowAccent")),
        PaneRow("Clamshell mark",
                "A short bar beside the number while clamshell keeps this Mac awake with the lid closed. Off removes "
                "the bar; hovering the battery still says so.",
                bound("batteryClamshellMark")),
    });

    flow.section("Power");
    const bool manager = PowerPolicy::managerInstalled();
    auto open = ui::Button::push(manager ? "Open Quenlow\u2026" : "Open\u2026",
                                 [&settings](ui::Control&) { settings.openPowerManager(); });
    open->setFrame({0, 0, 110, 26});
    PaneRow now("Now", PowerPolicy::shared().statusLine());
    now.subtitleID = SettingsWindowController::powerNowID;
    flow.card({
        PaneRow(manager ? "Energy Mode is set in Quenlow Performance" : "Energy Mode is set in System Settings",
                std::string(manager ? "Quenlow Performance chooses the mode for battery and for the charger. "
                                    : "System Settings > Battery holds the mode for battery and for the charger. ") +
                    "Orvelline shows what it is now.",
                open),
        now,
    });
    if (auto label = SettingsWindowController::findLabel(host, SettingsWindowController::powerNowID))
        settings.powerStatusLabel = label;

    flow.section("What it shows");
    flow.blurb("Narrowest first. Every point this item gives back is a point another icon can use, which on a full "
               "bar is the whole game.",
               4);
    std::weak_ptr<int> alive = settings.aliveToken();
    auto gallery = std::make_shared<DesignGallery>(flow.contentWidth(), CompositionStore::battery(),
                                                   [&settings, alive](const ItemComposition& picked) {
                                                       CompositionStore::setBattery(picked);
                                                       SettingsBridge::run(SettingsBridge::syncBattery);
                                                       Stats::record("settings.change");
                                                       if (alive.lock()) settings.refreshBatteryPane();
                                                   });
    flow.custom(gallery, gallery->frame().height(), 0);
    settings.batteryGallery = gallery;
    flow.buttons({{"Edit this design\u2026", [&settings](ui::Control&) { settings.openComposer(); }}});
    flow.blurb("Editing opens the elements this design is made of: add them, take them out, put them in a different "
               "order, and give each power state its own reading if you want one. Apple's own battery icon is easy "
               "to lose track of once the bar fills up, so this one is built to be the battery you actually read. "
               "Device levels come from the system's Bluetooth report, which is where AirPods appear, and, once you "
               "allow Bluetooth access, from the Bluetooth framework for accessories the report leaves out, such as "
               "the DJI Mic 3.");
}

void SettingsWindowController::refreshBatteryPane() {
    if (auto gallery = batteryGallery.lock()) gallery->reload(CompositionStore::battery());
}

namespace {

// Finds the chosen title among the choices; stores, syncs and counts.
bool storeChoice(const MKPopUp& sender, const std::vector<BatteryChoice>& choices, const char* key) {
    const auto title = sender.titleOfSelectedItem();
    if (!title) return false;
    const auto chosen = std::find_if(choices.begin(), choices.end(), [&](const auto& c) { return c.title == *title; });
    if (chosen == choices.end()) return false;
    (void)platform::Defaults::standard().set(key, platform::Value(chosen->raw));
    SettingsBridge::run(SettingsBridge::syncBattery);
    Stats::record("settings.change");
    return true;
}

} // namespace

void SettingsWindowController::pickMacNameWhen(MKPopUp& sender) {
    (void)storeChoice(sender, whenChoices(), MacNameLook::whenKey);
}

void SettingsWindowController::pickMacNameStyle(MKPopUp& sender) {
    (void)storeChoice(sender, nameStyleChoices(), MacNameLook::styleKey);
}

void SettingsWindowController::pickBluetoothStyle(MKPopUp& sender) {
    if (storeChoice(sender, bluetoothChoices(), BluetoothLook::styleKey)) renderPane();
}

void SettingsWindowController::pickWiFiSpeedMode(MKPopUp& sender) {
    if (storeChoice(sender, speedChoices(), WiFiSpeed::modeKey)) renderPane();
}

void SettingsWindowController::pickBatteryLayout(MKPopUp& sender) {
    if (storeChoice(sender, lookChoices(BatteryLook::allLayouts), "batteryLayout")) renderPane();
}

void SettingsWindowController::pickBatteryHeldStyle(MKPopUp& sender) {
    if (storeChoice(sender, lookChoices(BatteryLook::allHeldStyles), "batteryHeldStyle")) renderPane();
}

void SettingsWindowController::pickBatteryIconStyle(MKPopUp& sender) {
    if (storeChoice(sender, lookChoices(BatteryLook::allIconStyles), "batteryIconStyle")) renderPane();
}

void SettingsWindowController::pickBatteryTag(MKPopUp& sender) {
    const auto title = sender.titleOfSelectedItem();
    if (!title) return;
    (void)platform::Defaults::standard().set("batteryStackLabel", platform::Value(BatteryLook::tagValue(*title)));
    SettingsBridge::run(SettingsBridge::syncBattery);
    Stats::record("settings.change");
    renderPane();
}

void SettingsWindowController::saveWiFiSpeedNetworks(ui::TextField& sender) {
    const auto parsed = WiFiSpeed::parse(sender.text());
    const auto stored = WiFiSpeed::networks();
    if (parsed == stored || parsed == WiFiSpeed::parse(joinNetworks(stored))) return;
    storeNetworks(parsed);
}

void SettingsWindowController::addCurrentWiFiNetwork() {
    auto field = wifiSpeedField.lock();
    const auto name = WiFiSnapshot::read().ssid;
    if (!name || name->empty()) {
        if (field) field->setPlaceholder("Allow Location in the Wi-Fi item's panel to add by name");
        return;
    }
    if (field && field->window()) field->window()->makeFirstResponder(nullptr);
    auto names = WiFiSpeed::networks();
    const std::string wanted = networkKey(*name);
    if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return networkKey(n) == wanted; }))
        return;
    names.push_back(*name);
    if (field) field->setText(joinNetworks(names));
    storeNetworks(names);
}

void SettingsWindowController::openComposer() {
    std::weak_ptr<int> alive = alive_;
    ComposerSheet::shared().show(window.get(), [this, alive] {
        if (alive.lock()) refreshBatteryPane();
    });
}

void SettingsWindowController::openPowerManager() { PowerPolicy::openManager(); }

} // namespace orv
