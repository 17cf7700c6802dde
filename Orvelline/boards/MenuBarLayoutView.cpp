#include "Orvelline/boards/MenuBarLayoutView.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/boards/ZoneView.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/StripLayout.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

using platform::Rect;
namespace ui = platform::ui;

namespace {

StripLayout::Result stripFor(const std::vector<BucketTile>& tiles, double tileH, double stripH, double width,
                             double pad) {
    std::vector<double> widths;
    widths.reserve(tiles.size());
    for (const auto& t : tiles) widths.push_back(TileView::width(t));
    return StripLayout::layout(widths, tileH, stripH, width, pad);
}

// The housing when it sits on the main display's bar.
std::optional<OwnItems::NotchGap> mainDisplayNotch() {
    const auto gap = OwnItems::notchGap();
    if (!gap || std::fabs(gap->barYMin) >= 1) return std::nullopt;
    return gap;
}

} // namespace

std::shared_ptr<MenuBarLayoutView> MenuBarLayoutView::create(double width,
                                                             std::function<void(MenuBarLayoutView&)> loaded) {
    platform::assertMain("MenuBarLayoutView::create");
    auto view = std::make_shared<MenuBarLayoutView>(width);
    std::weak_ptr<MenuBarLayoutView> weak = view;
    view->glyphToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        orvellineGlyphsUpdated, platform::Delivery::MainQueue, [weak](const platform::Notification&) {
            if (auto v = weak.lock()) v->glyphsLanded();
        });
    if (!Census::mayWalk()) {
        view->load([] { return BucketModel::snapshot(); }); // what can be known without a walk
        view->rebuildViews();
        if (loaded) loaded(*view);
        return view;
    }
    view->load([] {
        BucketModel::Snapshot last;
        if (const auto& cached = BucketModel::cachedSnapshot()) {
            last.tiles = cached->tiles;
            last.live = cached->live;
        }
        return last;
    });
    view->rebuildViews();
    std::function<void()> then;
    if (loaded) then = [view, loaded = std::move(loaded)] { loaded(*view); };
    view->reload(std::move(then));
    return view;
}

MenuBarLayoutView::MenuBarLayoutView(double width) : View(Rect(0, 0, width, 10)) {}

MenuBarLayoutView::~MenuBarLayoutView() {
    if (glyphToken_) platform::NotificationCenter::defaultCenter().removeObserver(glyphToken_);
    if (refreshTimer) platform::MainLoop::cancel(*refreshTimer);
}

std::vector<MenuBarLayoutView::Section> MenuBarLayoutView::sections() const {
    const bool concealing = Concealer27::inUse();
    std::vector<Section> out = {
        {"Main Stage", concealing ? "in your menu bar; drag here to keep" : "in your menu bar", PlanSide::keep},
        {"Row 1",
         concealing ? "hidden with the curtain closed; drag here to hide" : "behind the divider, back on a reveal",
         PlanSide::hide},
    };
    if (Curtain::twoDividers())
        out.push_back({"Row 2",
                       concealing ? "hidden until you open Row 2" : "behind the second divider, never on a reveal",
                       PlanSide::alwaysHide});
    return out;
}

std::string MenuBarLayoutView::emptyCopy(PlanSide side) {
    switch (side) {
    case PlanSide::hide: return "Nothing is hidden. Drag an item down here to hide it.";
    case PlanSide::alwaysHide:
        return "Nothing is always hidden. Drag an item here to keep it off the bar even when you reveal.";
    default: return "Nothing is in the bar.";
    }
}

std::optional<MenuBarLayoutView::NotchSplit> MenuBarLayoutView::notchSplit(const std::vector<double>& xs,
                                                                           const std::vector<double>& widths,
                                                                           double gapMinX, double gapMaxX) {
    const size_t n = std::min(xs.size(), widths.size());
    size_t k = 0;
    while (k < n && xs[k] < gapMaxX - 1) ++k;
    if (k == n || k == 0) return std::nullopt;
    std::set<int> under;
    for (size_t i = 0; i < k; ++i)
        if (xs[i] >= gapMinX && xs[i] + widths[i] <= gapMaxX) under.insert(int(i));
    return NotchSplit{int(k), std::move(under)};
}

