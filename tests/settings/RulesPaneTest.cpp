// The Rules pane: what a fresh pane shows, the add flow (parsed, refused,
// negated, the on-device model's reading confirmed, discarded or dropped),
// an unreadable or unwritable rules file, and the switches and the remove
// pop-up acting on the rule they were drawn from when the list changed
// underneath.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/rules/RuleParser.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/model/LanguageModel.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "tests/settings/SettingsTestSupport.hpp"
#include "tests/support/AppWritesBehind.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/WriteBehindGate.hpp"

using orv::Rule;
using orv::SettingsWindowController;
using Pane = SettingsWindowController::Pane;
namespace ui = platform::ui;
namespace model = platform::model;
namespace sfs = std::filesystem;

namespace {

const std::string kRefusalTail =
    "\", so it added nothing. Rules it does understand mention battery or power, presenting, an app by name, your "
    "Wi-Fi network, an hour of the day, or a metric staying above a threshold.";
const std::string kUnreadable = "Orvelline could not read your saved rules file, so it left it as it is and added "
                                "nothing. Your sentence is still in the box.";

int rulesFeatureCount(const std::string& id) {
    for (const auto& s : orv::Stats::snapshot())
        if (s.id == id) return s.count;
    return 0;
}

std::string rulesFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Rule rulesParsed(const std::string& sentence) {
    auto rule = orv::RuleParser::parse(sentence);
    EXPECT_TRUE(rule) << sentence;
    return rule.value_or(Rule{});
}

class RulesPane : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        controller().resetForTests();
        orv::OrvellineDefaults::registerAtlas();
        ASSERT_TRUE(model::reset());
        orv::SettingsBridge::reloadRules = [this] { ++reloads; };
        // The rules file in this test's own folder.
        folder_ = sfs::temp_directory_path() / ("rules-pane-" + std::to_string(::getpid()));
        sfs::remove_all(folder_);
        sfs::create_directories(folder_);
        orv::RuleStore::testPath = (folder_ / "rules.json").string();
    }
    void TearDown() override {
        controller().resetForTests();
        orv::RuleStore::testPath.reset();
        std::error_code ignored;
        sfs::remove_all(folder_, ignored);
        orv::SettingsBridge::reloadRules = reload_;
        (void)model::reset();
        platform::Defaults::standard().remove("rulesOnDeviceModel");
        SettingsKitTest::TearDown();
    }
    static SettingsWindowController& controller() { return SettingsWindowController::shared(); }
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto* t : orvtest::allViewsOf<ui::TextField>(*controller().container)) out.push_back(t->accessibilityValue());
        return out;
    }
    static bool shows(const std::string& text) {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    static std::shared_ptr<ui::TextField> field() { return controller().ruleField.lock(); }
    static std::string status() { return controller().ruleStatus.lock()->text(); }
    // Types the sentence into the field and presses Return.
    static void add(const std::string& sentence) {
        field()->setText(sentence);
        controller().addRule();
    }
    static std::vector<Rule> stored() { return orv::RuleStore::loadChecked().value_or(std::vector<Rule>{}); }
    static orv::MenuKitBridge::MKPopUp* removePopUp() {
        for (auto* p : orvtest::allViewsOf<orv::MenuKitBridge::MKPopUp>(*controller().container))
            if (p->model->label == "Remove a rule") return p;
        return nullptr;
    }
    static std::vector<orv::ActionSwitch*> switches() { return orvtest::allViewsOf<orv::ActionSwitch>(*controller().container); }
    // The model may read: macOS 26, allowed, available, with an answer.
    static void allowModel(const std::string& sentence, const std::string& answer, double latency = 1) {
        ASSERT_TRUE(platform::ws::WindowServer::shared().setOsVersion("26.0"));
        platform::Defaults::standard().set("rulesOnDeviceModel", platform::Value(true));
        ASSERT_TRUE(model::setAvailable(true));
        ASSERT_TRUE(model::setLatency(latency));
        ASSERT_TRUE(model::setAnswer(sentence, answer));
    }

    int reloads = 0;
    orvtest::VirtualTime time_;
    sfs::path folder_;

private:
    std::function<void()> reload_ = orv::SettingsBridge::reloadRules;
};

