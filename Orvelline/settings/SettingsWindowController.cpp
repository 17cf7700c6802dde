#include "Orvelline/settings/SettingsWindowController.hpp"

#include <algorithm>
#include <cstdlib>

#include "Orvelline/settings/PaneFlow.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;

namespace {

bool isHosting(const ui::View& view) { return view.className().find("HostingView") != std::string::npos; }

bool isButton(const ui::View& view) {
    return dynamic_cast<const ui::Button*>(&view) || dynamic_cast<const ui::Switch*>(&view);
}

// Depth first, pre-order; `take` answers whether to collect a view, and a
// collected view (or one `skip` names) is not descended into.
template <class Take, class Skip>
void walk(ui::View& view, const Take& take, const Skip& skip, std::vector<ui::View*>& out) {
    for (const auto& sub : view.subviews()) {
        if (skip(*sub)) continue;
        if (take(*sub)) {
            out.push_back(sub.get());
            continue;
        }
        walk(*sub, take, skip, out);
    }
}

// `r` of `from` in `to`'s coordinates (both in one tree).
Rect convertRect(const Rect& r, const ui::View& from, const ui::View& to) {
    const platform::Point a = to.convert(r.origin, &from);
    const platform::Point b = to.convert({r.maxX(), r.maxY()}, &from);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

} // namespace

SettingsWindowController& SettingsWindowController::shared() {
    static SettingsWindowController controller;
    return controller;
}

SettingsWindowController::BoardWidth SettingsWindowController::boardWidth() const {
    BoardWidth answer{0, "the default Settings size"};
    double paneWidth = defaultPaneWidth;
    if (window && window->isVisible()) {
        paneWidth = window->contentLayoutRect().width() - sidebarAndRule;
        answer.source = "the open Settings window";
    }
    ui::View pane(Rect{0, 0, paneWidth, 10});
    answer.width = PaneFlow(pane).contentWidth();
    return answer;
}

std::vector<ui::View*> SettingsWindowController::hostingViews(ui::View& root) {
    std::vector<ui::View*> out;
    walk(root, isHosting, [](const ui::View&) { return false; }, out);
    return out;
}

std::vector<ui::View*> SettingsWindowController::buttons(ui::View& root) {
    std::vector<ui::View*> out;
    walk(root, isButton, isHosting, out);
    return out;
}

std::optional<platform::Bitmap> SettingsWindowController::capture(ui::View& view, bool overlays) {
    view.layoutSubtreeIfNeeded();
    const Rect b = view.bounds();
    const int pw = std::max(1, int(b.width())), ph = std::max(1, int(b.height()));
    auto bitmap = platform::Bitmap::makePixels(pw, ph, 1.0);
    if (!bitmap) return std::nullopt;
    // Points to pixels: the drawing fills the whole pixel rectangle.
    const double sx = b.width() > 0 ? pw / b.width() : 1, sy = b.height() > 0 ? ph / b.height() : 1;

    const platform::Appearance look = view.effectiveAppearance();
    platform::Appearance::Scope scope(look);
    platform::Context ctx(*bitmap);
    ctx.setAppearance(look);
    ctx.setCompositeOp(platform::CompositeOp::SourceOver);
    ctx.setFillColor(platform::Color::windowBackground());
    ctx.fillRect({0, 0, double(pw), double(ph)});
    if (b.width() > 0 && b.height() > 0) {
        platform::Context::Saved saved(ctx);
        ctx.scale(sx, sy);
        if (!view.isFlipped()) ctx.flipVertically(b.height());
        view.drawHierarchy(ctx);
    }
    if (!overlays) return bitmap;

    // Controls draw again from their own display, on top where they sit.
    std::vector<ui::View*> redrawn = hostingViews(view);
    for (ui::View* v : buttons(view)) redrawn.push_back(v);
    for (ui::View* v : redrawn) {
        if (v->isHiddenOrHasHiddenAncestor()) continue;
        auto own = v->renderBitmap(1.0);
        if (!own) continue;
        const Rect r = convertRect(v->bounds(), *v, view);
        const double topY = view.isFlipped() ? r.minY() : b.height() - r.maxY();
        ctx.drawBitmap(*own, {r.minX() * sx, topY * sy, r.width() * sx, r.height() * sy});
    }
    return bitmap;
}

} // namespace orv
