#include "Orvelline/boards/BarClickMenu.hpp"

#include "Orvelline/census/Census.hpp"

#include <any>

#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

BarClickMenu& BarClickMenu::shared() {
    static BarClickMenu menu;
    return menu;
}

std::optional<BucketTile> BarClickMenu::hit(platform::Point at, const std::vector<BucketTile>& tiles) {
    for (const auto& t : tiles) {
        const PlacedItem& item = t.item;
        if (!item.onBar || item.ours) continue;
        // A narrow item still gets a box a finger can hit.
        const double w = item.width <= 16 ? 16 : item.width;
        if (at.x < item.x || at.x > item.x + w) continue;
        if (item.y != 0 && std::abs(at.y - item.y) > 30) continue;
        return t;
    }
    return std::nullopt;
}

std::shared_ptr<platform::ui::Menu> BarClickMenu::menuFor(const BucketTile& tile, bool twoDividers) {
    auto menu = platform::ui::Menu::make();
    menu->autoenablesItems = false;
    menu->addItem("Orvelline: " + tile.item.fullName())->setEnabled(false);
    menu->addSeparator();
    std::vector<PlanSide> zones{PlanSide::keep, PlanSide::hide};
    if (twoDividers) zones.push_back(PlanSide::alwaysHide);
    for (PlanSide zone : zones) {
        auto entry = menu->addItem(std::string("Move to ") + zoneName(zone),
                                   [](platform::ui::MenuItem& chosen) { BarClickMenu::shared().pick(chosen); });
        entry->representedObject = std::string(rawValue(zone));
        entry->state = tile.real == zone ? platform::ui::ControlState::On : platform::ui::ControlState::Off;
        // The real zone stays open to confirm when the plan wants another one.
        entry->setEnabled(!(tile.real == zone && tile.zone == zone));
    }
    return menu;
}

void BarClickMenu::show(platform::Point at) {
    platform::assertMain("BarClickMenu::show");
    Census::menuBarItemsOffMain([at](std::vector<BarItem> items) {
        // A refused walk answers at once: the menu still opens on a later turn,
        // and outside the main queue, which its tracking would hold.
        platform::MainLoop::performOnTurn([at, items = std::move(items)] {
            auto& self = BarClickMenu::shared();
            self.open(at, BucketModel::snapshot(items).tiles);
        });
    });
}

void BarClickMenu::open(platform::Point at, const std::vector<BucketTile>& tiles) {
    const auto found = hit(at, tiles);
    if (!found) return;
    tile_ = *found;
    tiles_ = tiles;
    auto menu = menuFor(*found, Curtain::twoDividers());

    std::string detail = found->item.fullName() + " in " + zoneName(found->real);
    if (found->zone != found->real) detail += std::string("; the layout wants ") + zoneName(found->zone);
    Stats::record("icons.barClickMenu");
    EventLog::record("barclick.menu", detail);

    auto& server = platform::ws::WindowServer::shared();
    const auto screens = server.screens();
    if (screens.empty()) return;
    const double top = screens.front().frame.maxY();
    const auto front = server.frontmostApp();
    auto& app = platform::ui::Application::shared();
    app.activate(true);
    menu->popUp(nullptr, {at.x, top - at.y - 12}, nullptr);
    if (front && front->pid != platform::host::pid()) app.activateRunningApplication(front->pid);
}

void BarClickMenu::pick(const platform::ui::MenuItem& item) {
    const auto* raw = std::any_cast<std::string>(&item.representedObject);
    const auto zone = raw ? planSide(*raw) : std::nullopt;
    if (!zone || *zone == PlanSide::unknown || !tile_) return;
    RowMove::perform(*tile_, *zone, std::nullopt, tiles_, [](const std::string& sentence) {
        if (!sentence.empty()) EventLog::record("barclick.note", sentence);
    });
    tile_.reset();
    tiles_.clear();
}

void BarClickMenu::resetForTests() {
    tile_.reset();
    tiles_.clear();
}

} // namespace orv
