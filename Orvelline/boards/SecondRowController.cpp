#include "Orvelline/boards/SecondRowController.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/boards/RowDrag.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Color;
using platform::FontWeight;
using platform::Rect;

namespace {

bool stillThere(const std::weak_ptr<bool>& alive) {
    const auto a = alive.lock();
    return a && *a;
}

bool isRow2(const BucketTile& t) { return t.zone == PlanSide::alwaysHide; }

double runLength(const std::vector<double>& widths) {
    double run = 0;
    for (double w : widths) run += w;
    return widths.empty() ? 0 : run + SecondRowController::tileGap * double(widths.size() - 1);
}

std::shared_ptr<ui::TextField> label(const std::string& text, double size, FontWeight weight, const Color& color) {
    auto l = ui::TextField::label(text);
    l->setFont(Theme::ui(size, weight));
    l->setTextColor(color);
    return l;
}

// A full row leaves the hint little room: it wraps onto up to three lines
// and keeps the whole sentences that fit, so nothing a person reads stops
// mid-word. The count of icons held back (after two spaces) goes last, so
// the standing sentences give way before it. The tooltip keeps the full text.
void fitHint(ui::TextField& hint, const std::string& text, double width, double stripH) {
    const double lineH = hint.font().lineHeight();
    const int lines = std::max(1, std::min(3, int((stripH - 4) / lineH)));
    const double height = std::ceil(lineH * lines);
    hint.setLineBreakMode(platform::LineBreakMode::WordWrap);
    hint.setMaximumNumberOfLines(lines);
    hint.setFrame(Rect(70, (stripH - height) / 2, width, height));
    const size_t split = text.find(".  ");
    const std::string head = split == std::string::npos ? text : text.substr(0, split + 1);
    const std::string tail = split == std::string::npos ? "" : text.substr(split + 1);
    std::vector<size_t> ends{head.size()}; // the head's sentence ends, longest first
    for (size_t at = head.size(); at > 0;) {
        at = head.rfind(". ", at - 1);
        if (at == std::string::npos) break;
        ends.push_back(at + 1);
    }
    std::vector<std::string> tries;
    for (size_t end : ends) tries.push_back(head.substr(0, end) + tail);
    if (!tail.empty()) tries.push_back(head.substr(0, ends.back()));
    hint.setPreferredMaxLayoutWidth(width);
    for (const auto& t : tries) {
        hint.setText(t);
        if (hint.isTruncated()) continue;
        // Centred on the lines it uses, as the one-line title beside it is.
        const double used = std::min(height, std::ceil(hint.intrinsicContentSize().height));
        hint.setFrame(Rect(70, (stripH - used) / 2, width, used));
        return;
    }
    hint.setLineBreakMode(platform::LineBreakMode::TruncateTail);
}

std::shared_ptr<ui::Button> plainButton(const std::string& title, double size, FontWeight weight,
                                        std::function<void(ui::Control&)> action) {
    auto b = ui::Button::push(title, std::move(action));
    b->setBordered(false);
    b->setFont(Theme::ui(size, weight));
    b->setContentTintColor(Color::secondaryLabel());
    return b;
}

std::string row2Tooltip(int held) {
    std::string t = held < 1 ? std::string("Row 2 is empty on the bar right now. ")
                             : "Row 2 holds " + std::to_string(held) + " icon" + (held == 1 ? "" : "s") +
                                   " that never show on a reveal. ";
    return t + "Click to show it here, or Option-click the Orvelline logo to open both rows at once. " +
           "Right-click any icon to move it to Row 2.";
}

// The placed form of an item the listener just dropped behind the divider.
BucketTile droppedTile(const BarItem& item) {
    PlacedItem placed = Census::placed({item}).front();
    placed.y = 0;
    placed.ours = false;
    placed.onBar = true;
    return BucketTile(placed, PlanSide::hide, false, true, false);
}

std::shared_ptr<SecondRowController>& holder() {
    static auto* h = new std::shared_ptr<SecondRowController>(std::make_shared<SecondRowController>());
    return *h;
}

} // namespace

// ---- layout ----------------------------------------------------------------------------

