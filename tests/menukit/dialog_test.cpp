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

TEST(DialogResult, AbsentAndEmptyTextDiffer) {
    EXPECT_NE(QVDialogResult::confirmed(), QVDialogResult::confirmed(""));
    EXPECT_EQ(QVDialogResult::confirmed("a"), QVDialogResult::confirmed("a"));
    EXPECT_NE(QVDialogResult::confirmed("a"), QVDialogResult::alternate("a"));
}

} // namespace

namespace {
TEST_F(KitTest, DebugFieldFrame) {
    auto card = std::make_shared<orv::QVDialogCard>(orv::QVDialogContent("T", "m", "OK", std::string("Cancel"), false, false, QVDialogContent::Field("p", " || ")), [](QVDialogResult) {});
    card->setFrame(platform::Rect(0, 0, 440, card->heightFor(440)));
    card->layoutSubtreeIfNeeded();
    auto f = card->field();
    auto r = f->convertRectToWindow(f->bounds());
    printf("field frame %g %g %g %g; in card %g %g\n", f->frame().minX(), f->frame().minY(), f->frame().width(), f->frame().height(), r.minX(), r.minY());
}
}
