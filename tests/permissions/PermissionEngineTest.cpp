// The engine meeting the simulated Mac: the process questions and clocks,
// the shared ask, the grant record and its lock, the decision log's lines
// and file, and the product's own list and location step.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/permissions/DecisionFile.hpp"
#include "Orvelline/permissions/PermissionProbes.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/OrvellineWizardConfig.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "tests/permissions/WizardTestPermissions.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv::permission_engine_tests {

namespace W = QVPermissionWizard;
namespace S = QVPermissionState;
using nlohmann::json;
using Ids = std::set<std::string>;

class Engine : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        QVDecisionFile::drain();
        reset();
    }
    static void reset() {
        W::resetForTests();
        S::resetForTests();
    }
    std::string recordPath() const { return orvtest::scratchRoot() + "/record/permissions.json"; }
    // A permission whose probe answers what `on` holds at the moment.
    static QVPermission live(const std::string& id, const std::shared_ptr<bool>& on) {
        return QVPermission(id, id, "", {}, "", "x-apple.systempreferences:" + id, [on] { return *on; });
    }
    static json readJson(const std::string& path) {
        auto text = platform::fs::readFile(path);
        return text ? json::parse(*text, nullptr, false) : json();
    }
};

TEST_F(Engine, ProcessQuestionsFollowTheirArgumentsPathsAndParents) {
    EXPECT_TRUE(W::isCLIQuestion({"/x/App", "--other", "--permission-check"}));
    EXPECT_FALSE(W::isCLIQuestion({"/x/App", "--permission-check=1"}));
    EXPECT_FALSE(W::isCLIQuestion({"/x/App"}));

    const std::map<std::string, std::string> none;
    EXPECT_TRUE(W::launchedAsApp("/Applications/Orvelline.app", 1, none));
    EXPECT_FALSE(W::launchedAsApp("/Applications/Orvelline.app", 4711, none));
    EXPECT_FALSE(W::launchedAsApp("/Applications/Orvelline", 1, none));
    EXPECT_TRUE(W::launchedAsApp("/tmp/x", 4711, {{"QV_WIZARD_ANY_LAUNCH", "1"}}));
    EXPECT_FALSE(W::launchedAsApp("/tmp/x", 4711, {{"QV_WIZARD_ANY_LAUNCH", "true"}}));

    struct Case {
        std::vector<std::string> args;
        std::string bundle;
        bool toolRun;
    };
    const Case cases[] = {
        {{"/Applications/App.app/Contents/MacOS/App", "--selftest"}, "/Applications/App.app", true},
        {{"/Applications/App.app/Contents/MacOS/App"}, "/Applications/App.app", false},
        {{"/Applications/App.app/Contents/MacOS/App", "-psn_0_12345"}, "/Applications/App.app", false},
        {{"/x/App"}, "/Users/a/p/build.noindex/App.app", true},
        {{"/x/App"}, "/Users/a/p/.build/App.app", true},
        {{"/x/App"}, "/Users/a/Library/DerivedData/App.app", true},
        {{"/x/App"}, "/Volumes/App/App.app", false},
        {{"/x/App"}, "/Users/a/Downloads/App.app", false},
    };
    for (const auto& c : cases) EXPECT_EQ(W::isToolRun(c.args, c.bundle), c.toolRun) << c.bundle;
}

