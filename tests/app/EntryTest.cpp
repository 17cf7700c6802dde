#include <gtest/gtest.h>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/app/FlagTable.hpp"

using namespace orv;
using Args = std::vector<std::string>;

TEST(Entry, IsCommandLineRun) {
    struct Case {
        Args args;
        bool expected;
    } cases[] = {
        {{"/x/orvelline"}, false},
        {{}, false},
        {{"/x/orvelline", "app"}, false},
        {{"/x/orvelline", "--events"}, false},
        {{"/x/orvelline", "--census-dump"}, true},
        {{"/x/orvelline", "--persona-dump"}, true},
        {{"/x/orvelline", "--chrome-selftest"}, true},
        {{"/x/orvelline", "--battery-shot"}, true},
        {{"/x/orvelline", "--settings-render"}, true},
        {{"/x/orvelline", "--reconnect-windowshot"}, true},
        {{"/x/orvelline", "--selftest-login-gate"}, true},
        {{"/x/orvelline", "--settings-sync-probe-has"}, true},
        {{"/x/orvelline", "plain", "x-shot"}, true},
        {{"/work/selftest"}, false}, // element 0 is never examined
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(isCommandLineRun(c.args), c.expected) << joined;
    }
}

// Reports and probes keep the curtain's flag live but their lines out of the
// person's log, as every command-line run does.
TEST(Entry, ReportsAndProbesKeepOutOfThePersonsLog) {
    struct Case {
        Args args;
        bool commandLine, outOfLog;
    } cases[] = {
        {{"/x/orvelline"}, false, false},
        {{"/x/orvelline", "--events"}, false, false},
        {{"/x/orvelline", "--startup", "on"}, false, false},
        {{"/x/orvelline", "--glyph-report"}, false, true},
        {{"/x/orvelline", "--arrangement-report"}, false, true},
        {{"/x/orvelline", "--location-probe", "x"}, false, true},
        {{"/x/orvelline", "--move-probe"}, false, true},
        {{"/x/orvelline", "--settings-sync-probe"}, true, true},
        {{"/x/orvelline", "--chrome-selftest"}, true, true},
        {{"/x/orvelline", "plain-report"}, false, false}, // a value, not a flag
        {{"/work/x-report"}, false, false},              // element 0 is never examined
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(isCommandLineRun(c.args), c.commandLine) << joined;
        EXPECT_EQ(keepsOutOfPersonsLog(c.args), c.outOfLog) << joined;
    }
}

TEST(Entry, UnhandledFlagsKeepsDashDashAndDashH) {
    EXPECT_EQ(unhandledFlags({"-psn_0_123", "plain", "--x", "-h", "--y", "-v"}), (Args{"--x", "-h", "--y"}));
    EXPECT_TRUE(unhandledFlags({"-psn_0_1", "app"}).empty());
}

TEST(FlagTable, MatchingRulesAndValues) {
    std::vector<std::string> seen;
    auto note = [&](const std::string& tag) {
        return [&seen, tag](const FlagArgs& a) -> std::optional<int> {
            seen.push_back(tag + "=" + a.value.value_or("-") + (a.rest.empty() ? "" : "+" + std::to_string(a.rest.size())));
            return 0;
        };
    };
    std::vector<FlagRow> rows = {
        {"--req", "", "", FlagValue::Required, {}, note("req")},
        {"--def", "", "", FlagValue::Defaulted, "/tmp/d", note("def")},
        {"--opt", "", "", FlagValue::OptionalPlain, {}, note("opt")},
        {"--rest", "", "", FlagValue::Rest, {}, note("rest")},
        {"--some", "", "", FlagValue::RestRequired, {}, note("some")},
        {"--probe", "", "", FlagValue::None, {}, note("probe"), true},
    };
    struct Case {
        Args args;
        std::string expected; // empty: nothing matched
    } cases[] = {
        {{"e", "--req"}, ""},                       // missing required value: no match
        {{"e", "--req", "v", "--def"}, "req=v"},    // the earlier row wins
        {{"e", "--def"}, "def=/tmp/d"},
        {{"e", "--def", "out"}, "def=out"},
        {{"e", "--opt", "--live"}, "opt=-"},        // a following flag is not a value
        {{"e", "--opt", "p.png"}, "opt=p.png"},
        {{"e", "--rest"}, "rest=-"},
        {{"e", "--rest", "a", "b", "c"}, "rest=-+3"},
        {{"e", "--some"}, ""},                      // nothing after it: no match
        {{"e", "--some", "a", "b"}, "some=-+2"},
        {{"e", "--probe-typo"}, "probe=-"},         // prefix row
        {{"e", "x", "--def", "y", "--def", "z"}, "def=y"},
    };
    for (const auto& c : cases) {
        seen.clear();
        auto code = dispatchFlags(c.args, rows);
        EXPECT_EQ(code.has_value(), !c.expected.empty()) << c.args[1];
        if (!c.expected.empty()) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0], c.expected);
        }
    }
}

TEST(FlagTable, StepsThatGoOnAndTheEventsRow) {
    int steps = 0;
    std::vector<FlagRow> rows = {
        {"", "", "", FlagValue::None, {}, [&](const FlagArgs&) -> std::optional<int> { ++steps; return std::nullopt; }, false, true},
        {"--check", "", "", FlagValue::None, {}, [](const FlagArgs&) -> std::optional<int> { return std::nullopt; }},
        {"--check", "", "", FlagValue::None, {}, [](const FlagArgs&) -> std::optional<int> { return 7; }},
    };
    EXPECT_EQ(dispatchFlags({"e", "--check"}, rows), 7);
    EXPECT_EQ(steps, 1);
    bool hasEvents = false;
    for (const auto& r : flagTable()) hasEvents |= r.flag == "--events";
    EXPECT_TRUE(hasEvents);
}

