// The configuration lint: one case per rule, its self test, and the command's answers.
#include <gtest/gtest.h>

#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/ConfigLint.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv {
namespace {

namespace Pane = QVPermissionProbes::Pane;
namespace lint = QVPermissionConfigLint;

const bool kLintForgetsPermissions = orvtest::forgetBeforeEachTest([] { QVPermissionWizard::permissions.clear(); });

QVPermissionConfig clean(const std::string& id = "screen") {
    return QVPermissionConfig(id, "Screen Recording", "So it can see the window you are pointing at.",
                              {"Read the frontmost window", "Capture a region you select",
                               "Skip what you never opened"},
                              "Only captures when you use these features, never in the background.",
                              Pane::screenRecording);
}

std::vector<std::string> rulesOf(const std::vector<QVPermissionLintFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.rule + ": " + f.detail);
    return out;
}

const lint::ImageResolver kNoImages = [](const std::string&, bool) { return false; };

TEST(PermissionConfigLint, EachRuleFiresOnItsOwnFault) {
    struct Case {
        const char* what;
        std::function<void(QVPermissionConfig&)> change;
        std::vector<std::string> findings;
    };
    const std::string blankBoundary = "no boundary sentence. This is the highest-value element in the flow: say what "
                                      "the app will NOT do.";
    const std::string noLimit = "boundary does not state a limit. A boundary names what is NOT done ('only…, "
                                "never…'), it does not describe the feature.";
    const Case cases[] = {
        {"clean", [](QVPermissionConfig&) {}, {}},
        {"four bullets", [](QVPermissionConfig& s) { s.bullets.push_back("More"); },
         {"three-bullets: needs exactly 3 concrete bullets, has 4. One benefit line is not enough; three specifics is "
          "what converts."}},
        {"no bullets", [](QVPermissionConfig& s) { s.bullets.clear(); },
         {"three-bullets: needs exactly 3 concrete bullets, has 0. One benefit line is not enough; three specifics is "
          "what converts."}},
        {"blank bullets", [](QVPermissionConfig& s) { s.bullets = {"Read", "   ", "\n\t"}; },
         {"three-bullets: a bullet is blank"}},
        {"marketing boundary", [](QVPermissionConfig& s) { s.boundary = "  We take your privacy seriously. "; },
         {"privacy-boundary: " + noLimit,
          "privacy-boundary: boundary is marketing, not a checkable commitment: 'We take your privacy seriously.'"}},
        {"marketing with a limit", [](QVPermissionConfig& s) { s.boundary = "Bank-level care: never uploads."; },
         {"privacy-boundary: boundary is marketing, not a checkable commitment: 'Bank-level care: never uploads.'"}},
        {"a No boundary", [](QVPermissionConfig& s) { s.boundary = "No recording leaves this Mac."; }, {}},
        {"Nobody is not No", [](QVPermissionConfig& s) { s.boundary = "Nobody sees it."; },
         {"privacy-boundary: " + noLimit}},
        {"blank boundary", [](QVPermissionConfig& s) { s.boundary = " \n"; }, {"privacy-boundary: " + blankBoundary}},
        {"blank benefit", [](QVPermissionConfig& s) { s.benefit = ""; },
         {"benefit: no one-line benefit tied to the outcome"}},
        {"optional, blank cost", [](QVPermissionConfig& s) { s.isOptional = true; s.costOfSkipping = "   "; },
         {"cost-of-skipping: optional permission does not say what declining costs. A flow that lets someone say no, "
          "and says what no costs, earns trust."}},
        {"required, no cost", [](QVPermissionConfig& s) { s.costOfSkipping.reset(); }, {}},
        {"an https pane", [](QVPermissionConfig& s) { s.settingsURL = "https://support.example.com/screen"; },
         {"deep-link: settingsURL is not an x-apple.systempreferences: pane link "
          "('https://support.example.com/screen'). 'Open Settings and find it' is the failure this replaces."}},
        {"any pane of the scheme", [](QVPermissionConfig& s) { s.settingsURL = "x-apple.systempreferences:anything"; },
         {}},
        {"no scheme", [](QVPermissionConfig& s) { s.settingsURL = "Privacy_ScreenCapture"; },
         {"deep-link: settingsURL is not an x-apple.systempreferences: pane link ('Privacy_ScreenCapture'). 'Open "
          "Settings and find it' is the failure this replaces."}},
        {"drag-in without rows", [](QVPermissionConfig& s) { s.requiresManualDrag = true; },
         {"rows-to-tick: a drag-in permission must name the exact row(s) to add, or the animation teaches a gesture "
          "with no target."}},
        {"blank dialog image", [](QVPermissionConfig& s) { s.dialogImageName = "  "; },
         {"dialog-image: dialogImageName is set but empty."}},
    };
    for (const auto& c : cases) {
        auto config = clean();
        c.change(config);
        EXPECT_EQ(rulesOf(lint::check({config}, kNoImages)), c.findings) << c.what;
    }
}

