// The composer: when Send may be pressed, what each intent shows, what a
// press sends and keeps, the success page and its copy mark, the one
// composer window, the front-window rule and the menu item; and the
// composer's pictures, left in <build>/feedback-renders.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/FeedbackBannerPanel.hpp"
#include "Orvelline/feedback/FeedbackComposerWindow.hpp"
#include "Orvelline/feedback/FeedbackDelivery.hpp"
#include "Orvelline/feedback/FeedbackView.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/ImageCodec.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/Window.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
using nlohmann::json;
using platform::ui::Button;
using platform::ui::TextField;
using platform::ui::TextView;
using platform::ui::View;
using platform::ui::Window;

namespace {

const std::filesystem::path kRenders = std::filesystem::path(ORV_BINARY_DIR) / "feedback-renders";

// A small real picture: a 64 x 48 JPEG.
std::string samplePicture() {
    platform::PixelData px;
    px.width = 64;
    px.height = 48;
    px.rgba.resize(size_t(px.width * px.height * 4));
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            uint8_t* p = &px.rgba[size_t((y * px.width + x) * 4)];
            p[0] = uint8_t(40 + x * 3);
            p[1] = uint8_t(90 + y * 2);
            p[2] = 200;
            p[3] = 255;
        }
    return *platform::image::encodeJPEG(px, 0.8);
}

class FeedbackComposer : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        Feedback::setAppKey("trovanel");
        Feedback::setIngestKey(std::string(40, 'c'));
        Feedback::setProductName("Orvelline");
        Feedback::testing::setServiceAddress("https://feedback.zentrova.com");
        Feedback::setSession(fake.session());
    }
    void TearDown() override {
        if (auto w = FeedbackComposerWindow::openWindow()) w->close();
        for (auto& w : windows_) w->close();
        platform::Clock::advance(0.1); // lets a closed composer go
        FeedbackTest::TearDown();
    }
    // A composer in a window of its own, as a host would show it.
    std::shared_ptr<FeedbackView> composer(FeedbackIntent intent, std::optional<std::string> shot = std::nullopt) {
        auto view = FeedbackView::make(intent, std::move(shot), [this] { ++closes; });
        auto w = Window::make({100, 100, 460, 580}, platform::ui::style::titled | platform::ui::style::closable);
        w->setContentView(view);
        w->makeKeyAndOrderFront();
        windows_.push_back(w);
        return view;
    }
    static Button* send(View& v) { return v.findView<Button>("feedback.send"); }
    static TextView* editor(View& v) {
        TextView* found = nullptr;
        v.visit([&](View& sub) {
            found = dynamic_cast<TextView*>(&sub);
            return found == nullptr;
        });
        return found;
    }
    // The visible texts of the view, by their words.
    static std::set<std::string> texts(View& v) {
        std::set<std::string> out;
        v.visit([&](View& sub) {
            if (sub.isHiddenOrHasHiddenAncestor()) return true;
            if (auto* t = dynamic_cast<TextField*>(&sub); t && !t->isEditable()) out.insert(t->text());
            return true;
        });
        return out;
    }
    static bool shows(View& v, const std::string& text) { return texts(v).count(text) > 0; }
    static bool placeholderShown(View& v, FeedbackIntent intent) { return shows(v, std::string(prompt(intent))); }
    // Answers the one request waiting, which must go to `path`; gives its body.
    std::string answer(const std::string& path, long status, const std::string& body) {
        EXPECT_TRUE(orvtest::settleOffMainWork());
        EXPECT_EQ(fake.count(), 1u) << path;
        if (fake.count() != 1) return {};
        EXPECT_EQ(fake.request(0).url, "https://feedback.zentrova.com" + path);
        std::string sent = fake.request(0).body;
        fake.answer(status, body);
        EXPECT_TRUE(orvtest::settleOffMainWork());
        return sent;
    }
    size_t outboxFiles() {
        size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(outbox(), ec); !ec && it != std::filesystem::end(it);
             ++it)
            ++n;
        return n;
    }

    orvtest::VirtualTime time_;
    orvtest::FakeSession fake;
    int closes = 0;
    std::vector<std::shared_ptr<Window>> windows_;
};