const char* const kOnPowerHide = R"({"when":"onPower","then":[{"do":"hideIcons"}]})";

TEST_F(RulesPane, AFreshPaneShowsTheFieldTheDefaultParagraphAndTheExamples) {
    controller().show(Pane::rules);
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->placeholder(), "Hide the icons when I'm presenting");
    EXPECT_EQ(field()->text(), "");
    EXPECT_TRUE(status().starts_with("Orvelline understands sentences about battery and power"));
    for (const char* note : {"You have not added a rule yet. Try one of these:",
                             "  \u00B7 Hide the icons when I'm presenting",
                             "  \u00B7 Show metrics when CPU stays above 80% for 60 seconds",
                             "  \u00B7 Hide weather on battery"})
        EXPECT_TRUE(shows(note)) << note;
    bool addButton = false;
    for (auto* b : orvtest::allViewsOf<ui::Button>(*controller().container)) addButton |= b->title() == "Add";
    EXPECT_TRUE(addButton);
    EXPECT_FALSE(removePopUp());
    EXPECT_TRUE(switches().empty());
}

TEST_F(RulesPane, AParsedSentenceIsStoredAtOnceListedAndTheFieldEmpties) {
    controller().show(Pane::rules);
    const int before = rulesFeatureCount("compose.rule_created");
    add("  Hide weather on battery ");
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0], rulesParsed("Hide weather on battery"));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(rulesFeatureCount("compose.rule_created"), before + 1);
    EXPECT_EQ(field()->text(), "");
    EXPECT_TRUE(shows("YOUR RULES (1)"));
    EXPECT_TRUE(shows(stored()[0].english()));
    ASSERT_EQ(switches().size(), 1u);
    EXPECT_TRUE(switches()[0]->isOn());
    ASSERT_TRUE(removePopUp());
    EXPECT_EQ(removePopUp()->titleOfSelectedItem(), "Remove a rule\u2026");
    EXPECT_TRUE(status().starts_with("Orvelline understands")) << "the default paragraph is back";
}

