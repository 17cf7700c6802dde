// The previews and the galleries: the sample batteries, the battery strip
// with its symbol fallbacks and its blank plate, the readout strip, the
// galleries' rows narrowest first with the design in use marked, picks on
// press, reloads, hovering, separators, and the galleries drawn in light and
// dark at two widths (left in build-test/readout-renders).
#include <cmath>

#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryPresets.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "Orvelline/readouts/ComposerParts.hpp"
#include "Orvelline/readouts/DesignGallery.hpp"
#include "Orvelline/readouts/ItemPreview.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/panels/PanelsTestSupport.hpp"

using platform::Rect;
using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::View;
using BE = orv::BarElement;
using PS = orv::PowerState;

namespace {

// What the previews and galleries share: a window to show them in, and
// the stored designs and missing symbols put back.
class PreviewStage : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        paneltest::PanelsTest::SetUp();
        forget();
    }
    void TearDown() override {
        if (window) window->close();
        window.reset();
        forget();
        paneltest::PanelsTest::TearDown();
    }
    static void forget() {
        platform::symbols::clearMissing();
        for (const auto& key : {std::string(orv::CompositionStore::batteryKey), orv::Readouts::metrics().key,
                                orv::Readouts::weather().key})
            (void)platform::Defaults::standard().remove(key);
    }
    // The view alone in a key window at the screen's origin area.
    void show(const std::shared_ptr<View>& view) {
        window = platform::ui::Window::make({100, 100, view->frame().size.width, view->frame().size.height});
        view->setFrameOrigin({0, 0});
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
        window->contentView()->layoutSubtreeIfNeeded();
    }
    static platform::Point middle(const View& v) {
        const auto r = v.convertRectToScreen(v.bounds());
        return {r.midX(), r.midY()};
    }
    static std::string text(View& root, const std::string& id) {
        auto* t = root.findView<platform::ui::TextField>(id);
        return t ? t->displayedText().string() : "(none)";
    }
    static std::vector<orv::DesignGallery::GalleryRow*> rows(View& gallery) {
        std::vector<orv::DesignGallery::GalleryRow*> out;
        for (const auto& v : gallery.subviews())
            if (auto* r = dynamic_cast<orv::DesignGallery::GalleryRow*>(v.get())) out.push_back(r);
        return out;
    }
    static std::string name(View& row) { return dynamic_cast<platform::ui::TextField&>(*row.subviews()[0]).text(); }
    // Pictures to look at, and one reviewed reference.
    static void keep(View& view, const std::string& file, bool dark) {
        const std::string dir = std::string(ORV_BINARY_DIR) + "/readout-renders";
        ASSERT_TRUE(platform::fs::makeDirs(dir));
        auto back = std::make_shared<View>(Rect{{0, 0}, view.frame().size});
        back->layer().backgroundColor = platform::Color::windowBackground();
        back->setSubviews({view.shared_from_this()});
        const auto origin = view.frame().origin;
        view.setFrameOrigin({0, 0});
        auto bitmap = back->renderBitmap(2, dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
        view.removeFromSuperview();
        view.setFrameOrigin(origin);
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(bitmap->writePNG(dir + "/" + file + ".png"));
    }
    std::shared_ptr<platform::ui::Window> window;
};

class ItemPreview : public PreviewStage {};
class ReadoutPreview : public PreviewStage {};
class DesignGallery : public PreviewStage {};
class ReadoutGallery : public PreviewStage {};

TEST_F(ItemPreview, SamplesHaveOneReadingPerPowerState) {
    struct Case {
        PS state;
        int percent;
        bool charging, plugged, full;
        std::optional<int64_t> minutes;
    };
    const Case cases[] = {{PS::draining, 80, false, false, false, 142},
                          {PS::charging, 44, true, true, false, 142},
                          {PS::charged, 100, false, true, true, std::nullopt},
                          {PS::paused, 80, false, true, false, std::nullopt}};
    for (const auto& c : cases) {
        const auto mac = orv::ItemPreview::sample(c.state);
        EXPECT_EQ(mac.percent, c.percent);
        EXPECT_EQ(mac.isCharging, c.charging);
        EXPECT_EQ(mac.isPluggedIn, c.plugged);
        EXPECT_EQ(mac.isFullyCharged, c.full);
        EXPECT_EQ(mac.minutesRemaining, c.minutes);
        EXPECT_EQ(orv::BatteryMenubarConfig::state(mac), c.state);
    }
    EXPECT_EQ(orv::ItemPreview::sample(), orv::ItemPreview::sample(PS::draining));
}