TEST_F(FeedbackComposer, SendIsEnabledExactlyWithWordsAndThePlaceholderOnlyWhileEmpty) {
    struct Row {
        std::string message;
        bool sendEnabled, placeholder, hint;
    };
    const Row rows[] = {
        {"", false, true, true},
        {"   \n\t ", false, false, true},
        {" a ", true, false, false},
        {"The clock skips a minute", true, false, false},
    };
    auto view = composer(FeedbackIntent::idea);
    for (const auto& row : rows) {
        view->setMessage(row.message);
        EXPECT_EQ(send(*view)->isEnabled(), row.sendEnabled) << "'" << row.message << "'";
        EXPECT_EQ(placeholderShown(*view, FeedbackIntent::idea), row.placeholder) << "'" << row.message << "'";
        EXPECT_EQ(shows(*view, "Add a line about your idea, then Send."), row.hint) << "'" << row.message << "'";
    }
}

TEST_F(FeedbackComposer, EachIntentShowsItsTextsAndPraiseHasNoRewardLine) {
    struct Row {
        FeedbackIntent intent;
        std::string email, hint;
        bool reward;
    };
    const Row rows[] = {
        {FeedbackIntent::idea, "Email (for a reply, and your reward)", "Add a line about your idea, then Send.", true},
        {FeedbackIntent::bug, "Email (for a reply, and your reward)", "Add a line about what went wrong, then Send.",
         true},
        {FeedbackIntent::praise, "Email (optional, if you'd like a reply)", "Add a line, then Send.", false},
    };
    auto view = composer(FeedbackIntent::idea);
    EXPECT_TRUE(shows(*view, "Make Orvelline better"));
    EXPECT_TRUE(shows(*view, "Goes straight to the people who build it."));
    for (const auto& row : rows) {
        view->findView<Button>("feedback.card." + std::string(rawValue(row.intent)))->performClick();
        EXPECT_EQ(view->intent(), row.intent);
        EXPECT_TRUE(placeholderShown(*view, row.intent)) << rawValue(row.intent);
        EXPECT_EQ(editor(*view)->accessibilityLabel(), prompt(row.intent));
        EXPECT_TRUE(shows(*view, row.hint)) << rawValue(row.intent);
        EXPECT_EQ(shows(*view, Feedback::rewards().copy.sheet_line), row.reward) << rawValue(row.intent);
        std::string placeholder;
        view->visit([&](View& sub) {
            if (auto* f = dynamic_cast<TextField*>(&sub); f && f->isEditable()) placeholder = f->placeholder();
            return placeholder.empty();
        });
        EXPECT_EQ(placeholder, row.email) << rawValue(row.intent);
        for (FeedbackIntent other : allIntents()) {
            auto* card = view->findView<Button>("feedback.card." + std::string(rawValue(other)));
            EXPECT_EQ(card->state() == platform::ui::ControlState::On, other == row.intent);
            EXPECT_EQ(card->accessibilityLabel(), label(other));
        }
    }
    // The words typed stay across intents.
    view->setMessage("kept");
    view->selectIntent(FeedbackIntent::bug);
    EXPECT_EQ(editor(*view)->text(), "kept");
}

