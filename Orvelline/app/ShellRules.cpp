// The rules runner's connections and start, the logo menu's rules submenu,
// and the remote verbs that switch and list the readouts.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "Orvelline/app/Shell.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Menu.hpp"

namespace orv {

using platform::ui::ControlState;
using platform::ui::Menu;
using platform::ui::MenuItem;

void Shell::startRules() {
    if (!rules_) return;
    std::weak_ptr<Shell> weak = weak_from_this();
    // The readout items re-sync through their settings hooks, which stay
    // empty until the items exist.
    rules_->refreshModule = [weak](const std::string& module) {
        if (!weak.lock()) return;
        if (module == "clock") SettingsBridge::run(SettingsBridge::syncClock);
        else if (module == "weather") SettingsBridge::run(SettingsBridge::syncWeather);
        else if (module == "battery") SettingsBridge::run(SettingsBridge::syncBattery);
        else if (module == "bluetooth") SettingsBridge::run(SettingsBridge::syncBluetooth);
        else if (module == "metrics") SettingsBridge::run(SettingsBridge::syncMetrics);
    };
    rules_->applyIcons = [weak](bool collapsed) {
        if (Curtain::collapsed() == collapsed) return;
        Curtain::setCollapsed(collapsed, StageCause::rule);
        if (auto self = weak.lock(); self && self->hide_) self->hide_->sync();
    };
    rules_->readBaseline = [](const std::string& module) { return RulesRunner::storedReadout(module); };
    rules_->writeBaseline = [](const std::string& module, bool on) { RulesRunner::storeReadout(module, on); };
    rules_->readIcons = []() -> std::optional<bool> { return Curtain::collapsed(); };
    rules_->curtainMovedByPerson = [] { return CurtainState::byPerson(CurtainState::lastCause()); };
    rules_->iconsHeldOpen = [](bool open) { CurtainState::heldOpenByRule = open; };
    rules_->start();
}

namespace {

// The rule's switch as the Rules pane flips it: in the file, then the
// runner reads it again. False when the file no longer holds the rule.
bool switchRule(const Rule& shown, bool enabled, StoredFile::Failed failed) {
    auto rules = RuleStore::loadChecked();
    const auto found = rules ? std::find(rules->begin(), rules->end(), shown) : std::vector<Rule>::iterator{};
    if (!rules || found == rules->end()) return false;
    found->enabled = enabled;
    if (!RuleStore::save(*rules, std::move(failed))) return false;
    Stats::record("settings.change");
    return true;
}

} // namespace

void Shell::menuNeedsUpdate(Menu& menu) {
    if (&menu != rulesMenu_.get()) return;
    menu.removeAllItems();
    auto add = [&menu](const std::string& title, bool on = false) {
        auto row = MenuItem::make(title);
        row->setEnabled(false);
        row->state = on ? ControlState::On : ControlState::Off;
        menu.addItem(row);
    };
    // Rules are written in the settings window; a ticked row switches its rule.
    auto edit = [&menu](const std::string& title) {
        menu.addSeparator();
        menu.addItem(MenuItem::make(title, [](MenuItem&) {
            if (SettingsBridge::showSettingsPane) SettingsBridge::showSettingsPane("rules");
        }));
    };
    if (!rules_ || rules_->rules.empty()) {
        add("No rules yet");
        add("Rules read like sentences: \"Hide everything when I'm presenting\"");
        edit("Write a Rule in Settings\u2026");
        return;
    }
    std::weak_ptr<Shell> weak = weak_from_this();
    for (const auto& rule : rules_->rules) {
        auto row = MenuItem::make(rule.english(), [weak, rule](MenuItem&) {
            // A switch the disk then refused: the runner reads the file as it is.
            auto reread = [weak](const std::string&) {
                if (auto self = weak.lock(); self && self->rules_) self->rules_->reload();
            };
            if (auto self = weak.lock(); self && switchRule(rule, !rule.enabled, reread) && self->rules_)
                self->rules_->reload();
        });
        row->state = rule.enabled ? ControlState::On : ControlState::Off;
        menu.addItem(row);
    }
    if (const auto note = RulesRunner::networkRulesNote()) add(*note);
    if (!rules_->lastWhy.empty()) {
        menu.addSeparator();
        add("Right now");
        for (const auto& why : rules_->lastWhy) add(why);
    }
    edit("Edit Rules in Settings\u2026");
}

void Shell::armRulesVerbs() {
    // The channel answers only this user's endpoints and replies to the asker
    // alone; the switch itself happens on the main thread.
    RemoteVerb::handle(RemoteVerb::moduleName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        const auto enabled = request.boolValue("enabled");
        const std::string module = request.stringValue("module").value_or("");
        platform::MainLoop::post([reply = std::move(reply), enabled, module] {
            if (!enabled) return reply("no on or off in the request; nothing changed", false, false);
            const bool known = RulesRunner::personSetReadout(module, *enabled);
            if (known) Stats::record("remote.module");
            const auto shown = RulesRunner::readoutsShown().shown;
            const auto entry = shown.find(module);
            std::string summary;
            if (known) {
                // What the bar will show: the combined item stands in for the readouts it replaces.
                const bool standsDown = CombinedSwitch::isOn() && CombinedSwitch::replaces(module);
                const bool showing = entry != shown.end() && entry->second && !standsDown;
                summary = module + " -> " + (*enabled ? "on" : "off") + "; showing on this Mac: " +
                          (showing ? "yes" : "no") + (standsDown ? " (the combined item shows it)" : "");
            } else {
                std::string names;
                for (const auto& m : RulesRunner::readoutModules()) names += (names.empty() ? "" : ", ") + m;
                summary = "unknown readout '" + module + "'; known: " + names;
            }
            reply(summary, known && entry != shown.end() && entry->second == *enabled, known);
        });
    });
    RemoteVerb::handle(RemoteVerb::readoutsName(), [](const platform::Notification&, RemoteVerb::Reply reply) {
        platform::MainLoop::post([reply = std::move(reply)] {
            const auto now = RulesRunner::readoutsShown();
            std::string summary = "{}";
            try {
                nlohmann::json j; // keys sorted
                j["shown"] = now.shown;
                j["held_by_rules"] = now.held;
                if (const auto note = RulesRunner::networkRulesNote()) j["note"] = *note;
                summary = j.dump();
            } catch (const nlohmann::json::exception&) {
            }
            reply(summary, true, true);
        });
    });
}

} // namespace orv
