#pragma once
// A board in a window on the simulated Mac: a zone with tiles, a host that
// records what the views report, and photographs put into the shared store.
#include <memory>
#include <string>
#include <vector>

#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "Orvelline/boards/ZoneView.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Dragging.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Window.hpp"
#include "tests/census/BarTestSupport.hpp"

namespace orvtest {

// Writes each report as one line: "press id", "click id", "move id side slot",
// "began", "ended".
class RecordingHost : public orv::TileHost {
public:
    std::vector<std::string> log;
    void press(const std::string& id) override { log.push_back("press " + id); }
    void move(const std::string& id, orv::PlanSide side, std::optional<int> slot) override {
        log.push_back("move " + id + " " + orv::rawValue(side) + " " + (slot ? std::to_string(*slot) : "-"));
    }
    void dragBegan() override { log.push_back("began"); }
    void dragEnded() override { log.push_back("ended"); }
};

// Clicks as a board panel does: selection, not the item's menu.
class SelectingHost : public RecordingHost {
public:
    void singleClick(const std::string& id) override { log.push_back("click " + id); }
};

// The editor's way: the drag notices go on to the shared curtain hold.
class HoldingHost : public RecordingHost {
public:
    void dragBegan() override {
        RecordingHost::dragBegan();
        orv::BucketController::shared().dragBegan();
    }
    void dragEnded() override {
        RecordingHost::dragEnded();
        orv::BucketController::shared().dragEnded();
    }
};

inline orv::BucketTile tileFor(const std::string& bundle, const std::string& app, const std::string& label, double x,
                               orv::PlanSide zone = orv::PlanSide::keep, bool settled = true) {
    orv::PlacedItem item(bundle, app, label, "", x, 22, 0, false, true);
    return orv::BucketTile(item, zone, settled, true, false,
                           settled ? zone : (zone == orv::PlanSide::keep ? orv::PlanSide::hide : orv::PlanSide::keep));
}

class BoardTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        resetUi();
        orv::GlyphCapture::resetForTests();
        orv::GlyphSetting::override = true;
        orv::GlyphStore::shared().resetForTests();
        orv::TileView::forgetLogos();
        orv::BucketController::shared().resetForTests();
    }
    void TearDown() override {
        if (auto s = platform::ui::DraggingSession::current()) s->cancel();
        window_.reset();
        resetUi();
        orv::GlyphStore::shared().resetForTests();
        orv::GlyphSetting::override.reset();
        orv::GlyphCapture::resetForTests();
        orv::TileView::forgetLogos();
        orv::BucketController::shared().resetForTests();
        BarTest::TearDown();
    }
    static void resetUi() {
        platform::ui::Application::shared().resetForTests();
        platform::ui::MenuTracking::resetForTests();
        platform::ui::EventMonitor::removeAllForTests();
    }

    // A photograph `width` points wide for the tile's identity at its x.
    static void photograph(const orv::BucketTile& tile, double width, bool isTemplate = false) {
        auto image = platform::Image::withHandler({width, 18}, false, [](platform::Context& ctx, const platform::Rect& r) {
            ctx.setFillColor(platform::Color::srgb(0.15, 0.45, 0.85));
            ctx.fill(platform::Path::roundedRect(r.insetBy(1, 2), 4));
            ctx.setFillColor(platform::Color::whiteColor());
            ctx.fill(platform::Path::ellipse(platform::Rect(r.midX() - 3, r.midY() - 3, 6, 6)));
            return true;
        });
        image->setTemplate(isTemplate);
        const std::string id = orv::BucketModel::identity(tile.item);
        orv::GlyphStore::shared().store(orv::GlyphStore::glyphKey(id, tile.item.x), id, tile.item.x, *image);
    }

    // A borderless window at (100, 100) holding one zone (10, 10, 380, 40)
    // with the tiles side by side from x 8.
    std::shared_ptr<orv::ZoneView> board(const std::vector<orv::BucketTile>& tiles, std::shared_ptr<orv::TileHost> host,
                                         orv::PlanSide side = orv::PlanSide::keep) {
        window_ = platform::ui::Window::make(platform::Rect(100, 100, 400, 60), platform::ui::style::borderless);
        auto root = std::make_shared<platform::ui::View>(platform::Rect(0, 0, 400, 60));
        window_->setContentView(root);
        auto zone = std::make_shared<orv::ZoneView>(side, host);
        zone->setFrame(platform::Rect(10, 10, 380, 40));
        zone->drawsTray = true;
        root->addSubview(zone);
        double x = 8;
        tiles_.clear();
        for (const auto& t : tiles) {
            auto view = std::make_shared<orv::TileView>(t, host);
            view->setFrameOrigin({x, 5});
            zone->addSubview(view);
            zone->tileFrames.push_back(view->frame());
            tiles_.push_back(view);
            x += view->frame().width() + 4;
        }
        window_->orderFront();
        return zone;
    }

    // The centre of a view in its window's coordinates.
    static platform::Point centre(const platform::ui::View& v) {
        const platform::Rect b = v.bounds();
        return v.convertToWindow({b.midX(), b.midY()});
    }

public:
    std::shared_ptr<platform::ui::Window> window_;
    std::vector<std::shared_ptr<orv::TileView>> tiles_;
};

} // namespace orvtest