TEST_F(FeedbackComposer, TheSwitchTakesTheAccentAndTheChosenCardIsTheSelectedOne) {
    auto view = composer(FeedbackIntent::idea, samplePicture());
    auto* toggle = dynamic_cast<platform::ui::Switch*>(view->findByLabel("Attach snapshot"));
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(toggle->tintColor());
    EXPECT_EQ(toggle->tintColor()->srgbComponents(), Feedback::accentColor().srgbComponents());
    for (FeedbackIntent chosen : allIntents()) {
        view->findView<Button>("feedback.card." + std::string(rawValue(chosen)))->performClick();
        for (FeedbackIntent i : allIntents()) {
            auto* card = view->findView<Button>("feedback.card." + std::string(rawValue(i)));
            // One of a set: a screen reader (and `simmac controls`) hears which.
            EXPECT_EQ(card->accessibilityRole(), "AXRadioButton");
            EXPECT_EQ(card->state() == platform::ui::ControlState::On, i == chosen) << rawValue(i);
        }
    }
}

TEST_F(FeedbackComposer, TheReportGoesWithTheValuesOfThePress) {
    auto view = composer(FeedbackIntent::idea, samplePicture());
    view->selectIntent(FeedbackIntent::bug);
    view->setMessage("  The clock skips a minute \n ");
    view->setContact("  ada@example.com  ");
    view->submit();
    EXPECT_TRUE(view->isSending());
    EXPECT_EQ(send(*view)->title(), "Sending…");
    EXPECT_FALSE(send(*view)->isEnabled());
    // Changes while it is on its way change nothing sent.
    view->selectIntent(FeedbackIntent::praise);
    view->setAttachScreenshot(false);
    view->setMessage("other words");
    view->setContact("eve@example.com");
    answer("/screenshot", 201, R"({"id":"abc"})");
    const json report = json::parse(answer("/report", 201, R"({"code":"FB-AAAA-BBBB"})"));
    EXPECT_EQ(report["intent"], "bug");
    EXPECT_EQ(report["message"], "The clock skips a minute");
    EXPECT_EQ(report["contact"], "ada@example.com");
    EXPECT_EQ(report["screenshot_url"], "https://feedback.zentrova.com/screenshot/abc");
    ASSERT_EQ(view->code(), "FB-AAAA-BBBB");
    // The page thanks for what was sent, not for what the form holds now.
    EXPECT_TRUE(shows(*view, "Thank you!"));
    EXPECT_TRUE(shows(*view, "Your report is in."));
    EXPECT_TRUE(shows(*view, Feedback::rewards().copy.confirm_bug + " ada@example.com."));
    EXPECT_EQ(platform::Defaults::standard().getString(Feedback::rememberedContactKey), "ada@example.com");
}

TEST_F(FeedbackComposer, WithTheSwitchOffNoPictureGoesAndBytesThatAreNoPictureGoWithoutThumbnail) {
    auto none = composer(FeedbackIntent::idea);
    EXPECT_FALSE(shows(*none, "Attach a snapshot of this screen"));
    EXPECT_EQ(none->findByLabel("Attach snapshot"), nullptr);

    auto odd = composer(FeedbackIntent::idea, std::string("not a picture"));
    EXPECT_TRUE(shows(*odd, "Attach a snapshot of this screen"));
    odd->setMessage("words");
    odd->submit();
    const std::string upload = answer("/screenshot", 201, R"({"id":"abc"})");
    EXPECT_EQ(upload, "not a picture");
    answer("/report", 201, R"({"code":"FB-1"})");

    auto off = composer(FeedbackIntent::idea, samplePicture());
    dynamic_cast<platform::ui::Switch*>(off->findByLabel("Attach snapshot"))->performClick();
    EXPECT_FALSE(off->attachScreenshot());
    off->setMessage("words");
    off->submit();
    const json report = json::parse(answer("/report", 201, R"({"code":"FB-2"})"));
    EXPECT_EQ(report["screenshot_url"], "");
}