std::vector<BucketTile> SecondRowController::rowTiles(const std::vector<BucketTile>& tiles, bool includeRow2,
                                                      const std::set<std::string>& concealed) {
    std::vector<BucketTile> row1, row2;
    for (const auto& t : tiles) {
        if (!(t.item.x < -1 || concealed.count(t.item.bundle))) continue;
        (isRow2(t) ? row2 : row1).push_back(t);
    }
    if (!includeRow2) return row1;
    row2.insert(row2.end(), row1.begin(), row1.end());
    return row2;
}

std::vector<BucketTile> SecondRowController::concealedTiles(const std::vector<BucketTile>& row,
                                                           const std::vector<PlacedItem>& carried,
                                                           const std::set<std::string>& concealed,
                                                           const PlanIndex& index, bool includeRow2) {
    std::set<std::string> listed;
    for (const auto& t : row) listed.insert(BucketModel::identity(t.item));
    std::vector<BucketTile> out;
    for (const auto& item : carried) {
        if (item.ours || !concealed.count(item.bundle)) continue;
        const PlanSide side = index.side(item) == PlanSide::alwaysHide ? PlanSide::alwaysHide : PlanSide::hide;
        if (side == PlanSide::alwaysHide && !includeRow2) continue;
        if (!listed.insert(BucketModel::identity(item)).second) continue;
        out.emplace_back(item, side, true, true, false, side);
    }
    return out;
}

int SecondRowController::row2Count(const std::vector<BucketTile>& tiles) {
    return int(std::count_if(tiles.begin(), tiles.end(), [](const BucketTile& t) { return t.item.x < -1 && isRow2(t); }));
}

int SecondRowController::row2Held(int count) { return count > 0 ? count : -1; }

double SecondRowController::contentHeight(const std::vector<BucketTile>&, double) { return oneLineH; }

SecondRowController::Fit SecondRowController::fit(const std::vector<double>& widths, double containerW, double,
                                                  double extraChrome) {
    const int n = int(widths.size());
    if (n == 0) return {0, 0};
    const double room = containerW - 2 * pad - titleW - hintMinW - closeW - 16 - extraChrome;
    double total = widths.front();
    if (total > room) return {0, n};
    for (int i = 1; i < n; ++i) {
        total += tileGap + widths[size_t(i)];
        if (total > room) return {i, n - i};
    }
    return {n, 0};
}

double SecondRowController::runChrome(const std::vector<BucketTile>& tiles, int row2Held) {
    const bool mixed = std::any_of(tiles.begin(), tiles.end(), isRow2);
    return (mixed ? 2 * (sectionLabelW + tileGap) : 0) + (row2Held != 0 ? row2ButtonW + tileGap : 0);
}

SecondRowController::Fitted SecondRowController::fitted(const std::vector<BucketTile>& tiles, double width,
                                                        double screenH, int row2Held) {
    std::vector<double> widths;
    widths.reserve(tiles.size());
    for (const auto& t : tiles) widths.push_back(TileView::width(t));
    // The labels and the button stand in the same run as the tiles, so the
    // line holds fewer tiles when they are drawn.
    const Fit f = fit(widths, width, screenH, runChrome(tiles, row2Held));
    return {std::vector<BucketTile>(tiles.begin(), tiles.begin() + f.shown), f.overflow};
}

double SecondRowController::tileRunOriginX(const std::vector<double>& widths, double containerW) {
    return containerW - pad - closeW - 8 - runLength(widths);
}

std::string SecondRowController::hintText(int count, int overflow, const std::string& drop) {
    if (!drop.empty()) return drop;
    if (count < 1) return emptyHint;
    if (overflow < 1) return standingHint;
    return standingHint + "  " + std::to_string(overflow) + " more will not fit on this screen. " +
           "Settings \u25B8 Menu Bar Items lists every one.";
}

