#pragma once
// Set-up shared by the kit's view tests: a fresh application and screen,
// the popup presenter and display options reset, a titled parent window,
// and input sent through the application as a person's would be.
#include <gtest/gtest.h>

#include "QVMenuKit/MenuList.hpp"
#include "QVMenuKit/MenuPicker.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/Event.hpp"
#include "tests/platform/ui/UiTestSupport.hpp"

namespace kittest {

using namespace platform;
using namespace platform::ui;

class KitTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        orv::QVPopupPresenter::shared().resetForTests();
        DisplayOptions::resetForTests();
        DisplayOptions::setReduceMotion(true);
        parent = Window::make({200, 300, 520, 420});
        parent->setReleasedWhenClosed(false);
        parent->makeKeyAndOrderFront();
    }
    void TearDown() override {
        orv::QVPopupPresenter::shared().resetForTests();
        DisplayOptions::resetForTests();
        parent.reset();
        uitest::UiTest::TearDown();
    }

    static void click(Point screen) {
        auto& app = Application::shared();
        app.sendEvent(Event::mouse(EventType::LeftMouseDown, screen));
        app.sendEvent(Event::mouse(EventType::LeftMouseUp, screen));
    }
    static void hover(Point screen) { Application::shared().sendEvent(Event::mouse(EventType::MouseMoved, screen)); }
    static void key(int code, std::string chars = {}, uint64_t mods = 0, bool repeat = false) {
        auto e = Event::key(EventType::KeyDown, code, chars, nullptr, mods);
        e.charactersIgnoringModifiers = chars;
        e.isARepeat = repeat;
        Application::shared().sendEvent(e);
    }
    static void type(const std::string& letters) {
        for (char c : letters) key(0, std::string(1, c));
    }
    static Point centre(const View& v) {
        Rect r = v.convertRectToScreen(v.bounds());
        return {r.midX(), r.midY()};
    }
    // The screen point at the middle of the list's row for `option`.
    static Point rowPoint(const orv::QVMenuListView& list, size_t option) {
        const View& area = *list.rowArea();
        for (auto& l : list.lines())
            if (l.kind == orv::QVMenuListView::Line::Row && l.option == option) {
                Rect local(10, l.top - list.scrollOffset(), 10, l.height);
                Rect s = area.convertRectToScreen(local);
                return {s.midX(), s.midY()};
            }
        ADD_FAILURE() << "no row for option " << option;
        return {};
    }
    static orv::QVMenuListView* openList() {
        return dynamic_cast<orv::QVMenuListView*>(orv::QVPopupPresenter::shared().contentView());
    }

    std::shared_ptr<Window> parent;
};

inline std::vector<orv::QVMenuOption<int>> numbered(const std::vector<std::string>& labels) {
    std::vector<orv::QVMenuOption<int>> out;
    for (size_t i = 0; i < labels.size(); ++i) out.emplace_back(labels[i], int(i + 1) * 10);
    return out;
}

} // namespace kittest