TEST_F(FeedbackComposer, ARefusalOrFailureKeepsTheFormAndOneComposerLeavesOneWaitingReport) {
    auto view = composer(FeedbackIntent::idea, samplePicture());
    view->selectIntent(FeedbackIntent::bug);
    view->setMessage("It froze.");
    view->setContact("ada@example.com");
    view->setAttachScreenshot(false);
    view->submit();
    answer("/report", 403, R"({"refusal":"policy","message":"Please write in English"})");
    EXPECT_EQ(view->errorText(), "Please write in English");
    EXPECT_TRUE(shows(*view, "Please write in English"));
    EXPECT_EQ(editor(*view)->text(), "It froze.");
    EXPECT_EQ(view->contact(), "ada@example.com");
    EXPECT_EQ(view->intent(), FeedbackIntent::bug);
    EXPECT_FALSE(view->attachScreenshot());
    EXPECT_TRUE(send(*view)->isEnabled());
    EXPECT_EQ(outboxFiles(), 0u);

    for (int press = 0; press < 2; ++press) {
        view->submit();
        // The banner goes at the press, before any answer.
        EXPECT_FALSE(view->errorText());
        EXPECT_EQ(view->findView("feedback.error"), nullptr);
        answer("/report", 503, "");
        EXPECT_EQ(view->errorText(), "Couldn't send. Check your connection and try again.");
        EXPECT_EQ(outboxFiles(), 1u) << press;
    }
    view->submit();
    answer("/report", 201, R"({"code":"FB-3"})");
    EXPECT_EQ(view->code(), "FB-3");
    EXPECT_EQ(outboxFiles(), 0u);
}

// The running app delivered the report this composer failed to send: the
// composer shows it sent, and a press of Send cannot file it a second time.
TEST_F(FeedbackComposer, AReportTheOutboxDeliveredMeanwhileReadsAsSent) {
    auto view = composer(FeedbackIntent::bug);
    view->setMessage("It froze.");
    view->setAttachScreenshot(false);
    view->submit();
    answer("/report", 503, "");
    ASSERT_TRUE(view->errorText());
    ASSERT_EQ(outboxFiles(), 1u);
    Feedback::flushOutbox(platform::Clock::wall(), [](int) {});
    EXPECT_EQ(json::parse(answer("/report", 201, R"({"code":"FB-7"})"))["message"], "It froze.");
    platform::Clock::advance(0.01); // the notice lands on the main queue
    EXPECT_EQ(view->code(), "FB-7");
    EXPECT_FALSE(view->errorText());
    EXPECT_EQ(outboxFiles(), 0u);
    view->submit();
    EXPECT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(fake.count(), 0u) << "the same words were sent again";
}

// A report kept while its picture could not go up is resent with the words
// only: its success page says so, as a first send without the picture does.
TEST_F(FeedbackComposer, AResentReportWhosePictureDidNotGoUpSaysSo) {
    auto view = composer(FeedbackIntent::bug, samplePicture());
    view->setMessage("It froze.");
    view->submit();
    answer("/screenshot", 404, "");
    answer("/report", 503, "");
    ASSERT_TRUE(view->errorText());
    ASSERT_EQ(outboxFiles(), 1u);
    Feedback::flushOutbox(platform::Clock::wall(), [](int) {});
    EXPECT_EQ(json::parse(answer("/report", 201, R"({"code":"FB-8"})"))["screenshot_url"], "");
    platform::Clock::advance(0.01);
    ASSERT_EQ(view->code(), "FB-8");
    EXPECT_EQ(view->screenshotNote(), Feedback::screenshotNotAttachedNote);
    EXPECT_TRUE(shows(*view, Feedback::screenshotNotAttachedNote));

    // The picture went up and only the words waited: no note.
    auto carried = composer(FeedbackIntent::bug, samplePicture());
    carried->setMessage("It froze again.");
    carried->submit();
    answer("/screenshot", 201, R"({"id":"abc"})");
    answer("/report", 503, "");
    Feedback::flushOutbox(platform::Clock::wall(), [](int) {});
    EXPECT_NE(json::parse(answer("/report", 201, R"({"code":"FB-9"})"))["screenshot_url"], "");
    platform::Clock::advance(0.01);
    ASSERT_EQ(carried->code(), "FB-9");
    EXPECT_FALSE(carried->screenshotNote());
}

