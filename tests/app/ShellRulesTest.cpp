// The shell's side of the rules: the logo menu's rules submenu, and the
// remote verbs that switch and list the readouts.
#include <gtest/gtest.h>

#include "Orvelline/app/Shell.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Menu.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using platform::ui::ControlState;

namespace {

class ShellRules : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        RemoteVerb::resetForTests();
        RuleOverlay::clearAll();
    }
    void TearDown() override {
        RemoteVerb::resetForTests();
        RuleOverlay::clearAll();
        for (const auto& [module, readout] : RulesRunner::readouts())
            platform::Defaults::standard().remove(readout.key);
    }
    orvtest::VirtualTime time;
};

// Rows a person can choose start with "> ".
std::vector<std::string> rows(const platform::ui::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items()) {
        if (item->isSeparator()) {
            out.push_back("-");
            continue;
        }
        out.push_back(std::string(item->isEnabled() ? "> " : "") + (item->state == ControlState::On ? "[x] " : "") +
                      item->title);
    }
    return out;
}

TEST_F(ShellRules, TheRulesMenuListsTheRulesAndWhatHoldsNow) {
    auto shell = Shell::make();
    shell->buildLogoMenu();
    auto& menu = *shell->rulesMenu();
    EXPECT_EQ(menu.title, "Rules");
    auto row = shell->shellMenu()->itemWithTitle("Rules");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->submenu(), shell->rulesMenu());
    shell->menuNeedsUpdate(menu);
    EXPECT_EQ(rows(menu), (std::vector<std::string>{
                              "No rules yet", "Rules read like sentences: \"Hide everything when I'm presenting\"",
                              "-", "> Write a Rule in Settings\u2026"}));

    shell->rules()->rules = {Rule{RuleCondition::presenting(), {RuleAction::hideIcons()}, true},
                             Rule{RuleCondition::afterHour(21), {RuleAction::hide("clock")}, false}};
    shell->menuNeedsUpdate(menu);
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"> [x] When presenting, hide the managed icons.",
                                                    "> When after 9pm, hide clock.", "-",
                                                    "> Edit Rules in Settings\u2026"}));

    shell->rules()->lastWhy = {"hiding the icons: presenting"};
    menu.update(); // as the platform does before the menu opens: the shell is its delegate
    EXPECT_EQ(rows(menu),
              (std::vector<std::string>{"> [x] When presenting, hide the managed icons.", "> When after 9pm, hide clock.",
                                        "-", "Right now", "hiding the icons: presenting", "-",
                                        "> Edit Rules in Settings\u2026"}));

    auto other = platform::ui::Menu::make("Other");
    other->addItem("kept");
    shell->menuNeedsUpdate(*other);
    EXPECT_EQ(other->numberOfItems(), 1u);
}

// A rule about a network cannot hold without the Location grant: the rules
// menu and the readouts verb say so until it is granted.
TEST_F(ShellRules, NetworkRulesWithoutTheLocationGrantAreFlagged) {
    auto shell = Shell::make();
    shell->buildLogoMenu();
    shell->rules()->rules = {Rule{RuleCondition::onNetwork("Home"), {RuleAction::hide("clock")}, true}};
    shell->rules()->start();
    Shell::armRulesVerbs();
    const std::string note = "Network rules do not hold: without Location access the Wi-Fi network's name cannot be read";
    auto& menu = *shell->rulesMenu();
    shell->menuNeedsUpdate(menu);
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"> [x] When on the Home network, hide clock.", note, "-",
                                                    "> Edit Rules in Settings\u2026"}));
    platform::Notification request;
    request.name = RemoteVerb::readoutsName();
    std::string summary;
    RemoteVerb::handlerFor(request.name)(request, [&](const std::string& s, bool, std::optional<bool>) { summary = s; });
    platform::MainLoop::runFor(0.1);
    EXPECT_NE(summary.find("\"note\":\"" + note + "\""), std::string::npos) << summary;

    platform::privacy::grant(platform::privacy::Service::Location, platform::privacy::ownClient());
    shell->menuNeedsUpdate(menu);
    EXPECT_EQ(rows(menu).size(), 3u);
    shell->rules()->stop();
}

