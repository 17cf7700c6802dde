// The readout composer: built without being shown it reads and never
// writes; shown, its chips stand in one row, the keys move and remove with
// the focus following, the Add menu appends even a copy, the default design
// comes back, each edit is stored and the right item re-synced, and it opens
// as a sheet or a panel and closes on Escape like Done.
#include <gtest/gtest.h>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/readouts/ElementChip.hpp"
#include "Orvelline/readouts/ReadoutComposer.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/panels/PanelsTestSupport.hpp"

using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::View;
namespace keys = platform::ui::keycode;

namespace {

constexpr uint64_t kComposerCommand = platform::ui::modifier::command;

class ReadoutComposer : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        paneltest::PanelsTest::SetUp();
        orv::QVPopupPresenter::shared().resetForTests();
        forgetDesigns();
        orv::SettingsBridge::syncMetrics = [this] { ++metricsSyncs; };
        orv::SettingsBridge::syncWeather = [this] { ++weatherSyncs; };
        composer = std::make_unique<orv::ReadoutComposer>();
    }
    void TearDown() override {
        composer.reset();
        orv::QVPopupPresenter::shared().resetForTests();
        orv::SettingsBridge::syncMetrics = nullptr;
        orv::SettingsBridge::syncWeather = nullptr;
        forgetDesigns();
        paneltest::PanelsTest::TearDown();
    }
    static void forgetDesigns() {
        for (const auto& m : orv::Readouts::all()) orv::ReadoutStore::clear(m);
    }
    static const orv::ReadoutModule& metrics() { return orv::Readouts::metrics(); }
    void open(const orv::ElementIDs& stored, platform::ui::Window* over = nullptr) {
        orv::ReadoutStore::set(metrics(), stored);
        composer->show(metrics(), over, [this] { ++changes; });
    }
    platform::ui::Window& panel() const { return *composer->window(); }
    std::vector<orv::ElementChip*> chips() const {
        std::vector<orv::ElementChip*> out;
        for (const auto& v : panel().contentView()->subviews())
            if (auto* c = dynamic_cast<orv::ElementChip*>(v.get())) out.push_back(c);
        return out;
    }
    std::string focused() const {
        auto* chip = dynamic_cast<orv::ElementChip*>(panel().firstResponder());
        return chip ? chip->focusKey : "(no chip)";
    }
    static void key(int code, uint64_t mods = 0) {
        platform::ui::Application::shared().sendEvent(Event::key(EventType::KeyDown, code, "", nullptr, mods));
    }
    static std::optional<platform::Value> stored() { return platform::Defaults::standard().get(metrics().key); }

    std::unique_ptr<orv::ReadoutComposer> composer;
    int metricsSyncs = 0;
    int weatherSyncs = 0;
    int changes = 0;
};

TEST_F(ReadoutComposer, BuiltWithoutShowingItOpensOnDoneAndWritesNothing) {
    orv::ReadoutStore::set(metrics(), {"disk", "no-such", "cpu"});
    const auto before = stored();
    ASSERT_TRUE(before);
    auto* first = composer->initialResponderForSelfTest(metrics());
    auto* done = dynamic_cast<platform::ui::Button*>(first);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->title(), "Done");
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(stored() == before);
    EXPECT_EQ(stored()->describe(), before->describe());
    EXPECT_EQ(metricsSyncs, 0);
    EXPECT_EQ(composer->ids(), (orv::ElementIDs{"disk", "cpu"})); // the store cleans on reading
}

TEST_F(ReadoutComposer, ChipsStandInOneRowWithAddAfterTheLast) {
    open({"cpu", "memory", "netdown"});
    EXPECT_EQ(panel().title(), "Edit the metrics item");
    EXPECT_EQ(panel().contentView()->frame().size, (platform::Size{560, 250}));
    std::vector<std::string> texts;
    panel().contentView()->visit([&](View& v) {
        if (auto* t = dynamic_cast<platform::ui::TextField*>(&v)) texts.push_back(t->text());
        return true;
    });
    EXPECT_EQ(texts.front(), "What the metrics item prints");
    auto row = chips();
    ASSERT_EQ(row.size(), 3u);
    double x = 22;
    for (size_t i = 0; i < row.size(); ++i) {
        EXPECT_EQ(row[i]->frame().origin, (platform::Point{x, 92}));
        EXPECT_EQ(row[i]->focusKey, "#" + std::to_string(i));
        EXPECT_EQ(row[i]->title(), metrics().spec(orv::ElementIDs{"cpu", "memory", "netdown"}[i])->title);
        x = row[i]->frame().maxX() + 8;
    }
    EXPECT_EQ(panel().contentView()->findView("add")->frame(), (platform::Rect{x, 92, 108, 26}));
    EXPECT_EQ(panel().contentView()->findView("strip")->frame(), (platform::Rect{22, 136, 516, 32}));
    EXPECT_FALSE(dynamic_cast<orv::ElementChip*>(panel().firstResponder()));
    const std::string dir = std::string(ORV_BINARY_DIR) + "/readout-renders";
    ASSERT_TRUE(platform::fs::makeDirs(dir));
    EXPECT_TRUE(panel().writePNG(dir + "/readout-composer-metrics.png"));
}