TEST_F(Engine, ClocksSettleLongerNearALogin) {
    EXPECT_EQ(W::settleWindow(599), 180);
    EXPECT_EQ(W::settleWindow(600), 60);
    EXPECT_EQ(W::settleWindow(std::nullopt, 5000), 180);
    EXPECT_EQ(W::settleWindow(700, 5000), 60);
    EXPECT_EQ(W::settleWindow(100, 5000), 180);
    EXPECT_EQ(W::settleWindow(5000, 100), 180);
    EXPECT_EQ(W::settleRecheckDelay(14.9), 0.5);
    EXPECT_EQ(W::settleRecheckDelay(15), 5);
    EXPECT_FALSE(W::shouldSettleBeforePresenting({}, {"a"}));
    EXPECT_FALSE(W::shouldSettleBeforePresenting({"a"}, {}));
    EXPECT_TRUE(W::shouldSettleBeforePresenting({"a", "b"}, {"a", "b", "c"}));
    EXPECT_FALSE(W::shouldSettleBeforePresenting({"a", "d"}, {"a"}));

    namespace P = QVPermissionProbes;
    EXPECT_EQ(P::screenCaptureSettleRemaining(5000, 145), 35);
    EXPECT_EQ(P::screenCaptureSettleRemaining(5000, 600), 0);
    EXPECT_TRUE(P::screenCaptureSettled(5000, 600));
    EXPECT_TRUE(P::screenCaptureSettled(3600, std::nullopt));
    EXPECT_EQ(P::screenCaptureSettleRemaining(100, std::nullopt), 80);
    EXPECT_FALSE(P::screenCaptureSettled(100, std::nullopt));
    EXPECT_EQ(P::screenCaptureSettleRemaining(5000, 0), 180); // a login "in the future" reads as age 0
}

TEST_F(Engine, TheSharedAskPromptsOnlyAnAppRunWhoseReadingIsOff) {
    std::vector<std::string> lines;
    W::onDecision = [&](const std::string& l) { lines.push_back(l); };
    int prompts = 0;
    const auto prompt = [&] { ++prompts; };
    const std::string pane = QVPermissionProbes::Pane::accessibility;

    W::askOnlyWhenMissing(pane, [] { return false; }, prompt, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "tool run: no dialog for " + pane + " (read off silently)");
    W::askOnlyWhenMissing(pane, [] { return true; }, prompt, true);
    EXPECT_EQ(lines.back(), "tool run: no dialog for " + pane + " (read on silently)");
    EXPECT_EQ(prompts, 0);

    W::askOnlyWhenMissing(pane, [] { return true; }, prompt, false);
    EXPECT_EQ(prompts, 0);
    W::askOnlyWhenMissing(pane, [] { return false; }, prompt, false);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(Engine, AToolRunsPromptLeavesNoPromptOnTheMac) {
    platform::privacy::revoke(platform::privacy::Service::Accessibility, platform::privacy::effectiveClient());
    std::vector<std::string> lines;
    W::onDecision = [&](const std::string& l) { lines.push_back(l); };
    const auto before = platform::privacy::prompts().size();
    W::askOnlyWhenMissing(QVPermissionProbes::Pane::accessibility, [] { return QVPermissionProbes::accessibility(); },
                          QVPermissionProbes::promptAccessibilityNow, true);
    EXPECT_EQ(platform::privacy::prompts().size(), before);
    EXPECT_EQ(lines, std::vector<std::string>{"tool run: no dialog for "
                                              "x-apple.systempreferences:com.apple.preference.security?Privacy_"
                                              "Accessibility (read off silently)"});
}

// A process without "--" arguments or a build folder asks the system. Run
// outside any bundle it counts as a build copy, so it logs no decision.
ORV_TEST_HELPER(askAsAnApp) {
    namespace pv = platform::privacy;
    pv::revoke(pv::Service::Accessibility, pv::effectiveClient());
    W::product = wizardtest::product();
    const auto before = pv::prompts().size();
    QVPermissionProbes::requestAccessibilityPrompt();
    QVPermissionProbes::requestAccessibilityPrompt(); // still off: asked again
    W::emitDecision("wizard: something");
    QVDecisionFile::drain();
    std::printf("prompts %zu\n", pv::prompts().size() - before);
    return 0;
}

TEST_F(Engine, AnAppRunsPromptAsksTheSystem) {
    const auto run = orvtest::runHelper("askAsAnApp");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("prompts 2"), std::string::npos) << run.out;
    EXPECT_FALSE(platform::fs::exists(platform::fs::home() + "/.orvelline/permission-decisions.jsonl"));
}

