#include "Orvelline/boards/BucketController.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/DividerApplier.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/boards/SecondRowController.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "Orvelline/boards/ZoneView.hpp"
#include "Orvelline/census/NewItems.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/ChromeHost.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/glyphs/StripLayout.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::ui::View;

namespace {

constexpr double kTitleBarRoom = 28;
constexpr double kReflowSeconds = 0.05;

std::shared_ptr<View> block(double w, double h) { return std::make_shared<View>(Rect(0, 0, w, h)); }

// With nothing left to tidy; icons that stand behind the curtain so the logo
// fits beside the notch are not where the person put them.
std::string calmStatus() {
    return OwnItems::roomNote.empty() ? "Every icon is where you put it."
                                      : "Icons moved behind the curtain for Orvelline's button.";
}

std::shared_ptr<ui::TextField> label(const std::string& text, const Font& font, const Color& color) {
    auto l = ui::TextField::label(text);
    l->setFont(font);
    l->setTextColor(color);
    return l;
}

std::shared_ptr<ui::TextField> kernedLabel(const std::string& text, const Font& font, double kern,
                                           const Color& color) {
    platform::TextAttributes a;
    a.font = font;
    a.kern = kern;
    a.color = color;
    return ui::TextField::label(platform::AttributedString(text, a));
}

std::shared_ptr<ui::Box> customBox(const Rect& frame, double radius, std::optional<Color> fill,
                                   std::optional<Color> border, double borderWidth = 1) {
    auto box = std::make_shared<ui::Box>(frame, ui::BoxType::Custom);
    box->setTitle("");
    box->cornerRadius = radius;
    box->fillColor = std::move(fill);
    box->borderColor = std::move(border);
    box->borderWidth = border ? borderWidth : 0;
    return box;
}

// A button that calls the shared controller while it exists.
std::shared_ptr<ui::Button> button(const std::string& title, void (BucketController::*fn)(), bool bordered,
                                   const Font& font, std::optional<Color> tint) {
    auto b = ui::Button::push(title, [fn](ui::Control&) { (BucketController::shared().*fn)(); });
    b->setBordered(bordered);
    b->setFont(font);
    b->setContentTintColor(std::move(tint));
    b->sizeToFit();
    return b;
}

std::string plural(size_t n, const std::string& word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

bool photographed(const BucketTile& t) {
    return GlyphStore::shared().glyph(BucketModel::identity(t.item), t.item.x).has_value();
}

int offScreenCount(const std::vector<BucketTile>& tiles) {
    return int(std::count_if(tiles.begin(), tiles.end(),
                             [](const BucketTile& t) { return t.zone == PlanSide::keep && !t.settled; }));
}

// The top-level content: blocks stacked from the top under the title bar room.
class BoardContent : public View {
public:
    using View::View;
};

} // namespace

// ---- The shared instance -------------------------------------------------------

namespace {
std::shared_ptr<BucketController>& holder() {
    static auto* h = new std::shared_ptr<BucketController>();
    return *h;
}
} // namespace

BucketController& BucketController::shared() {
    platform::assertMain("BucketController::shared");
    auto& h = holder();
    if (!h) {
        h.reset(new BucketController());
        h->observePhotographs();
    }
    return *h;
}

std::weak_ptr<TileHost> BucketController::sharedHost() {
    shared();
    return std::static_pointer_cast<TileHost>(holder());
}

void BucketController::observePhotographs() {
    glyphToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        orvellineGlyphsUpdated, platform::Delivery::MainQueue, [](const platform::Notification&) {
            auto& h = holder();
            if (!h || !h->isOpen()) return;
            // A drag under way keeps its tiles; the drag's end redraws.
            if (h->isDragging()) {
                h->refreshOwed_ = true;
                return;
            }
            h->refreshLive();
        });
}

void BucketController::sharePhotographsHook() {
    GlyphStore::isDragging = [] { return shared().isDragging(); };
}

void BucketController::resetForTests() {
    collapsedBeforeDrag_.reset();
    dragActive_ = false;
    releaseAwaited_ = false;
    if (reflowTimer_) platform::MainLoop::cancel(*reflowTimer_);
    reflowTimer_.reset();
    if (minuteTimer_) platform::MainLoop::cancel(*minuteTimer_);
    minuteTimer_.reset();
    if (panel_) {
        panel_->didResize = nullptr;
        panel_->onCancel = nullptr;
        panel_->orderOut();
    }
    panel_.reset();
    placingProgrammatically_ = false;
    tiles_.clear();
    liveItems_.clear();
    lastNote_.clear();
    selectedIdentity_.reset();
    flaggedIdentities_.clear();
    tidy_.reset();
    ++tidySerial_;
    dividerPending_ = false;
    refreshOwed_ = false;
    chipSpecs_.clear();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(glyphToken_);
    observePhotographs();
}

// ---- Curtain hold around a tile drag -------------------------------------------

void BucketController::dragBegan() {
    platform::assertMain("BucketController::dragBegan");
    dragActive_ = true;
    if (collapsedBeforeDrag_) return;
    const bool collapsed = Curtain::collapsed();
    collapsedBeforeDrag_ = collapsed;
    if (!collapsed) return;
    Curtain::setCollapsed(false, StageCause::tileDrag);
    SettingsBridge::run(SettingsBridge::syncHide);
}