void SecondRowController::populate(ui::View& view, const std::vector<BucketTile>& tiles,
                                   const std::map<std::string, std::string>& caps, std::weak_ptr<TileHost> host,
                                   SecondRowController* closeTarget, int overflow, int row2Held,
                                   const std::string& noteOverride) {
    const double W = view.bounds().width(), H = view.bounds().height();

    auto title = label("Hidden", 11, FontWeight::Medium, Color::secondaryLabel());
    title->setFrame(Rect(pad, (H - 14) / 2, titleW, 14));
    view.addSubview(title);

    const bool mixed = std::any_of(tiles.begin(), tiles.end(), isRow2);
    std::vector<double> widths;
    for (const auto& t : tiles) widths.push_back(TileView::width(t));
    if (mixed) widths.insert(widths.end(), {sectionLabelW, sectionLabelW});
    if (row2Held != 0) widths.push_back(row2ButtonW);
    const double J = tileRunOriginX(widths, W);

    double x = J;
    if (row2Held != 0) {
        const std::string text = row2Held < 1 ? "Row 2" : "Row 2 \u00B7 " + std::to_string(row2Held);
        auto button = plainButton(text, 10, FontWeight::Semibold, [closeTarget](ui::Control&) {
            if (closeTarget) closeTarget->showRow2Clicked();
        });
        button->setToolTip(row2Tooltip(row2Held));
        button->setIdentifier("row.row2");
        button->setFrame(Rect(J, (H - 16) / 2, 56, 16));
        view.addSubview(button);
        x = J + 68;
    }

    std::optional<bool> previousRow2;
    for (const auto& t : tiles) {
        const bool row2 = isRow2(t);
        if (mixed && (!previousRow2 || *previousRow2 != row2) && (row2 || previousRow2.value_or(false))) {
            auto section = label(row2 ? "Row 2" : "Row 1", 10, FontWeight::Semibold, Color::secondaryLabel());
            section->setAlignment(platform::TextAlignment::Right);
            section->setToolTip(row2 ? "Row 2: behind the second divider, never shown on a reveal. Click an icon to "
                                       "open it."
                                     : "Row 1: behind the divider, back on a reveal.");
            section->setIdentifier("row.section");
            section->setFrame(Rect(x, (H - 13) / 2, 34, 13));
            view.addSubview(section);
            x += 46;
        }
        previousRow2 = row2;
        auto tileView = std::make_shared<TileView>(t, host);
        const auto cap = caps.find(BucketModel::identity(t.item));
        if (cap != caps.end()) tileView->caption = cap->second;
        const double w = TileView::width(t);
        tileView->setFrame(Rect(x, (H - 30) / 2, w, 30));
        view.addSubview(tileView);
        x += w + tileGap;
    }

    std::string note = noteOverride;
    if (note.empty()) note = RowDrag::shared().noteForHint();
    const std::string text = hintText(int(tiles.size()), overflow, note);
    auto hint = label(text, 11, FontWeight::Regular, Color::tertiaryLabel());
    hint->setToolTip(text);
    hint->setIdentifier("row.hint");
    fitHint(*hint, text, std::max(180.0, J - 70 - 12), H);
    view.addSubview(hint);

    if (closeTarget) {
        auto close = plainButton("\u2715", 13, FontWeight::Regular, [closeTarget](ui::Control&) {
            closeTarget->closeClicked();
        });
        close->setToolTip("Close Row 1");
        close->setIdentifier("row.close");
        close->setFrame(Rect(W - 38, (H - 20) / 2, closeW, 20));
        close->setAutoresizingMask(ui::autoresize::minXMargin);
        view.addSubview(close);
    }

    auto separator = std::make_shared<ui::View>(Rect(0, 0, W, 1));
    separator->layer().backgroundColor = Color::separator();
    separator->setAutoresizingMask(ui::autoresize::widthSizable);
    view.addSubview(separator);
}

// ---- the live panel -----------------------------------------------------------------------

SecondRowController& SecondRowController::shared() { return *holder(); }

SecondRowController::SecondRowController() {
    std::weak_ptr<bool> alive = alive_;
    glyphToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        orvellineGlyphsUpdated, platform::Delivery::MainQueue, [this, alive](const platform::Notification&) {
            if (stillThere(alive) && isOpen()) render();
        });
}

SecondRowController::~SecondRowController() {
    *alive_ = false;
    platform::NotificationCenter::defaultCenter().removeObserver(glyphToken_);
    removeOutsideMonitor();
}