TEST_F(ItemPreview, TheGlyphFallsBackThroughItsCandidatesAndANothingDesignSaysSo) {
    const orv::BatteryMenubarConfig::Config spec{{"battery.75percent", "battery.75"}, " 80%", true};
    const auto glyphOf = [](const platform::AttributedString& s) -> std::optional<platform::Image> {
        if (s.runs().empty() || !s.runs()[0].attributes.attachment) return std::nullopt;
        return s.runs()[0].attributes.attachment->image;
    };
    const auto drawn = [](const char* symbol) {
        auto image = *platform::symbols::symbol(symbol);
        image.setTemplate(true);
        return orv::TileView::tinted(image.withSize({22, 14}), platform::Color::label()).tiffRepresentation();
    };

    auto full = orv::ItemPreview::attributed(spec, 13);
    ASSERT_TRUE(glyphOf(full));
    EXPECT_EQ(glyphOf(full)->tiffRepresentation(), drawn("battery.75percent"));
    EXPECT_EQ(full.runs()[0].attributes.attachment->bounds, (Rect{0, -2, 22, 14}));
    ASSERT_EQ(full.runs().size(), 4u); // glyph, space, pause mark, text
    EXPECT_EQ(full.runs()[2].attributes.attachment->bounds, (Rect{0, 0, 8, 9}));
    EXPECT_EQ(full.runs()[3].text, " 80%");

    platform::symbols::markMissing("battery.75percent");
    auto next = orv::ItemPreview::attributed(spec, 13);
    ASSERT_TRUE(glyphOf(next));
    EXPECT_EQ(glyphOf(next)->tiffRepresentation(), drawn("battery.75"));

    platform::symbols::markMissing("battery.75");
    auto none = orv::ItemPreview::attributed(spec, 13);
    EXPECT_FALSE(glyphOf(none));
    EXPECT_EQ(none.string(), " \uFFFC 80%"); // the pause mark and the text remain

    // Resolving to no glyph and no text leaves a blank plate that says so.
    auto blank = orv::ItemPreview::strip(orv::ItemComposition(orv::BarElements{}), PS::draining, 190, 30);
    EXPECT_EQ(blank->frame(), (Rect{0, 0, 190, 30}));
    EXPECT_EQ(text(*blank, "preview.text"), "");
    auto* nothing = dynamic_cast<platform::ui::TextField*>(blank->subviews().back().get());
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->text(), "Nothing would show");
    EXPECT_EQ(nothing->frame(), (Rect{12, 8, 180, 14}));

    auto percent = orv::ItemPreview::strip(orv::ItemComposition({BE::percent}), PS::charging, 190, 30);
    EXPECT_EQ(percent->subviews().size(), 1u);
    EXPECT_EQ(text(*percent, "preview.text"), " 44%");
    const auto label = percent->findView("preview.text")->frame();
    EXPECT_EQ(label.maxX(), 190 - 12); // right-aligned, 12 points in
}

TEST_F(ReadoutPreview, OnlyAModuleWithAnIconSymbolDrawsOne) {
    const orv::ElementIDs ids{"icon", "cpu", "memory"};
    auto metrics = orv::ReadoutPreview::strip(orv::Readouts::metrics(), ids, 516, 32);
    auto* label = metrics->findView<platform::ui::TextField>("preview.text");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->displayedText().string(), orv::MetricsSample::render(ids)); // no icon
    EXPECT_EQ(label->frame(), (Rect{10, 7.5, 496, 17}));
    EXPECT_EQ(label->lineBreakMode(), platform::LineBreakMode::TruncateHead);

    auto weather = orv::ReadoutPreview::strip(orv::Readouts::weather(), {"icon", "temp"}, 300, 30);
    const auto shown = weather->findView<platform::ui::TextField>("preview.text")->displayedText();
    ASSERT_TRUE(shown.runs()[0].attributes.attachment);
    EXPECT_EQ(shown.runs()[0].attributes.attachment->bounds, (Rect{0, -2, 18, 14}));
    EXPECT_EQ(shown.runs().back().text, orv::WeatherSample::render({"icon", "temp"}));
}