void BucketController::dragEnded() {
    platform::assertMain("BucketController::dragEnded");
    dragActive_ = false;
    if (!collapsedBeforeDrag_) return;
    releaseCurtain();
    if (refreshOwed_) {
        refreshOwed_ = false;
        // Not from inside the drag's own end: the dropped tile's view is still at work.
        platform::MainLoop::postAfter(0, [] {
            if (auto& h = holder()) h->refreshLive();
        });
    }
}

void BucketController::releaseCurtain() {
    if (dragActive_ || !collapsedBeforeDrag_) return;
    // The drop's move answers after the drag ended and drags beside the items
    // the open curtain shows: the curtain stays open until it has answered.
    if (RowMove::underWay()) {
        if (!releaseAwaited_) {
            releaseAwaited_ = true;
            RowMove::afterMoves([] {
                auto& h = holder();
                if (!h) return;
                h->releaseAwaited_ = false;
                h->releaseCurtain();
            });
        }
        return;
    }
    const bool saved = *collapsedBeforeDrag_;
    collapsedBeforeDrag_.reset();
    if (saved != Curtain::collapsed()) {
        Curtain::setCollapsed(saved, StageCause::tileDrag);
        SettingsBridge::run(SettingsBridge::syncHide);
    }
}

// ---- The panel ------------------------------------------------------------------

bool BucketController::isOpen() const { return panel_ && panel_->isVisible(); }

void BucketController::toggle(const View* from) {
    if (!isOpen())
        open(from);
    else
        panel_->orderOut();
}

void BucketController::close() {
    if (panel_) panel_->orderOut();
}

void BucketController::raise() {
    if (!isOpen()) return;
    panel_->makeKeyAndOrderFront();
    ui::Application::shared().activate(true);
}

void BucketController::takeSnapshot(bool cachedOK) {
    readingFresh_ = true;
    if (cachedOK) {
        auto snap = BucketModel::snapshotFast(8);
        tiles_ = std::move(snap.tiles);
        liveItems_ = std::move(snap.live);
    } else {
        auto snap = BucketModel::snapshot();
        tiles_ = std::move(snap.tiles);
        liveItems_ = std::move(snap.live);
    }
}

double BucketController::contentWidth() const {
    if (panel_ && panel_->frame().width() > 1) return panel_->contentLayoutRect().width();
    return width;
}

void BucketController::open(const View* from) {
    platform::assertMain("BucketController::open");
    Stats::record("icons.show");
    if (Census::mayWalk()) {
        // The last reading of any age (or none yet) shows at once, in the
        // rows the plan gives now: the bar and the plan may both have changed
        // since it was read. The walk below redraws the board when it lands.
        auto replanned = BucketModel::replannedCache();
        tiles_ = std::move(replanned.tiles);
        liveItems_ = std::move(replanned.live);
        readingFresh_ = false;
    } else {
        takeSnapshot(true); // no walk may run: what can be known without one
    }
    BucketModel::refreshInBackground([] {
        if (auto& h = holder()) h->refresh(true);
    });
    SecondRowController::shared().hide();

    if (!panel_) {
        using namespace ui::style;
        panel_ = EscapablePanel::make(Rect(0, 0, width, 200), titled | closable | miniaturizable | resizable |
                                                                  nonactivatingPanel | fullSizeContentView);
        panel_->onCancel = [] {
            if (auto& h = holder(); h && h->panel_) h->panel_->orderOut();
        };
        panel_->setTitle("");
        panel_->setBackgroundColor(Color::clear());
        panel_->setOpaque(false);
        panel_->setMinSize({minimumWidth, 220});
        panel_->setFloatingPanel(false);
        panel_->setLevel(ui::level::normal);
        panel_->setHidesOnDeactivate(false);
        panel_->setReleasedWhenClosed(false);
        frameRestored_ = panel_->setFrameAutosaveName(frameAutosaveName);
        panel_->didResize = [](ui::Window&) {
            auto& h = holder();
            if (!h || h->placingProgrammatically_) return;
            if (h->reflowTimer_) platform::MainLoop::cancel(*h->reflowTimer_);
            h->reflowTimer_ = platform::MainLoop::postAfter(kReflowSeconds, [] {
                auto& c = holder();
                if (!c) return;
                c->reflowTimer_.reset();
                auto* host = c->panel_ ? dynamic_cast<ChromeHost*>(c->panel_->contentView().get()) : nullptr;
                if (!host) return;
                host->setContent(c->buildContent(c->panel_->contentLayoutRect().width()));
                host->setNeedsDisplay();
            });
        };
    }

    const double w = contentWidth();
    auto content = buildContent(w);
    const double h = content->frame().height();
    auto host = std::make_shared<ChromeHost>(Rect(0, 0, w, h));
    host->setCaretX(std::nullopt);
    host->setContent(content);
    panel_->setContentView(host);

    Rect frame = panel_->frame();
    double x = frame.minX(), y = frame.minY();
    // Naming the frame stores it at once, so the key alone does not tell a
    // frame the person left from the one the panel was made with.
    const bool saved = frameRestored_;
    const auto screen = ui::Screen::main();
    if (!saved) {
        if (from && from->window()) {
            const Rect r = from->convertRectToScreen(from->bounds());
            x = r.maxX() - w;
            y = r.minY() - h - 2;
        } else if (screen) {
            x = screen->visibleFrame().maxX() - w - 12;
            y = screen->visibleFrame().maxY() - h - 12;
        }
    }
    if (screen) {
        const Rect v = screen->visibleFrame();
        x = std::min(std::max(x, v.minX() + 8), v.maxX() - w - 8);
    }
    placingProgrammatically_ = true;
    panel_->setFrame(Rect(x, y, w, h), true);
    placingProgrammatically_ = false;
    panel_->makeKeyAndOrderFront();
    ui::Application::shared().activate(true);
    watchTheMinute();
}