bool SecondRowController::isOpen() const { return panel_ && panel_->isVisible(); }

std::optional<Rect> SecondRowController::rowFrame() const {
    if (!isOpen()) return std::nullopt;
    return panel_->frame();
}

void SecondRowController::removeOutsideMonitor() {
    if (outsideMonitor_) platform::events::removeGlobalMonitor(*outsideMonitor_);
    outsideMonitor_.reset();
    if (ownClickMonitor_) ui::EventMonitor::remove(ownClickMonitor_);
    ownClickMonitor_ = {};
}

void SecondRowController::watchOutsideClicks() {
    removeOutsideMonitor();
    // Clicks given to other applications; the handler runs on the main queue.
    using platform::events::EventType;
    std::weak_ptr<bool> alive = alive_;
    outsideMonitor_ = platform::events::addGlobalMonitor(
        platform::events::maskBit(EventType::LeftMouseDown) | platform::events::maskBit(EventType::RightMouseDown),
        [this, alive](const platform::events::Event&) {
            if (stillThere(alive)) hide();
        });
    // A press in the strip is its own (tiles, their drags, the close
    // button); the logo's press is its toggle, which acts on the release.
    ownClickMonitor_ = ui::EventMonitor::addLocal(
        ui::mask::leftMouseDown | ui::mask::rightMouseDown, [this, alive](const ui::Event& e) -> std::optional<ui::Event> {
            if (!stillThere(alive) || !isOpen()) return e;
            const auto w = e.windowPtr();
            for (auto p = w; p; p = p->parentWindow())
                if (p == panel_) return e;
            const auto logo = LogoLook::button();
            if (w && logo && logo->window() == w.get()) return e;
            hide();
            return e;
        });
}

void SecondRowController::show(const ui::Screen& on, bool includeRow2) {
    showsRow2_ = includeRow2;
    moveNote_.clear();
    // The row panel never opens over the board: the board comes forward.
    if (BucketController::shared().isOpen()) {
        BucketController::shared().raise();
        return;
    }
    screen_ = on;
    Stats::record("icons.show");
    render();
    watchOutsideClicks();
    LogoLook::refresh();
}

void SecondRowController::hide() {
    removeOutsideMonitor();
    setDropHover(false);
    RowDrag::shared().clearDropState();
    if (panel_) panel_->orderOut();
    LogoLook::refresh();
}

void SecondRowController::toggle(const ui::Screen& on, bool includeRow2) {
    if (isOpen() && includeRow2 && !showsRow2_) {
        showsRow2_ = true;
        render();
        return;
    }
    if (isOpen()) return hide();
    show(on, includeRow2);
}