TEST_F(ReadoutPreview, AStripTooNarrowForItsDesignGrowsSoTheSampleIsNeverCut) {
    const orv::ElementIDs all{"cpu", "memory", "download", "upload", "disk"};
    auto wide = orv::ReadoutPreview::strip(orv::Readouts::metrics(), all, 120, 30);
    auto* label = wide->findView<platform::ui::TextField>("preview.text");
    ASSERT_TRUE(label);
    auto probe = platform::ui::TextField::label(label->displayedText().string());
    probe->setFont(label->font());
    EXPECT_GE(label->frame().width(), std::ceil(probe->fittingSize().width));
    EXPECT_EQ(wide->frame().width(), label->frame().width() + 20);
    // One that fits keeps the width offered.
    EXPECT_EQ(orv::ReadoutPreview::strip(orv::Readouts::metrics(), {"cpu"}, 300, 30)->frame().width(), 300);
}

TEST_F(DesignGallery, RowsRunNarrowestFirstWithTheDesignInUseMarked) {
    const auto byWidth = orv::BatteryPresets::byWidth();
    const auto current = orv::BatteryPresets::preset(orv::BatteryPresets::defaultID)->composition;
    for (double w : {400.0, 520.0}) {
        SCOPED_TRACE(w);
        auto shown = std::make_shared<orv::DesignGallery>(w, current, [](const orv::ItemComposition&) {});
        auto& gallery = *shown;
        EXPECT_EQ(gallery.frame(), (Rect{0, 0, w, 9 * 54.0}));
        auto all = rows(gallery);
        ASSERT_EQ(all.size(), byWidth.size());
        const double strip = 0.34 * w - 12;
        for (size_t i = 0; i < all.size(); ++i) {
            auto& row = *all[i];
            EXPECT_EQ(row.frame(), (Rect{0, 9 * 54.0 - 54.0 * double(i + 1), w, 54}));
            EXPECT_EQ(name(row), byWidth[i].name);
            EXPECT_EQ(row.toolTip(), byWidth[i].note);
            EXPECT_EQ(row.isChosen, byWidth[i].id == orv::BatteryPresets::defaultID);
            EXPECT_EQ(row.isLast, i + 1 == all.size());
            EXPECT_EQ(row.findView("inUse") != nullptr, row.isChosen);
            EXPECT_EQ(text(row, "width"),
                      std::to_string(int(orv::BatteryPresets::width(byWidth[i].composition))) + "pt");
            EXPECT_EQ(row.findView("strip")->frame(), (Rect{w - strip - 14, 12, strip, 30}));
        }
        EXPECT_EQ(text(*all[0], "width"), "22pt");
        EXPECT_EQ(all[0]->findView("width")->frame().width(), w == 400 ? 24 : w - strip - 14 - (0.48 * w + 44) - 10);
        keep(gallery, "design-gallery-" + std::to_string(int(w)) + "-light", false);
        keep(gallery, "design-gallery-" + std::to_string(int(w)) + "-dark", true);
    }
    auto bitmap = orv::DesignGallery(400, current, {}).renderBitmap(2, platform::Appearance::aqua());
    ASSERT_TRUE(bitmap);
    orvtest::expectLooksLike(*bitmap, std::string(ORV_SOURCE_DIR) + "/tests/readouts/reference", "design-gallery-400",
                             std::string(ORV_BINARY_DIR) + "/readout-renders", "ORV_UPDATE_READOUT_REFERENCES");
}

TEST_F(DesignGallery, APressPicksAtOnceAndOnlyAReloadMarksTheRow) {
    std::vector<orv::ItemComposition> picked;
    const orv::ItemComposition unshipped({BE::label, BE::spacer, BE::percent});
    auto gallery = std::make_shared<orv::DesignGallery>(400, unshipped,
                                                        [&](const orv::ItemComposition& c) { picked.push_back(c); });
    show(gallery);
    for (auto* row : rows(*gallery)) EXPECT_FALSE(row->isChosen);

    auto* third = rows(*gallery)[2];
    const auto at = middle(*third);
    platform::ui::Application::shared().sendEvent(Event::mouse(EventType::LeftMouseDown, at));
    ASSERT_EQ(picked.size(), 1u); // on press, before the release
    EXPECT_EQ(picked[0], orv::BatteryPresets::byWidth()[2].composition);
    platform::ui::Application::shared().sendEvent(Event::mouse(EventType::LeftMouseUp, at));
    EXPECT_EQ(picked.size(), 1u);
    EXPECT_FALSE(third->isChosen);

    // A freed row's address may come back for its successor: a new row is
    // one whose predecessor is gone, or at another address.
    const std::weak_ptr<View> before = third->shared_from_this();
    gallery->reload(picked[0]);
    auto fresh = rows(*gallery);
    EXPECT_TRUE(before.expired() || fresh[2] != third) << "the row is built anew";
    EXPECT_TRUE(fresh[2]->isChosen);
    EXPECT_EQ(gallery->current(), picked[0]);
}

