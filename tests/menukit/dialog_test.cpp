// Dialog content, keys, the card's latch and keyboard, and the windows.
#include <gtest/gtest.h>

#include "QVMenuKit/Dialog.hpp"
#include "tests/menukit/MenuKitTestSupport.hpp"

namespace {

using namespace kittest;
using orv::QVDialogContent;
using orv::QVDialogKeys;
using orv::QVDialogResult;
using Field = QVDialogContent::Field;
using B = QVDialogKeys::Button;
using F = QVDialogKeys::Focus;

// g++ 12 takes the escape results of the table as read uninitialized when the
// table is destroyed; each is built by canceled() or confirmed().
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(DialogKeys, DerivedFromTheContent) {
    struct Case {
        const char* name;
        QVDialogContent content;
        QVDialogKeys keys;
        std::optional<std::string> cancelTitle;
    };
    const auto none = std::optional<std::string>();
    const Case cases[] = {
        {"title only", QVDialogContent("T"), {true, B::confirm, QVDialogResult::canceled(), F::confirm, B::confirm}, "Cancel"},
        {"notice", QVDialogContent("T", "", "OK", none), {false, B::confirm, QVDialogResult::confirmed(), F::confirm, B::confirm}, none},
        {"notice with field", QVDialogContent("T", "", "OK", none, false, false, Field("p", "x")),
         {false, B::confirm, QVDialogResult::confirmed(), F::field, B::confirm}, none},
        {"alternate adds cancel", QVDialogContent("T", "", "OK", none, false, false, std::nullopt, std::string("Alt")),
         {true, B::confirm, QVDialogResult::canceled(), F::confirm, B::confirm}, "Cancel"},
        {"destructive", QVDialogContent("T", "", "OK", none, true), {true, B::cancel, QVDialogResult::canceled(), F::cancel, B::cancel}, "Cancel"},
        {"cautious", QVDialogContent("T", "", "OK", none, false, true), {true, B::cancel, QVDialogResult::canceled(), F::cancel, B::cancel}, "Cancel"},
        {"both flags", QVDialogContent("T", "", "OK", std::string("No"), true, true), {true, B::cancel, QVDialogResult::canceled(), F::cancel, B::cancel}, "No"},
        {"guarded field", QVDialogContent("T", "", "OK", std::string("No"), true, false, Field("p")),
         {true, B::cancel, QVDialogResult::canceled(), F::field, B::cancel}, "No"},
        {"empty cancel counts", QVDialogContent("T", "", "OK", std::string("")), {true, B::confirm, QVDialogResult::canceled(), F::confirm, B::confirm}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.content.keys(), c.keys);
        EXPECT_EQ(c.content.cancelTitle(), c.cancelTitle);
        EXPECT_EQ(c.content.guarded(), c.keys.returnKey == B::cancel);
    }
    EXPECT_EQ(QVDialogContent("T").message, "");
    EXPECT_EQ(QVDialogContent("T").confirm, "OK");
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(DialogResult, AbsentAndEmptyTextDiffer) {
    EXPECT_NE(QVDialogResult::confirmed(), QVDialogResult::confirmed(""));
    EXPECT_EQ(QVDialogResult::confirmed("a"), QVDialogResult::confirmed("a"));
    EXPECT_NE(QVDialogResult::confirmed("a"), QVDialogResult::alternate("a"));
}

} // namespace

namespace {

using orv::QVDialogCard;
using Dialog = KitTest;

// A card in a key panel of its own, as a shown dialog is.
struct Shown {
    std::vector<QVDialogResult> results;
    std::shared_ptr<orv::QVDialogCard> card;
    orv::QVDialogWindows::Mounted mounted;
    Shown(const QVDialogContent& c, std::shared_ptr<Window> parent) {
        auto view = orv::qvDialogView(c, orv::QVMenuStyle::quelmar(), orv::ColorScheme::Light,
                                      [this](QVDialogResult r) { results.push_back(r); });
        mounted = orv::QVDialogWindows::mount(view, parent, true, level::normal);
        view->visit([this](View& v) {
            if (auto c = dynamic_cast<orv::QVDialogCard*>(&v)) card = std::static_pointer_cast<orv::QVDialogCard>(c->shared_from_this());
            return !card;
        });
    }
};

TEST_F(Dialog, KeysAndClicksReportOneAnswerPerKind) {
    const auto none = std::optional<std::string>();
    struct Case {
        const char* name;
        QVDialogContent content;
        QVDialogResult onReturn, onEscape;
    };
    const Case cases[] = {
        {"notice", QVDialogContent("N", "", "OK", none, false, false, Field("p", "typed")),
         QVDialogResult::confirmed("typed"), QVDialogResult::confirmed()},
        {"ordinary", QVDialogContent("O"), QVDialogResult::confirmed(), QVDialogResult::canceled()},
        {"cautious", QVDialogContent("C", "", "Go", none, false, true), QVDialogResult::canceled(),
         QVDialogResult::canceled()},
        {"destructive with field", QVDialogContent("D", "", "Delete", std::string("Keep"), true, false, Field("p", "x")),
         QVDialogResult::canceled(), QVDialogResult::canceled()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Shown s(c.content, parent);
            key(keycode::returnKey);
            key(keycode::returnKey); // twice: still one answer
            ASSERT_EQ(s.results.size(), 1u);
            EXPECT_EQ(s.results[0], c.onReturn);
            orv::QVDialogWindows::unmount(s.mounted.panel, s.mounted.dim, parent);
        }
        {
            Shown s(c.content, parent);
            key(keycode::escape);
            ASSERT_EQ(s.results.size(), 1u);
            EXPECT_EQ(s.results[0], c.onEscape);
            // A click after Escape is dropped by the latch; every button is off.
            click(centre(*s.card->button(QVDialogCard::Slot::confirm)));
            EXPECT_EQ(s.results.size(), 1u);
            EXPECT_FALSE(s.card->button(QVDialogCard::Slot::confirm)->isEnabled());
            orv::QVDialogWindows::unmount(s.mounted.panel, s.mounted.dim, parent);
        }
    }
}

TEST_F(Dialog, ButtonsReportTheirOwnAnswerWithTheFieldText) {
    const QVDialogContent c("Name", "", "Create", std::string("Cancel"), true, false, Field("Layout name", "Desk"),
                            std::string("Other"));
    {
        Shown s(c, parent);
        EXPECT_EQ(s.card->focus(), QVDialogCard::Slot::field);
        type("s");
        click(centre(*s.card->button(QVDialogCard::Slot::confirm)));
        click(centre(*s.card->button(QVDialogCard::Slot::confirm))); // double click
        EXPECT_EQ(s.results, std::vector<QVDialogResult>{QVDialogResult::confirmed("Desks")});
        // Destructive: confirm and alternate wear the danger look.
        EXPECT_EQ(s.card->button(QVDialogCard::Slot::confirm)->kind, orv::QVDialogButton::Kind::danger);
        EXPECT_EQ(s.card->button(QVDialogCard::Slot::alternate)->kind, orv::QVDialogButton::Kind::danger);
        orv::QVDialogWindows::unmount(s.mounted.panel, s.mounted.dim, parent);
    }
    {
        Shown s(c, parent);
        click(centre(*s.card->button(QVDialogCard::Slot::alternate)));
        EXPECT_EQ(s.results, std::vector<QVDialogResult>{QVDialogResult::alternate("Desk")});
        orv::QVDialogWindows::unmount(s.mounted.panel, s.mounted.dim, parent);
    }
    {
        Shown s(c, parent);
        click(centre(*s.card->button(QVDialogCard::Slot::cancel)));
        EXPECT_EQ(s.results, std::vector<QVDialogResult>{QVDialogResult::canceled()});
        orv::QVDialogWindows::unmount(s.mounted.panel, s.mounted.dim, parent);
    }
    {
        // Focus without a field: Cancel in a guarded dialog, confirm otherwise.
        Shown g(QVDialogContent("G", "", "OK", std::string("No"), false, true), parent);
        EXPECT_EQ(g.card->focus(), QVDialogCard::Slot::cancel);
        orv::QVDialogWindows::unmount(g.mounted.panel, g.mounted.dim, parent);
        Shown o(QVDialogContent("O"), parent);
        EXPECT_EQ(o.card->focus(), QVDialogCard::Slot::confirm);
        EXPECT_EQ(o.card->escapeButton(), nullptr); // Cancel carries Escape itself
        orv::QVDialogWindows::unmount(o.mounted.panel, o.mounted.dim, parent);
    }
}

TEST_F(Dialog, TouchMetricsAndWordsThatScroll) {
    orv::QVEnvironment env;
    env.qvTouchMetrics = true;
    auto host = std::make_shared<orv::QVEnvironmentHost>(env);
    auto card = std::make_shared<QVDialogCard>(QVDialogContent("T"), [](QVDialogResult) {});
    host->addSubview(card);
    EXPECT_DOUBLE_EQ(card->buttonSize(), 15 * 17.0 / 15);
    EXPECT_EQ(card->buttonMinHeight(), 50);

    std::string longText;
    for (int i = 0; i < 80; ++i) longText += "A long message line that wraps. ";
    auto tall = std::make_shared<QVDialogCard>(QVDialogContent("T", longText), [](QVDialogResult) {});
    tall->setFrame(Rect(0, 0, 440, 300));
    tall->layoutSubtreeIfNeeded();
    EXPECT_TRUE(tall->wordsScroll());
    // The button row stays whole below the words.
    EXPECT_DOUBLE_EQ(tall->wordsVisibleHeight() + tall->buttonRowHeight(440), 300);
}

// Pixels in `r` (points, y down) that differ from `c` by more than 24 levels a channel.
int pixelsOff(const platform::Bitmap& b, const Rect& r, const platform::Color& c, double scale) {
    const auto rgba = c.srgbComponents();
    const int want[3] = {int(rgba->r * 255), int(rgba->g * 255), int(rgba->b * 255)};
    const platform::PixelData px = b.pixels();
    int n = 0;
    for (int y = int(r.minY() * scale); y < int(r.maxY() * scale); ++y)
        for (int x = int(r.minX() * scale); x < int(r.maxX() * scale); ++x) {
            const auto p = px.at(x, y);
            for (int i = 0; i < 3; ++i)
                if (std::abs(int(p[size_t(i)]) - want[i]) > 24) {
                    ++n;
                    break;
                }
        }
    return n;
}

// Words that scroll carry their field with them; scrolled below the words,
// the field must not show over the button row.
TEST_F(Dialog, TheScrolledFieldStaysInsideTheWords) {
    std::string longText;
    for (int i = 0; i < 30; ++i) longText += "A long message line that wraps. ";
    auto host = std::make_shared<orv::QVEnvironmentHost>(orv::QVEnvironment{});
    host->setFlipped(true);
    host->setFrame(Rect(0, 0, 440, 300));
    auto card = std::make_shared<orv::QVDialogCard>(
        QVDialogContent("T", longText, "OK", std::string("Cancel"), false, false, Field("Name", "WWWWWWWWWWWW")),
        [](QVDialogResult) {});
    card->setFrame(Rect(0, 0, 440, 300));
    host->addSubview(card);
    host->layoutSubtreeIfNeeded();
    ASSERT_TRUE(card->wordsScroll());
    // Scroll so the field's box starts 4 points below the visible words.
    const double visible = card->wordsVisibleHeight();
    const double fieldTop = card->field()->frame().minY() - 9;
    card->scrollWheel(Event::scroll({0, 0}, 0, -(fieldTop - visible - 4)));
    ASSERT_GT(card->field()->frame().minY(), visible);
    ASSERT_LT(card->field()->frame().minY(), visible + 20);
    auto bmp = host->renderBitmap(1);
    ASSERT_TRUE(bmp);
    const platform::Color panel = orv::QVMenuTheme::quelmarLight().panel;
    EXPECT_EQ(pixelsOff(*bmp, Rect(24, visible + 6, 170, 30), panel, 1), 0) << "the field shows over the button row";
}

// The words scroll with an indicator at their right edge that follows the offset.
TEST_F(Dialog, ScrollingWordsShowAnIndicator) {
    std::string longText;
    for (int i = 0; i < 30; ++i) longText += "A long message line that wraps. ";
    auto host = std::make_shared<orv::QVEnvironmentHost>(orv::QVEnvironment{});
    host->setFlipped(true);
    host->setFrame(Rect(0, 0, 440, 300));
    auto card = std::make_shared<orv::QVDialogCard>(QVDialogContent("T", longText), [](QVDialogResult) {});
    card->setFrame(Rect(0, 0, 440, 300));
    host->addSubview(card);
    host->layoutSubtreeIfNeeded();
    auto top = card->scrollKnob();
    ASSERT_TRUE(top);
    EXPECT_GT(top->minX(), 440 - 10);
    auto bmp = host->renderBitmap(1);
    ASSERT_TRUE(bmp);
    const platform::Color panel = orv::QVMenuTheme::quelmarLight().panel;
    EXPECT_GT(pixelsOff(*bmp, top->insetBy(1, 2), panel, 1), 0) << "the knob is drawn";
    card->scrollWheel(Event::scroll({0, 0}, 0, -10000));
    auto bottom = card->scrollKnob();
    ASSERT_TRUE(bottom);
    EXPECT_GT(bottom->minY(), top->minY());
    EXPECT_NEAR(bottom->maxY(), card->wordsVisibleHeight() - 3, 0.5);
    // Words that fit have none.
    auto small = std::make_shared<orv::QVDialogCard>(QVDialogContent("T", "Short."), [](QVDialogResult) {});
    small->setFrame(Rect(0, 0, 440, 300));
    host->addSubview(small);
    host->layoutSubtreeIfNeeded();
    EXPECT_FALSE(small->scrollKnob());
}

TEST_F(Dialog, TheTitleIsAHeadingElement) {
    Shown s(QVDialogContent("Rename the layout?"), parent);
    ASSERT_TRUE(s.card);
    View* heading = nullptr;
    s.card->visit([&](View& v) {
        if (v.accessibilityRole() == "AXHeading") heading = &v;
        return !heading;
    });
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->accessibilityLabel(), "Rename the layout?");
    EXPECT_GT(heading->frame().height(), 0);
    EXPECT_EQ(s.card->accessibilityRole(), "AXSheet");
    orv::QVDialogWindows::unmount(s.mounted.panel, s.mounted.dim, parent);
}

TEST_F(Dialog, PlacementKeepsThePanelInsideTheArea) {
    using orv::QVDialogWindows::placement;
    const Rect area(0, 0, 1000, 800);
    struct Case {
        Size panel;
        Rect ref;
        Point want;
    };
    const Case cases[] = {
        {{400, 200}, area, {300, 300 + 64}},                  // centred, raised by 8%
        {{400, 200}, Rect(800, 300, 400, 200), {600, 316}},   // past the right edge
        {{1200, 200}, area, {-200, 364}},                      // wider than the area: ends at its right edge
        {{400, 200}, Rect(0, -300, 400, 200), {0, 20}},       // too low: 20 pt above the bottom
        {{400, 200}, Rect(0, 800, 400, 200), {0, 580}},       // too high: 20 pt below the top
    };
    for (const auto& c : cases) {
        const Point p = placement(c.panel, c.ref, area);
        EXPECT_DOUBLE_EQ(p.x, c.want.x);
        EXPECT_DOUBLE_EQ(p.y, c.want.y);
    }
}

TEST_F(Dialog, RunModalAnswersAndTakesItsWindowsDown) {
    // Escape in a notice confirms without text; the parent is key again after.
    platform::MainLoop::post([] { key(keycode::escape); });
    auto r = orv::QVDialog::runModal(QVDialogContent("N", "", "OK", std::nullopt, false, false, Field("p", "t")),
                                     orv::QVMenuStyle::quelmar(), parent);
    EXPECT_EQ(r, QVDialogResult::confirmed());
    EXPECT_TRUE(parent->isKey());
    EXPECT_TRUE(parent->childWindows().empty());

    // Return in the field confirms with the text.
    platform::MainLoop::post([] {
        type("!");
        key(keycode::returnKey);
    });
    r = orv::QVDialog::runModal(QVDialogContent("Q", "", "OK", std::string("Cancel"), false, false, Field("p", "t")),
                                orv::QVMenuStyle::quelmar(), parent);
    EXPECT_EQ(r, QVDialogResult::confirmed("t!"));

    // The dim window lies over the parent while the dialog shows; the panel
    // sits at the modal level, not a child of the parent.
    std::shared_ptr<Window> dimSeen, panelSeen;
    platform::MainLoop::post([&] {
        auto kids = parent->childWindows();
        if (!kids.empty()) dimSeen = kids.front();
        panelSeen = Application::shared().keyWindow();
        parent->close();
    });
    r = orv::QVDialog::runModal(QVDialogContent("Q"), orv::QVMenuStyle::quelmar(), parent);
    EXPECT_EQ(r, QVDialogResult::canceled());
    ASSERT_TRUE(dimSeen);
    EXPECT_EQ(dimSeen->frame(), parent->frame());
    ASSERT_TRUE(panelSeen);
    EXPECT_EQ(panelSeen->level(), level::modalPanel);
    EXPECT_FALSE(panelSeen->parentWindow());
}

TEST_F(Dialog, RunModalWithoutParentSitsOnTheMouseScreen) {
    std::shared_ptr<Window> panelSeen;
    std::vector<std::shared_ptr<Window>> before = Application::shared().orderedWindows();
    platform::MainLoop::post([&] {
        panelSeen = Application::shared().keyWindow();
        click(centre(*static_cast<orv::QVDialogCard*>(
            panelSeen->contentView()->subviews().back().get())->button(QVDialogCard::Slot::cancel)));
    });
    auto r = orv::QVDialog::runModal(QVDialogContent("Q"));
    EXPECT_EQ(r, QVDialogResult::canceled());
    ASSERT_TRUE(panelSeen);
    const Rect area = orv::QVDialogWindows::usableArea(nullptr);
    const Rect f = panelSeen->frame();
    EXPECT_NEAR(f.midX(), area.midX(), 0.5);
    EXPECT_NEAR(f.minY(), area.midY() - f.height() / 2 + 0.08 * area.height(), 0.5);
    EXPECT_EQ(Application::shared().orderedWindows().size(), before.size()); // no dim window left behind
}

TEST_F(Dialog, HostReportsParentCloseOnceAndFollowsResize) {
    auto host = std::make_shared<orv::QVDialogHost>();
    std::vector<QVDialogResult> got;
    host->show(QVDialogContent("H"), orv::QVMenuStyle::quelmar(), orv::ColorScheme::Dark, parent,
               [&](QVDialogResult r) { got.push_back(r); });
    ASSERT_TRUE(host->dim);
    EXPECT_TRUE(host->panel->isKey());
    parent->setFrame(Rect(100, 100, 700, 500));
    EXPECT_EQ(host->dim->frame(), parent->frame());

    // A click on the dimmed parent lands on the dim window; the panel is key
    // again once the click has been handled.
    host->dim->makeKey();
    EXPECT_FALSE(host->panel->isKey());
    platform::MainLoop::runFor(0);
    EXPECT_TRUE(host->panel->isKey());

    // Showing again closes the first silently.
    host->show(QVDialogContent("H2"), orv::QVMenuStyle::quelmar(), orv::ColorScheme::Light, parent,
               [&](QVDialogResult r) { got.push_back(r); });
    EXPECT_TRUE(got.empty());
    parent->close();
    EXPECT_EQ(got, std::vector<QVDialogResult>{QVDialogResult::canceled()});
    EXPECT_FALSE(host->panel);
}

TEST_F(Dialog, PresenterFollowsItsFlagByItself) {
    auto presented = std::make_shared<orv::QVFlag>(false);
    std::vector<QVDialogResult> got;
    auto body = orv::qvDialog(std::make_shared<View>(Rect(10, 10, 100, 30)), presented, QVDialogContent("P"),
                              [&](QVDialogResult r) {
                                  EXPECT_FALSE(presented->get()); // the flag turns false first
                                  got.push_back(r);
                              });
    parent->contentView()->addSubview(body);
    EXPECT_FALSE(parent->childWindows().size() > 0);
    presented->set(true);
    ASSERT_EQ(parent->childWindows().size(), 2u); // the dim window and the panel
    // Set false from outside: closed without an answer.
    presented->set(false);
    EXPECT_TRUE(parent->childWindows().empty());
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(parent->isKey());
    // Answered: one result, flag false, windows gone.
    presented->set(true);
    key(keycode::returnKey);
    EXPECT_EQ(got, std::vector<QVDialogResult>{QVDialogResult::confirmed()});
    EXPECT_FALSE(presented->get());
    EXPECT_TRUE(parent->childWindows().empty());
}

TEST_F(Dialog, AFlagAlreadyTrueShowsTheDialogWhenTheViewComesOnScreen) {
    auto presented = std::make_shared<orv::QVFlag>(true);
    auto body = orv::qvDialog(std::make_shared<View>(Rect(10, 10, 100, 30)), presented, QVDialogContent("P"),
                              [](QVDialogResult) {});
    EXPECT_TRUE(parent->childWindows().empty());
    parent->contentView()->addSubview(body);
    EXPECT_EQ(parent->childWindows().size(), 2u);
    // The view going away takes its dialog with it.
    body->removeFromSuperview();
    body.reset();
    EXPECT_TRUE(parent->childWindows().empty());
}

// A host released while it shows a dialog takes its windows down.
TEST_F(Dialog, AReleasedHostClosesItsWindows) {
    auto host = std::make_shared<orv::QVDialogHost>();
    host->show(QVDialogContent("H"), orv::QVMenuStyle::quelmar(), orv::ColorScheme::Light, parent,
               [](QVDialogResult) { ADD_FAILURE() << "nothing is reported"; });
    std::weak_ptr<Window> panel = host->panel, dim = host->dim;
    ASSERT_TRUE(panel.lock()->isVisible());
    host.reset();
    EXPECT_TRUE(parent->childWindows().empty());
    for (const auto& w : {panel.lock(), dim.lock()}) EXPECT_FALSE(w && w->isVisible());
    EXPECT_TRUE(parent->isKey());
    parent->close(); // no observer left behind
}

} // namespace
