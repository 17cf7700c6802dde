// The pure rules behind the permission page's texts: the drag helper's
// panes, which permissions the drag companion serves, the "+" picker words,
// when System Settings is restarted, and the privacy service of each pane.
#include <gtest/gtest.h>

#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/wizard/LegacyIdentityRepair.hpp"
#include "Orvelline/wizard/PermissionDragHelper.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/permissions/WizardTestPermissions.hpp"

namespace wizard_pane_rules_tests {

namespace drag = orv::QVPermissionDragHelper;
const std::string kPrivacy = "x-apple.systempreferences:com.apple.preference.security?Privacy_";
const std::string kLoginItems = "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";

TEST(WizardPaneRules, DragHelperPanesRoundTrip) {
    ASSERT_EQ(drag::Pane::allCases().size(), 4u);
    const char* raws[] = {"accessibility", "screenRecording", "inputMonitoring", "fullDiskAccess"};
    for (size_t i = 0; i < 4; ++i) {
        const drag::Pane p = drag::Pane::allCases()[i];
        EXPECT_EQ(p.rawValue(), raws[i]);
        EXPECT_EQ(drag::Pane::fromRawValue(raws[i]), p);
        EXPECT_EQ(drag::Pane::fromSettingsURL(p.settingsURL()), p);
    }
    EXPECT_EQ(drag::Pane(drag::Pane::fullDiskAccess).settingsURL(), kPrivacy + "AllFiles");
    EXPECT_FALSE(drag::Pane::fromRawValue("Accessibility"));
    EXPECT_FALSE(drag::Pane::fromSettingsURL(kPrivacy + "Microphone"));
    EXPECT_FALSE(drag::Pane::fromSettingsURL(kPrivacy + "Accessibility&x")) << "whole addresses, never prefixes";
    EXPECT_EQ(drag::Pane(drag::Pane::inputMonitoring).title(), "Input Monitoring");

    auto& server = platform::ws::WindowServer::shared();
    ASSERT_TRUE(server.setOsVersion("26.0"));
    EXPECT_EQ(drag::Pane(drag::Pane::accessibility).title(), "Accessibility");
    ASSERT_TRUE(server.setOsVersion("27.0"));
    EXPECT_EQ(drag::Pane(drag::Pane::accessibility).title(), "Device Control and Data Access");
}

TEST(WizardPaneRules, DragCapablePermissionsAndThePlusLine) {
    using orv::QVDragCompanion::isDragCapable;
    const auto with = [](const std::string& pane) { return wizardtest::permission("p", "P", "", pane); };
    for (const char* cap : {"Accessibility", "ScreenCapture", "ListenEvent", "AllFiles"})
        EXPECT_TRUE(isDragCapable(with(kPrivacy + cap))) << cap;
    EXPECT_FALSE(isDragCapable(with(kPrivacy + "Microphone")));
    EXPECT_FALSE(isDragCapable(with(kLoginItems)));

    using orv::QVPermissionWizard::pickerPath;
    EXPECT_EQ(pickerPath("/Applications/A.app", "/Users/x"), "Applications > A");
    EXPECT_EQ(pickerPath("/Users/x/Applications/A.app", "/Users/x"), "Applications in your home folder > A");
    EXPECT_EQ(pickerPath("/Users/x/Applications/A.app/", "/Users/x/"), "Applications in your home folder > A");
    EXPECT_EQ(pickerPath("/Volumes/Work/Tools/A.app", "/Users/x"), "Tools > A");

    EXPECT_FALSE(orv::QVPermissionWizard::plusLine(with(kPrivacy + "Microphone"), "/Applications/Orvelline.app"));
    EXPECT_EQ(orv::QVPermissionWizard::plusLine(with(kPrivacy + "ScreenCapture"), "/Applications/Orvelline.app"),
              "Not in the list? Click + under it and choose Applications > Orvelline.");
}

TEST(WizardPaneRules, SystemSettingsRestartsOnlyForAnotherOrUnknownPane) {
    using orv::QVSystemSettingsRefresh::shouldRelaunchForPane;
    const std::string a = kPrivacy + "Accessibility", s = kPrivacy + "ScreenCapture";
    EXPECT_FALSE(shouldRelaunchForPane(false, std::nullopt, a));
    EXPECT_TRUE(shouldRelaunchForPane(true, std::nullopt, a)) << "it sits on a pane the wizard never opened";
    EXPECT_FALSE(shouldRelaunchForPane(true, a, a));
    EXPECT_TRUE(shouldRelaunchForPane(true, s, a));

    using orv::QVSystemSettingsRefresh::QuitResult;
    for (auto r : {QuitResult::notRunning, QuitResult::quit, QuitResult::forced, QuitResult::failed})
        EXPECT_EQ(orv::QVSystemSettingsRefresh::quitResultFromRaw(orv::QVSystemSettingsRefresh::rawValue(r)), r);
    EXPECT_FALSE(orv::QVSystemSettingsRefresh::quitResultFromRaw("Quit"));
}

TEST(WizardPaneRules, PrivacyServiceOfEachPane) {
    using orv::QVLegacyIdentityRepair::tccService;
    const std::pair<const char*, const char*> cases[] = {
        {"ScreenCapture", "ScreenCapture"}, {"Accessibility", "Accessibility"}, {"ListenEvent", "ListenEvent"},
        {"AllFiles", "SystemPolicyAllFiles"}, {"Microphone", "Microphone"},   {"Camera", "Camera"},
        {"Automation", "AppleEvents"},
    };
    for (const auto& [pane, service] : cases) EXPECT_EQ(tccService(kPrivacy + pane), service) << pane;
    EXPECT_FALSE(tccService(kLoginItems));
    EXPECT_FALSE(tccService(kPrivacy + "LocationServices"));
}

} // namespace wizard_pane_rules_tests