double BucketController::untilMinuteTurned(double wall) {
    const double into = std::fmod(wall, 60.0);
    return (into < 0 ? -into : 60.0 - into) + minuteSettle;
}

bool BucketController::minuteWatchPending() const {
    return minuteTimer_ && platform::MainLoop::isPending(*minuteTimer_);
}

// A clock draws its minute into its picture, and no notice says it did: the
// shown items are photographed again once each minute has turned, only
// while the board shows (the new photographs redraw it).
void BucketController::watchTheMinute() {
    if (minuteWatchPending()) return;
    minuteTimer_ = platform::MainLoop::postAfter(untilMinuteTurned(platform::Clock::wall()), [] {
        auto& h = holder();
        if (!h) return;
        h->minuteTimer_.reset();
        if (!h->isOpen()) return;
        GlyphStore::shared().refreshIfStale(std::nullopt, true, false);
        h->watchTheMinute();
    });
}

void BucketController::refresh(bool cachedOK) {
    if (!isOpen()) return;
    takeSnapshot(cachedOK);
    setHostContent(true);
}

void BucketController::refreshLive() {
    if (!isOpen()) return;
    // No walk may run: the board is rebuilt at once from what can be known without one.
    if (!Census::mayWalk()) return refresh(false);
    setHostContent(true);
    BucketModel::refreshInBackground(
        [] {
            auto& h = holder();
            if (!h) return;
            // A reading begun before a drag lands after it started: the drag
            // keeps its tiles, and its end redraws.
            if (h->isDragging()) {
                h->refreshOwed_ = true;
                return;
            }
            h->refresh(true);
        },
        true);
}

void BucketController::setHostContent(bool keepTop) {
    auto* host = dynamic_cast<ChromeHost*>(panel_->contentView().get());
    const double w = contentWidth();
    auto content = buildContent(w);
    if (!host) return;
    const double newHeight = content->frame().height() + host->bandHeight();
    host->setContent(content);
    const Rect old = panel_->frame();
    placingProgrammatically_ = true;
    const double y = keepTop ? old.minY() - (newHeight - old.height()) : old.minY();
    panel_->setFrame(Rect(old.minX(), y, old.width(), newHeight), true);
    placingProgrammatically_ = false;
}

void BucketController::setModelForRender(std::vector<BucketTile> tiles) {
    readingFresh_ = true;
    tiles_ = std::move(tiles);
    liveItems_.clear();
}

// ---- Tile host -------------------------------------------------------------------

void BucketController::press(const std::string& identity) {
    const auto it = liveItems_.find(identity);
    if (it == liveItems_.end()) {
        if (refusalFeedback) refusalFeedback();
        return;
    }
    const BarItem item = it->second;
    Stats::record("icons.show");
    close();
    item.press();
}

void BucketController::singleClick(const std::string& identity) {
    if (selectedIdentity_ == identity)
        selectedIdentity_.reset();
    else
        selectedIdentity_ = identity;
    redraw();
}

void BucketController::redraw() {
    // A selection or a flag changes nothing on the bar: no census is read.
    if (isOpen()) setHostContent(true);
}

void BucketController::move(const std::string& identity, PlanSide side, std::optional<int> slot) {
    const auto it = std::find_if(tiles_.begin(), tiles_.end(),
                                 [&](const BucketTile& t) { return BucketModel::identity(t.item) == identity; });
    if (it == tiles_.end()) return;
    // Copies: the move turns the run loop, and a refresh there replaces the tiles.
    RowMove::perform(*it, side, slot, tiles_, [](std::string note) {
        auto& h = holder();
        if (!h) return;
        h->lastNote_ = std::move(note);
        h->refreshLive();
    });
}

void BucketController::drop(const std::string& identity, PlanSide side, const std::vector<std::string>& strip,
                            int caret) {
    move(identity, side, RowMove::slotForDrop(identity, side, tiles_, strip, caret));
}

// ---- Buttons ----------------------------------------------------------------------

void BucketController::inspOpen() {
    if (selectedIdentity_) press(*selectedIdentity_);
}
void BucketController::inspKeep() {
    if (selectedIdentity_) move(*selectedIdentity_, PlanSide::keep, std::nullopt);
}
void BucketController::inspHide() {
    if (selectedIdentity_) move(*selectedIdentity_, PlanSide::hide, std::nullopt);
}
void BucketController::inspAlways() {
    if (selectedIdentity_) move(*selectedIdentity_, PlanSide::alwaysHide, std::nullopt);
}

