// The device overview pane: its hero, the name field, the swatches, the
// layout and condition choices, the meters, and the renderer's files.
#include <gtest/gtest.h>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/readouts/DeviceOverviewView.hpp"
#include "Orvelline/readouts/MacNameLook.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/ui/ColorPanel.hpp"
#include "platform/ui/PopUpButton.hpp"
#include "platform/ui/SegmentedControl.hpp"
#include "tests/panels/PanelsTestSupport.hpp"

using namespace orv;
namespace look = orv::MacNameLook;
using platform::Color;
using platform::RGBA;
using platform::ui::View;

namespace {

const std::string kName = "Kelvaro\u2019s Mac Studio";

class DeviceOverviewTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        paneltest::PanelsTest::SetUp();
        SettingsBridge::syncBattery = [this] { ++syncs; };
    }
    void TearDown() override {
        SettingsBridge::syncBattery = nullptr;
        auto& panel = platform::ui::ColorPanel::shared();
        panel.close();
        panel.action = nullptr;
        for (const char* key : {look::styleKey, look::colorKey, look::hexKey, look::whenKey, look::textKey})
            (void)platform::Defaults::standard().remove(key);
        paneltest::PanelsTest::TearDown();
    }
    // Facts whose memory meter stands at `memory` and storage meter at `storage`.
    static DeviceFacts facts(double memory = 0.5, double storage = 0.25, int viewers = 0) {
        DeviceFacts f;
        f.model = "Mac Studio";
        f.memoryTotal = uint64_t(1) << 40;
        f.memoryUsed = uint64_t(memory * double(f.memoryTotal));
        f.storageTotal = 1'000'000'000'000;
        f.storageFree = int64_t((1 - storage) * 1e12);
        f.macOS = "macOS 26.1";
        f.cores = "10 (4 + 6)";
        f.ombrelViewers = viewers;
        return f;
    }
    static std::shared_ptr<DeviceOverviewView> pane(const DeviceFacts& f = facts(), bool hero = true) {
        return std::make_shared<DeviceOverviewView>(300, f, hero, kName);
    }
    static std::vector<bool> selection(const DeviceOverviewView& v) {
        std::vector<bool> out;
        for (const auto& s : v.swatchViews()) out.push_back(s->selected);
        return out;
    }
    static RGBA light(const Color& c) { return *c.resolve(platform::Appearance::aqua()); }
    static RGBA fillColour(const View& fill) { return light(*fill.layer().backgroundColor); }
    static std::string text(View& root, const std::string& id) {
        auto* v = root.findView<platform::ui::TextField>(id);
        return v ? v->text() : "(none)";
    }
    int syncs = 0;
};

TEST_F(DeviceOverviewTest, TheHeroGrowsForTheViewerPillAndCanBeLeftOut) {
    auto plain = pane();
    EXPECT_EQ(plain->findView("hero")->frame().size.height, 78);
    EXPECT_FALSE(plain->findView("ombrelPill"));
    EXPECT_EQ(text(*plain, "deviceName"), kName);
    EXPECT_EQ(plain->heroGlyph()->image()->accessibilityDescription(), "Mac Studio");

    auto live = pane(facts(0.5, 0.25, 1));
    EXPECT_EQ(live->findView("hero")->frame().size.height, 100);
    ASSERT_TRUE(live->findView("ombrelPill"));
    EXPECT_EQ(live->findView("ombrelPill")->accessibilityLabel(), "Live through Ombrel \u00b7 1 viewer");
    EXPECT_EQ(live->frame().size.height, plain->frame().size.height + 22);

    auto bare = pane(facts(), false);
    EXPECT_FALSE(bare->findView("hero"));
    const View* stack = bare->findView("overviewStack");
    ASSERT_EQ(stack->subviews().size(), 12u)
        << "divider, header, preview, name, colour, choices, divider, header, 2 meters, 2 facts";
    EXPECT_EQ(stack->subviews().front()->frame().maxY(), stack->frame().size.height) << "no top pad without the hero";
    EXPECT_EQ(bare->frame().size, stack->frame().size);
    EXPECT_FALSE(bare->findView("fact-Cores") == nullptr);
}

