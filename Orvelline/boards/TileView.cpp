#include "Orvelline/boards/TileView.hpp"

#include <algorithm>
#include <any>
#include <cmath>

#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/foundation/Chrome.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Workspace.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Image;
using platform::Path;
using platform::Point;
using platform::Rect;
namespace ui = platform::ui;

namespace {

constexpr double kDragSlop = 4;

struct Logo {
    std::optional<Image> icon;
    double at = 0;
};

std::map<std::string, Logo>& logoMemo() {
    static auto* memo = new std::map<std::string, Logo>();
    return *memo;
}

std::optional<Image> photographOf(const BucketTile& tile) {
    return GlyphStore::shared().glyph(BucketModel::identity(tile.item), tile.item.x);
}

// Hover, flag: the bounds inset 1 by 2, corner 6.
Path markPath(const Rect& b) { return Path::roundedRect(b.insetBy(1, 2), 6); }

} // namespace

TileView::TileView(BucketTile tile, std::weak_ptr<TileHost> host)
    : View(Rect(0, 0, width(tile), size.height)), tile_(std::move(tile)), host_(std::move(host)) {
    setToolTip(tooltip(tile_, photographOf(tile_).has_value()));
    // A screen reader reaches a tile by its app's name and the item's label.
    setAccessibilityLabel(spokenName(tile_.item));
    setAccessibilityRole("AXButton");
    updateTrackingAreas();
}

std::string TileView::spokenName(const PlacedItem& item) {
    if (item.app.empty()) return item.shortName();
    const std::string label = ItemText::trimmed(item.label);
    const std::string head = label.substr(0, item.app.size());
    if (label.size() > item.app.size() && ItemText::equalsIgnoringCase(head, item.app)) return label;
    return item.fullName();
}

void TileView::setSelected(bool on) {
    selected_ = on;
    setNeedsDisplay();
}

void TileView::setFlagged(bool on) {
    flagged_ = on;
    setNeedsDisplay();
}

double TileView::width(const BucketTile& tile) {
    auto photo = photographOf(tile);
    if (!photo) return size.width;
    return std::clamp(photo->size().width + 6, 24.0, 260.0);
}

std::optional<Image> TileView::appLogo(const std::string& bundle, std::optional<double> now) {
    platform::assertMain("TileView::appLogo");
    const double t = now.value_or(platform::Clock::wall());
    auto& memo = logoMemo();
    if (auto it = memo.find(bundle); it != memo.end() && t - it->second.at < logoMemoSeconds) return it->second.icon;
    std::optional<Image> icon = ui::Workspace::runningApplicationIcon(bundle);
    if (!icon && !bundle.empty())
        if (auto path = ui::Workspace::urlForApplication(bundle)) icon = ui::Workspace::iconForFile(*path);
    if (memo.size() > logoMemoLimit) memo.clear();
    memo[bundle] = Logo{icon, t};
    return icon;
}

void TileView::forgetLogos() { logoMemo().clear(); }

Image TileView::tinted(const Image& image, const Color& color) {
    const platform::Size s = image.size();
    if (s.width < 1 || s.height < 1) return image;
    auto out = Image::withHandler(s, false, [image, color](Context& ctx, const Rect& r) {
        ctx.beginTransparencyLayer(1.0, r);
        ctx.setFillColor(color);
        ctx.fillRect(r);
        ctx.setCompositeOp(platform::CompositeOp::DestinationIn);
        ctx.drawImage(image, r);
        ctx.endTransparencyLayer();
        return true;
    });
    return out ? *out : image;
}

std::string TileView::tooltip(const BucketTile& tile, bool photographed) {
    std::string text = tile.item.fullName();
    if (!tile.settled)
        text += "\nNot where you asked for it yet. Command-drag it to move it now, or it will take its place the next "
                "time that app starts.";
    if (tile.justArrived)
        text += "\nNew here: this is the first time Orvelline has seen an icon from this app, so it is being kept in "
                "the bar until you decide otherwise.";
    if (!photographed) text += "\nShowing the app's logo: this icon has not been photographed yet.";
    return text;
}