TEST_F(ReadoutComposer, KeysMoveAndRemoveWithTheFocusFollowing) {
    open({"cpu", "memory", "netdown"});
    ASSERT_TRUE(panel().makeFirstResponder(chips()[0]));
    key(keys::rightArrow, kComposerCommand);
    EXPECT_EQ(orv::ReadoutStore::ids(metrics()), (orv::ElementIDs{"memory", "cpu", "netdown"}));
    EXPECT_EQ(focused(), "#1");
    EXPECT_EQ(metricsSyncs, 1);
    EXPECT_EQ(changes, 1);

    ASSERT_TRUE(panel().makeFirstResponder(chips()[0]));
    key(keys::leftArrow, kComposerCommand); // the first cannot go left
    ASSERT_TRUE(panel().makeFirstResponder(chips()[2]));
    key(keys::rightArrow, kComposerCommand); // nor the last right
    EXPECT_EQ(metricsSyncs, 1);

    key(keys::deleteBackward);
    EXPECT_EQ(orv::ReadoutStore::ids(metrics()), (orv::ElementIDs{"memory", "cpu"}));
    EXPECT_EQ(focused(), "#1");
    key(keys::deleteBackward);
    EXPECT_EQ(focused(), "#0");
    key(keys::deleteBackward); // the only one stays
    EXPECT_EQ(orv::ReadoutStore::ids(metrics()), orv::ElementIDs{"memory"});
    EXPECT_EQ(metricsSyncs, 3);
    const auto haptics = paneltest::logLines(platform::fs::join(platform::fs::simmacRoot(), "log/haptics.log"));
    EXPECT_EQ(haptics.size(), 3u); // two ends and the only chip
    EXPECT_EQ(weatherSyncs, 0);
}

TEST_F(ReadoutComposer, AddingACopyPrintsItTwiceAndTheDefaultComesBack) {
    open({"cpu", "memory", "netdown"});
    auto* add = dynamic_cast<orv::MenuKitBridge::MKMenuHost*>(panel().contentView()->findView("add"));
    ASSERT_TRUE(add);
    const auto at = add->convertRectToScreen(add->bounds());
    auto& app = platform::ui::Application::shared();
    app.sendEvent(Event::mouse(EventType::LeftMouseDown, {at.midX(), at.midY()}));
    app.sendEvent(Event::mouse(EventType::LeftMouseUp, {at.midX(), at.midY()}));
    ASSERT_TRUE(add->field->menu()->isOpen());
    key(keys::downArrow); // Processor: …
    key(keys::returnKey);
    EXPECT_EQ(orv::ReadoutStore::ids(metrics()), (orv::ElementIDs{"cpu", "memory", "netdown", "cpu"}));
    EXPECT_EQ(chips().size(), 4u);
    const std::string bar = orv::MetricsSample::render(orv::ReadoutStore::ids(metrics()));
    EXPECT_NE(bar.find("C "), bar.rfind("C ")) << bar;
    EXPECT_EQ(metricsSyncs, 1);

    platform::ui::MenuItem bare("Add");
    composer->addElement(bare);
    EXPECT_EQ(metricsSyncs, 1);

    dynamic_cast<platform::ui::Button*>(panel().contentView()->findView("reset"))->performClick();
    EXPECT_EQ(orv::ReadoutStore::ids(metrics()), (orv::ElementIDs{"cpu", "memory", "netdown"}));
    EXPECT_EQ(metricsSyncs, 2);

    // The weather module re-syncs the weather item instead.
    composer->show(orv::Readouts::weather(), nullptr, {});
    EXPECT_EQ(panel().title(), "Edit the weather item");
    composer->resetToDefault();
    EXPECT_EQ(weatherSyncs, 1);
    EXPECT_EQ(metricsSyncs, 2);
}

TEST_F(ReadoutComposer, OpensAsASheetOverAVisibleWindowAndEscapeClosesLikeDone) {
    auto settings = platform::ui::Window::make({100, 100, 700, 600});
    settings->makeKeyAndOrderFront();
    open({"cpu"}, settings.get());
    EXPECT_EQ(settings->attachedSheet(), composer->window());
    key(keys::escape);
    EXPECT_FALSE(settings->attachedSheet());
    EXPECT_FALSE(panel().isVisible());

    settings->orderOut();
    open({"cpu"}, settings.get());
    EXPECT_FALSE(settings->attachedSheet());
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(panel().isKey());
    EXPECT_TRUE(platform::ui::Application::shared().isActive());
    key(keys::escape);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(metricsSyncs, 0);
    settings->close();
}

} // namespace