TEST_F(FeedbackComposer, AfterARefusedOrFailedSendTheWholeBannerIsInView) {
    const std::string longRefusal =
        "We could not take this report: it reads like a message for another product. Please tell us what happened in "
        "Orvelline, what you expected instead, and which version you run, then send it again.";
    struct Row {
        FeedbackIntent intent;
        bool picture;
        long status;
        std::string reply;
    };
    std::vector<Row> rows;
    for (FeedbackIntent intent : allIntents())
        for (bool picture : {true, false}) {
            rows.push_back({intent, picture, 503, ""});
            rows.push_back({intent, picture, 403, json{{"refusal", "policy"}, {"message", longRefusal}}.dump()});
        }
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(rawValue(r.intent)) + (r.picture ? " with a picture " : " ") + std::to_string(r.status));
        auto view = composer(r.intent, r.picture ? std::optional(samplePicture()) : std::nullopt);
        view->setMessage("The clock skips a minute");
        view->setContact("ada@example.com");
        view->submit();
        if (r.picture) answer("/screenshot", 201, R"({"id":"abc"})");
        answer("/report", r.status, r.reply);
        ASSERT_TRUE(view->errorText());
        auto* text = view->findView("feedback.error");
        ASSERT_TRUE(text && text->superview());
        platform::ui::ScrollView* area = nullptr;
        for (const auto& sub : view->subviews())
            if (auto* s = dynamic_cast<platform::ui::ScrollView*>(sub.get())) area = s;
        ASSERT_TRUE(area);
        // The banner's place in the column against the column's part the area shows.
        ASSERT_EQ(text->superview()->superview(), area->documentView());
        const platform::Rect banner = text->superview()->frame();
        const double top = area->scrollOffset(), bottom = top + area->clipRect().height();
        EXPECT_GE(banner.minY(), top - 0.5);
        EXPECT_LE(banner.maxY(), bottom + 0.5);
        // Typing on keeps the form where it is.
        const double offset = area->scrollOffset();
        view->setMessage("");
        view->setMessage("The clock skips a minute, twice");
        for (const auto& sub : view->subviews()) {
            if (auto* s = dynamic_cast<platform::ui::ScrollView*>(sub.get())) {
                EXPECT_EQ(s->scrollOffset(), offset);
            }
        }
    }
}