void SecondRowController::render() {
    std::optional<ui::Screen> screen = screen_;
    if (!screen) screen = ui::Screen::main();
    if (!screen) return;

    const auto& cached = BucketModel::cachedSnapshot();
    const bool hadCache = cached.has_value();
    const double age = hadCache ? platform::Clock::uptime() - cached->at : 0;
    // Before the first reading the strip opens empty; without a walk allowed,
    // on what can be known without one.
    const bool firstReadingOwed = !hadCache && Census::mayWalk();
    const auto snap = firstReadingOwed ? BucketModel::FastSnapshot{}
                                       : BucketModel::snapshotFast(std::numeric_limits<double>::infinity());
    live_ = snap.live;

    // An old cache shows at once; one walk off the main thread afterwards
    // brings it up to date.
    if (!refreshQueued_ && ((hadCache && age > 1.0) || firstReadingOwed)) {
        refreshQueued_ = true;
        std::weak_ptr<bool> alive = alive_;
        auto landed = [this, alive] {
            if (!stillThere(alive)) return;
            refreshQueued_ = false;
            if (isOpen()) render();
        };
        if (Census::mayWalk()) {
            BucketModel::refreshInBackground(std::move(landed));
        } else {
            // No walk may run: what can be known without one, on the next turn.
            platform::MainLoop::post([landed = std::move(landed)] {
                (void)BucketModel::snapshot();
                landed();
            });
        }
    }

    const double width = screen->frame().width();
    const auto caps = BucketModel::captions(snap.tiles);
    auto row = rowTiles(snap.tiles, showsRow2_, Concealer27::shared().concealed());
    if (Concealer27::inUse())
        if (const auto& cache = Curtain::censusCache()) {
            const PlanIndex index(IconPlan::load(), Curtain::twoDividers());
            for (auto& t : concealedTiles(row, cache->items, Concealer27::shared().concealed(), index, showsRow2_))
                row.push_back(std::move(t));
        }
    const int held = (showsRow2_ || !Curtain::twoDividers()) ? 0 : row2Held(row2Count(snap.tiles));

    // The item just Command-dragged behind the divider shows before the bar reports it hidden.
    if (const auto& dropped = RowDrag::shared().lastDropItem()) {
        BucketTile tile = droppedTile(*dropped);
        const std::string id = BucketModel::identity(tile.item);
        if (std::none_of(row.begin(), row.end(), [&](const BucketTile& t) { return BucketModel::identity(t.item) == id; }))
            row.push_back(std::move(tile));
    }

    auto fitResult = fitted(row, width, screen->frame().height(), held);
    tiles_ = std::move(fitResult.tiles);

    auto content = std::make_shared<ui::View>(Rect(0, 0, width, oneLineH));
    content->layer().backgroundColor = Color::windowBackground();
    content->setIdentifier("row.content");
    populate(*content, tiles_, caps, holder(), this, fitResult.overflow, held, moveNote_);
    if (dropHover_) {
        content->layer().borderWidth = 2;
        content->layer().borderColor = Color::controlAccent();
    }

    if (!panel_) {
        panel_ = ui::Panel::make(Rect(), ui::style::borderless | ui::style::nonactivatingPanel);
        panel_->setFloatingPanel(true);
        panel_->setLevel(panelLevel); // after floating, which sets its own level
        panel_->setHidesOnDeactivate(false);
        panel_->setReleasedWhenClosed(false);
        panel_->setHasShadow(true);
        panel_->setBackgroundColor(Color::clear());
        panel_->setOpaque(false);
        panel_->setTitle("Row 1");
    }
    panel_->setContentView(content);
    const Rect f = screen->frame();
    panel_->setFrame(Rect(f.minX(), screen->visibleFrame().maxY() - oneLineH, width, oneLineH), true);
    panel_->orderFrontRegardless();
}

void SecondRowController::refreshNote() {
    if (isOpen()) render();
}

void SecondRowController::setDropHover(bool on) {
    if (on == dropHover_) return;
    dropHover_ = on;
    if (!panel_ || !panel_->contentView()) return;
    auto& layer = panel_->contentView()->layer();
    layer.borderWidth = on ? 2 : 0;
    layer.borderColor = on ? std::optional<Color>(Color::controlAccent()) : std::nullopt;
    panel_->contentView()->setNeedsDisplay();
}

void SecondRowController::showRow2Clicked() {
    showsRow2_ = true;
    Stats::record("icons.show");
    render();
}

void SecondRowController::closeClicked() { hide(); }

void SecondRowController::press(const std::string& identity) {
    const auto it = live_.find(identity);
    if (it == live_.end()) {
        if (SecondRowServices::refusal) SecondRowServices::refusal();
        return;
    }
    const BarItem item = it->second;
    Stats::record("icons.show");
    hide();
    const std::string bundle = Census::placed({item}).front().bundle;
    pressFound(item, identity, bundle);
}