// A rule's row switches the rule in the rules file and the running rules;
// the last row opens the Rules pane.
TEST_F(ShellRules, ARuleRowSwitchesItsRuleAndTheLastRowOpensTheRulesPane) {
    const Rule clock{RuleCondition::afterHour(21), {RuleAction::hide("clock")}, true};
    const Rule icons{RuleCondition::presenting(), {RuleAction::hideIcons()}, false};
    ASSERT_TRUE(RuleStore::save({clock, icons}));
    auto shell = Shell::make();
    shell->buildLogoMenu();
    shell->rules()->reload();
    auto& menu = *shell->rulesMenu();
    shell->menuNeedsUpdate(menu);
    ASSERT_EQ(rows(menu), (std::vector<std::string>{"> [x] When after 9pm, hide clock.", "> When presenting, hide the managed icons.",
                                                    "-", "> Edit Rules in Settings\u2026"}));
    menu.items()[0]->perform();
    menu.items()[1]->perform();
    const auto stored = RuleStore::loadChecked();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_FALSE((*stored)[0].enabled);
    EXPECT_TRUE((*stored)[1].enabled);
    shell->menuNeedsUpdate(menu);
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"> When after 9pm, hide clock.", "> [x] When presenting, hide the managed icons.",
                                                    "-", "> Edit Rules in Settings\u2026"}))
        << "the running rules read the file again";

    std::vector<std::string> panes;
    const auto was = SettingsBridge::showSettingsPane;
    SettingsBridge::showSettingsPane = [&panes](const std::string& pane) { panes.push_back(pane); };
    menu.items().back()->perform();
    SettingsBridge::showSettingsPane = was;
    EXPECT_EQ(panes, std::vector<std::string>{"rules"});
    shell->rules()->stop();
    platform::fs::removeFile(RuleStore::path());
}

struct Answer {
    int replies = 0;
    std::string summary;
    bool landed = false;
    std::optional<bool> attempted;
    RemoteVerb::Reply reply() {
        return [this](const std::string& s, bool l, std::optional<bool> a) {
            ++replies;
            summary = s;
            landed = l;
            attempted = a;
        };
    }
};

Answer ask(const std::string& verb, platform::UserInfo info) {
    Answer a;
    platform::Notification request;
    request.name = verb;
    request.userInfo = std::move(info);
    RemoteVerb::handlerFor(verb)(request, a.reply());
    EXPECT_EQ(a.replies, 0) << "the switch happens in a main-thread task";
    platform::MainLoop::runFor(0.1);
    EXPECT_EQ(a.replies, 1);
    return a;
}

TEST_F(ShellRules, TheReadoutVerbsSwitchAndListTheReadouts) {
    Shell::armRulesVerbs();
    ASSERT_TRUE(RemoteVerb::hasHandler(RemoteVerb::moduleName()));
    ASSERT_TRUE(RemoteVerb::hasHandler(RemoteVerb::readoutsName()));

    auto a = ask(RemoteVerb::moduleName(), {{"module", std::string("clock")}});
    EXPECT_EQ(a.summary, "no on or off in the request; nothing changed");
    EXPECT_FALSE(a.landed);
    EXPECT_EQ(a.attempted, false);
    EXPECT_FALSE(platform::Defaults::standard().get("clockEnabled"));

    RuleOverlay::set("weatherEnabled", false); // a rule holds the weather
    a = ask(RemoteVerb::moduleName(), {{"module", std::string("clock")}, {"enabled", false}});
    EXPECT_EQ(a.summary, "clock -> off; showing on this Mac: no");
    EXPECT_TRUE(a.landed);
    EXPECT_EQ(a.attempted, true);
    EXPECT_EQ(platform::Defaults::standard().getBool("clockEnabled"), false);

    a = ask(RemoteVerb::moduleName(), {{"module", std::string("dock")}, {"enabled", true}});
    EXPECT_EQ(a.summary, "unknown readout 'dock'; known: clock, weather, battery, metrics, bluetooth");
    EXPECT_FALSE(a.landed);
    EXPECT_EQ(a.attempted, false);

    a = ask(RemoteVerb::readoutsName(), {});
    EXPECT_EQ(a.summary, R"({"held_by_rules":["weather"],"shown":{"battery":true,"bluetooth":false,"clock":false,)"
                         R"("metrics":false,"weather":false}})");
    EXPECT_TRUE(a.landed);

    a = ask(RemoteVerb::moduleName(), {{"module", std::string("weather")}, {"enabled", true}});
    EXPECT_EQ(a.summary, "weather -> on; showing on this Mac: yes");
    EXPECT_EQ(RuleOverlay::value("weatherEnabled"), std::nullopt) << "the person's switch drops the rule's hold";

    // The combined item stands in for the readouts it replaces: the reply says what the bar shows.
    platform::Defaults::standard().set(CombinedSwitch::key, platform::Value(true));
    for (const char* module : {"battery", "clock", "weather", "metrics"}) {
        a = ask(RemoteVerb::moduleName(), {{"module", std::string(module)}, {"enabled", true}});
        EXPECT_EQ(a.summary, std::string(module) + " -> on; showing on this Mac: no (the combined item shows it)");
    }
    a = ask(RemoteVerb::moduleName(), {{"module", std::string("bluetooth")}, {"enabled", true}});
    EXPECT_EQ(a.summary, "bluetooth -> on; showing on this Mac: yes") << "not one the combined item replaces";
    platform::Defaults::standard().remove(CombinedSwitch::key);
}

} // namespace
