// System Settings' privacy lists: the rows its window shows, a person's
// click on a row's switch (never an app's posted one), and an app bundle dropped into the list.
#include <gtest/gtest.h>

#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace settings_pane_tests {

using namespace platform;

const std::string kAccessibility = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

uint32_t settingsWindow() {
    for (const auto& w : ws::WindowServer::shared().windows())
        if (w.ownerName == "System Settings" && w.layer == 0) return w.number;
    return 0;
}

// A bundle with an identifier and an executable, so it has a copy of its own.
std::string makeBundle(const std::string& name, const std::string& id) {
    const std::string path = fs::join(fs::home(), "Applications/" + name + ".app");
    EXPECT_TRUE(fs::makeDirs(path + "/Contents/MacOS", 0755));
    EXPECT_TRUE(bool(fs::writeAtomic(path + "/Contents/Info.plist",
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                     "<key>CFBundleIdentifier</key><string>" + id + "</string>"
                                     "<key>CFBundleName</key><string>" + name + "</string></dict></plist>\n",
                                     0644)));
    EXPECT_TRUE(bool(fs::writeAtomic(path + "/Contents/MacOS/" + name, "#!/bin/sh\nexit 0\n" + id, 0755)));
    return path;
}

TEST(SettingsPane, ListsTheServicesClientsAndAClickFlipsASwitch) {
    ASSERT_TRUE(privacy::grant(privacy::Service::Accessibility, "com.example.one"));
    ASSERT_TRUE(privacy::grant(privacy::Service::ScreenCapture, "com.example.two"));
    ASSERT_TRUE(ui::feedback::openURL(kAccessibility));
    const uint32_t number = settingsWindow();
    ASSERT_NE(number, 0u);
    auto pane = ws::WindowServer::shared().settingsPane(number);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->service, std::optional<std::string>("Accessibility"));
    const auto row = std::find_if(pane->rows.begin(), pane->rows.end(),
                                  [](const ws::SettingsRow& r) { return r.client == "com.example.one"; });
    ASSERT_NE(row, pane->rows.end());
    EXPECT_TRUE(row->on);
    for (const auto& r : pane->rows) EXPECT_NE(r.client, "com.example.two") << "another service's record";

    const ws::Point at{row->switchFrame.midX(), row->switchFrame.midY()};
    // A click an app posts is no consent: the switch stays.
    for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp})
        events::post(events::TapLocation::HID, events::Event::mouse(nullptr, type, at));
    EXPECT_TRUE(privacy::record(privacy::Service::Accessibility, "com.example.one")->allowed);
    for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp})
        events::personEvent(events::Event::mouse(nullptr, type, at));
    EXPECT_FALSE(privacy::record(privacy::Service::Accessibility, "com.example.one")->allowed);
    events::personEvent(events::Event::mouse(nullptr, events::EventType::LeftMouseDown, at));
    EXPECT_TRUE(privacy::record(privacy::Service::Accessibility, "com.example.one")->allowed);

    // Moved by hand (`simmac window <id> frame`): the rows move with it.
    ASSERT_TRUE(ws::WindowServer::shared().setSystemWindowFrame(number, {40, 60, 700, 600}));
    EXPECT_EQ(ws::WindowServer::shared().settingsPane(number)->bounds, (ws::Rect{40, 60, 700, 600}));
    EXPECT_FALSE(ws::WindowServer::shared().setSystemWindowFrame(number, {40, 60, 0, 600}));
}