void SecondRowController::pressFound(const BarItem& item, const std::string& identity, const std::string& bundle) {
    if (!bundle.empty() && Concealer27::inUse() && Concealer27::shared().concealed().count(bundle)) {
        // The concealed item moves once its application shows: press it where it is then.
        Concealer27::shared().lift(bundle, liftSeconds, [item, identity] {
            Census::menuBarItemsOffMain([item, identity](std::vector<BarItem> items) {
                const auto placed = Census::placed(items);
                for (size_t i = 0; i < placed.size(); ++i)
                    if (BucketModel::identity(placed[i]) == identity) return items[i].press();
                item.press();
            });
        });
        return;
    }
    if (item.isOffscreen() && !Concealer27::inUse()) {
        // The closed curtain keeps the item off screen, where its menu would
        // open too: open the curtain (and Row 2 for its items), then press
        // the item where it shows.
        const bool row2 = std::any_of(tiles_.begin(), tiles_.end(), [&](const BucketTile& t) {
            return BucketModel::identity(t.item) == identity && t.real == PlanSide::alwaysHide;
        });
        Curtain::setCollapsed(false, StageCause::rowPress);
        if (row2) Curtain::alwaysHiddenExpanded = true;
        SettingsBridge::run(SettingsBridge::syncHide);
        platform::MainLoop::postAfter(RowMove::settleSeconds, [identity] {
            Census::menuBarItemsOffMain([identity](std::vector<BarItem> items) {
                const auto placed = Census::placed(items);
                for (size_t i = 0; i < placed.size(); ++i)
                    if (BucketModel::identity(placed[i]) == identity && !items[i].isOffscreen())
                        return items[i].press();
                if (SecondRowServices::refusal) SecondRowServices::refusal();
            });
        });
        return;
    }
    item.press();
}

void SecondRowController::move(const std::string& identity, PlanSide side, std::optional<int> slot) {
    withFreshSnapshot([this, identity, side, slot](const BucketModel::Snapshot& snap) {
        moveWith(snap, identity, side, slot);
    });
}

void SecondRowController::withFreshSnapshot(std::function<void(const BucketModel::Snapshot&)> then) {
    std::weak_ptr<bool> alive = alive_;
    Census::menuBarItemsOffMain([alive, then = std::move(then)](std::vector<BarItem> items) {
        // A refused walk answers at once: the work still runs on a later turn.
        platform::MainLoop::post([alive, then, items = std::move(items)] {
            if (stillThere(alive)) then(BucketModel::snapshot(items));
        });
    });
}

void SecondRowController::moveWith(const BucketModel::Snapshot& snap, const std::string& identity, PlanSide side,
                                   std::optional<int> slot) {
    const auto it = std::find_if(snap.tiles.begin(), snap.tiles.end(),
                                 [&](const BucketTile& t) { return BucketModel::identity(t.item) == identity; });
    if (it == snap.tiles.end()) return;
    // The move's own Command-drag presses another application's item: not
    // the person clicking elsewhere, so the panel stays open for its note.
    const bool watching = outsideMonitor_.has_value();
    removeOutsideMonitor();
    std::weak_ptr<bool> alive = alive_;
    RowMove::perform(*it, side, slot, snap.tiles, [this, alive, watching, side](std::string note) {
        if (!stillThere(alive)) return;
        moveNote_ = std::move(note);
        if (watching && isOpen()) watchOutsideClicks();
        if (side == PlanSide::alwaysHide) showsRow2_ = true;
        if (isOpen()) render();
    });
}

void SecondRowController::dragBegan() { BucketController::shared().dragBegan(); }
void SecondRowController::dragEnded() { BucketController::shared().dragEnded(); }

void SecondRowController::droppedOutside(const std::string& identity, platform::Point at) {
    // The flip between window and pointer coordinates is its own inverse.
    const platform::Point onBar = RowDrag::toWindow(at);
    if (!RowDrag::inMenuBar(onBar)) return;
    // Not inside the drag's own ending (the walk lands on a later turn): the
    // move drags the real item.
    withFreshSnapshot([this, identity, onBar](const BucketModel::Snapshot& snap) {
        // Beside the live item under the drop; the Main Stage's end when none is.
        const auto drop = RowMove::dropOnBar(identity, onBar, snap.tiles, snap.live);
        moveWith(snap, identity, drop ? drop->zone : PlanSide::keep, drop ? drop->slot : std::nullopt);
    });
}

void SecondRowController::resetForTests() {
    removeOutsideMonitor();
    if (panel_) panel_->orderOut();
    panel_.reset();
    tiles_.clear();
    live_.clear();
    screen_.reset();
    showsRow2_ = dropHover_ = refreshQueued_ = false;
    moveNote_.clear();
}

} // namespace orv