void BucketController::chipTapped(int tag) {
    if (tag < 0 || size_t(tag) >= chipSpecs_.size()) return;
    const auto& ids = chipSpecs_[size_t(tag)].ids;
    if (flaggedIdentities_ == ids)
        flaggedIdentities_.clear();
    else
        flaggedIdentities_ = ids;
    redraw();
}

void BucketController::revealAll() {
    Curtain::setCollapsed(false, StageCause::board);
    SettingsBridge::run(SettingsBridge::syncHide);
    Stats::record("icons.show");
    refreshLive();
}

void BucketController::placeDivider() {
    DividerApplier::apply([](const DividerApplier::Outcome& outcome) {
        auto& h = holder();
        if (!h) return;
        h->lastNote_ = outcome.summary;
        h->refreshLive();
    });
}

void BucketController::openIconSettings() {
    close();
    if (openIconSettingsHook) openIconSettingsHook();
}

// ---- The tidy walk ------------------------------------------------------------------

std::vector<BucketController::TidyStep> BucketController::tidySteps() const {
    const auto pending = BucketModel::pendingInstructions(tiles_);
    if (pending.empty()) return {};
    std::vector<TidyStep> steps{TidyStep::placeDivider()};
    for (const auto& t : pending) steps.push_back(TidyStep::drag(t));
    return steps;
}

std::string BucketController::dragInstruction(const BucketTile& tile) const {
    const auto captions = BucketModel::captions(tiles_);
    const auto it = captions.find(BucketModel::identity(tile.item));
    const std::string name = it != captions.end() ? it->second : tile.item.shortName();
    return "Command-drag " + name + " " + dragTarget(tile.zone, Curtain::twoDividers());
}

void BucketController::openAndTidy() {
    open(nullptr);
    tidyStart();
}

void BucketController::tidyStart() {
    auto steps = tidySteps();
    ++tidySerial_;
    // A walk without steps could never be left: there is nothing to tidy.
    if (steps.empty()) {
        tidy_.reset();
        lastNote_ = calmStatus();
    } else {
        tidy_ = Tidy{std::move(steps), 0};
    }
    Stats::record("icons.show");
    refreshLive();
}

void BucketController::tidyDo() {
    if (!tidy_) return;
    const auto& steps = tidy_->steps;
    const int index = tidy_->index;
    if (index < 0 || size_t(index) >= steps.size() || steps[size_t(index)].kind != TidyStep::Kind::placeDivider)
        return advance();
    if (dividerPending_) return; // one placement per press
    dividerPending_ = true;
    const int serial = tidySerial_;
    DividerApplier::apply([serial, index](const DividerApplier::Outcome& outcome) {
        auto& h = holder();
        if (!h) return;
        h->dividerPending_ = false;
        h->lastNote_ = outcome.summary;
        // The walk goes on either way, unless it was stopped or restarted meanwhile.
        if (h->tidy_ && h->tidySerial_ == serial && h->tidy_->index == index) return h->advance();
        h->refreshLive();
    });
}

void BucketController::tidyNext() {
    if (!tidy_) return;
    advance();
}

void BucketController::tidyStop() {
    tidy_.reset();
    ++tidySerial_;
    refreshLive();
}

void BucketController::advance() {
    if (tidy_) {
        const int next = tidy_->index + 1;
        if (next >= 0 && size_t(next) < tidy_->steps.size())
            tidy_->index = next;
        else
            tidy_.reset();
    }
    refreshLive();
}

// ---- Texts ----------------------------------------------------------------------------

std::string BucketController::dividerRuleText(PlanSide zone, bool evicted) {
    if (zone == PlanSide::alwaysHide)
        return evicted ? "The Row 2 divider · pushed off your bar by macOS, so Row 2 cannot work : free bar width, "
                         "then Tidy places it"
                       : "The Row 2 divider · everything below stays hidden even when you reveal";
    return evicted ? "The divider · pushed off your bar by macOS, so hiding is NOT working : free bar width, then "
                     "Tidy places it"
                   : "The divider · everything below this line leaves the Main Stage when the bar collapses";
}

std::string BucketController::emptyZoneText(PlanSide zone) {
    switch (zone) {
    case PlanSide::hide: return "Nothing is hidden. Drag an item down here to hide it.";
    case PlanSide::alwaysHide:
        return "Nothing is always hidden. Drag an item here to keep it off the bar even when you reveal.";
    default: return "Nothing is in the bar.";
    }
}

std::string BucketController::inspectorStatus(const BucketTile& tile, bool isPhotographed) {
    std::string s;
    switch (tile.zone) {
    case PlanSide::alwaysHide:
        s = tile.settled ? "Always hidden, never on a reveal" : "Headed for Always hidden, needs one Command-drag";
        break;
    case PlanSide::hide:
    case PlanSide::unknown:
        s = tile.settled ? "Hidden, back on a reveal" : "Headed for Hidden, needs one Command-drag";
        break;
    case PlanSide::keep:
        if (tile.settled)
            s = "Shown in your menu bar";
        else if (tile.item.onBar && tile.real != PlanSide::keep)
            s = std::string("Meant for the Main Stage, sitting in ") + zoneName(tile.real) +
                ". Keep shown brings it back";
        else
            s = "Shown, but macOS is drawing it off the edge of this screen";
        break;
    }
    if (!isPhotographed) s += " · wearing its app's logo (not photographed yet)";
    return s;
}

