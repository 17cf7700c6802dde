// The Combined pane: where the chips go, moves refused at the ends, changes
// with a carried value out of range, the separator and section switches,
// the "(off)" chip and the bar preview's caption.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/readouts/CombinedStyle.hpp"
#include "Orvelline/settings/panes/CombinedPreview.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/weather/WeatherMirror.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/settings/SettingsTestSupport.hpp"

using orv::CombinedSegment;
using orv::CombinedStyle;
using orv::SettingsWindowController;
using Pane = SettingsWindowController::Pane;
namespace ui = platform::ui;
namespace MKB = orv::MenuKitBridge;
namespace ChipLayout = orv::CombinedChipLayout;

namespace {

TEST(CombinedChipLayout, ChipsWrapWithTheirSeparatorAndAWideChipStaysPut) {
    const std::vector<double> widths{60, 70, 84};
    const auto narrow = ChipLayout::lay(widths, 28, 200, 400);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(narrow[0].chip, (platform::Rect{28, 400, 60, 22}));
    EXPECT_EQ(narrow[0].separator, (platform::Rect{92, 403, 12, 16}));
    EXPECT_EQ(narrow[1].chip.minX(), 108);
    EXPECT_EQ(narrow[1].chip.minY(), 400);
    EXPECT_TRUE(narrow[1].separator);
    EXPECT_EQ(narrow[2].chip, (platform::Rect{28, 370, 84, 22}));
    EXPECT_FALSE(narrow[2].separator);

    const auto wide = ChipLayout::lay(widths, 28, 900, 400);
    for (const auto& p : wide) EXPECT_EQ(p.chip.minY(), 400);

    const auto alone = ChipLayout::lay({500}, 28, 200, 400);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].chip, (platform::Rect{28, 400, 500, 22}));
    // A first chip too wide for the row is not wrapped; the next one is.
    const auto first = ChipLayout::lay({500, 40}, 28, 200, 400);
    EXPECT_EQ(first[0].chip.minY(), 400);
    EXPECT_EQ(first[1].chip, (platform::Rect{28, 370, 40, 22}));
    EXPECT_TRUE(ChipLayout::lay({}, 28, 200, 400).empty());
}

class CombinedPane : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        controller().resetForTests();
        orv::OrvellineDefaults::registerAtlas();
        saved_ = orv::SettingsBridge::syncCombined;
        orv::SettingsBridge::syncCombined = [this] { ++syncs; };
        orv::WeatherMirror::resetForTests();
    }
    void TearDown() override {
        controller().resetForTests();
        orv::SettingsBridge::syncCombined = saved_;
        for (const char* key : {CombinedStyle::key, orv::CombinedSections::key, "combinedEnabled"})
            platform::Defaults::standard().remove(key);
        SettingsKitTest::TearDown();
    }
    static SettingsWindowController& controller() { return SettingsWindowController::shared(); }
    static ui::MenuItem tagged(int tag) {
        ui::MenuItem item;
        item.tag = tag;
        return item;
    }
    static bool styleStored() { return platform::Defaults::standard().get(CombinedStyle::key).has_value(); }
    static std::vector<std::string> chipTitles() {
        std::vector<std::string> out;
        for (auto* host : orvtest::allViewsOf<MKB::MKMenuHost>(*controller().container))
            if (auto* b = dynamic_cast<ui::Button*>(host->superview())) out.push_back(b->title());
        return out;
    }
    static MKB::MKMenuHost* menuNamed(const std::string& name) {
        for (auto* host : orvtest::allViewsOf<MKB::MKMenuHost>(*controller().container))
            if (host->field && host->field->menu() && host->field->menu()->accessibilityLabel() == name) return host;
        return nullptr;
    }
    static orv::CombinedBarPreview* preview() {
        auto all = orvtest::allViewsOf<orv::CombinedBarPreview>(*controller().container);
        return all.empty() ? nullptr : all.front();
    }

    int syncs = 0;

private:
    std::function<void()> saved_;
};

TEST_F(CombinedPane, MovesAtTheEndsAreDisabledAndRefused) {
    controller().show(Pane::combined);
    EXPECT_EQ(chipTitles(), (std::vector<std::string>{"Time", "Weather", "Battery"}));
    auto disabled = [](MKB::MKMenuHost* host, const std::string& title) {
        for (const auto& section : host->field->menu()->sections)
            for (const auto& action : section.actions)
                if (action.title == title) return action.disabled;
        ADD_FAILURE() << "no " << title;
        return false;
    };
    auto* time = menuNamed("Time: move, format, or switch off");
    auto* battery = menuNamed("Battery: move, format, or switch off");
    ASSERT_TRUE(time && battery);
    EXPECT_TRUE(disabled(time, "Move left"));
    EXPECT_FALSE(disabled(time, "Move right"));
    EXPECT_TRUE(disabled(battery, "Move right"));

    const uint64_t renders = controller().renderCount;
    for (int tag : {0, 21, 30, 31, -1}) controller().moveCombinedSegment(tagged(tag));
    EXPECT_FALSE(styleStored());
    EXPECT_EQ(syncs, 0);
    EXPECT_EQ(controller().renderCount, renders);

    controller().moveCombinedSegment(tagged(11)); // the middle chip to the right
    EXPECT_EQ(CombinedStyle::load().order,
              (std::vector<CombinedSegment>{CombinedSegment::time, CombinedSegment::battery, CombinedSegment::weather}));
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(controller().current, Pane::combined);
    EXPECT_EQ(chipTitles(), (std::vector<std::string>{"Time", "Battery", "Weather"}));
}