TEST_F(FeedbackComposer, WhatHappensNextByIntentAndContact) {
    Feedback::Rewards r = Feedback::Rewards::builtin();
    r.copy.confirm_bug = "Bug credit lands at";
    r.copy.confirm_idea = "Idea credit lands at";
    struct Row {
        FeedbackIntent intent;
        std::string contact, sentence;
    };
    const Row rows[] = {
        {FeedbackIntent::idea, "", "We read every idea. Hang onto the code above; it's your reference."},
        {FeedbackIntent::idea, "ada@example.com", "Idea credit lands at ada@example.com."},
        {FeedbackIntent::bug, "", "We triage every report. Hang onto the code above; it's your reference."},
        {FeedbackIntent::bug, "ada@example.com", "Bug credit lands at ada@example.com."},
        {FeedbackIntent::praise, "", "It goes straight to the people who build Orvelline."},
        {FeedbackIntent::praise, "ada@example.com", "It goes straight to the people who build Orvelline."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FeedbackView::whatHappensNext(row.intent, row.contact, r, "Orvelline"), row.sentence)
            << rawValue(row.intent) << " " << row.contact;
}

TEST_F(FeedbackComposer, TheCodeCopiesExactlyAndItsMarkEndsAfterTheFirstOfTwoPresses) {
    auto view = composer(FeedbackIntent::praise);
    view->setMessage("Lovely.");
    view->setContact("   ");
    view->submit();
    answer("/report", 201, R"({"code":"FB-QQQQ-RRRR"})");
    auto* code = view->findView<Button>("feedback.code");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->accessibilityLabel(), "Copy reference code FB-QQQQ-RRRR");
    EXPECT_TRUE(shows(*view, "Your feedback is in."));
    EXPECT_TRUE(view->sealShown());
    code->performClick();
    EXPECT_EQ(platform::ui::Pasteboard::general().string(platform::ui::Pasteboard::stringType), "FB-QQQQ-RRRR");
    EXPECT_TRUE(view->copiedCode());
    platform::Clock::advance(1.0);
    view->findView<Button>("feedback.code")->performClick();
    platform::Clock::advance(0.79);
    EXPECT_TRUE(view->copiedCode());
    platform::Clock::advance(0.02);
    EXPECT_FALSE(view->copiedCode());
    // Done closes through the host, sending nothing.
    view->findView<Button>("feedback.done")->performClick();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(FeedbackComposer, TheEditorTakesTypingLineBreaksAndItsBound) {
    auto view = composer(FeedbackIntent::idea);
    auto* area = editor(*view);
    auto* w = view->window();
    ASSERT_TRUE(w->makeFirstResponder(area));
    EXPECT_TRUE(view->messageFocused());
    platform::ui::Event key;
    key.type = platform::ui::EventType::KeyDown;
    for (const std::string s : {"a", "b"}) {
        key.characters = s;
        key.keyCode = 0;
        EXPECT_TRUE(area->keyDown(key));
    }
    key.characters = "\r";
    key.keyCode = platform::ui::keycode::returnKey;
    area->keyDown(key);
    key.characters = "c";
    key.keyCode = 0;
    area->keyDown(key);
    EXPECT_EQ(view->message(), "ab\nc");
    EXPECT_TRUE(send(*view)->isEnabled());
    EXPECT_TRUE(view->messageFocused()) << "the rebuild on the first letter keeps the keyboard";
    key.keyCode = platform::ui::keycode::leftArrow;
    key.modifierFlags = platform::ui::modifier::shift;
    key.characters.clear();
    area->keyDown(key);
    area->keyDown(key);
    EXPECT_EQ(area->selectedText(), "\nc");
    key.modifierFlags = 0;
    key.keyCode = platform::ui::keycode::deleteBackward;
    area->keyDown(key);
    EXPECT_EQ(view->message(), "ab");
    view->setMessage(std::string(FeedbackView::maxMessageBytes + 50, 'x'));
    EXPECT_EQ(view->message().size(), FeedbackView::maxMessageBytes);
    view->setContact(std::string(1000, 'y'));
    EXPECT_LE(view->contact().size(), FeedbackView::maxContactBytes);
}

class FeedbackComposerWindows : public FeedbackComposer {
protected:
    std::shared_ptr<Window> plain(double w, double h, int level = platform::ui::level::normal) {
        // Borderless: the frame is the size the rule reads.
        auto win = Window::make({200, 200, w, h}, platform::ui::style::borderless);
        auto content = std::make_shared<View>();
        content->layer().backgroundColor = platform::Color::srgb(0.2, 0.5, 0.8);
        win->setContentView(content);
        win->setLevel(level);
        win->orderFront();
        windows_.push_back(win);
        return win;
    }
};

TEST_F(FeedbackComposerWindows, PresentBringsTheOpenWindowForwardAndAfterACloseStartsFresh) {
    EXPECT_FALSE(FeedbackComposerWindow::isOpen());
    FeedbackComposerWindow::present(FeedbackIntent::idea, std::nullopt);
    ASSERT_TRUE(FeedbackComposerWindow::isOpen());
    auto w = FeedbackComposerWindow::openWindow();
    EXPECT_EQ(w->title(), "Send Feedback");
    EXPECT_EQ(w->contentRect().size, (platform::Size{460, 580}));
    EXPECT_EQ(w->styleMask(), platform::ui::style::titled | platform::ui::style::closable);
    EXPECT_FALSE(w->isReleasedWhenClosed());
    EXPECT_TRUE(FeedbackComposerWindow::owns(*w));
    FeedbackComposerWindow::openView()->setMessage("typed");

    FeedbackComposerWindow::present(FeedbackIntent::bug, samplePicture());
    EXPECT_EQ(FeedbackComposerWindow::openWindow(), w);
    EXPECT_EQ(FeedbackComposerWindow::openView()->message(), "typed");
    EXPECT_EQ(FeedbackComposerWindow::openView()->intent(), FeedbackIntent::idea);
    EXPECT_FALSE(FeedbackComposerWindow::openView()->screenshot());

    // One close: the title bar's, no second one inside the window.
    EXPECT_EQ(FeedbackComposerWindow::openView()->findByLabel("Close"), nullptr);
    w->performClose();
    EXPECT_TRUE(w->isClosed());
    EXPECT_FALSE(FeedbackComposerWindow::isOpen());
    EXPECT_FALSE(FeedbackComposerWindow::owns(*w));

    FeedbackComposerWindow::present(FeedbackIntent::bug, std::nullopt);
    ASSERT_TRUE(FeedbackComposerWindow::isOpen());
    EXPECT_NE(FeedbackComposerWindow::openWindow(), w);
    EXPECT_EQ(FeedbackComposerWindow::openView()->message(), "");
    EXPECT_EQ(FeedbackComposerWindow::openView()->intent(), FeedbackIntent::bug);
}

TEST_F(FeedbackComposerWindows, AReportOnItsWayIsDeliveredAfterTheWindowClosed) {
    FeedbackComposerWindow::present(FeedbackIntent::idea, std::nullopt);
    auto view = FeedbackComposerWindow::openView();
    view->setMessage("Late words");
    view->setContact("ada@example.com");
    view->submit();
    FeedbackComposerWindow::openWindow()->performClose();
    view.reset();
    platform::Clock::advance(0.1);
    EXPECT_FALSE(FeedbackComposerWindow::isOpen());
    answer("/report", 201, R"({"code":"FB-9"})");
    EXPECT_EQ(platform::Defaults::standard().getString(Feedback::rememberedContactKey), "ada@example.com");
}

TEST_F(FeedbackComposerWindows, TheFrontWindowRule) {
    struct Row {
        double width, height;
        int level;
        bool chosen;
    };
    const Row rows[] = {
        {279, 200, 0, false}, {280, 119, 0, false}, {280, 120, 0, true},
        {400, 300, 3, true},  {400, 300, 25, false},
    };
    for (const auto& row : rows) {
        auto w = plain(row.width, row.height, row.level);
        EXPECT_EQ(FeedbackBannerPanel::anchorWindow() == w, row.chosen)
            << row.width << "x" << row.height << " level " << row.level;
        w->close();
    }
    auto behind = plain(500, 400);
    auto banner = std::make_shared<FeedbackBannerNSPanel>(platform::Rect{0, 0, 528, 300},
                                                          platform::ui::style::borderless);
    banner->orderFront();
    windows_.push_back(banner);
    FeedbackComposerWindow::present(FeedbackIntent::idea, std::nullopt);
    auto chosen = FeedbackBannerPanel::anchorWindow();
    EXPECT_EQ(chosen, behind) << "neither the composer nor a banner is chosen; got "
                              << (chosen ? chosen->title() + " " + std::to_string(chosen->frame().width()) : "none");
}

TEST_F(FeedbackComposerWindows, TheMenuItemOpensTheComposerWithAPictureOfTheFrontWindow) {
    auto item = FeedbackMenu::item();
    EXPECT_EQ(item->title, "Send Feedback\u2026");
    EXPECT_EQ(item->keyEquivalent, "");
    EXPECT_EQ(FeedbackMenu::item("Tell us")->title, "Tell us");

    item->perform();
    ASSERT_TRUE(FeedbackComposerWindow::isOpen());
    EXPECT_FALSE(FeedbackComposerWindow::openView()->screenshot()) << "no window of the app to take";
    FeedbackComposerWindow::openWindow()->close();
    platform::Clock::advance(0.1);

    auto front = plain(600, 400);
    front->makeKeyAndOrderFront();
    item->perform();
    ASSERT_TRUE(FeedbackComposerWindow::isOpen());
    auto shot = FeedbackComposerWindow::openView()->screenshot();
    ASSERT_TRUE(shot);
    auto header = platform::image::readHeader(*shot);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->pixelWidth, 1200);
    EXPECT_TRUE(shows(*FeedbackComposerWindow::openView(), "Attach a snapshot of this screen"));
}

