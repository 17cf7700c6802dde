// Privacy grants: which records count for a process, when a change is seen,
// prompts, tccutil, and a damaged grant file.
#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Signature.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using privacy::Access;
using privacy::Service;

namespace {

class Privacy : public SimMacTest {};

TEST_F(Privacy, TheDefaultMacGrantsTheAppAndTheTerminal) {
    for (auto client : {"com.zentrova.orvelline", "com.apple.Terminal"})
        for (auto s : {Service::Accessibility, Service::ScreenCapture, Service::PostEvent}) {
            auto r = privacy::record(s, client);
            ASSERT_TRUE(r) << client;
            EXPECT_TRUE(r->allowed);
        }
    EXPECT_TRUE(privacy::accessibilityTrusted());
    EXPECT_TRUE(privacy::screenCaptureAllowed());
    EXPECT_EQ(privacy::access(Service::ListenEvent), Access::Unknown);
    EXPECT_EQ(privacy::access(Service::Location), Access::Unknown);
}

TEST_F(Privacy, WhenARunningProcessSeesAChange) {
    privacy::setIdentityForTests("com.example.app");
    struct Case {
        Service service;
        bool seenAtOnce;
    };
    for (auto c : {Case{Service::Accessibility, true}, Case{Service::ScreenCapture, false},
                   Case{Service::ListenEvent, false}, Case{Service::Location, true}, Case{Service::Calendars, true},
                   Case{Service::Bluetooth, true}}) {
        Clock::advance(1);
        ASSERT_TRUE(privacy::grant(c.service, "com.example.app"));
        EXPECT_EQ(privacy::isAllowedAndSeen(c.service), c.seenAtOnce) << privacy::serviceName(c.service);
        EXPECT_EQ(privacy::access(c.service), c.seenAtOnce ? Access::Granted : Access::Denied);
        // A process started after the grant sees it.
        privacy::setStartTimeForTests(Clock::wall() + 1);
        EXPECT_TRUE(privacy::isAllowedAndSeen(c.service)) << privacy::serviceName(c.service);
        privacy::setStartTimeForTests(std::nullopt);
        // A revocation is seen at once, by everyone.
        ASSERT_TRUE(privacy::revoke(c.service, "com.example.app"));
        privacy::setStartTimeForTests(Clock::wall() + 1);
        EXPECT_FALSE(privacy::isAllowedAndSeen(c.service));
        EXPECT_EQ(privacy::access(c.service), Access::Denied);
        privacy::setStartTimeForTests(std::nullopt);
    }
}

TEST_F(Privacy, AnUnseenGrantReadsOffUntilTheNextStart) {
    privacy::setIdentityForTests("com.example.app");
    ASSERT_TRUE(privacy::grant(Service::Accessibility, "com.example.app", /*unseenUntilRelaunch*/ true));
    EXPECT_FALSE(privacy::accessibilityTrusted());
    privacy::setStartTimeForTests(Clock::wall() + 1);
    EXPECT_TRUE(privacy::accessibilityTrusted());
}

TEST_F(Privacy, RequestsLogAPromptAndFollowTheRule) {
    privacy::setIdentityForTests("com.example.app");
    EXPECT_FALSE(privacy::request(Service::Calendars));
    EXPECT_FALSE(privacy::record(Service::Calendars, "com.example.app")->allowed);
    ASSERT_TRUE(privacy::setPromptRule("allow"));
    EXPECT_TRUE(privacy::request(Service::Location));
    EXPECT_EQ(privacy::prompts().size(), 2u);
    EXPECT_EQ(privacy::prompts()[1].service, Service::Location);
    EXPECT_FALSE(privacy::setPromptRule("maybe"));
}

TEST_F(Privacy, UnderATerminalTheTerminalsRecordsCount) {
    privacy::setIdentityForTests(std::nullopt);
    ASSERT_TRUE(privacy::setResponsibleOverride(getpid(), "com.apple.Terminal"));
    EXPECT_EQ(privacy::effectiveClient(), "com.apple.Terminal");
    EXPECT_TRUE(privacy::accessibilityTrusted());
    privacy::revoke(Service::Accessibility, "com.apple.Terminal");
    EXPECT_FALSE(privacy::accessibilityTrusted());
}

TEST_F(Privacy, TccutilResetsByServiceAndClient) {
    privacy::reset(Service::ScreenCapture, std::string("com.apple.Terminal"));
    EXPECT_FALSE(privacy::record(Service::ScreenCapture, "com.apple.Terminal"));
    EXPECT_TRUE(privacy::record(Service::Accessibility, "com.apple.Terminal"));
    ASSERT_TRUE(server().applyPreset("noGrants"));
    EXPECT_TRUE(privacy::records().empty());
    EXPECT_FALSE(privacy::accessibilityTrusted());
}

TEST_F(Privacy, FullDiskAccessShowsAsTheProbeFile) {
    const std::string probe = fs::join(fs::home(), "Library/Safari/Bookmarks.plist");
    EXPECT_FALSE(fs::exists(probe));
    privacy::grant(Service::FullDiskAccess, "com.zentrova.orvelline");
    EXPECT_TRUE(fs::exists(probe));
    privacy::revoke(Service::FullDiskAccess, "com.zentrova.orvelline");
    EXPECT_FALSE(fs::exists(probe));
}

TEST_F(Privacy, ADamagedGrantFileIsMovedAsideAndTheDefaultsReturn) {
    const std::string file = fs::join(fs::simmacRoot(), "privacy.json");
    privacy::records();
    ASSERT_TRUE(fs::writeAtomic(file, R"({"records":[{"service":"Telepathy","client":"x","allowed":true}]})"));
    privacy::forgetCache(); // as a process that starts after the edit
    EXPECT_TRUE(privacy::accessibilityTrusted());
    EXPECT_NE(privacy::lastProblem().find("records[0].service"), std::string::npos) << privacy::lastProblem();
    EXPECT_NE(privacy::lastProblem().find("privacy.json"), std::string::npos);
    bool aside = false;
    for (auto& n : fs::listNames(fs::simmacRoot())) aside |= n.rfind("privacy.json.damaged-", 0) == 0;
    EXPECT_TRUE(aside);
}

// A running program's requirement is its signature's team, read without
// hashing the bundle again: a file changed since signing is seen by a full
// verification only. Without a team it is the executable's code hash.
TEST_F(Privacy, ARunningProgramsRequirementNamesItsTeamWithoutHashingTheBundle) {
    struct Case {
        const char* name;
        std::optional<signing::SignOptions> sign;
        bool changedSince;
        bool byTeam; // else by code hash, as requirementOf gives it
    };
    const Case cases[] = {
        {"Signed", signing::SignOptions{}, false, true},
        {"AFileChangedSinceSigning", signing::SignOptions{}, true, true},
        {"AdHoc", signing::SignOptions{.team = "", .notarize = false, .identifier = std::nullopt, .adHoc = true},
         false, false},
        {"NotSigned", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bundle = fs::home() + "/Applications/" + c.name + ".app";
        ASSERT_TRUE(fs::writeAtomic(bundle + "/Contents/Info.plist",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>CFBundleExecutable</key><string>tool</string>"
                                    "<key>CFBundleIdentifier</key><string>com.example.running</string></dict></plist>"));
        ASSERT_TRUE(fs::writeAtomic(bundle + "/Contents/MacOS/tool", "#!/bin/sh\nexit 0\n", 0755));
        ASSERT_TRUE(fs::writeAtomic(bundle + "/Contents/Resources/big.bin", std::string(1 << 16, 'x'), 0644));
        if (c.sign) {
            std::string error;
            ASSERT_TRUE(signing::sign(bundle, *c.sign, &error)) << error;
        }
        if (c.changedSince) {
            ASSERT_TRUE(fs::writeAtomic(bundle + "/Contents/Resources/big.bin", "changed", 0644));
        }
        const auto running = privacy::runningRequirementOf(bundle);
        ASSERT_TRUE(running);
        if (c.byTeam) {
            EXPECT_EQ(*running, "team:" + std::string(signing::kMakersTeam));
        } else {
            EXPECT_EQ(running->rfind("cdhash:", 0), 0u) << *running;
            EXPECT_EQ(running, privacy::requirementOf(bundle));
        }
        if (c.changedSince) {
            EXPECT_NE(running, privacy::requirementOf(bundle)) << "a full verification sees the change";
        }
    }
}

} // namespace
