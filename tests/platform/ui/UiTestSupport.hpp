#pragma once
// Shared set-up of the ui tests: a fresh application, screens, status bar,
// menus and monitors for each test.
#include <gtest/gtest.h>

#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestEnv.hpp"

namespace uitest {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        platform::ui::StatusBar::system().resetForTests();
        platform::ui::Application::shared().resetForTests();
        platform::ui::Screen::resetProvider();
        platform::ui::MenuTracking::resetForTests();
        platform::ui::EventMonitor::removeAllForTests();
        platform::ui::Window::resetFrameStore();
    }
    orvtest::VirtualTime vt;
};

// Records the names of notifications posted for one object (or any).
struct NoteLog {
    std::vector<std::string> names;
    std::vector<platform::ObserverToken> tokens;
    explicit NoteLog(std::vector<std::string> watch, const void* object = nullptr) {
        for (auto& n : watch) {
            platform::NotificationObject filter = std::monostate{};
            if (object) filter = object;
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                n, filter, platform::Delivery::PostingThread,
                [this](const platform::Notification& note) { names.push_back(note.name); }));
        }
    }
    ~NoteLog() {
        for (auto t : tokens) platform::NotificationCenter::defaultCenter().removeObserver(t);
    }
    size_t count(const std::string& n) const { return size_t(std::count(names.begin(), names.end(), n)); }
};

} // namespace uitest