TEST_F(CombinedPane, AnOutOfRangeTagSavesNothing) {
    controller().show(Pane::combined);
    controller().setWeatherFormat(tagged(2));
    controller().setBatteryFormat(tagged(3));
    controller().setBatteryFormat(tagged(-1));
    EXPECT_FALSE(styleStored());
    EXPECT_EQ(syncs, 0);
    controller().setBatteryFormat(tagged(2));
    EXPECT_EQ(CombinedStyle::load().battery, orv::BatterySegmentFormat::percentTime);
    EXPECT_EQ(syncs, 1);
}

TEST_F(CombinedPane, TheSpaceSeparatorShowsAnOpenBoxBetweenTheChips) {
    controller().show(Pane::combined);
    MKB::MKPopUp* separator = nullptr;
    for (auto* p : orvtest::allViewsOf<MKB::MKPopUp>(*controller().container))
        if (p->model->label == "Separator between the pieces") separator = p;
    ASSERT_TRUE(separator);
    EXPECT_EQ(separator->titleOfSelectedItem(), "Middle dot  \u00B7");
    separator->selectItem("Space only");
    controller().pickCombinedSeparator(*separator);
    EXPECT_EQ(CombinedStyle::load().separator, orv::CombinedSeparator::space);
    int boxes = 0;
    for (auto* t : orvtest::allViewsOf<ui::TextField>(*controller().container)) boxes += t->text() == "\u2423";
    EXPECT_EQ(boxes, 2);
}

TEST_F(CombinedPane, ASectionSwitchUpdatesThePreviewAtOnceAndTheChipAtTheNextRender) {
    orv::WeatherReading reading;
    reading.tempF = 71;
    orv::WeatherMirror::publish(reading);
    controller().show(Pane::combined);
    auto* bar = preview();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->caption);
    const std::string before = bar->text.string();
    EXPECT_NE(before.find("71"), std::string::npos) << before;
    orv::ActionSwitch* weather = nullptr;
    for (auto* s : orvtest::allViewsOf<orv::ActionSwitch>(*controller().container))
        if (s->accessibilityLabel() == "Weather") weather = s;
    ASSERT_TRUE(weather);
    const uint64_t renders = controller().renderCount;
    weather->performClick();
    EXPECT_FALSE(orv::CombinedSections::load().weather);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(controller().renderCount, renders);
    EXPECT_EQ(bar->text.string().find("71"), std::string::npos) << bar->text.string();
    EXPECT_EQ(chipTitles()[1], "Weather");
    controller().renderPane();
    EXPECT_EQ(chipTitles()[1], "Weather (off)");
    auto* host = menuNamed("Weather: move, format, or switch off");
    ASSERT_TRUE(host);
    EXPECT_EQ(host->field->menu()->sections.back().actions.front().title, "Switch Weather on");
}

TEST_F(CombinedPane, WithoutAReadingThePreviewSaysWhenTheTemperatureComes) {
    orv::CombinedBarPreview bar;
    EXPECT_EQ(bar.caption, std::string(orv::CombinedBarPreview::noReadingCaption));
    orv::CombinedSections off;
    off.weather = false;
    off.save();
    bar.refresh();
    EXPECT_FALSE(bar.caption);
}

// The line's last piece stands clear of the strip's right end, as an item
// stands clear of the next one in the bar.
TEST_F(CombinedPane, ThePreviewsLastPieceStandsClearOfTheStripsEnd) {
    orv::CombinedBarPreview bar(platform::Rect{0, 0, 320, orv::CombinedBarPreview::totalHeight});
    platform::TextAttributes look;
    look.font = platform::Font::system(13);
    look.color = platform::Color::black();
    bar.text = platform::AttributedString("5:33PM \u00B7 49\u00B0 \u00B7 76%", look);
    bar.caption.reset();
    const auto bitmap = bar.renderBitmap(2, platform::Appearance::aqua());
    ASSERT_TRUE(bitmap);
    const auto px = bitmap->pixels();
    int rightmost = -1;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const auto c = px.at(x, y);
            if (c[3] > 200 && c[0] + c[1] + c[2] < 200) rightmost = std::max(rightmost, x);
        }
    ASSERT_GT(rightmost, 0) << "the text is drawn";
    EXPECT_GE(px.width - 1 - rightmost, 2 * 12) << "the text's last pixel stands 12 points or more from the end";
}

TEST_F(CombinedPane, EditTheTimeFormatOpensTheClockPane) {
    controller().show(Pane::combined);
    auto* time = menuNamed("Time: move, format, or switch off");
    ASSERT_TRUE(time);
    for (const auto& section : time->field->menu()->sections)
        for (const auto& action : section.actions)
            if (action.title == "Edit the time format\u2026") action.action();
    EXPECT_EQ(controller().current, Pane::clock);
    controller().livePreviews.clear();
}

} // namespace