// ---- Content --------------------------------------------------------------------------

std::shared_ptr<View> BucketController::buildContent(double requested) {
    const double w = std::max(requested, minimumWidth);
    std::vector<std::shared_ptr<View>> blocks;
    blocks.push_back(header(w));

    const auto strips = BucketModel::stripRoute(tiles_);
    blocks.push_back(zoneBlock("Main Stage", PlanSide::keep, strips.stage, w, false));
    if (!strips.off.empty()) blocks.push_back(zoneBlock("Pushed off stage by macOS", PlanSide::keep, strips.off, w, true));
    blocks.push_back(dividerRule(PlanSide::hide, w));
    blocks.push_back(zoneBlock("Row 1 · hidden, back on a reveal", PlanSide::hide, strips.row1, w, false));
    if (Curtain::twoDividers()) {
        blocks.push_back(dividerRule(PlanSide::alwaysHide, w));
        blocks.push_back(zoneBlock("Row 2 · hidden even when you reveal", PlanSide::alwaysHide, strips.row2, w, false));
    }
    if (selectedIdentity_) {
        const auto it = std::find_if(tiles_.begin(), tiles_.end(), [&](const BucketTile& t) {
            return BucketModel::identity(t.item) == *selectedIdentity_;
        });
        if (it != tiles_.end()) blocks.push_back(inspector(*it, w));
    }
    blocks.push_back(chipsBlock(w));
    if (!lastNote_.empty()) blocks.push_back(noteBlock(w));
    // A walk whose index left its steps has ended.
    if (tidy_ && (tidy_->index < 0 || size_t(tidy_->index) >= tidy_->steps.size())) tidy_.reset();
    if (tidy_) blocks.push_back(tidyCard(w));
    blocks.push_back(footer(w));

    double total = kTitleBarRoom;
    for (const auto& b : blocks) total += b->frame().height();
    auto content = std::make_shared<BoardContent>(Rect(0, 0, w, total));
    content->setIdentifier("orvelline.bucket.content");
    double top = total - kTitleBarRoom;
    for (auto& b : blocks) {
        top -= b->frame().height();
        b->setFrameOrigin({0, top});
        b->setAutoresizingMask(ui::autoresize::widthSizable);
        content->addSubview(b);
    }
    return content;
}

std::shared_ptr<View> BucketController::header(double w) const {
    // Without the grant the note says what to do, over as many lines as it takes.
    const bool granted = Permissions::canListIcons();
    const std::string note =
        granted ? "Click to identify · drag to move · double-click to open"
                : "Orvelline cannot read your menu bar yet, which is why these rows are empty. Choose Settings below and "
                  "turn on the one permission it needs: Accessibility.";
    const Font noteFont = Font::system(12.5);
    double noteHeight = 17;
    if (!granted) {
        platform::TextAttributes a;
        a.font = noteFont;
        noteHeight = std::max(17.0, std::ceil(platform::text::size(platform::AttributedString(note, a), w - 36).height));
    }
    auto b = block(w, 31 + noteHeight);
    auto title = label("Your menu bar", Theme::serif(19, FontWeight::Medium), Chrome::ink());
    title->setFrame(Rect(18, noteHeight + 5, w - 140, 24));
    b->addSubview(title);
    auto brand = kernedLabel("ORVELLINE", Font::system(9, FontWeight::Semibold), 2.6, Chrome::gold());
    brand->sizeToFit();
    // The fitted width leaves out the last letter's spacing.
    brand->setFrameSize({brand->frame().width() + 2 * 2.6, brand->frame().height()});
    brand->setFrameOrigin({w - 18 - brand->frame().width(), noteHeight + 13});
    b->addSubview(brand);
    auto line = label(note, noteFont, Chrome::muted());
    if (!granted) {
        line->setLineBreakMode(platform::LineBreakMode::WordWrap);
        line->setMaximumNumberOfLines(0);
    }
    line->setIdentifier("orvelline.bucket.header.note");
    line->setFrame(Rect(18, 2, w - 36, noteHeight));
    b->addSubview(line);
    return b;
}