void TileView::drawContent(Context& ctx, bool dimmed) const {
    const Rect b = bounds();
    const double W = b.width(), H = b.height();
    if (hover_ && !dimmed) {
        ctx.setFillColor(Color::quaternaryLabel());
        ctx.fill(markPath(b));
    }
    const double opacity = tile_.settled ? 1.0 : 0.55;
    Rect picture;
    if (auto photo = photographOf(tile_)) {
        const platform::Size ps = photo->size();
        const double scale = std::min(1.0, ps.height > 1 ? (H - 6) / ps.height : H - 6);
        const double w = std::min(W - 4, scale * ps.width);
        const double h = scale * ps.height;
        picture = Rect(b.midX() - w / 2, b.midY() - h / 2, w, h);
        Context::Saved saved(ctx);
        ctx.setCompositeOp(platform::CompositeOp::SourceOver);
        if (photo->isTemplate()) {
            ctx.drawImage(tinted(*photo, Color::label()), picture, opacity);
        } else {
            ctx.clip(Path::roundedRect(picture, 3));
            ctx.drawImage(*photo, picture, opacity);
        }
    } else {
        picture = Rect(b.midX() - iconSide / 2, b.midY() - iconSide / 2, iconSide, iconSide);
        if (auto logo = appLogo(tile_.item.bundle)) {
            ctx.drawImage(*logo, picture, opacity);
        } else if (GlyphCapture::working() && GlyphStore::shared().refreshing) {
            ctx.setFillColor(Color::quaternaryLabel());
            ctx.fill(Path::roundedRect(picture, 5));
            platform::TextAttributes a;
            a.font = platform::Font::system(11, platform::FontWeight::Bold);
            a.color = Color::tertiaryLabel();
            const platform::TextLayout dots(platform::AttributedString("\u2026", a));
            const platform::Size s = dots.size();
            // Unflipped: the top of the text is its larger y.
            dots.draw(ctx, {picture.midX() - s.width / 2, picture.midY() + s.height / 2});
        } else {
            ctx.setFillColor(Color::tertiaryLabel());
            ctx.fill(Path::roundedRect(picture, 4));
        }
    }
    if (!tile_.settled) {
        ctx.setFillColor(Color::systemOrange());
        ctx.fill(Path::ellipse(Rect(picture.maxX() - 5, picture.maxY() - 5, 8, 8)));
    }
    if (flagged_ && !dimmed) {
        ctx.setFillColor(Chrome::gold().withAlpha(0.16));
        ctx.fill(markPath(b));
    }
    if (selected_ && !dimmed) {
        ctx.setStrokeColor(Chrome::gold());
        ctx.setLineWidth(2);
        ctx.stroke(Path::roundedRect(b.insetBy(1.5, 2.5), 6));
    }
}

void TileView::draw(Context& ctx, const Rect&) { drawContent(ctx, false); }

// ---- Menu

std::shared_ptr<ui::Menu> TileView::menuForEvent(const ui::Event&) {
    if (!host_.lock()) return nullptr;
    auto menu = ui::Menu::make();
    menu->autoenablesItems = false;
    auto name = menu->addItem(tile_.item.fullName());
    name->setEnabled(false);
    menu->addSeparator();
    std::weak_ptr<View> weak = weak_from_this();
    for (PlanSide side : {PlanSide::keep, PlanSide::hide, PlanSide::alwaysHide}) {
        auto item = menu->addItem(std::string("Move to ") + zoneName(side), [weak](ui::MenuItem& chosen) {
            if (auto self = std::dynamic_pointer_cast<TileView>(weak.lock())) self->moveFromMenu(chosen);
        });
        item->representedObject = std::string(rawValue(side));
        const bool here = side == tile_.real;
        item->state = here ? ui::ControlState::On : ui::ControlState::Off;
        item->setEnabled(!here);
    }
    return menu;
}

void TileView::moveFromMenu(const ui::MenuItem& item) {
    const auto* raw = std::any_cast<std::string>(&item.representedObject);
    if (!raw) return;
    const auto side = planSide(*raw);
    if (!side) return;
    if (auto host = host_.lock()) host->move(identity(), *side, std::nullopt);
}

// ---- Pointer

void TileView::updateTrackingAreas() {
    if (trackingArea_) removeTrackingArea(*trackingArea_);
    trackingArea_ = addTrackingArea(bounds(), ui::tracking::mouseEnteredAndExited | ui::tracking::activeAlways);
}

void TileView::mouseEntered(const ui::Event&) {
    hover_ = true;
    setNeedsDisplay();
}

void TileView::mouseExited(const ui::Event&) {
    hover_ = false;
    setNeedsDisplay();
}

bool TileView::mouseDown(const ui::Event& e) {
    mouseDownAt_ = e.location;
    didDrag_ = false;
    return true;
}

bool TileView::mouseUp(const ui::Event& e) {
    if (didDrag_) return true;
    if (auto host = host_.lock()) {
        if (e.clickCount >= 2) host->press(identity());
        else host->singleClick(identity());
    }
    return true;
}

bool TileView::mouseDragged(const ui::Event& e) {
    if (didDrag_) return true;
    if (std::hypot(e.location.x - mouseDownAt_.x, e.location.y - mouseDownAt_.y) <= kDragSlop) return true;
    didDrag_ = true;
    ui::DraggingItem item;
    item.item.setString(identity(), PasteboardType::orvellineTile);
    item.frame = bounds();
    // The image shows the tile without hover, flag or selection.
    if (auto bitmap = platform::Bitmap::make(bounds().size, platform::Bitmap::defaultScale)) {
        Context ctx(*bitmap);
        ctx.setAppearance(effectiveAppearance());
        ctx.flipVertically(bounds().height());
        drawContent(ctx, true);
        item.image = Image::fromBitmap(*bitmap);
    }
    std::shared_ptr<ui::DraggingSource> source(shared_from_this(), static_cast<ui::DraggingSource*>(this));
    ui::DraggingSession::begin(*this, {std::move(item)}, e, std::move(source));
    return true;
}

// ---- Drag source

ui::DragOperation TileView::sourceOperationMask(const ui::DraggingSession&) { return ui::dragOperation::move; }

void TileView::draggingSessionWillBegin(ui::DraggingSession&, Point) {
    if (auto host = host_.lock()) host->dragBegan();
}

void TileView::draggingSessionEnded(ui::DraggingSession&, Point at, ui::DragOperation operation) {
    const std::string id = identity();
    auto host = host_.lock();
    if (host) host->dragEnded();
    // The curtain hold is every board's: a host gone mid-drag must not
    // leave the curtain open.
    BucketController::shared().dragEnded();
    if (host && operation == ui::dragOperation::none) host->droppedOutside(id, at);
}

} // namespace orv