TEST_F(RulesPane, SentencesThatAddNothing) {
    struct Case {
        const char* name;
        std::string sentence;
        bool modelAllowed;
        std::string status; // empty: the default paragraph stays
    };
    const Case cases[] = {
        {"spaces only", "   ", true, ""},
        {"refused, model not allowed", "Make my bar cozy", false,
         "Orvelline did not understand \"Make my bar cozy" + kRefusalTail},
        {"negated, never sent to the model", "Hide the clock unless I'm presenting", true,
         "Orvelline did not understand \"Hide the clock unless I'm presenting" + kRefusalTail},
        // A long paste is quoted by its start; a direction override is shown,
        // never obeyed, so it cannot flip the rest of the sentence.
        {"a long paste with an override", "Make it \u202Ecozy\u202C " + std::string(10000, 'x'), false,
         "Orvelline did not understand \"Make it \\u{202E}cozy\\u{202C} " + std::string(45, 'x') + "\u2026" +
             kRefusalTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller().resetForTests();
        ASSERT_TRUE(model::reset());
        if (c.modelAllowed) allowModel(c.sentence, kOnPowerHide);
        else platform::Defaults::standard().remove("rulesOnDeviceModel");
        controller().show(Pane::rules);
        const uint64_t renders = controller().renderCount;
        add(c.sentence);
        platform::Clock::advance(5);
        EXPECT_FALSE(sfs::exists(orv::RuleStore::path()));
        EXPECT_TRUE(model::asked().empty());
        if (c.status.empty()) {
            EXPECT_EQ(controller().renderCount, renders) << "nothing shown";
        } else {
            EXPECT_EQ(status(), c.status);
            EXPECT_EQ(field()->text(), c.sentence) << "the sentence stays in the field";
        }
    }
}

TEST_F(RulesPane, TheModelsReadingIsShownThenKeptOnlyWhenConfirmed) {
    allowModel("Make my bar cozy", kOnPowerHide);
    controller().show(Pane::rules);
    add("Make my bar cozy");
    EXPECT_EQ(status(), "Reading that with the on-device model\u2026");
    EXPECT_EQ(field()->text(), "Make my bar cozy") << "the sentence survives the re-render";
    platform::Clock::advance(1.5);
    const Rule reading{orv::RuleCondition::onPower(), {orv::RuleAction::hideIcons()}, true};
    EXPECT_EQ(status(), "The on-device model read this as: \"" + reading.english() +
                            "\" Press Add again to keep it, or change the sentence.");
    EXPECT_FALSE(sfs::exists(orv::RuleStore::path())) << "nothing stored before the person confirms";

    const int kept = rulesFeatureCount("compose.rule_model_kept");
    controller().addRule(); // Return again, same sentence
    EXPECT_EQ(stored(), std::vector<Rule>{reading});
    EXPECT_EQ(rulesFeatureCount("compose.rule_model_kept"), kept + 1);
    EXPECT_EQ(model::asked().size(), 1u) << "confirming does not ask again";
    EXPECT_EQ(field()->text(), "");
}

TEST_F(RulesPane, AnEditedSentenceStartsOverAndALateAnswerForAnOldSentenceIsDropped) {
    allowModel("Make my bar cozy", kOnPowerHide, 2);
    ASSERT_TRUE(model::setAnswer("Make my bar tidy", kOnPowerHide));
    controller().show(Pane::rules);

    // Edited after the reading: Return asks again instead of storing.
    add("Make my bar cozy");
    platform::Clock::advance(2.5);
    ASSERT_TRUE(controller().pendingModelRule);
    add("Make my bar tidy");
    EXPECT_EQ(status(), "Reading that with the on-device model\u2026");
    EXPECT_FALSE(sfs::exists(orv::RuleStore::path()));

    // Edited while the model reads: its answer is dropped without a word.
    field()->setText("Make my bar");
    platform::Clock::advance(2.5);
    EXPECT_FALSE(controller().pendingModelRule);
    EXPECT_EQ(status(), "Reading that with the on-device model\u2026");
    EXPECT_EQ(field()->text(), "Make my bar");
    EXPECT_FALSE(sfs::exists(orv::RuleStore::path()));
    EXPECT_EQ(model::asked().size(), 2u);
}

TEST_F(RulesPane, AnUnreadableRulesFileIsLeftByteForByte) {
    { std::ofstream(orv::RuleStore::path()) << "[{\"when\": broken"; }
    const std::string before = rulesFileBytes(orv::RuleStore::path());
    controller().show(Pane::rules);
    EXPECT_TRUE(shows("You have not added a rule yet. Try one of these:")) << "read as no rules";
    add("Hide weather on battery");
    EXPECT_EQ(status(), kUnreadable);
    EXPECT_EQ(field()->text(), "Hide weather on battery");
    EXPECT_EQ(rulesFileBytes(orv::RuleStore::path()), before);
    EXPECT_EQ(reloads, 0);
}

TEST_F(RulesPane, ASaveThatFailsKeepsTheSentence) {
    // A file where the rules file's folder should be: nothing can be written.
    const sfs::path notAFolder = folder_ / "support";
    { std::ofstream(notAFolder.string()) << "not a folder"; }
    orv::RuleStore::testPath = (notAFolder / "rules.json").string();
    controller().show(Pane::rules);
    add("Hide weather on battery");
    EXPECT_EQ(status(), "Orvelline could not save that rule just now. Your sentence is still in the box; press Add "
                        "to try again.");
    EXPECT_EQ(field()->text(), "Hide weather on battery");
    EXPECT_EQ(reloads, 0);
}

TEST_F(RulesPane, InTheAppAnAddIsWrittenBehindTheClickAndOneLostThereIsSaid) {
    orvtest::AppWritesBehind app;
    orv::RuleStore::testPath.reset(); // the live file, in this test's own home
    const std::string live = orv::RuleStore::path();
    controller().show(Pane::rules);
    {
        orvtest::WriteBehindGate gate;
        add("Hide weather on battery");
        EXPECT_EQ(stored().size(), 1u) << "read back at once";
        EXPECT_TRUE(shows("YOUR RULES (1)"));
        EXPECT_FALSE(sfs::exists(orv::RuleStore::path())) << "the click did not wait for the disk";
        gate.releaseAndDrain();
    }
    EXPECT_EQ(stored().size(), 1u) << "read from the disk";
    EXPECT_EQ(reloads, 1);

    // The file turns out unwritable only once the queue writes: a folder
    // stands in its place, gone again by the time the pane hears of it.
    const std::string sentence = "Hide the icons when I'm presenting";
    {
        orvtest::WriteBehindGate gate;
        add(sentence);
        EXPECT_TRUE(shows("YOUR RULES (2)"));
        EXPECT_EQ(field()->text(), "");
        sfs::remove(live);
        sfs::create_directory(live);
        gate.releaseAndDrain();
    }
    sfs::remove(live);
    platform::Clock::advance(0);
    EXPECT_EQ(status().rfind("Orvelline could not save your last change to the rules (", 0), 0u) << status();
    EXPECT_EQ(field()->text(), sentence) << "the sentence is back in the box";
    EXPECT_TRUE(shows("You have not added a rule yet. Try one of these:")) << "the list as the disk has it";
    EXPECT_EQ(reloads, 3) << "the runner reloaded the list as it is";
}

TEST_F(RulesPane, ASwitchActsOnItsOwnRuleEvenWhenTheListChangedUnderneath) {
    const Rule weather = rulesParsed("Hide weather on battery"), icons = rulesParsed("Hide the icons when I'm presenting");
    ASSERT_TRUE(orv::RuleStore::save({weather, icons}));
    controller().show(Pane::rules);
    EXPECT_TRUE(shows("YOUR RULES (2)"));
    auto drawn = switches();
    ASSERT_EQ(drawn.size(), 2u);

    // Off and on again: stored each time, the runner reloaded, still listed.
    drawn[1]->setState(ui::ControlState::Off);
    drawn[1]->flip();
    EXPECT_FALSE(stored()[1].enabled);
    EXPECT_FALSE(drawn[1]->isOn());
    drawn[1]->setState(ui::ControlState::On);
    drawn[1]->flip();
    EXPECT_TRUE(stored()[1].enabled);
    EXPECT_EQ(reloads, 2);

    // Another Mac removed the first rule: the second sits at index 0 now.
    ASSERT_TRUE(orv::RuleStore::save({icons}));
    drawn[0]->setState(ui::ControlState::Off);
    drawn[0]->flip();
    EXPECT_EQ(stored(), std::vector<Rule>{icons}) << "a rule no longer there changes nothing";
    EXPECT_TRUE(drawn[0]->isOn()) << "its switch springs back";
    EXPECT_TRUE(shows("YOUR RULES (1)")) << "the pane shows the list as it is now";
    EXPECT_EQ(reloads, 2);
}

TEST_F(RulesPane, RemovingTakesTheRuleThePersonPickedNotTheOneAtItsOldPlace) {
    const Rule weather = rulesParsed("Hide weather on battery"), icons = rulesParsed("Hide the icons when I'm presenting"),
               metrics = rulesParsed("Show metrics when CPU stays above 80% for 60 seconds");
    ASSERT_TRUE(orv::RuleStore::save({weather, icons}));
    controller().show(Pane::rules);
    auto* popUp = removePopUp();
    ASSERT_TRUE(popUp);
    ASSERT_EQ(popUp->numberOfItems(), 3);

    // The title itself removes nothing.
    popUp->selectItem(0);
    controller().removeRuleFromPopup(*popUp);
    EXPECT_EQ(stored().size(), 2u);

    // The list changed underneath: the weather rule is gone, another took its place.
    ASSERT_TRUE(orv::RuleStore::save({metrics, icons}));
    popUp = removePopUp();
    popUp->selectItem(1); // the weather rule, as drawn
    controller().removeRuleFromPopup(*popUp);
    EXPECT_EQ(stored(), (std::vector<Rule>{metrics, icons}));
    EXPECT_EQ(reloads, 0);

    popUp = removePopUp();
    ASSERT_TRUE(popUp);
    popUp->selectItem(2); // the icons rule
    controller().removeRuleFromPopup(*popUp);
    EXPECT_EQ(stored(), std::vector<Rule>{metrics});
    EXPECT_EQ(reloads, 1);

    popUp = removePopUp();
    popUp->selectItem(1);
    controller().removeRuleFromPopup(*popUp);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(shows("You have not added a rule yet. Try one of these:"));
    EXPECT_FALSE(removePopUp());
}

} // namespace