TEST_F(Engine, FullDiskAccessReadsOffWithoutAnyOfItsFiles) {
    EXPECT_FALSE(QVPermissionProbes::fullDiskAccess());
    ASSERT_TRUE(platform::fs::writeAtomic(platform::fs::home() + "/Library/Messages/chat.db", "x"));
    EXPECT_TRUE(QVPermissionProbes::fullDiskAccess());
}

TEST_F(Engine, TheRecordHoldsTheLiveReadingsAndMergesWhatWasHeldOnce) {
    S::fileURLOverride = recordPath();
    S::setIdentityForTests(S::Identity{"com.zentrova.orvelline", "R8XKQ3TNV5"});
    W::product = wizardtest::product();
    auto a = std::make_shared<bool>(true), b = std::make_shared<bool>(false);
    auto perms = std::vector<QVPermission>{live("a", a), live("b", b)};
    perms[1].isOptional = true;
    perms[1].rowsToTick = {"Orvelline"};

    S::write(perms, {"b"});
    json j = readJson(recordPath());
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["bundle_id"], "com.zentrova.orvelline");
    EXPECT_EQ(j["team_id"], "R8XKQ3TNV5");
    EXPECT_EQ(j["held_once"], json::array({"a"}));
    EXPECT_EQ(j["product"], "Orvelline");
    ASSERT_EQ(j["permissions"].size(), 2u);
    EXPECT_EQ(j["permissions"][0], json({{"capability_probe", true}, {"id", "a"}, {"optional", false},
                                         {"rows_to_tick", json::array()}, {"skipped", false}, {"title", "a"}}));
    EXPECT_EQ(j["permissions"][1]["skipped"], true);
    EXPECT_EQ(j["permissions"][1]["rows_to_tick"], json::array({"Orvelline"}));
    EXPECT_EQ(platform::fs::stampOf(recordPath()).exists, true);
    struct stat st{};
    ASSERT_EQ(::stat(recordPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(platform::fs::dirName(recordPath()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A fresh process that held nothing yet reads "a" back from the file.
    S::storedHeldOnce.clear();
    *a = false;
    *b = true;
    S::write(perms, {});
    EXPECT_EQ(S::heldOnce, (Ids{"a", "b"}));

    // A confirmed loss stays out, even though the file still lists it.
    S::storedHeldOnce.clear();
    S::confirmLoss({"a"});
    S::write(perms, {});
    EXPECT_EQ(S::heldOnce, (Ids{"b"}));
    EXPECT_EQ(readJson(recordPath())["held_once"], json::array({"b"}));

    // A grant made after its loss was confirmed (the first launch's look
    // confirms all as lost; the person then grants in the window) is held
    // once from the write that reads it on, and stays so when it goes again.
    *a = true;
    S::write(perms, {});
    EXPECT_EQ(S::heldOnce, (Ids{"a", "b"}));
    *a = false;
    S::write(perms, {});
    EXPECT_EQ(readJson(recordPath())["held_once"], json::array({"a", "b"}));
}

TEST_F(Engine, ARecordOfAnotherIdentityContributesNothingHeldOnce) {
    S::fileURLOverride = recordPath();
    W::product = wizardtest::product();
    auto off = std::make_shared<bool>(false);
    const std::vector<QVPermission> perms{live("a", off)};
    struct Case {
        const char* name;
        json record;
        S::Identity me;
        Ids held;
    };
    const json mine = {{"bundle_id", "com.zentrova.orvelline"}, {"team_id", "R8XKQ3TNV5"}, {"held_once", {"a"}},
                       {"permissions", json::array()}};
    json otherBundle = mine, otherTeam = mine, noTeam = mine;
    otherBundle["bundle_id"] = "app.zentrova.trovanel2";
    otherTeam["team_id"] = "Q7ZZQ3TNV5";
    noTeam["team_id"] = "";
    const Case cases[] = {
        {"same identity", mine, {"com.zentrova.orvelline", "R8XKQ3TNV5"}, {"a"}},
        {"another bundle", otherBundle, {"com.zentrova.orvelline", "R8XKQ3TNV5"}, {}},
        {"same bundle, another team", otherTeam, {"com.zentrova.orvelline", "R8XKQ3TNV5"}, {}},
        {"an ad hoc copy reading a team's record", mine, {"com.zentrova.orvelline", ""}, {}},
        {"a record without a team", noTeam, {"com.zentrova.orvelline", "R8XKQ3TNV5"}, {"a"}},
    };
    for (const auto& c : cases) {
        S::resetForTests();
        S::fileURLOverride = recordPath();
        S::setIdentityForTests(c.me);
        ASSERT_TRUE(platform::fs::writeAtomic(recordPath(), c.record.dump()));
        S::write(perms, {});
        EXPECT_EQ(S::heldOnce, c.held) << c.name;
    }
}

TEST_F(Engine, ForeignAndOwnRecordsAreToldApart) {
    EXPECT_TRUE(S::isForeignRecord(R"({"accessibilityCheckbox":true,"canMoveOtherWindows":false})"));
    EXPECT_TRUE(S::isForeignRecord(R"({"permissions":{"a":1}})"));
    EXPECT_FALSE(S::isForeignRecord(R"({"product":"X","permissions":[{"id":"a"}]})"));
    EXPECT_FALSE(S::isForeignRecord("not json"));
    EXPECT_FALSE(S::isForeignRecord("[1,2]"));

    const std::string record =
        R"({"bundle_id":"app.old","permissions":[{"id":"a","capability_probe":true},{"id":"b","capability_probe":false},{"capability_probe":true}]})";
    EXPECT_EQ(S::grantedIDs(record, "app.new"), Ids{});
    EXPECT_EQ(S::grantedIDs(record, "app.old"), (Ids{"a"}));
    EXPECT_EQ(S::grantedIDs(R"({"permissions":[{"id":"c","capability_probe":true}]})", "app.new"), (Ids{"c"}));

    // The default file holding another program's record is a collision...
    W::product = wizardtest::product();
    ASSERT_TRUE(platform::fs::writeAtomic(S::fileURL(), R"({"accessibilityCheckbox":true})"));
    EXPECT_TRUE(S::defaultFileHeldByAnotherWriter());
    // ... but not once the record lives elsewhere.
    S::fileName = "permissions-wizard.json";
    EXPECT_FALSE(S::defaultFileHeldByAnotherWriter());
    S::fileName = "permissions.json";
    S::fileURLOverride = recordPath();
    EXPECT_FALSE(S::defaultFileHeldByAnotherWriter());
}

TEST_F(Engine, AnotherProgramsFileIsKeptAsideNotOverwritten) {
    S::fileURLOverride = recordPath();
    ASSERT_TRUE(platform::fs::writeAtomic(recordPath(), R"({"accessibilityCheckbox":true})"));
    S::write({}, {});
    EXPECT_TRUE(readJson(recordPath())["permissions"].is_array());
    int aside = 0;
    for (const auto& name : platform::fs::listNames(platform::fs::dirName(recordPath())))
        if (name.rfind("permissions.json.damaged-", 0) == 0) ++aside;
    EXPECT_EQ(aside, 1);
}

TEST_F(Engine, ACommandLineQuestionOrABuildCopyWritesNoRecord) {
    // No override: this test process is not an installed copy.
    W::product = wizardtest::product();
    auto on = std::make_shared<bool>(true);
    S::write({live("a", on)}, {});
    EXPECT_FALSE(platform::fs::exists(S::fileURL()));
    EXPECT_FALSE(W::qvStore().get(S::heldOnceMirrorKey()).has_value());
}

ORV_TEST_HELPER(holdRecordLock) {
    const std::string lock = std::getenv("LOCK_PATH");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 2;
    (void)platform::fs::writeAtomic(lock + ".held", "1");
    ::sleep(60); // ended by the test
    return 0;
}

TEST_F(Engine, AWriterStoppedHoldingTheLockDelaysTheRecordButDoesNotFreezeIt) {
    S::fileURLOverride = recordPath();
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::dirName(recordPath())));
    const int helper = orvtest::startHelper("holdRecordLock", {"LOCK_PATH=" + S::lockURL()});
    for (int i = 0; i < 3000 && !platform::fs::exists(S::lockURL() + ".held"); ++i) ::usleep(10'000);
    ASSERT_TRUE(platform::fs::exists(S::lockURL() + ".held"));
    auto on = std::make_shared<bool>(true);
    S::write({live("a", on)}, {});
    ::kill(helper, SIGKILL);
    (void)orvtest::waitHelper(helper);
    EXPECT_EQ(readJson(recordPath())["held_once"], json::array({"a"}));
}

// Each pass is a fresh process's write: nothing remembered, one id of its
// own reading on, so only a write serialised with the other writer keeps
// every id the other has written so far.
ORV_TEST_HELPER(writeRecordRepeatedly) {
    const std::string tag = std::getenv("WRITER_TAG");
    S::fileURLOverride = std::getenv("RECORD_PATH");
    S::setIdentityForTests(S::Identity{"com.zentrova.orvelline", "R8XKQ3TNV5"});
    W::product = wizardtest::product();
    auto on = std::make_shared<bool>(true);
    for (int k = 0; k < 40; ++k) {
        S::storedHeldOnce.clear();
        S::write({QVPermission(tag + std::to_string(k), "t", "", {}, "", "x-apple.systempreferences:t",
                               [on] { return *on; })},
                 {});
    }
    return 0;
}

TEST_F(Engine, TwoWritersSerialiseOnTheLockAndLoseNoHeldId) {
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::dirName(recordPath())));
    const int first = orvtest::startHelper("writeRecordRepeatedly", {"RECORD_PATH=" + recordPath(), "WRITER_TAG=a"});
    const int second = orvtest::startHelper("writeRecordRepeatedly", {"RECORD_PATH=" + recordPath(), "WRITER_TAG=b"});
    ASSERT_EQ(orvtest::waitHelper(first), 0);
    ASSERT_EQ(orvtest::waitHelper(second), 0);
    const json held = readJson(recordPath())["held_once"];
    ASSERT_TRUE(held.is_array());
    EXPECT_EQ(held.size(), 80u) << held.dump();
}