void MenuBarLayoutView::load(const std::function<BucketModel::Snapshot()>& read) {
    auto snap = SettingsKit::paneValue(snapshotProbe, read);
    tiles = std::move(snap.tiles);
    live = std::move(snap.live);
}

void MenuBarLayoutView::reload(std::function<void()> then) { refreshOffMain(false, std::move(then)); }

std::vector<BucketTile> MenuBarLayoutView::sectionTiles(PlanSide side) const {
    std::vector<BucketTile> out;
    for (const auto& t : tiles)
        if (t.zone == side) out.push_back(t);
    return out;
}

double MenuBarLayoutView::neededHeight(double width) const {
    double h = 4;
    for (const auto& s : sections())
        h += labelH + stripFor(sectionTiles(s.side), tile.height, stripH, width, rowPad).height + gap;
    return h - gap;
}

void MenuBarLayoutView::rebuildViews() {
    removeAllSubviews();
    const double W = frame().width();
    setFrameSize({W, neededHeight(W)});
    double y = frame().height();
    const auto captionsById = captions();
    std::weak_ptr<TileHost> host =
        std::static_pointer_cast<MenuBarLayoutView>(shared_from_this());
    const auto list = sections();
    for (size_t si = 0; si < list.size(); ++si) {
        const Section& section = list[si];
        if (si > 0) y -= gap;
        const auto own = sectionTiles(section.side);
        auto strip = stripFor(own, tile.height, stripH, W, rowPad);
        const double s = strip.height;

        y -= labelH;
        auto label = Theme::sectionLabel(section.title);
        label->setFrame(Rect(2, y + 4, W * 0.6, 16));
        addSubview(label);
        auto hint = ui::TextField::label(section.hint);
        hint->setFont(Theme::ui(11));
        hint->setTextColor(Theme::caption());
        hint->setAlignment(platform::TextAlignment::Right);
        hint->setFrame(Rect(W * 0.5, y + 4, W * 0.5 - 4, 16));
        hint->setAutoresizingMask(ui::autoresize::minXMargin);
        addSubview(hint);

        y -= s;
        auto zone = std::make_shared<ZoneView>(section.side, host);
        zone->setFrame(Rect(0, y, W, s));
        zone->setAutoresizingMask(ui::autoresize::widthSizable);
        zone->drawsTray = true;
        addSubview(zone);
        if (own.empty()) {
            auto blurb = Theme::blurb(emptyCopy(section.side));
            blurb->setFrame(Rect(rowPad, s / 2 - 10, W - 2 * rowPad, 20));
            zone->addSubview(blurb);
        }

        std::set<int> under;
        const auto notch = section.side == PlanSide::keep && strip.lines == 1 && !own.empty()
                               ? mainDisplayNotch()
                               : std::nullopt;
        if (notch) {
            std::vector<double> xs, widths;
            for (const auto& t : own) {
                xs.push_back(t.item.x);
                widths.push_back(t.item.width);
            }
            if (const auto split = notchSplit(xs, widths, notch->minX, notch->maxX)) {
                const size_t k = size_t(split->first);
                under = split->second;
                const double d = std::min(strip.frames[0].minX() - rowPad, 64.0);
                if (d > 0)
                    for (size_t i = 0; i < k; ++i) strip.frames[i].origin.x -= d;
                const double a = strip.frames[k - 1].maxX();
                const double b = k < strip.frames.size() ? strip.frames[k].minX() : W - rowPad;
                const double m = std::max(b - a - 8, 6.0);
                auto mark = std::make_shared<NotchMarkView>(Rect(a + (b - a - m) / 2, s - 16, m, 16));
                mark->setToolTip(housingTip);
                zone->addSubview(mark);
            }
        }

        for (size_t i = 0; i < own.size(); ++i) {
            auto view = std::make_shared<TileView>(own[i], host);
            if (auto c = captionsById.find(BucketModel::identity(own[i].item)); c != captionsById.end())
                view->caption = c->second;
            view->setFrame(strip.frames[i]);
            if (under.count(int(i))) {
                view->setAlphaValue(underNotchAlpha);
                view->setToolTip(underNotchTip);
            }
            zone->addSubview(view);
            zone->tileFrames.push_back(view->frame());
            zone->tileIdentities.push_back(view->identity());
        }
    }
}