std::shared_ptr<View> BucketController::zoneBlock(const std::string& title, PlanSide side,
                                                  const std::vector<BucketTile>& tiles, double w, bool accent) {
    std::vector<double> widths;
    for (const auto& t : tiles) widths.push_back(TileView::width(t));
    const auto strip = StripLayout::layout(widths, 30, 40, w - 24, 14);
    const double s = strip.height;
    auto b = block(w, s + 32);
    b->setIdentifier(std::string("orvelline.bucket.zone.") + rawValue(side) + (accent ? ".off" : ""));

    std::shared_ptr<ui::TextField> heading =
        accent ? kernedLabel(platform::intl::upper(title), Font::system(11, FontWeight::Semibold), 1.6,
                             Color::systemOrange())
               : Theme::sectionLabel(title);
    heading->setFrame(Rect(18, s + 12, w - 36, 14));
    b->addSubview(heading);

    const Rect tray(12, 4, w - 24, s);
    b->addSubview(customBox(tray, 8, Chrome::slab(),
                            accent ? Color::systemOrange().withAlpha(0.55) : Chrome::line()));
    auto zone = std::make_shared<ZoneView>(side, sharedHost());
    zone->setFrame(tray);
    b->addSubview(zone);

    if (tiles.empty()) {
        auto empty = label(emptyZoneText(side), Font::system(12.5), Chrome::muted());
        empty->setLineBreakMode(platform::LineBreakMode::WordWrap);
        empty->setMaximumNumberOfLines(0);
        empty->setFrame(Rect(14, s / 2 - 16, w - 52, 32));
        zone->addSubview(empty);
    }
    const auto captions = BucketModel::captions(tiles_);
    for (size_t i = 0; i < tiles.size(); ++i) {
        auto view = std::make_shared<TileView>(tiles[i], sharedHost());
        const std::string id = view->identity();
        if (auto c = captions.find(id); c != captions.end()) view->caption = c->second;
        view->setSelected(selectedIdentity_ == id);
        view->setFlagged(flaggedIdentities_.count(id) > 0);
        if (i < strip.frames.size()) view->setFrame(strip.frames[i]);
        zone->addSubview(view);
        zone->tileFrames.push_back(view->frame());
        zone->tileIdentities.push_back(id);
    }
    return b;
}

std::shared_ptr<View> BucketController::dividerRule(PlanSide above, double w) const {
    auto b = block(w, 26);
    auto text = label(dividerRuleText(above, BucketModel::lastDividerEvicted()), Font::system(10, FontWeight::Medium),
                      Chrome::muted());
    text->sizeToFit();
    text->setFrame(Rect(18, 5, std::min(std::max(w - 48, 0.0), text->frame().width()), 14));
    b->addSubview(text);
    const double x = text->frame().maxX() + 8;
    auto rule = Chrome::separator(w, 12);
    rule->setFrame(Rect(x, 11, std::max(0.0, w - 12 - x), 1));
    b->addSubview(rule);
    return b;
}

std::shared_ptr<View> BucketController::inspector(const BucketTile& tile, double w) {
    auto b = block(w, 62);
    auto card = Chrome::cardBox(Rect(12, 4, w - 24, 54), 10);
    card->borderColor = Chrome::gold().withAlpha(0.5);
    b->addSubview(card);
    auto tileView = std::make_shared<TileView>(tile, std::weak_ptr<TileHost>());
    tileView->setFrameOrigin({22, (54 - tileView->frame().height()) / 2 + 4});
    b->addSubview(tileView);

    std::vector<std::shared_ptr<ui::Button>> buttons;
    const Font font = Font::system(11);
    buttons.push_back(button("Open", &BucketController::inspOpen, true, font, std::nullopt));
    if (tile.real != PlanSide::keep) buttons.push_back(button("Keep shown", &BucketController::inspKeep, true, font, {}));
    if (tile.real != PlanSide::hide) buttons.push_back(button("Hide", &BucketController::inspHide, true, font, {}));
    if (Curtain::twoDividers() && tile.real != PlanSide::alwaysHide)
        buttons.push_back(button("Always hide", &BucketController::inspAlways, true, font, {}));
    double right = w - 22;
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const platform::Size size = (*it)->frame().size;
        (*it)->setFrame(Rect(right - size.width, 4 + (54 - size.height) / 2, size.width, size.height));
        right -= size.width + 6;
        b->addSubview(*it);
    }
    const double leftmost = buttons.front()->frame().minX();
    const double x = tileView->frame().maxX() + 10;
    const double tw = std::max(40.0, leftmost - 6 - x - 8);
    // The app's name first: a readout's label alone ("CPU 12% MEM 61%") says
    // nothing of whose item it is. Items that cannot be told apart say how many.
    const std::string id = BucketModel::identity(tile.item);
    const auto same = std::count_if(tiles_.begin(), tiles_.end(),
                                    [&id](const BucketTile& t) { return BucketModel::identity(t.item) == id; });
    const std::string name = TileView::spokenName(tile.item);
    const std::string titleText = same >= 2 ? name + " (" + std::to_string(same) + " icons)" : name;
    const Font titleFont = Font::system(13, FontWeight::Semibold);
    auto title = label(titleText, titleFont, Chrome::ink());
    auto status = label(inspectorStatus(tile, photographed(tile)), Font::system(11), Chrome::muted());
    title->setFrame(Rect(x, 30, tw, 16));
    status->setFrame(Rect(x, 14, tw, 14));
    // A long name beside a wide readout takes a second line, the status
    // moving down, rather than being cut short.
    if (title->isTruncated()) {
        title = ui::TextField::wrappingLabel(titleText);
        title->setFont(titleFont);
        title->setTextColor(Chrome::ink());
        title->setMaximumNumberOfLines(2);
        title->setPreferredMaxLayoutWidth(tw);
        const double h = std::min(34.0, title->intrinsicContentSize().height);
        title->setFrame(Rect(x, 22, tw, h));
        status->setFrame(Rect(x, 7, tw, 14));
    }
    b->addSubview(title);
    b->addSubview(status);
    return b;
}

