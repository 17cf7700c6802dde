// The permission model: the pane-word rewrite on each macOS, the Input
// Monitoring routing, pane lookups and the dialog pictures of a bundle.
#include <gtest/gtest.h>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv {
namespace {

namespace Pane = QVPermissionProbes::Pane;
namespace privacy = platform::privacy;

QVPermission permissionOn(const std::string& pane, const std::string& id = "accessibility") {
    return QVPermission(id, "Accessibility", "Accessibility lets it read the bar.",
                        {"Accessibility-based reading", "Reads accessibility labels", "Accessibilityish names stay"},
                        "Only reads the menu bar, never your windows.", pane, [] { return true; }, {}, {}, true,
                        std::string("Without Accessibility nothing moves."), {"Orvelline"},
                        std::string("Find Accessibility in the list."));
}

void setMacOS(const char* version) { ASSERT_TRUE(platform::ws::WindowServer::shared().setOsVersion(version)); }

// A test that stops half-way leaves no configured list to the next one.
const bool kForgetsPermissions = orvtest::forgetBeforeEachTest([] { QVPermissionWizard::permissions.clear(); });

TEST(PermissionPaneWord, KeepsEveryTextOnMacOS26) {
    setMacOS("26.0");
    const auto p = permissionOn(Pane::accessibility);
    EXPECT_EQ(QVPermissionProbes::accessibilityPaneName(), "Accessibility");
    EXPECT_EQ(p.title, "Accessibility");
    EXPECT_EQ(p.bullets[0], "Accessibility-based reading");
}

TEST(PermissionPaneWord, RewritesTheWholeWordOnMacOS27) {
    setMacOS("27.0");
    const std::string name = "Device Control and Data Access";
    EXPECT_EQ(QVPermissionProbes::accessibilityPaneName(), name);
    const auto p = permissionOn(Pane::accessibility);
    EXPECT_EQ(p.title, name);
    EXPECT_EQ(p.benefit, name + " lets it read the bar.");
    EXPECT_EQ(p.bullets[0], name + "-based reading") << "a hyphen is a word boundary";
    EXPECT_EQ(p.bullets[1], "Reads accessibility labels") << "lower case is another word";
    EXPECT_EQ(p.bullets[2], "Accessibilityish names stay") << "letters appended make another word";
    EXPECT_EQ(p.costOfSkipping, "Without " + name + " nothing moves.");
    EXPECT_EQ(p.rowNote, "Find " + name + " in the list.");
    EXPECT_EQ(p.rowsToTick, std::vector<std::string>{"Orvelline"});
    EXPECT_EQ(p.boundary, "Only reads the menu bar, never your windows.");

    const auto screen = permissionOn(Pane::screenRecording, "screen");
    EXPECT_EQ(screen.title, "Accessibility") << "the Screen Recording pane is never rewritten";
    EXPECT_EQ(screen.bullets[0], "Accessibility-based reading");

    // A copy with another probe keeps the rewritten texts as they are.
    const auto copy = p.replacingProbe([] { return false; });
    EXPECT_EQ(copy.title, name);
    EXPECT_EQ(copy.bullets, p.bullets);
    EXPECT_FALSE(copy.probe());
    EXPECT_TRUE(p.probe());
}

TEST(PermissionRouting, PaneForSendsOnlyATrustedDeniedAccessibilityStepToInputMonitoring) {
    EXPECT_EQ(QVPermissionProbes::paneFor(Pane::accessibility, true, true), Pane::inputMonitoring);
    EXPECT_EQ(QVPermissionProbes::paneFor(Pane::accessibility, true), Pane::inputMonitoring);
    EXPECT_EQ(QVPermissionProbes::paneFor(Pane::accessibility, false, true), Pane::accessibility);
    EXPECT_EQ(QVPermissionProbes::paneFor(Pane::accessibility, true, false), Pane::accessibility);
    EXPECT_EQ(QVPermissionProbes::paneFor(Pane::screenRecording, true, true), Pane::screenRecording);
}

TEST(PermissionRouting, PaneTitleFollowsTheLiveGrants) {
    setMacOS("26.0");
    const auto p = permissionOn(Pane::accessibility);
    const std::string me = privacy::effectiveClient();
    ASSERT_TRUE(privacy::grant(privacy::Service::Accessibility, me));
    EXPECT_FALSE(QVPermissionProbes::listenEventDenied()) << "no answer yet is not denied";
    EXPECT_EQ(p.paneTitle(), "Accessibility");

    ASSERT_TRUE(privacy::revoke(privacy::Service::ListenEvent, me));
    EXPECT_TRUE(QVPermissionProbes::listenEventDenied());
    EXPECT_TRUE(p.routesToInputMonitoring());
    EXPECT_EQ(p.paneTitle(), "Input Monitoring");
    EXPECT_EQ(p.openURL(), Pane::inputMonitoring);

    ASSERT_TRUE(privacy::revoke(privacy::Service::Accessibility, me));
    EXPECT_EQ(p.paneTitle(), "Accessibility") << "before Accessibility is trusted";
    EXPECT_EQ(p.openURL(), Pane::accessibility);
    setMacOS("27.0");
    EXPECT_EQ(p.paneTitle(), "Device Control and Data Access");

    const auto screen = permissionOn(Pane::screenRecording, "screen");
    EXPECT_EQ(screen.paneTitle(), screen.title);
    EXPECT_EQ(screen.openURL(), Pane::screenRecording);
}

TEST(PermissionLookup, PermissionIDForPaneAnswersTheFirstExactMatch) {
    EXPECT_EQ(QVPermissionWizard::permissionID(Pane::accessibility), std::nullopt) << "nothing configured";
    QVPermissionWizard::permissions = {permissionOn(Pane::screenRecording, "screen"),
                                       permissionOn(Pane::accessibility, "ax-first"),
                                       permissionOn(Pane::accessibility, "ax-second")};
    EXPECT_EQ(QVPermissionWizard::permissionID(Pane::accessibility), "ax-first");
    EXPECT_EQ(QVPermissionWizard::accessibilityID(), "ax-first");
    EXPECT_EQ(QVPermissionWizard::permissionID(Pane::screenRecording), "screen");
    EXPECT_EQ(QVPermissionWizard::permissionID(
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture&x=1"),
              std::nullopt)
        << "a URL differing in its query is another pane";
    EXPECT_EQ(QVPermissionWizard::permissionID(Pane::location), std::nullopt);
    QVPermissionWizard::permissions.clear();
}

TEST(PermissionConfig, CopiesTheRewrittenTextsWithoutTheProbe) {
    setMacOS("27.0");
    const QVPermissionConfig config(permissionOn(Pane::accessibility));
    EXPECT_EQ(config.title, "Device Control and Data Access");
    EXPECT_EQ(config.rowsToTick, std::vector<std::string>{"Orvelline"});
    EXPECT_TRUE(config.isOptional);
    EXPECT_FALSE(config.probe);
}

// A scratch bundle whose Resources hold the given pictures.
std::string bundleWith(const std::string& name, const std::vector<std::string>& suffixes, int widthPerSuffix) {
    const std::string bundle = orvtest::scratchRoot() + "/" + name + ".app";
    EXPECT_TRUE(platform::fs::makeDirs(bundle + "/Contents/Resources"));
    int width = widthPerSuffix;
    for (const auto& suffix : suffixes) {
        auto bitmap = platform::Bitmap::make({double(width), 10}, 1.0);
        EXPECT_TRUE(bitmap && bitmap->writePNG(bundle + "/Contents/Resources/PermissionDialog-screen" + suffix + ".png"));
        width += widthPerSuffix;
    }
    return bundle;
}

TEST(PermissionDialogImage, PrefersTheAppearanceThenThePlainPicture) {
    struct Case {
        const char* bundle;
        std::vector<std::string> files; // widths 10, 20, 30 in this order
        std::optional<double> dark, light;
    };
    const Case cases[] = {
        {"DarkOnly", {"-dark"}, 10, std::nullopt},
        {"PlainOnly", {""}, 10, 10},
        {"Both", {"", "-dark", "-light"}, 20, 30},
        {"None", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string bundle = bundleWith(c.bundle, c.files, 10);
        auto width = [&](bool dark) -> std::optional<double> {
            const auto image = QVPermission::resolveDialogImage("PermissionDialog-screen", dark, bundle);
            if (!image) return std::nullopt;
            return image->size().width;
        };
        EXPECT_EQ(width(true), c.dark) << c.bundle;
        EXPECT_EQ(width(false), c.light) << c.bundle;
    }
    EXPECT_FALSE(QVPermission::resolveDialogImage("PermissionDialog-screen", true)) << "a test runs outside a bundle";
}

} // namespace
} // namespace orv
