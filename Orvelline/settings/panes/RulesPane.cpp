// The Rules pane: a sentence becomes a rule only when the parser reads it, or
// when the person confirms what the on-device model read; the rules listed
// with a switch each and removed from a pop-up. Each switch and each pop-up
// item carries the rule it was drawn from, so a list that changed underneath
// (another Mac, a hand edit) never has the wrong rule switched or removed.
#include "Orvelline/settings/panes/RulesPane.hpp"

#include <algorithm>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/OutsideText.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/rules/RuleModel.hpp"
#include "Orvelline/rules/RuleParser.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

namespace ui = platform::ui;
using MKPopUp = MenuKitBridge::MKPopUp;

struct SettingsWindowController::PendingModelRule {
    std::string sentence;
    Rule rule;
};

namespace {

// A rules write that failed behind the click: the list reads as the disk has
// it again, so the runner follows and an open Rules pane says so, with the
// sentence that was added back in an empty box.
StoredFile::Failed toldIfLost(SettingsWindowController& pane, std::string sentence = {}) {
    return [&pane, alive = pane.aliveToken(), sentence](const std::string& why) {
        SettingsBridge::run(SettingsBridge::reloadRules);
        if (!alive.lock()) return;
        if (!pane.isOpen() || pane.current != SettingsWindowController::Pane::rules) return;
        if (auto field = pane.ruleField.lock(); field && field->text().empty()) field->setText(sentence);
        const std::string said = !why.empty() && why.back() == '.' ? why.substr(0, why.size() - 1) : why;
        pane.setRuleStatus("Orvelline could not save your last change to the rules (" + said +
                           "), so they are as they were before it.");
    };
}

const char* const kPlaceholder = "Hide the icons when I'm presenting";
const char* const kDefaultParagraph =
    "Orvelline understands sentences about battery and power, presenting, the app you are in, your Wi-Fi network, "
    "the time of day, and a metric that stays above a threshold. It refuses rather than guesses when a sentence is "
    "outside that.";
const char* const kModelKey = "rulesOnDeviceModel";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

// The model may read a sentence only on macOS 26 or later, when the person
// allowed it, and never a negated sentence.
bool modelMayRead(const std::string& sentence) {
    return platform::ws::WindowServer::shared().osMajor() >= 26 &&
           platform::Defaults::standard().getBool(kModelKey).value_or(false) && !RuleParser::negates(sentence) &&
           RuleModel::isAvailable();
}

// The person is writing rules: the rebuilt field takes the typing again.
void focus(const std::shared_ptr<platform::ui::Window>& window, const std::shared_ptr<ui::TextField>& field) {
    if (window && field && field->window() == window.get()) window->makeFirstResponder(field.get());
}

std::vector<Rule> readRules() { return RuleStore::loadChecked().value_or(std::vector<Rule>{}); }

// The person's sentence as the refusal quotes it: its first characters
// only, each direction control or control character written out, so a long
// paste or an override cannot take over the status line.
std::string quotedSentence(const std::string& sentence) { return OutsideText::quotedPrefix(sentence); }

} // namespace

std::string SettingsWindowController::ruleRefusal(const std::string& sentence) {
    return "Orvelline did not understand \"" + quotedSentence(sentence) +
           "\", so it added nothing. Rules it does understand mention battery or power, presenting, an app by name, "
           "your Wi-Fi network, an hour of the day, or a metric staying above a threshold.";
}

void RulesPane::build(SettingsWindowController& settings, ui::View& host) {
    PaneFlow flow(host);
    flow.hero("text.badge.checkmark", "Rules", "Say what you want your bar to do, in a sentence.");

    flow.section("Add a rule");
    const double w = flow.contentWidth();
    auto row = std::make_shared<ui::View>();
    flow.custom(row, 32, 0);
    auto field = ui::TextField::field(settings.pendingRuleText.value_or(""), kPlaceholder);
    field->setFont(Theme::ui(13));
    field->action = [&settings](ui::Control&) { settings.addRule(); };
    field->setFrame({0, 0, w - 120, 26});
    field->setAutoresizingMask(ui::autoresize::widthSizable);
    row->addSubview(field);
    settings.ruleField = field;
    auto add = ui::Button::push("Add", [&settings](ui::Control&) { settings.addRule(); });
    add->keyEquivalent = "\r";
    add->setFrame({w - 110, -1, 110, 30});
    add->setAutoresizingMask(ui::autoresize::minXMargin);
    row->addSubview(add);

    flow.space(PaneFlow::Metrics::afterCard);
    const std::string status = settings.pendingRuleStatus.value_or(kDefaultParagraph);
    auto paragraph = Theme::blurbToPlace(status);
    if (settings.pendingRuleStatus) paragraph->setTextColor(platform::Color::systemOrange());
    flow.custom(paragraph, PaneFlow::textHeight(status, w - 8), 4);
    settings.ruleStatus = paragraph;

    const auto rules = readRules();
    if (rules.empty()) {
        flow.section("Rules");
        flow.card({PaneRow::note("You have not added a rule yet. Try one of these:"),
                   PaneRow::note("  \u00B7 Hide the icons when I'm presenting"),
                   PaneRow::note("  \u00B7 Show metrics when CPU stays above 80% for 60 seconds"),
                   PaneRow::note("  \u00B7 Hide weather on battery")});
        return;
    }

    flow.section("Your rules (" + std::to_string(rules.size()) + ")");
    std::vector<PaneRow> rows;
    for (const auto& rule : rules) {
        // The switch's rule follows its own writes, so a second flip finds it.
        auto carried = std::make_shared<Rule>(rule);
        rows.emplace_back(rule.english(), std::nullopt, ActionSwitch::make(rule.enabled, [&settings, carried](bool on) {
                              const bool shown = settings.setRuleEnabled(*carried, on);
                              if (shown == on) carried->enabled = on;
                              return shown;
                          }));
    }
    flow.card(rows);

    flow.space(PaneFlow::Metrics::afterCard);
    auto popUp = MKPopUp::make("Remove a rule");
    popUp->maxWidth = w;
    popUp->addItem("Remove a rule\u2026");
    for (const auto& rule : rules) popUp->addItem(rule.english(), rule);
    popUp->action = [&settings](MKPopUp& sender) { settings.removeRuleFromPopup(sender); };
    popUp->fit(std::min(w, 420.0));
    auto holder = std::make_shared<ui::View>();
    popUp->setFrameOrigin({0, 38 - popUp->frame().height() - 4});
    holder->addSubview(popUp);
    flow.custom(holder, 38, 0);
}

