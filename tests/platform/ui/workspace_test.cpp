// The workspace: running applications' Dock icons, and addresses handed to
// the system (a System Settings address brings System Settings forward with
// its pane).
#include "UiTestSupport.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/AppEvents.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/process/ToolTable.hpp"
#include "tests/support/Patience.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/windowserver/WindowServer.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

class WorkspaceTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        server().forgetCache();
        feedback::resetForTests();
    }
    void TearDown() override {
        feedback::resetForTests();
        uitest::UiTest::TearDown();
    }
    static ws::WindowServer& server() { return ws::WindowServer::shared(); }
    int pidOf(const std::string& bundle) {
        const auto state = server().state();
        auto* a = state->appByKey(bundle);
        return a ? a->pid : 0;
    }
    // The colour in the middle of the icon's left margin, inside the rounded square.
    static std::array<uint8_t, 4> body(const Image& icon) {
        auto bmp = icon.rasterize(2);
        EXPECT_TRUE(bmp);
        if (!bmp) return {};
        return bmp->pixels().at(bmp->pixelWidth() / 8, bmp->pixelHeight() / 2);
    }
    std::vector<ws::WindowInfo> settingsWindows() {
        std::vector<ws::WindowInfo> out;
        for (auto& w : server().windows())
            if (w.ownerName == "System Settings") out.push_back(w);
        return out;
    }
};

TEST_F(WorkspaceTest, RunningAppsHaveTheirDockIconByBundleAndByPid) {
    const int dropbox = pidOf("com.getdropbox.dropbox");
    ASSERT_GT(dropbox, 0);
    auto byPid = Workspace::runningApplicationIcon(dropbox);
    auto byBundle = Workspace::runningApplicationIcon(std::string("com.getdropbox.dropbox"));
    ASSERT_TRUE(byPid && byBundle);
    EXPECT_EQ(byPid->tiffRepresentation(), byBundle->tiffRepresentation());
    // Dropbox's blue (#0061FF) square.
    auto c = body(*byPid);
    EXPECT_EQ(c[0], 0x00);
    EXPECT_EQ(c[1], 0x61);
    EXPECT_EQ(c[2], 0xFF);
    // A helper without a bundle id has one too, and each app its own.
    int helper = 0;
    for (auto& a : server().runningApps())
        if (!a.bundleId && a.name == "ChatGPTHelper") helper = a.pid;
    ASSERT_GT(helper, 0);
    auto other = Workspace::runningApplicationIcon(helper);
    ASSERT_TRUE(other);
    EXPECT_NE(other->tiffRepresentation(), byPid->tiffRepresentation());
    // Nothing for a process that does not run.
    EXPECT_FALSE(Workspace::runningApplicationIcon(ws::kFirstSimulatedPid + 99'999));
}

// A bundle that names its icon shows it, by pid, by bundle and for its file;
// one that names none, or a missing file, keeps the letter tile.
TEST_F(WorkspaceTest, ABundlesOwnIconIsItsIcon) {
    const std::string bundle = fs::join(fs::home(), "Applications/Painted.app");
    ASSERT_TRUE(fs::makeDirs(bundle + "/Contents/Resources", 0755));
    const auto plist = [&](const std::string& extra) {
        return bool(fs::writeAtomic(bundle + "/Contents/Info.plist",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>CFBundleIdentifier</key><string>com.example.painted</string>" +
                                        extra + "</dict></plist>\n",
                                    0644));
    };
    const auto red = Image::withHandler({16, 16}, false, [](Context& ctx, const Rect& r) {
        ctx.setFillColor(Color::srgb(1, 0, 0));
        ctx.fillRect(r);
        return true;
    });
    ASSERT_TRUE(red && red->rasterize(1)->writePNG(bundle + "/Contents/Resources/Paint.png"));
    ws::WindowServer::ProcessInfo info;
    info.pid = host::pid();
    info.bundleId = "com.example.painted";
    info.name = "Painted";
    info.bundlePath = bundle;
    info.executablePath = host::executablePath();
    ASSERT_TRUE(server().registerProcess(info));
    struct Case {
        const char* name;
        std::string plistExtra;
        bool painted;
    } cases[] = {
        {"named with its extension", "<key>CFBundleIconFile</key><string>Paint.png</string>", true},
        {"named without", "<key>CFBundleIconFile</key><string>Paint</string>", true},
        {"a missing file", "<key>CFBundleIconFile</key><string>Gone</string>", false},
        {"none named", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plist(c.plistExtra));
        const auto icon = Workspace::runningApplicationIcon(host::pid());
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), (Size{32, 32}));
        const auto c0 = body(*icon);
        EXPECT_EQ(c0[0] == 0xFF && c0[1] == 0 && c0[2] == 0, c.painted);
        EXPECT_EQ(Workspace::runningApplicationIcon(std::string("com.example.painted"))->tiffRepresentation(),
                  icon->tiffRepresentation());
    }
    ASSERT_TRUE(server().unregisterProcess(host::pid()));
}

