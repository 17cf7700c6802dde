// "--separator-selftest": the shipped catalogues pass all 73 checks, and a
// look drawn wrongly fails the check that measures it.
#include <gtest/gtest.h>

#include "Orvelline/curtain/SeparatorSelfTest.hpp"
#include "platform/graphics/Context.hpp"

using namespace orv;
using platform::Image;

namespace {

struct Outcome {
    int code = -1;
    std::vector<std::string> lines;
    int checks() const {
        int n = 0;
        for (const auto& l : lines) n += l.rfind("PASS ", 0) == 0 || l.rfind("FAIL ", 0) == 0;
        return n;
    }
    std::vector<std::string> failures() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind("FAIL ", 0) == 0) out.push_back(l);
        return out;
    }
};

Outcome runWith(SeparatorSelfTest::Rig rig) {
    Outcome o;
    rig.out = [&o](const std::string& line) { o.lines.push_back(line); };
    o.code = SeparatorSelfTest::run(rig);
    return o;
}

Image blank(platform::Size size) {
    return *Image::withHandler(size, false, [](platform::Context&, const platform::Rect&) { return true; });
}

// The image drawn one point to the right inside the same frame.
Image shifted(const Image& img) {
    Image out = *Image::withHandler(img.size(), false, [img](platform::Context& ctx, const platform::Rect& r) {
        ctx.drawImage(img, r.offsetBy(1, 0));
        return true;
    });
    out.setTemplate(img.isTemplate());
    return out;
}

} // namespace

TEST(SeparatorSelfTest, ShippedCataloguesPassEveryCheck) {
    Outcome o = runWith({});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.checks(), 73);
    EXPECT_TRUE(o.failures().empty()) << o.failures().front();
    ASSERT_GE(o.lines.size(), 2u);
    EXPECT_EQ(o.lines[o.lines.size() - 2], "");
    EXPECT_EQ(o.lines.back(), "ALL CHECKS PASSED");
    EXPECT_EQ(o.lines[5], "PASS Bar line: draws ink (14.5 normal, 9.3 always-hidden)");
    EXPECT_EQ(o.lines[6], "PASS Bar line: the always-hidden twin is LIGHTER than the main one, so the two sections "
                          "are never confusable");
    EXPECT_EQ(o.lines[29], "PASS negative control: an empty image measures as no ink (0.0)");
    EXPECT_EQ(o.lines[30], "PASS Invisible: draws NO ink in either state (0.0, 0.0)");
    EXPECT_EQ(o.lines[31], "PASS Invisible: keeps a real grab width (8pt)");
    EXPECT_EQ(o.lines[40], "PASS toggle 'Chevron' resolves SHUT");
}