// ---- The pictures

class FeedbackComposerRenders : public FeedbackComposer {
protected:
    void render(View& view, const std::string& name) {
        std::filesystem::create_directories(kRenders);
        for (bool dark : {false, true}) {
            view.layoutSubtreeIfNeeded();
            auto shot = view.renderBitmap(2, dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
            ASSERT_TRUE(shot) << name;
            const std::string file = name + (dark ? "-dark.png" : "-light.png");
            EXPECT_TRUE(shot->writePNG((kRenders / file).string())) << file;
            EXPECT_EQ(shot->pixelWidth(), 920) << file;
            EXPECT_EQ(shot->pixelHeight(), 1160) << file;
            // Real content: many colours, not one fill.
            const auto px = shot->pixels();
            std::set<uint32_t> colours;
            for (int y = 0; y < px.height; y += 3)
                for (int x = 0; x < px.width; x += 3) {
                    auto c = px.at(x, y);
                    colours.insert(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
                }
            EXPECT_GT(colours.size(), 40u) << file;
        }
    }
    // Sends the composer's report and answers it.
    void sendAndAccept(FeedbackView& view, const std::string& code, bool pictureFails = false) {
        view.submit();
        if (view.screenshot() && view.attachScreenshot()) answer("/screenshot", pictureFails ? 500 : 201, R"({"id":"a"})");
        if (pictureFails) {
            platform::Clock::advance(1);
            answer("/screenshot", 500, "");
        }
        answer("/report", 201, "{\"code\":\"" + code + "\"}");
    }
};

TEST_F(FeedbackComposerRenders, TheComposerAndItsSuccessPage) {
    auto idea = composer(FeedbackIntent::idea);
    render(*idea, "composer-idea");

    auto bug = composer(FeedbackIntent::bug, samplePicture());
    bug->setMessage("The clock skips a minute when the Mac wakes from sleep.");
    bug->setContact("ada@example.com");
    bug->setAttachScreenshot(false);
    bug->submit();
    answer("/report", 503, "");
    bug->setAttachScreenshot(true);
    render(*bug, "composer-bug");

    auto praise = composer(FeedbackIntent::praise);
    render(*praise, "composer-praise");

    auto sending = composer(FeedbackIntent::idea);
    sending->setMessage("A dark mode for the clock panel.");
    sending->submit();
    render(*sending, "composer-sending");
    answer("/report", 201, R"({"code":"FB-0000-0001"})");

    auto sentBug = composer(FeedbackIntent::bug, samplePicture());
    sentBug->setMessage("It froze.");
    sentBug->setContact("ada@example.com");
    sendAndAccept(*sentBug, "FB-7K3Q-M2XD", true);
    ASSERT_TRUE(sentBug->screenshotNote());
    render(*sentBug, "success-bug");

    auto sentPraise = composer(FeedbackIntent::praise);
    sentPraise->setMessage("Lovely.");
    sendAndAccept(*sentPraise, "FB-4RTY-9PLE");
    render(*sentPraise, "success-praise");
}

} // namespace