TEST_F(WorkspaceTest, ASettingsAddressBringsSystemSettingsForwardWithThePane) {
    ASSERT_EQ(pidOf("com.apple.systempreferences"), 0);
    EXPECT_TRUE(settingsWindows().empty());
    const std::string screen = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
    ASSERT_TRUE(feedback::openURL(screen));
    const int settings = pidOf("com.apple.systempreferences");
    ASSERT_GT(settings, 0);
    EXPECT_EQ(server().frontmostApp()->pid, settings);
    auto shown = settingsWindows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Privacy & Security: Screen & System Audio Recording");
    EXPECT_EQ(shown[0].layer, 0);
    EXPECT_TRUE(shown[0].onScreen);

    // A second pane: the same app and window, now showing that pane, in front again.
    ASSERT_TRUE(server().activate(pidOf("com.apple.finder")));
    ASSERT_TRUE(feedback::openURL("x-apple.systempreferences:com.apple.Battery-Settings.extension"));
    EXPECT_EQ(pidOf("com.apple.systempreferences"), settings);
    EXPECT_EQ(server().frontmostApp()->pid, settings);
    shown = settingsWindows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Battery");
    for (auto& w : server().windows())
        if (w.layer == 0) {
            EXPECT_EQ(w.ownerName, "System Settings"); // in front of the other apps' windows
            break;
        }

    // Every address is in the opened-URL log, in order; other schemes open no app.
    EXPECT_TRUE(feedback::openURL("https://example.com/help"));
    EXPECT_FALSE(feedback::openURL("gopher://old"));
    auto log = fs::readOwnFile(fs::join(fs::simmacRoot(), "log/opened-urls.log"), fs::kMaxLogFileBytes);
    ASSERT_TRUE(log.ok());
    const std::vector<std::string> expected = {"open " + screen,
                                               "open x-apple.systempreferences:com.apple.Battery-Settings.extension",
                                               "open https://example.com/help", "refused gopher://old"};
    size_t from = 0;
    for (auto& e : expected) {
        const size_t at = log.bytes.find(" " + e + "\n", from);
        ASSERT_NE(at, std::string::npos) << e << " in\n" << log.bytes;
        from = at + e.size();
    }
    EXPECT_EQ(settingsWindows().size(), 1u);
}

// A screen reader's announcements are recorded with their priority and
// counted; an empty one is not posted.
TEST_F(WorkspaceTest, AnnouncementsAreRecordedWithTheirPriorityAndEmptyOnesAreNot) {
    const auto path = fs::join(fs::simmacRoot(), "log/announcements.log");
    EXPECT_FALSE(feedback::announce(""));
    EXPECT_TRUE(feedback::announce("percentage moved to position 1 of 4"));
    EXPECT_TRUE(feedback::announce("quietly", 10));
    EXPECT_EQ(feedback::announcementCount(), 2);
    EXPECT_EQ(feedback::recorded(),
              (std::vector<std::string>{"announce percentage moved to position 1 of 4", "announce quietly"}));
    auto log = fs::readOwnFile(path, fs::kMaxLogFileBytes);
    ASSERT_TRUE(log.ok());
    const size_t first = log.bytes.find(" 90 percentage moved to position 1 of 4\n");
    ASSERT_NE(first, std::string::npos) << log.bytes;
    EXPECT_NE(log.bytes.find(" 10 quietly\n", first), std::string::npos) << log.bytes;
    EXPECT_EQ(std::count(log.bytes.begin(), log.bytes.end(), '\n'), 2);
}

TEST_F(WorkspaceTest, PaneTitlesFollowTheAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", "Privacy & Security: Accessibility"},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent", "Privacy & Security: Input Monitoring"},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles", "Privacy & Security: Full Disk Access"},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_LocalNetwork", "Privacy & Security: Local Network"},
        {"x-apple.systempreferences:com.apple.preference.security", "Privacy & Security"},
        {"x-apple.systempreferences:com.apple.LoginItems-Settings.extension", "Login Items & Extensions"},
        {"x-apple.systempreferences:com.apple.BluetoothSettings", "Bluetooth"},
        {"x-apple.systempreferences:com.apple.wifi-settings-extension", "Wi-Fi"},
        {"x-apple.systempreferences:com.example.unknown", "com.example.unknown"},
        {"x-apple.systempreferences:", "System Settings"},
    };
    for (auto& [url, title] : cases) EXPECT_EQ(ws::settingsPaneTitle(url), title) << url;
    std::string error;
    EXPECT_FALSE(server().openURL("https://example.com", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(pidOf("com.apple.systempreferences"), 0);
}

} // namespace