void MenuBarLayoutView::press(const std::string& identity) {
    const auto it = live.find(identity);
    if (it == live.end()) {
        if (BarServices::refusalFeedback) BarServices::refusalFeedback();
        return;
    }
    Stats::record("icons.show");
    it->second.press();
}

void MenuBarLayoutView::move(const std::string& identity, PlanSide side, std::optional<int> slot) {
    const auto it = std::find_if(tiles.begin(), tiles.end(),
                                 [&](const BucketTile& t) { return BucketModel::identity(t.item) == identity; });
    if (it == tiles.end()) return;
    // Held until the move answers: the pane may rebuild this view meanwhile.
    auto keep = std::static_pointer_cast<MenuBarLayoutView>(shared_from_this());
    RowMove::perform(*it, side, slot, tiles, [keep](std::string note) {
        keep->lastNote = std::move(note);
        if (keep->onChange) keep->onChange();
    });
}

void MenuBarLayoutView::drop(const std::string& identity, PlanSide side, const std::vector<std::string>& strip,
                             int caret) {
    move(identity, side, RowMove::slotForDrop(identity, side, tiles, strip, caret));
}

void MenuBarLayoutView::dragBegan() {
    dragging = true;
    BucketController::shared().dragBegan();
}

void MenuBarLayoutView::dragEnded() {
    dragging = false;
    BucketController::shared().dragEnded();
    if (!refreshOwed) return;
    refreshOwed = false;
    glyphsLanded();
}

void MenuBarLayoutView::glyphsLanded() {
    if (dragging) {
        refreshOwed = true;
        return;
    }
    if (refreshTimer) platform::MainLoop::cancel(*refreshTimer);
    std::weak_ptr<MenuBarLayoutView> weak =
        std::static_pointer_cast<MenuBarLayoutView>(shared_from_this());
    refreshTimer = platform::MainLoop::schedule(refreshDelay, false, [weak] {
        auto v = weak.lock();
        if (!v) return;
        v->refreshTimer.reset();
        if (v->dragging) {
            v->refreshOwed = true;
            return;
        }
        v->refreshOffMain(true, {});
    });
}

void MenuBarLayoutView::refreshOffMain(bool fresh, std::function<void()> then) {
    auto rebuild = [](MenuBarLayoutView& v, const std::function<BucketModel::Snapshot()>& read) {
        v.load(read);
        v.rebuildViews();
        v.onChange();
    };
    // No walk may run: what can be known without one, at once.
    if (!Census::mayWalk()) {
        rebuild(*this, [] { return BucketModel::snapshot(); });
        if (then) then();
        return;
    }
    std::weak_ptr<MenuBarLayoutView> weak = std::static_pointer_cast<MenuBarLayoutView>(shared_from_this());
    auto landed = [weak, rebuild, then = std::move(then)](std::optional<Census::Walk> walk) {
        auto v = weak.lock();
        if (!v) return;
        if (v->dragging) {
            v->refreshOwed = true;
        } else {
            // A refused walk: what can be known without one.
            rebuild(*v, [&walk] { return walk ? BucketModel::snapshot(walk->items) : BucketModel::snapshot(); });
        }
        if (then) then();
    };
    if (fresh) Census::walkFreshOffMain(std::move(landed));
    else Census::walkOffMain(std::move(landed));
}

void NotchMarkView::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    constexpr double r = 7;
    constexpr double pi = std::numbers::pi;
    platform::Path path;
    path.moveTo({b.minX(), b.maxY()})
        .lineTo({b.maxX(), b.maxY()})
        .lineTo({b.maxX(), b.minY() + r})
        .arc({b.maxX() - r, b.minY() + r}, r, 0, -pi / 2, true)
        .lineTo({b.minX() + r, b.minY()})
        .arc({b.minX() + r, b.minY() + r}, r, -pi / 2, -pi, true)
        .close();
    ctx.setFillColor(platform::Color::black());
    ctx.fill(path);
}

} // namespace orv