std::shared_ptr<View> BucketController::chipsBlock(double w) {
    chipSpecs_.clear();
    std::set<std::string> seen;
    auto idsOf = [](const std::vector<BucketTile>& tiles) {
        std::set<std::string> ids;
        for (const auto& t : tiles) ids.insert(BucketModel::identity(t.item));
        return ids;
    };

    const auto arrivals = BucketModel::arrivals(tiles_);
    if (!arrivals.empty()) {
        std::vector<std::string> hiddenApps, allApps;
        for (const auto& t : arrivals) {
            allApps.push_back(t.item.app);
            if (!t.settled || hidesFromBar(t.zone)) hiddenApps.push_back(t.item.app);
        }
        const bool anyHidden = !hiddenApps.empty();
        chipSpecs_.push_back({std::to_string(arrivals.size()) + " arrived today",
                              NewItems::sentence(anyHidden ? hiddenApps : allApps, anyHidden, Curtain::twoDividers()),
                              idsOf(arrivals)});
    }
    std::vector<BucketTile> off;
    for (const auto& t : tiles_)
        if (t.zone == PlanSide::keep && !t.settled) off.push_back(t);
    if (!off.empty())
        chipSpecs_.push_back({std::to_string(off.size()) + " off-screen",
                              "These belong on the Main Stage but macOS is not showing them there: they sit behind "
                              "the divider, under the notch or off the left edge of the bar. They are still yours and "
                              "still running; the bar shows as many items as it has room for.",
                              idsOf(off)});
    const auto pending = BucketModel::pendingInstructions(tiles_);
    if (!pending.empty()) {
        std::string tip = "Orvelline hides by position and does not move other apps' icons for you, so each of these "
                          "needs one Command-drag, or let Tidy my bar walk you through them:";
        for (size_t i = 0; i < pending.size() && i < 8; ++i) tip += "\n· " + dragInstruction(pending[i]);
        const char* verb = pending.size() == 1 ? " needs a drag" : " need a drag";
        chipSpecs_.push_back({std::to_string(pending.size()) + verb, tip, idsOf(pending)});
    }
    if (GlyphSetting::enabled()) {
        const auto bare = BucketModel::unphotographed(tiles_, [](const BucketTile& t) { return photographed(t); });
        if (!bare.empty())
            chipSpecs_.push_back({std::to_string(bare.size()) + " never photographed",
                                  BucketModel::unphotographedSentence(int(bare.size()), int(tiles_.size()),
                                                                      GlyphCapture::working()),
                                  idsOf(bare)});
    }

    // Flow left to right, wrapping before the right margin.
    const Font font = Font::system(11, FontWeight::Semibold);
    std::vector<Rect> frames;
    int row = 0;
    double x = 18;
    bool firstInRow = true;
    for (const auto& chip : chipSpecs_) {
        const double cw = std::ceil(platform::text::width(chip.text, font)) + 22;
        if (!firstInRow && x + cw > w - 18) {
            ++row;
            x = 18;
        }
        frames.push_back(Rect(x, double(row), cw, 24)); // y holds the row until the height is known
        x += cw + 8;
        firstInRow = false;
    }
    const double h = chipSpecs_.empty() ? 0 : (row + 1) * 30 + 6;
    auto b = block(w, h);
    for (size_t i = 0; i < chipSpecs_.size(); ++i) {
        const auto& chip = chipSpecs_[i];
        Rect f = frames[i];
        f.origin.y = h - (f.origin.y + 1) * 30;
        const bool on = !chip.ids.empty() && flaggedIdentities_ == chip.ids;
        b->addSubview(customBox(f, 12, on ? Chrome::gold().withAlpha(0.22) : Chrome::card(),
                                on ? Chrome::gold() : Chrome::line()));
        const int tag = int(i);
        auto bt = ui::Button::push(chip.text, [tag](ui::Control&) { BucketController::shared().chipTapped(tag); });
        bt->setBordered(false);
        bt->setFont(font);
        bt->setContentTintColor(Chrome::gold());
        bt->setTag(tag);
        bt->setToolTip(chip.tip);
        bt->setFrame(f);
        b->addSubview(bt);
    }
    return b;
}

std::shared_ptr<View> BucketController::noteBlock(double w) const {
    const Font font = Font::system(12.5);
    platform::TextAttributes a;
    a.font = font;
    double h = std::ceil(platform::text::size(platform::AttributedString(lastNote_, a), w - 36).height) + 2;
    if (!(h > 2)) h = 16 + 2;
    auto b = block(w, h + 8);
    auto note = Theme::blurb(lastNote_);
    note->setTextColor(Chrome::muted());
    note->setFrame(Rect(18, 4, w - 36, h));
    note->setIdentifier("orvelline.bucket.note");
    b->addSubview(note);
    return b;
}