// A companion link opens only while an installed app takes its scheme, and
// then starts the companion's model with the link.
TEST_F(WorkspaceTest, CompanionLinksStartTheCompanionWhileItIsInstalled) {
    const std::string home = std::getenv("HOME");
    const std::string script = fs::join(home, "companion.sh"), seen = fs::join(home, "companion-link");
    ASSERT_TRUE(fs::writeSafe(script, "#!/bin/sh\nprintf '%s' \"$1\" > " + seen + ".part && mv " + seen + ".part " + seen + "\n"));
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    ToolTable::shared().map(feedback::companionTool, script);
    const std::string link = "sallowmere://bluetooth?do=power&on=0";

    EXPECT_TRUE(feedback::openURL(link));
    std::optional<std::string> got;
    for (orvtest::Patience patience; !(got = fs::readFile(seen)) && patience.left();)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(got, link);

    ASSERT_TRUE(server().setCatalogAppInstalled("com.zentrova.sallowmere", false).ok);
    EXPECT_FALSE(feedback::openURL(link));
    EXPECT_EQ(feedback::recorded().back(), "refused " + link);
    ASSERT_TRUE(server().setCatalogAppInstalled("com.zentrova.sallowmere", true).ok);
    ToolTable::shared().unmap(feedback::companionTool);
}

namespace {

// An installed app claiming "fixturelink" whose executable only records that
// it started; the test then plays the started app getting ready.
struct SchemeFixtureApp {
    std::string marker;
    SchemeFixtureApp() {
        const std::string home = std::getenv("HOME");
        const std::string bundle = fs::join(home, "Applications/Fixture.app");
        marker = fs::join(home, "fixture-started");
        std::filesystem::create_directories(bundle + "/Contents/MacOS");
        EXPECT_TRUE(fs::writeSafe(bundle + "/Contents/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.fixturelink</string>
<key>CFBundleExecutable</key><string>fixture</string>
<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key><array><string>fixturelink</string></array></dict></array>
</dict></plist>
)"));
        const std::string exe = bundle + "/Contents/MacOS/fixture";
        EXPECT_TRUE(fs::writeSafe(exe, "#!/bin/sh\necho started >> " + marker + "\n"));
        EXPECT_EQ(::chmod(exe.c_str(), 0700), 0);
    }
    ~SchemeFixtureApp() {
        std::error_code ec;
        std::filesystem::remove_all(fs::join(std::getenv("HOME"), "Applications/Fixture.app"), ec);
        std::filesystem::remove(marker, ec);
    }
    bool startedOnce() {
        // The shell makes the file before it writes the line.
        for (orvtest::Patience patience; fs::readFile(marker).value_or("").empty() && patience.left();)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fs::readFile(marker) == std::optional<std::string>("started\n");
    }
};

} // namespace

// With no running app claiming the scheme, the installed one is started and
// gets the address through its own socket once it is up; the log line waits
// for that and hides the code.
TEST_F(WorkspaceTest, AnAddressStartsTheInstalledAppThatClaimsItsScheme) {
    SchemeFixtureApp fixture;
    const std::string link = "fixturelink://auth?state=S&code=secret";
    ASSERT_TRUE(feedback::openURL(link));
    ASSERT_TRUE(fixture.startedOnce());
    EXPECT_TRUE(feedback::recorded().empty()) << "no line before the app took it";

    DistributedNotificationCenter app;
    std::vector<std::string> got;
    app.addObserver(appevents::openURLs, [&](const Notification& n) { got.push_back(n.stringValue("url").value_or("")); });
    ASSERT_TRUE(app.claimAppSocket("com.example.fixturelink"));
    EXPECT_TRUE(feedback::waitForPendingOpens());
    for (orvtest::Patience patience; got.empty() && patience.left();) MainLoop::runFor(0);
    EXPECT_EQ(got, std::vector<std::string>{link});
    EXPECT_EQ(feedback::recorded(), std::vector<std::string>{"open fixturelink://auth?state=S&code=…"});
    auto log = fs::readOwnFile(fs::join(fs::simmacRoot(), "log/opened-urls.log"), fs::kMaxLogFileBytes);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(log.bytes.find("secret"), std::string::npos) << log.bytes;
    app.releaseAppSocket();
}

// A started app that never gets its socket up in time refuses the address;
// until then nothing is written.
TEST_F(WorkspaceTest, AnAddressIsRefusedWhenTheStartedAppIsNotReadyInTime) {
    SchemeFixtureApp fixture;
    const std::string link = "fixturelink://auth?state=S&code=secret";
    ASSERT_TRUE(feedback::openURL(link));
    ASSERT_TRUE(fixture.startedOnce());
    Clock::advance(feedback::launchReadySeconds - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(feedback::recorded().empty());
    Clock::advance(2);
    EXPECT_FALSE(feedback::waitForPendingOpens());
    EXPECT_TRUE(feedback::waitForPendingOpens()) << "the refusal is told once";
    EXPECT_EQ(feedback::recorded(), std::vector<std::string>{"refused fixturelink://auth?state=S&code=…"});
    // An address no app claims, installed or running, is refused at once.
    EXPECT_FALSE(feedback::openURL("otherlink://x"));
}