TEST_F(DeviceOverviewTest, TypingTheComputersOwnNameOrNothingClearsTheCustomText) {
    auto v = pane();
    auto* field = v->nameField();
    EXPECT_EQ(field->text(), kName);
    EXPECT_EQ(field->placeholder(), kName);
    const struct {
        const char* typed;
        std::optional<std::string> stored;
    } cases[] = {{" Studio B ", "Studio B"}, {"  Kelvaro\u2019s Mac Studio\t", std::nullopt},
                 {"Den", "Den"},            {"", std::nullopt},
                 {"Kelvaro\u2019s Mac Studio", std::nullopt}};
    int expectedSyncs = 0;
    for (const auto& c : cases) {
        field->setText(c.typed);
        v->controlTextDidChange(*field);
        EXPECT_EQ(platform::Defaults::standard().getString(look::textKey), c.stored) << '"' << c.typed << '"';
        EXPECT_EQ(text(*v, "deviceName"), c.stored.value_or(kName));
        EXPECT_EQ(syncs, ++expectedSyncs);
    }
    field->setText("Den");
    v->nameCommitted();
    EXPECT_EQ(platform::Defaults::standard().getString(look::textKey), "Den");
    EXPECT_EQ(v->previewLight()->image()->accessibilityDescription(), "Den") << "the previews follow";
}

TEST_F(DeviceOverviewTest, TheStoredColourSelectsItsSwatch) {
    EXPECT_EQ(selection(*pane()), (std::vector<bool>{true, false, false, false, false, false, false, false}));
    look::setHex(look::palette()[2]);
    EXPECT_EQ(selection(*pane()), (std::vector<bool>{false, false, false, true, false, false, false, false}));
    look::setHex(Color::srgb(0.1, 0.2, 0.3));
    auto custom = pane();
    EXPECT_EQ(selection(*custom), (std::vector<bool>{false, false, false, false, false, false, false, true}));
    EXPECT_EQ(look::hexString(*custom->swatchViews().back()->custom), "#1A334D");
    EXPECT_EQ(custom->swatchViews().size(), 8u);
}

TEST_F(DeviceOverviewTest, SwatchesStoreTheirColourAndRetintTheQuietMeters) {
    auto v = pane(facts(0.5, 0.85));
    const auto& swatches = v->swatchViews();
    ASSERT_EQ(v->meterFills().size(), 2u);
    const auto& [memoryFill, memoryFraction] = v->meterFills()[0];
    const auto& [storageFill, storageFraction] = v->meterFills()[1];
    const RGBA orange = light(Color::systemOrange());
    EXPECT_EQ(fillColour(*storageFill), orange);

    swatches[5]->performClick(); // blue
    EXPECT_EQ(platform::Defaults::standard().getString(look::hexKey), "#1E7BE0");
    EXPECT_EQ(selection(*v), (std::vector<bool>{false, false, false, false, false, true, false, false}));
    EXPECT_EQ(fillColour(*memoryFill), light(look::solved(look::palette()[4], false)));
    EXPECT_EQ(fillColour(*storageFill), orange) << "a warning fill keeps its colour";
    EXPECT_EQ(light(v->heroName()->textColor()), light(look::solved(look::palette()[4], false))) << "the hero follows";
    EXPECT_EQ(syncs, 1);

    swatches[0]->performClick(); // automatic
    EXPECT_FALSE(platform::Defaults::standard().get(look::hexKey));
    EXPECT_EQ(selection(*v)[0], true);
    EXPECT_EQ(fillColour(*memoryFill), light(look::autoTint(kName)));

    swatches[7]->performClick(); // custom: the colour panel
    auto& panel = platform::ui::ColorPanel::shared();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.title(), "Mac name color");
    EXPECT_FALSE(panel.showsAlpha);
    EXPECT_TRUE(look::sameColor(panel.color(), look::base(kName)));
    const int before = syncs;
    panel.pick(Color::srgb(1, 0.5, 0));
    EXPECT_EQ(platform::Defaults::standard().getString(look::hexKey), "#FF8000");
    EXPECT_EQ(syncs, before + 1);
}