void SettingsWindowController::keepTypingInRuleField() { focus(window, ruleField.lock()); }

void SettingsWindowController::setRuleStatus(const std::string& sentence) {
    pendingRuleStatus = sentence;
    if (auto field = ruleField.lock()) pendingRuleText = field->text();
    // Consumed by this render (a render may build the pane twice when the
    // scroller changes the width), never by a later one.
    renderPane();
    pendingRuleStatus.reset();
    pendingRuleText.reset();
    keepTypingInRuleField();
}

void SettingsWindowController::addRule() {
    auto field = ruleField.lock();
    if (!field) return;
    const std::string sentence = trimmed(field->text());
    if (sentence.empty()) return;

    const auto pending = std::move(pendingModelRule);
    pendingModelRule.reset();
    if (pending && pending->sentence == sentence) return commitRule(pending->rule, "compose.rule_model_kept");

    const std::string refusal = ruleRefusal(sentence);
    if (const auto rule = RuleParser::parse(sentence)) return commitRule(*rule, "compose.rule_created");

    if (!modelMayRead(sentence)) return setRuleStatus(refusal);
    setRuleStatus("Reading that with the on-device model\u2026");
    std::weak_ptr<int> alive = alive_;
    RuleModel::read(sentence, [this, alive, sentence, refusal](std::optional<Rule> rule) {
        if (!alive.lock()) return;
        auto now = ruleField.lock();
        // The person changed the sentence meanwhile: this answer is for another one.
        if (!now || !inPane(now.get()) || trimmed(now->text()) != sentence) return;
        if (!rule) return setRuleStatus(refusal);
        Stats::record("compose.rule_model_read");
        pendingModelRule = std::make_shared<PendingModelRule>(PendingModelRule{sentence, *rule});
        setRuleStatus("The on-device model read this as: \"" + rule->english() +
                      "\" Press Add again to keep it, or change the sentence.");
    });
}

void SettingsWindowController::commitRule(const Rule& rule, const std::string& stat) {
    auto rules = RuleStore::loadChecked();
    if (!rules)
        return setRuleStatus("Orvelline could not read your saved rules file, so it left it as it is and added "
                             "nothing. Your sentence is still in the box.");
    rules->push_back(rule);
    const auto field = ruleField.lock();
    if (!RuleStore::save(*rules, toldIfLost(*this, field ? field->text() : std::string())))
        return setRuleStatus("Orvelline could not save that rule just now. Your sentence is still in the box; press "
                             "Add to try again.");
    SettingsBridge::run(SettingsBridge::reloadRules);
    Stats::record(stat);
    if (field) field->setText("");
    pendingRuleText.reset();
    renderPane();
    keepTypingInRuleField();
}

bool SettingsWindowController::setRuleEnabled(const Rule& built, bool enabled) {
    auto rules = RuleStore::loadChecked();
    const auto found = rules ? std::find(rules->begin(), rules->end(), built) : std::vector<Rule>::iterator{};
    if (!rules || found == rules->end()) {
        // The list changed since the pane was drawn: show it as it is now.
        renderPane();
        return built.enabled;
    }
    found->enabled = enabled;
    if (!RuleStore::save(*rules, toldIfLost(*this))) return built.enabled;
    SettingsBridge::run(SettingsBridge::reloadRules);
    return enabled;
}

void SettingsWindowController::removeRuleFromPopup(MKPopUp& sender) {
    const std::any id = sender.selectedID();
    const Rule* built = std::any_cast<Rule>(&id);
    if (!built) return; // the title item
    auto rules = RuleStore::loadChecked();
    if (rules) {
        const auto found = std::find(rules->begin(), rules->end(), *built);
        if (found != rules->end()) {
            rules->erase(found);
            if (RuleStore::save(*rules, toldIfLost(*this))) SettingsBridge::run(SettingsBridge::reloadRules);
        }
    }
    renderPane();
}

} // namespace orv
