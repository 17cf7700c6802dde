#pragma once
// Shared set-up of the panels tests: a fresh application, screens, status
// bar and monitors, virtual time, the presenter idle, the feedback recorders
// empty and the support folder in the test's own home.
#include "tests/support/ReferenceImage.hpp"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/platform/ui/UiTestSupport.hpp"
#include "tests/support/TestEnv.hpp"

namespace paneltest {

class PanelsTest : public uitest::UiTest {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        reset();
        uitest::UiTest::SetUp();
    }
    void TearDown() override {
        reset();
        uitest::UiTest::TearDown();
    }
    static void reset() {
        orv::PanelPresenter::shared().resetForTests();
        platform::ui::feedback::resetForTests();
    }
};

// Lines of a log file written through the event log's queue.
inline std::vector<std::string> logLines(const std::string& path) {
    orv::EventLog::q().sync([] {});
    std::vector<std::string> out;
    auto text = platform::fs::readFile(path).value_or("");
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

inline bool anyContains(const std::vector<std::string>& lines, const std::string& needle) {
    for (const auto& l : lines)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

// The panel on the popover's window background, as a person sees it.
inline std::shared_ptr<platform::ui::View> onBackground(const std::shared_ptr<platform::ui::View>& panel) {
    auto back = std::make_shared<platform::ui::View>(panel->frame());
    back->layer().backgroundColor = platform::Color::windowBackground();
    panel->setFrameOrigin({0, 0});
    back->addSubview(panel);
    return back;
}

inline std::string referencePath(const std::string& name) {
    return std::string(ORV_SOURCE_DIR) + "/tests/panels/reference/" + name + ".png";
}

// Writes the render to <build>/panel-renders for a person to look at and
// compares it with the reviewed reference;
// ORV_UPDATE_PANEL_REFERENCES=1 writes new references.
inline void expectLooksLike(const platform::Bitmap& actual, const std::string& name) {
    orvtest::expectLooksLike(actual, std::string(ORV_SOURCE_DIR) + "/tests/panels/reference", name,
                             std::string(ORV_BINARY_DIR) + "/panel-renders", "ORV_UPDATE_PANEL_REFERENCES");
}

} // namespace paneltest