TEST_F(DeviceOverviewTest, TheChoicesStoreTheirRawValues) {
    auto v = pane();
    EXPECT_EQ(v->layoutControl()->selectedSegment(), 0);
    EXPECT_EQ(v->whenPopUp()->itemTitles(), (std::vector<std::string>{"Through Ombrel", "Always", "Off"}));
    EXPECT_EQ(v->whenPopUp()->titleOfSelectedItem(), "Through Ombrel");
    const double stackedWidth = v->previewLight()->image()->size().width;

    v->layoutControl()->pressSegment(1);
    EXPECT_EQ(platform::Defaults::standard().getString(look::styleKey), "line");
    EXPECT_GT(v->previewLight()->image()->size().width, stackedWidth) << "the previews redraw in one line";
    v->whenPopUp()->selectItem(1);
    v->whenPicked();
    EXPECT_EQ(platform::Defaults::standard().getString(look::whenKey), "always");
    EXPECT_EQ(syncs, 2);

    auto again = pane();
    EXPECT_EQ(again->layoutControl()->selectedSegment(), 1);
    EXPECT_EQ(again->whenPopUp()->titleOfSelectedItem(), "Always");
}

TEST_F(DeviceOverviewTest, MetersFillByTheirShare) {
    const struct {
        double fraction;
        std::optional<Color> colour; // none: the name's tint
        const char* percent;
    } cases[] = {{0.5, std::nullopt, "50%"},         {0.85, Color::systemOrange(), "85%"},
                 {0.95, Color::systemRed(), "95%"}, {1.2, Color::systemRed(), "120%"},
                 {0, std::nullopt, "0%"}};
    for (const auto& c : cases) {
        auto v = pane(facts(c.fraction));
        const auto& [fill, clamped] = v->meterFills()[0];
        const double track = fill->superview()->frame().size.width;
        EXPECT_EQ(fillColour(*fill), light(c.colour.value_or(look::tint(kName)))) << c.fraction;
        EXPECT_NEAR(fill->frame().size.width, std::max(std::min(c.fraction, 1.0) * track, 5.0), 1e-6) << c.fraction;
        EXPECT_NEAR(clamped, std::min(c.fraction, 1.0), 1e-9);
        const std::string value = text(*v, "meter-Memory in use");
        EXPECT_EQ(value.substr(value.rfind(' ') + 1), c.percent) << value;
    }
    auto storage = pane(facts(0.5, 0.25));
    EXPECT_EQ(text(*storage, "meter-Storage"), "750 GB free \u00b7 25% used");
}

TEST_F(DeviceOverviewTest, TheRendererWritesBothFilesOrFails) {
    const std::string folder = platform::fs::join(orvtest::scratchRoot(), "new/shots");
    EXPECT_EQ(DeviceOverviewView::shot(folder), 0);
    for (const char* look : {"light", "dark"}) {
        const auto image = platform::Image::readPNG(folder + "/device-overview-" + look + ".png");
        ASSERT_TRUE(image) << look;
        EXPECT_EQ(image->size().width, 600) << "drawn at twice the pane's width";
    }
    const std::string file = platform::fs::join(orvtest::scratchRoot(), "plain");
    ASSERT_TRUE(platform::fs::writeAtomic(file, "plain"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(DeviceOverviewView::shot(file + "/shots"), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not write " + file + "/shots/device-overview-light.png: "), std::string::npos) << said;
    EXPECT_NE(said.find("device-overview-dark.png: "), std::string::npos) << said;
}

} // namespace