TEST_F(DesignGallery, HoverTintsOnlyAnUnchosenRowAndSeparatorsSkipTheLastAndChosen) {
    const auto current = orv::BatteryPresets::byWidth()[1].composition;
    auto gallery = std::make_shared<orv::DesignGallery>(400, current, [](const orv::ItemComposition&) {});
    show(gallery);
    auto all = rows(*gallery);
    // Bottom edge, middle: the separator line's place.
    const auto edge = [](View& row) {
        auto bitmap = row.renderBitmap(2, platform::Appearance::aqua());
        return bitmap->pixels().at(bitmap->pixelWidth() / 2, bitmap->pixelHeight() - 1)[3];
    };
    EXPECT_GT(edge(*all[0]), 0);
    EXPECT_EQ(edge(*all[1]), 0); // chosen
    EXPECT_EQ(edge(*all.back()), 0);

    const auto plain = all[0]->renderBitmap(2, platform::Appearance::aqua());
    platform::ui::Application::shared().sendEvent(Event::mouse(EventType::MouseMoved, middle(*all[0])));
    EXPECT_TRUE(all[0]->hovering);
    const auto lit = all[0]->renderBitmap(2, platform::Appearance::aqua());
    EXPECT_NE(plain->pixels().at(20, 20), lit->pixels().at(20, 20));
    platform::ui::Application::shared().sendEvent(Event::mouse(EventType::MouseMoved, middle(*all[1])));
    EXPECT_FALSE(all[0]->hovering);
    EXPECT_TRUE(all[1]->hovering);
    const auto chosen = all[1]->renderBitmap(2, platform::Appearance::aqua());
    all[1]->hovering = false;
    EXPECT_EQ(chosen->pixels().at(20, 20), all[1]->renderBitmap(2, platform::Appearance::aqua())->pixels().at(20, 20));
}

TEST_F(ReadoutGallery, TheStoredDesignIsMarkedAndAPressGivesItsIds) {
    const auto& metrics = orv::Readouts::metrics();
    orv::ReadoutStore::set(metrics, {"cpu", "memory"});
    std::vector<orv::ElementIDs> picked;
    auto gallery = std::make_shared<orv::ReadoutGallery>(metrics, 520,
                                                         [&](const orv::ElementIDs& ids) { picked.push_back(ids); });
    EXPECT_EQ(gallery->frame().size.height, 54.0 * double(metrics.presets.size()));
    const auto order = metrics.presetsByWidth();
    auto all = rows(*gallery);
    ASSERT_EQ(all.size(), order.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(name(*all[i]), order[i].name);
        EXPECT_EQ(all[i]->isChosen, order[i].id == "cpu-mem");
        EXPECT_EQ(text(*all[i], "width"), std::to_string(metrics.width(order[i].ids)) + "pt");
    }
    show(gallery);
    platform::ui::Application::shared().sendEvent(Event::mouse(EventType::LeftMouseDown, middle(*all[0])));
    EXPECT_EQ(picked, std::vector<orv::ElementIDs>{order[0].ids});

    orv::ReadoutStore::set(metrics, order[0].ids);
    gallery->reload();
    EXPECT_TRUE(rows(*gallery)[0]->isChosen);
    EXPECT_EQ(gallery->current(), order[0].ids);

    for (const auto& module : orv::Readouts::all())
        for (double w : {400.0, 520.0}) {
            auto drawn = std::make_shared<orv::ReadoutGallery>(module, w, nullptr);
            const std::string base =
                "readout-gallery-" + platform::intl::asciiLower(module.name) + "-" + std::to_string(int(w));
            keep(*drawn, base + "-light", false);
            keep(*drawn, base + "-dark", true);
        }
}

} // namespace