std::shared_ptr<View> BucketController::tidyCard(double w) {
    const auto& steps = tidy_->steps;
    const int index = tidy_->index;
    const TidyStep& step = steps[size_t(index)];
    const bool drag = step.kind == TidyStep::Kind::drag;
    const double bh = drag ? 34 : 0;
    const double c = bh + 74 + (bh > 0 ? 8 : 0);
    auto b = block(w, c + 8);
    b->setIdentifier("orvelline.bucket.tidy");
    b->addSubview(Chrome::cardBox(Rect(12, 4, w - 24, c), 10));

    auto heading = kernedLabel("TIDY MY BAR · STEP " + std::to_string(index + 1) + " OF " +
                                   std::to_string(steps.size()),
                               Font::system(10.5, FontWeight::Bold), 1.2, Chrome::gold());
    heading->setFrame(Rect(26, c - 20, w - 52, 14));
    b->addSubview(heading);
    const std::string instruction = drag ? dragInstruction(*step.tile) + "."
                                         : "Let Orvelline place its divider, so everything in Hidden goes behind it.";
    auto line = label(instruction, Font::system(12.5, FontWeight::Medium), Chrome::ink());
    line->setFrame(Rect(26, c - 40, w - 52, 16));
    b->addSubview(line);

    if (drag) {
        const Rect pic(26, 38, std::min(w - 52, 240.0), 34);
        b->addSubview(customBox(pic, 6, Chrome::slab(), Chrome::line()));
        auto tileView = std::make_shared<TileView>(*step.tile, std::weak_ptr<TileHost>());
        const platform::Size ts = tileView->frame().size;
        tileView->setFrameOrigin({pic.minX() + 8, pic.midY() - ts.height / 2});
        b->addSubview(tileView);
        auto arrow = label("→", Font::system(15, FontWeight::Bold), Chrome::gold());
        arrow->sizeToFit();
        arrow->setFrameOrigin({tileView->frame().maxX() + 10, pic.midY() - arrow->frame().height() / 2});
        b->addSubview(arrow);
        auto mark = label("‖", Font::system(15, FontWeight::Semibold), Chrome::muted());
        mark->sizeToFit();
        mark->setFrameOrigin({arrow->frame().maxX() + 10, pic.midY() - mark->frame().height() / 2});
        b->addSubview(mark);
    }

    const Font plain = Font::system(11), bold = Font::system(11, FontWeight::Semibold);
    std::vector<std::shared_ptr<ui::Button>> buttons;
    if (drag)
        buttons.push_back(button("Done, next", &BucketController::tidyNext, true, bold, Chrome::gold()));
    else
        buttons.push_back(button("Do it", &BucketController::tidyDo, true, bold, Chrome::gold()));
    buttons.push_back(button("Skip", &BucketController::tidyNext, true, plain, std::nullopt));
    buttons.push_back(button("Stop", &BucketController::tidyStop, true, plain, std::nullopt));
    double x = 26;
    for (auto& bt : buttons) {
        bt->setFrameOrigin({x, 10});
        x += bt->frame().width() + 8;
        b->addSubview(bt);
    }
    return b;
}

std::shared_ptr<View> BucketController::footer(double w) {
    auto b = block(w, 36);
    auto ground = customBox(Rect(0, 0, w, 36), 0, Chrome::bg(), std::nullopt);
    ground->setAutoresizingMask(ui::autoresize::widthSizable);
    b->addSubview(ground);
    auto sep = Chrome::separator(w, 0);
    sep->setFrameOrigin({0, 35});
    b->addSubview(sep);

    std::string status;
    bool offerTidy = false;
    const auto pending = BucketModel::pendingInstructions(tiles_);
    if (tidy_) {
        status = "Tidying…";
    } else if (!readingFresh_) {
        status = "Reading the menu bar…";
    } else if (!pending.empty()) {
        status = plural(pending.size(), "step") + " from tidy";
        if (const int m = offScreenCount(tiles_); m > 0) status += " · " + std::to_string(m) + " off-screen";
        offerTidy = true;
    } else if (Permissions::canListIcons()) {
        status = calmStatus();
    }

    const Font plain = Font::system(12), bold = Font::system(12, FontWeight::Semibold);
    std::vector<std::shared_ptr<ui::Button>> buttons;
    if (offerTidy) {
        auto t = button("Tidy my bar…", &BucketController::tidyStart, false, bold, Chrome::gold());
        t->setToolTip("Places Orvelline's divider, then walks the remaining Command-drags one at a time.");
        buttons.push_back(t);
    }
    auto reveal = button("Show as many as fit", &BucketController::revealAll, false, plain, Chrome::muted());
    reveal->setToolTip(
        "Un-hides everything. Your bar shows as many as it has room for; the rest stay in Hidden items");
    buttons.push_back(reveal);
    auto settings = button("Settings…", &BucketController::openIconSettings, false, plain, Chrome::muted());
    settings->setToolTip("Open Orvelline Settings (or press Command-comma any time)");
    buttons.push_back(settings);

    double x = w - 14;
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const double fw = (*it)->frame().width();
        x -= fw + 8;
        (*it)->setFrame(Rect(x, 7, fw + 6, 22));
        b->addSubview(*it);
    }
    auto line = label(status, Font::system(11.5), Chrome::muted());
    line->setFrame(Rect(18, 10, std::max(40.0, x - 26), 16));
    line->setIdentifier("orvelline.bucket.status");
    b->addSubview(line);
    return b;
}

} // namespace orv