// The app that becomes active brings its windows above the other apps'
// normal windows: an open of a pane, a Command-Tab, a press on its window.
TEST(SettingsPane, TheAppThatComesForwardRaisesItsWindows) {
    auto& server = ws::WindowServer::shared();
    const int me = host::pid();
    ws::WindowServer::ProcessInfo info;
    info.pid = me;
    info.bundleId = "com.zentrova.orvelline";
    info.name = "Orvelline";
    info.executablePath = host::executablePath();
    ASSERT_TRUE(server.registerProcess(info));
    ASSERT_TRUE(server.activate(me));
    ws::WindowPublication own;
    own.pid = me;
    own.clientNumber = 7;
    own.bounds = {0, 80, 500, 700};
    own.title = "Orvelline Permissions";
    ASSERT_TRUE(server.publishWindow(own));
    const auto order = [&] {
        std::vector<std::string> out;
        for (const auto& w : server.windows(ws::kWindowListOnScreenOnly))
            if (w.layer == 0 && (w.ownerPid == me || w.ownerName == "System Settings")) out.push_back(w.ownerName);
        return out;
    };
    const std::vector<std::string> settingsFirst{"System Settings", "Orvelline"}, ownFirst{"Orvelline", "System Settings"};

    ASSERT_TRUE(ui::feedback::openURL(kAccessibility));
    EXPECT_EQ(order(), settingsFirst) << "opened at a pane";
    own.raise = true;
    ASSERT_TRUE(server.publishWindow(own));
    EXPECT_EQ(order(), settingsFirst) << "an app in the background orders its windows again among its own";

    const auto pane = server.settingsPane(settingsWindow());
    ASSERT_TRUE(pane);
    // Over the part of System Settings that covers the app's window, a press
    // reaches System Settings, not the window below it.
    const ws::Point overBoth{pane->bounds.minX() + 40, pane->bounds.maxY() - 40};
    ASSERT_TRUE(own.bounds.contains(overBoth));
    EXPECT_FALSE(server.appWindowAt(overBoth)) << "System Settings lies over it";
    const auto front = server.frontWindowAt(overBoth);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->ownerName, "System Settings") << "a drop there reaches System Settings";

    ASSERT_TRUE(server.activate(me));
    EXPECT_EQ(order(), ownFirst) << "Command-Tab back";
    ASSERT_TRUE(server.frontWindowAt(overBoth));
    EXPECT_EQ(server.frontWindowAt(overBoth)->ownerPid, me) << "the app's own window lies in front again";
    const ws::Point settingsOnly{pane->bounds.maxX() - 30, pane->bounds.midY()};
    ASSERT_FALSE(own.bounds.contains(settingsOnly));
    events::personEvent(events::Event::mouse(nullptr, events::EventType::LeftMouseDown, settingsOnly));
    events::personEvent(events::Event::mouse(nullptr, events::EventType::LeftMouseUp, settingsOnly));
    EXPECT_EQ(order(), settingsFirst) << "a press on its window";
    EXPECT_EQ(server.frontmostApp()->bundleId, std::optional<std::string>("com.apple.systempreferences"));
    ASSERT_TRUE(server.unregisterProcess(me));
}

TEST(SettingsPane, ADroppedAppGetsItsRowBoundToThatCopy) {
    const std::string bundle = makeBundle("Dropped", "com.example.dropped");
    ASSERT_TRUE(ui::feedback::openURL(kAccessibility));
    const auto pane = ws::WindowServer::shared().settingsPane(settingsWindow());
    ASSERT_TRUE(pane);
    const ws::Point inside{pane->bounds.midX(), pane->bounds.midY()};
    // Outside the window, or not an app: nothing.
    EXPECT_TRUE(ws::WindowServer::shared().dropFiles({pane->bounds.maxX() + 50, inside.y}, {bundle}).empty());
    EXPECT_TRUE(ws::WindowServer::shared().dropFiles(inside, {fs::home() + "/notes.txt"}).empty());
    EXPECT_EQ(ws::WindowServer::shared().dropFiles(inside, {bundle + "/"}), (std::vector<std::string>{bundle}));
    const auto record = privacy::record(privacy::Service::Accessibility, "com.example.dropped");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->allowed);
    EXPECT_EQ(record->requirement, privacy::requirementOf(bundle).value_or("?"));
    const auto after = ws::WindowServer::shared().settingsPane(settingsWindow());
    const bool named = std::any_of(after->rows.begin(), after->rows.end(),
                                   [](const ws::SettingsRow& r) { return r.name == "Dropped"; });
    EXPECT_TRUE(named) << "the installed copy names its row";
}

} // namespace settings_pane_tests