TEST(SeparatorSelfTest, SabotagedLooksFailTheirOwnCheck) {
    using Swatch = SeparatorStyle::Swatch;
    struct Case {
        const char* what;
        std::function<void(SeparatorSelfTest::Rig&)> sabotage;
        std::string failing; // the start of the first failing line
        size_t count = 1;    // how many lines fail
    };
    const auto dividerMaker = SeparatorSelfTest::Rig{}.dividerImage;
    const auto toggleMaker = SeparatorSelfTest::Rig{}.toggleImage;
    Case cases[] = {
        {"an empty coda",
         [&](auto& rig) {
             rig.dividerImage = [=](const SeparatorStyle& s, bool ah, const std::string& d,
                                    const std::optional<Swatch>& sw) {
                 return s.id == "coda" ? blank({s.width, 18}) : dividerMaker(s, ah, d, sw);
             };
         },
         "FAIL Coda: draws ink (0.0 normal, 0.0 always-hidden)", 2},
        {"a double bar whose twin is as heavy as the main one",
         [&](auto& rig) {
             rig.dividerImage = [=](const SeparatorStyle& s, bool ah, const std::string& d,
                                    const std::optional<Swatch>& sw) {
                 return dividerMaker(s, s.id == "double" ? false : ah, d, sw);
             };
         },
         "FAIL Double bar: the always-hidden twin is LIGHTER"},
        {"an ellipsis drawn a point off when open",
         [&](auto& rig) {
             rig.toggleImage = [=](const ToggleStyle& t, bool shut, int stage, const std::optional<Swatch>& sw) {
                 auto img = toggleMaker(t, shut, stage, sw);
                 return t.id == "ellipsis" && !shut && img ? std::optional<Image>(shifted(*img)) : img;
             };
         },
         "FAIL negative control: a direction-less style is identical in both states"},
        {"a curtain marker drawn at the toggle's size",
         [&](auto& rig) {
             rig.toggleImage = [=](const ToggleStyle& t, bool shut, int stage, const std::optional<Swatch>& sw) {
                 return toggleMaker(t, shut, t.id == "curtain" && stage == 2 ? 1 : stage, sw);
             };
         },
         "FAIL two stages draw TWO carets (1)"},
        {"a colour that is thrown away",
         [&](auto& rig) {
             rig.dividerImage = [=](const SeparatorStyle& s, bool ah, const std::string& d,
                                    const std::optional<Swatch>&) {
                 return dividerMaker(s, ah, d, SeparatorStyle::swatches().front());
             };
         },
         "FAIL negative control: a COLORED divider is NOT a template", 2},
        {"a terse detail",
         [](auto& rig) { rig.styles[4].detail = "Two strokes."; },
         "FAIL every style explains itself in words"},
        {"a repeated name",
         [](auto& rig) { rig.styles[9].name = rig.styles[8].name; },
         "FAIL every style has a distinct name"},
    };
    for (const auto& c : cases) {
        SeparatorSelfTest::Rig rig;
        c.sabotage(rig);
        Outcome o = runWith(rig);
        EXPECT_EQ(o.code, 1) << c.what;
        auto failures = o.failures();
        ASSERT_EQ(failures.size(), c.count) << c.what << ": " << (failures.empty() ? "" : failures.back());
        EXPECT_EQ(failures[0].rfind(c.failing, 0), 0u) << c.what << ": " << failures[0];
        EXPECT_EQ(o.lines.back(), std::to_string(c.count) + " FAILURE(S)") << c.what;
    }
}

TEST(SeparatorSelfTest, WithoutTheInvisibleStyleOneLineStandsForItsTwo) {
    SeparatorSelfTest::Rig rig;
    rig.styles.pop_back();
    Outcome o = runWith(rig);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.checks(), 72);
    auto failures = o.failures();
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0], "FAIL every style has a distinct id");
    EXPECT_EQ(failures[1], "FAIL every style has a distinct name");
    EXPECT_EQ(failures[2], "FAIL the Invisible style exists");
    EXPECT_EQ(o.lines.back(), "3 FAILURE(S)");
}

TEST(SeparatorSelfTest, MeasurementsReadThePixels) {
    Image square = *Image::withHandler({4, 3}, false, [](platform::Context& ctx, const platform::Rect&) {
        ctx.setFillColor(platform::Color::black());
        ctx.fillRect({0, 0, 1, 3});   // columns 0-1
        ctx.fillRect({2.5, 0, 1, 3}); // columns 5-6
        return true;
    });
    EXPECT_DOUBLE_EQ(SeparatorSelfTest::inkAmount(square), 24);
    EXPECT_EQ(SeparatorSelfTest::footprint(square), 24);
    EXPECT_EQ(SeparatorSelfTest::blobCount(square), 2);
    // Even columns 0 and 6, even rows 0, 2, 4: 3 x (0 + 42) + 2 x (0 + 2 + 4).
    EXPECT_EQ(SeparatorSelfTest::positionSignature(square), 3 * 42 + 2 * 6);
    EXPECT_EQ(SeparatorSelfTest::positionSignature(std::nullopt), -1);
    EXPECT_EQ(SeparatorSelfTest::blobCount(std::nullopt), -1);
    EXPECT_EQ(SeparatorSelfTest::inkAmount(blank({8, 18})), 0);

    // A handler that reports failure yields no bitmap.
    Image failing = *Image::withHandler({4, 4}, false, [](platform::Context&, const platform::Rect&) { return false; });
    EXPECT_EQ(SeparatorSelfTest::inkAmount(failing), 0);
    EXPECT_EQ(SeparatorSelfTest::positionSignature(failing), -1);
}