TEST(PermissionConfigLint, DuplicateIdsFireOnTheSecondHolderOnly) {
    const auto findings = lint::check({clean("screen"), clean("other"), clean("screen"), clean("screen")}, kNoImages);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].description(), "[screen] duplicate-id: two permissions share the id 'screen'");
    EXPECT_EQ(findings[1].permissionID, "screen");
    EXPECT_TRUE(lint::check(std::vector<QVPermissionConfig>{}, kNoImages).empty());
}

TEST(PermissionConfigLint, DialogImagesMustResolveInBothAppearances) {
    struct Case {
        std::set<std::pair<std::string, bool>> images; // (name, dark) pairs that resolve
        bool finds;
    };
    const Case cases[] = {{{{"Pic", true}}, true}, {{{"Pic", false}}, true}, {{{"Pic", true}, {"Pic", false}}, false}};
    for (const auto& c : cases) {
        auto config = clean();
        config.dialogImageName = "Pic";
        std::vector<bool> asked;
        const auto findings = lint::check({config}, [&](const std::string& name, bool dark) {
            asked.push_back(dark);
            return c.images.count({name, dark}) > 0;
        });
        EXPECT_EQ(!findings.empty(), c.finds);
        EXPECT_TRUE(asked.at(0)) << "dark is asked first";
        if (!c.images.count({"Pic", true})) {
            EXPECT_EQ(asked.size(), 1u) << "a failing dark answer skips the light one";
        }
        if (c.finds) {
            EXPECT_EQ(findings.at(0).detail,
                      "dialogImageName 'Pic' does not resolve for both themes in this bundle, so the wizard will "
                      "silently show no dialog picture in at least one appearance. Ship 'Pic-dark' and 'Pic-light', "
                      "or a single 'Pic' that suits both.");
        }
    }
}

TEST(PermissionConfigLint, SelfTestPassesWithItsLine) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(lint::selftest());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "permission-lint selftest OK (1 control clean, decoy caught by 5 rules)\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

QVPermission declared(const std::string& id, std::vector<std::string> bullets) {
    return QVPermission(id, "Screen Recording", "See the icons you hide.", std::move(bullets),
                        "Only reads the menu bar, never your windows.", Pane::screenRecording, [] { return true; });
}

ORV_TEST_HELPER(permissionLintSelfTests) {
    QVPermissionWizard::permissions = {declared("screen", {"One", "Two", "Three"}),
                                       declared("location", {"One", "Two", "Three"})};
    const int code = QVPermissionWizard::runLintCLI({"/x/orvelline", "--permission-lint", "--selftest"});
    std::printf("\ncode=%d\n", code);
    std::fflush(stdout);
    return 0;
}

TEST(PermissionLintCommand, AnswersForTheConfiguredList) {
    struct Run {
        int code;
        std::string out, err;
    };
    auto run = [](std::vector<std::string> args) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Run r;
        r.code = QVPermissionWizard::runLintCLI(args);
        r.out = testing::internal::GetCapturedStdout();
        r.err = testing::internal::GetCapturedStderr();
        return r;
    };
    const Run empty = run({"/x/orvelline", "--permission-lint"});
    EXPECT_EQ(empty.code, 2);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err,
              "permission-lint: NOT MEASURED (configure() has not run, or this app declares no permissions)\n");

    QVPermissionWizard::permissions = {declared("screen", {"One", "Two", "Three"}),
                                       declared("location", {"One", "Two", "Three"})};
    const Run clean = run({"/x/orvelline", "--permission-lint"});
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.out, "permission-lint: 2 permission(s) meet the bar\n");

    QVPermissionWizard::permissions.push_back(declared("screen", {"One"}));
    const Run findings = run({"/x/orvelline", "--permission-lint"});
    EXPECT_EQ(findings.code, 1);
    EXPECT_EQ(findings.out,
              "[screen] duplicate-id: two permissions share the id 'screen'\n"
              "[screen] three-bullets: needs exactly 3 concrete bullets, has 1. One benefit line is not enough; three "
              "specifics is what converts.\n");

    // The self tests check that their own process is a tool run (a "--" flag
    // on its command line), so they run in one started as the command line is.
    const auto selftests = orvtest::runHelper("permissionLintSelfTests", {}, {"--permission-lint", "--selftest"});
    ASSERT_EQ(selftests.exitCode, 0) << selftests.out;
    EXPECT_NE(selftests.out.find("\ncode=0\n"), std::string::npos) << selftests.out;
    EXPECT_EQ(selftests.out.find("permission-lint selftest OK"), 0u) << "the lint's self test runs first";
    EXPECT_NE(selftests.out.find("\npermission survival selftest: OK (8 build-copy decoys refused"), std::string::npos)
        << selftests.out;
}

} // namespace
} // namespace orv