#include "Orvelline/curtain/Curtain.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"

TEST(Entry, CommandLineRunSeedsTheScratchCurtainFromTheLiveFlag) {
    struct Case {
        std::optional<platform::Value> live;
        bool expected;
    } cases[] = {{std::nullopt, true}, {platform::Value(false), false}, {platform::Value("no"), true}};
    for (const auto& c : cases) {
        auto& standard = platform::Defaults::standard();
        if (c.live) standard.set(Curtain::collapsedKey, *c.live);
        else standard.remove(Curtain::collapsedKey);
        EXPECT_EQ(runMain({"/x/orvelline", "--unknown-selftest"}), 2);
        auto* scratch = &Curtain::store(); // the run's own suite
        ASSERT_NE(scratch, &standard);
        EXPECT_EQ(scratch->getBool(Curtain::collapsedKey), c.expected);
    }
    // The live value is never touched by the run.
    EXPECT_EQ(platform::Defaults::standard().getString(Curtain::collapsedKey), "no");
    // The run's end, while this test's HOME is still there: left for the
    // process's exit, the suite would be removed from whatever HOME is then.
    platform::Defaults::flushSoonWrites(); // the suite's file is on disk
    endScratchCurtain();
    EXPECT_EQ(&Curtain::store(), &platform::Defaults::standard());
    for (const auto& name : platform::fs::listNames(platform::fs::home() + "/Library/Preferences"))
        EXPECT_FALSE(name.starts_with("orvelline.cli.collapsed.")) << name;
}

TEST(Entry, EventsRunKeepsTheStandardCurtainStore) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(runMain({"/x/orvelline", "--events"}), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(&Curtain::store(), &platform::Defaults::standard());
}

#include "platform/ui/Application.hpp"

TEST(Entry, CommandLineRunsAreProhibitedExceptTheByNameReader) {
    using platform::ui::ActivationPolicy;
    auto& app = platform::ui::Application::shared();
    testing::internal::CaptureStdout();
    app.resetForTests();
    runMain({"/x/orvelline", "--positions-by-name", "com.example.app"});
    EXPECT_EQ(app.activationPolicy(), ActivationPolicy::Regular);
    runMain({"/x/orvelline", "--events"});
    EXPECT_EQ(app.activationPolicy(), ActivationPolicy::Prohibited);
    testing::internal::GetCapturedStdout();
}

#include "Orvelline/foundation/ProcessValues.hpp"

TEST(ProcessValues, FixedBeforeUse) {
    fixProcessValues();
    EXPECT_EQ(APP_NAME, "Orvelline");
    EXPECT_FALSE(APP_VERSION.empty());
    EXPECT_TRUE(LEGACY_CARRY.empty());
    EXPECT_TRUE(SUPPORT_DIR.ends_with("/Library/Application Support/Orvelline"));
    auto light = presenceOnGold.resolve(platform::Appearance::aqua());
    auto dark = presenceOnGold.resolve(platform::Appearance::darkAqua());
    ASSERT_TRUE(light && dark);
    EXPECT_DOUBLE_EQ(light->r, 1.0);
    EXPECT_NEAR(dark->r, 0.082, 1e-9);
    EXPECT_NEAR(dark->b, 0.059, 1e-9);
}

// The rule parser probe matches only as the first argument, and only with a sentence after it.
TEST(FlagTable, ParseRuleOnlyFirstAndWithASentence) {
    const auto& early = earlyFlagTable();
    EXPECT_EQ(dispatchFlags({"e", "--parse-rule", "Hide weather when not on battery"}, early), 2);
    EXPECT_EQ(dispatchFlags({"e", "--parse-rule"}, early), std::nullopt);
    EXPECT_EQ(dispatchFlags({"e", "plain", "--parse-rule", "Hide the clock after 9pm"}, early), std::nullopt);
    EXPECT_EQ(dispatchFlags({"e", "--events", "--parse-rule", "Hide the clock after 9pm"}, early), std::nullopt);
    EXPECT_EQ(dispatchFlags({"e"}, early), std::nullopt);
    for (const FlagRow& row : flagTable()) EXPECT_NE(row.flag, "--parse-rule");
}

TEST(FlagTable, AFlagWithoutItsValueSaysWhatIsMissing) {
    size_t required = 0;
    const std::string help = flagHelp();
    for (const auto* rows : {&earlyFlagTable(), &flagTable()})
        for (const FlagRow& row : *rows) {
            if (row.always) continue;
            // Every flag has its one line in the list, saying what it does.
            EXPECT_NE(help.find("\n  " + row.flag + " "), std::string::npos) << row.flag;
            if (row.value != FlagValue::None) {
                EXPECT_FALSE(row.takes.empty()) << row.flag << " does not say what its value is";
            }
            if (row.value != FlagValue::Required && row.value != FlagValue::RestRequired) {
                EXPECT_EQ(missingValue({"/x/orvelline", row.flag}), std::nullopt) << row.flag;
                continue;
            }
            ++required;
            const auto said = missingValue({"/x/orvelline", row.flag});
            ASSERT_TRUE(said) << row.flag;
            EXPECT_EQ(*said, "Orvelline: '" + row.flag + "' needs a value after it (" + row.takes +
                                 "), so nothing was launched.");
            EXPECT_EQ(missingValue({"/x/orvelline", row.flag, "value"}), std::nullopt) << row.flag;
        }
    EXPECT_GT(required, 0u) << "no row needs a value: the check above checked nothing";
}