TEST_F(Engine, TheSkipListIsStoredAndEveryChangeRewritesTheRecord) {
    S::fileURLOverride = recordPath();
    W::product = wizardtest::product();
    auto off = std::make_shared<bool>(false), on = std::make_shared<bool>(true);
    W::permissions = {live("a", off), live("b", on), live("c", off)};
    W::skipOutstanding({});
    EXPECT_EQ(W::skippedIDs(), (Ids{"a", "c"}));
    EXPECT_EQ(readJson(recordPath())["permissions"][2]["skipped"], true);
    W::clearSkipped("c");
    EXPECT_EQ(W::skippedIDs(), (Ids{"a"}));
    EXPECT_EQ(readJson(recordPath())["permissions"][2]["skipped"], false);
    W::skipOutstanding({{"a", true}, {"b", true}, {"c", true}});
    EXPECT_EQ(W::skippedIDs(), (Ids{"a"}));
}

TEST_F(Engine, DecisionLinesCarryTheReadingsAndAreCutAt1000Characters) {
    W::product = wizardtest::product();
    W::priorRecordReason = "held once: a";
    S::storedHeldOnce = {"b", "a"};
    const auto text = QVDecisionFile::line(std::string(1500, 'x'), {{"z", true}, {"a", false}}, 1'800'000'000);
    ASSERT_TRUE(text);
    const json j = json::parse(*text);
    EXPECT_EQ(text->find('\n'), std::string::npos);
    EXPECT_EQ(j["decision"].get<std::string>().size(), 1000u);
    EXPECT_EQ(j["at"], "2027-01-15T08:00:00Z");
    EXPECT_EQ(j["held_once"], json::array({"a", "b"}));
    EXPECT_EQ(j["prior"], "held once: a");
    EXPECT_EQ(j["readings"], json({{"a", false}, {"z", true}}));
    EXPECT_TRUE(j["pid"].is_number_integer());
    EXPECT_TRUE(j["s_uptime"].is_number_integer());
    EXPECT_FALSE(j.contains("test_mac")); // the default simulated Mac is a physical model
    // Keys come sorted.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(Engine, TheDecisionLogKeepsTheNewest400LinesPrivately) {
    const std::string log = orvtest::scratchRoot() + "/hidden/permission-decisions.jsonl";
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::dirName(log)));
    std::string many;
    for (int i = 0; i < 400; ++i) many += "{\"n\":" + std::to_string(i) + "}\n";
    ASSERT_TRUE(platform::fs::writeAtomic(log, many, 0644));
    QVDecisionFile::appendLine(log, "{\"n\":400}");
    const auto text = platform::fs::readFile(log);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 400);
    EXPECT_EQ(text->rfind("{\"n\":1}\n", 0), 0u);
    EXPECT_NE(text->find("{\"n\":400}\n"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Engine, AnIdentityChangeOnlyMovesTheEpochForward) {
    const std::string key = QVSystemSettingsRefresh::identityEpochKey("orvelline");
    QVSystemSettingsRefresh::recordIdentityChange("orvelline", 1000);
    EXPECT_EQ(W::qvStore().getDouble(key), 1000);
    QVSystemSettingsRefresh::recordIdentityChange("orvelline", 900);
    EXPECT_EQ(W::qvStore().getDouble(key), 1000);
    QVSystemSettingsRefresh::recordIdentityChange("orvelline", 1200);
    EXPECT_EQ(W::qvStore().getDouble(key), 1200);
}

TEST_F(Engine, TheProductDeclaresItsThreePermissionsAndMeetsTheBar) {
    const auto& perms = OrvellinePermissionWizard::permissions();
    ASSERT_EQ(perms.size(), 3u);
    EXPECT_EQ(perms[0].id, "accessibility");
    EXPECT_FALSE(perms[0].isOptional);
    EXPECT_EQ(perms[1].id, "screen");
    EXPECT_TRUE(perms[1].isOptional);
    EXPECT_EQ(perms[2].id, "location");
    EXPECT_TRUE(perms[2].isOptional);
    EXPECT_TRUE(perms[2].costOfSkipping.has_value());
    EXPECT_EQ(perms[2].settingsURL, QVPermissionProbes::Pane::location);
    EXPECT_FALSE(perms[2].dialogImageName.has_value());
    for (const auto& p : perms) EXPECT_TRUE(p.hero && p.hero(true) && p.hero(false)) << p.id;

    OrvellinePermissionWizard::configure(false);
    EXPECT_EQ(W::product.name, "Orvelline");
    EXPECT_EQ(W::product.slug, "orvelline");
    ASSERT_EQ(W::permissions.size(), 3u);
    ASSERT_NE(W::brand(), nullptr);
    EXPECT_EQ(S::fileURL(), platform::fs::home() + "/.orvelline/permissions.json");
    // Configuring without state writes nothing, and a shot or check run never asks a fresh copy.
    EXPECT_FALSE(platform::fs::exists(S::fileURL()));
    EXPECT_FALSE(W::freshProcessGrants);
    EXPECT_FALSE(W::restartThisProcess);
}

TEST_F(Engine, TheLocationStepShutsOnARefusalOrAClosedWindow) {
    using A = CurrentLocation::Access;
    EXPECT_TRUE(OrvellinePermissionWizard::locationAnswered(A::allowed, false));
    EXPECT_TRUE(OrvellinePermissionWizard::locationAnswered(A::denied, false));
    EXPECT_TRUE(OrvellinePermissionWizard::locationAnswered(A::systemOff, false));
    EXPECT_TRUE(OrvellinePermissionWizard::locationAnswered(A::notAsked, true));
    EXPECT_FALSE(OrvellinePermissionWizard::locationAnswered(A::notAsked, false));
}

} // namespace orv::permission_engine_tests
