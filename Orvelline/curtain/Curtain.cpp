#include "Orvelline/curtain/Curtain.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/curtain/CurtainLooks.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv {

using platform::Defaults;
using platform::MainLoop;
using platform::Value;
using platform::ui::Application;
using platform::ui::Menu;
using platform::ui::MenuItem;
using platform::ui::StatusBar;
using platform::ui::StatusItem;

namespace {
// The collapsed state the seat guard saw last (the process's, not the instance's).
std::optional<bool> gGuardLastApplied;
// A rebuild of a stranded divider, or one after re-welding divider pairs, is under way.
bool gRelocating = false;
bool gReweldingPair = false;

std::optional<double> storedNumber(Defaults& d, const char* key) {
    auto v = d.get(key);
    if (v && v->isNumber()) return v->asDouble();
    return std::nullopt;
}

bool rightClickOrControl() {
    const auto& e = Application::shared().currentEvent();
    if (!e) return false;
    return e->type == platform::ui::EventType::RightMouseUp || (e->modifierFlags & platform::ui::modifier::control);
}
} // namespace

const std::vector<std::string> Curtain::expandLadder = {"chevron.compact.left", "chevron.left"};
const std::vector<std::string> Curtain::collapseLadder = {"chevron.compact.right", "chevron.right"};

// ---- State and settings -----------------------------------------------------

void Curtain::registerTwoDividerDefault(const IconPlan& plan) {
    Defaults::standard().registerReplace(twoDividersKey, Value(!plan.alwaysHide.empty()));
}

std::optional<platform::Image> Curtain::resolve(const std::vector<std::string>& ladder) {
    for (auto& name : ladder) {
        if (!platform::symbols::exists(name)) continue;
        auto img = platform::symbols::symbol(name, {}, toggleLabel);
        if (!img) continue;
        img->setTemplate(true);
        return img;
    }
    return std::nullopt;
}

// ---- Status items -------------------------------------------------------------

Curtain::Curtain() = default;

Curtain::~Curtain() {
    cancelCollapseTimer();
    for (auto* item : {&separator2_, &marker2_, &separator_, &toggle_})
        if (*item) StatusBar::system().removeStatusItem(*item);
}

void Curtain::sync() {
    syncMain();
    syncAlways();
}

void Curtain::syncMain() {
    if (isEnabled()) {
        startMain();
        apply();
    } else {
        stopMain();
    }
}

void Curtain::syncAlways() {
    if (isEnabled() && twoDividers()) {
        startAlways();
        apply();
    } else {
        stopAlways();
    }
}

void Curtain::teardown() {
    stopAlways();
    stopMain();
}

void Curtain::rebuild() {
    std::weak_ptr<Curtain> weak = weak_from_this();
    // Rebuilt under a move, the divider the move aims beside would vanish.
    if (HandMoves::ownMoveUnderWay())
        return HandMoves::afterOwnMoves([weak] {
            if (auto self = weak.lock()) self->rebuild();
        });
    OwnItems::rebuildPreservingSeats(
        [weak] {
            if (auto self = weak.lock()) {
                self->stopAlways();
                self->stopMain();
            }
        },
        [weak] {
            if (auto self = weak.lock()) self->sync();
        });
}

namespace {
std::shared_ptr<StatusItem> makeItem(double length, const char* name, const char* toolTip, const char* label) {
    auto item = StatusBar::system().statusItem(length, name);
    auto& b = *item->button();
    b.setToolTip(toolTip);
    b.setAccessibilityLabel(label);
    b.setIdentifier(name);
    return item;
}
} // namespace

void Curtain::startMain() {
    if (toggle_) return;
    std::weak_ptr<Curtain> weak = weak_from_this();
    toggle_ = makeItem(StatusItem::squareLength, OwnItems::toggleName, toggleToolTip, toggleLabel);
    toggle_->button()->sendActionOn = platform::ui::mask::leftMouseUp | platform::ui::mask::rightMouseUp;
    toggle_->button()->action = [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->toggleClicked();
    };
    // Made at the length the curtain's state gives it: one made open and
    // closed a moment later would show the hidden icons for that moment.
    separator_ = makeItem(collapsed() ? collapsedLength : expandedLength, OwnItems::separatorName, dividerToolTip,
                          dividerLabel);
    separator_->button()->setImage(CurtainLooks::dividerImage(false, dividerLabel));
    separator_->button()->sendActionOn = platform::ui::mask::rightMouseUp;
    separator_->button()->action = [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->dividerRightClicked();
    };
    apply();
}

void Curtain::stopMain() {
    cancelCollapseTimer();
    if (separator_) StatusBar::system().removeStatusItem(separator_);
    if (toggle_) StatusBar::system().removeStatusItem(toggle_);
    separator_.reset();
    toggle_.reset();
}

void Curtain::startAlways() {
    if (separator2_) return;
    std::weak_ptr<Curtain> weak = weak_from_this();
    auto strip = [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->alwaysHiddenStripClicked();
    };
    marker2_ = makeItem(StatusItem::squareLength, OwnItems::marker2Name, markerToolTip, alwaysHiddenLineLabel);
    marker2_->button()->sendActionOn = platform::ui::mask::leftMouseUp | platform::ui::mask::rightMouseUp;
    marker2_->button()->action = strip;
    separator2_ = makeItem(separator2Length(collapsed(), alwaysHiddenExpanded), OwnItems::separator2Name,
                           divider2ToolTip, alwaysHiddenDividerLabel);
    separator2_->button()->setImage(CurtainLooks::dividerImage(true, alwaysHiddenDividerLabel));
    separator2_->button()->sendActionOn = platform::ui::mask::leftMouseUp | platform::ui::mask::rightMouseUp;
    separator2_->button()->action = strip;
    apply();
}

void Curtain::stopAlways() {
    if (separator2_) StatusBar::system().removeStatusItem(separator2_);
    if (marker2_) StatusBar::system().removeStatusItem(marker2_);
    separator2_.reset();
    marker2_.reset();
    alwaysHiddenExpanded = false;
}

void Curtain::cancelCollapseTimer() {
    if (collapseTimer_) MainLoop::cancel(collapseTimer_);
    collapseTimer_ = 0;
}

std::optional<platform::Rect> Curtain::separatorFrame() const {
    if (!separator_ || !separator_->window()) return std::nullopt;
    separator_->refreshWindow();
    if (!separator_->window()->isVisible()) return std::nullopt;
    return separator_->window()->frame();
}

std::optional<platform::Rect> Curtain::separator2Frame() const {
    if (!separator2_ || !separator2_->window()) return std::nullopt;
    separator2_->refreshWindow();
    if (!separator2_->window()->isVisible()) return std::nullopt;
    return separator2_->window()->frame();
}

void Curtain::apply() {
    ++applies_;
    const bool isCollapsed = collapsed();
    const bool expanded = alwaysHiddenExpanded;
    guardSeparatorSeat();

    // The items' changes reach the bar together.
    StatusBar::system().beginChanges();
    if (separator_) separator_->setLength(isCollapsed ? collapsedLength : expandedLength);
    if (toggle_) {
        if (logoOwnsCollapse()) {
            toggle_->setLength(0);
            toggle_->button()->setImage(std::nullopt);
        } else {
            toggle_->setLength(StatusItem::squareLength);
            auto img = CurtainLooks::toggleImage(isCollapsed, 1);
            if (!img) img = resolve(isCollapsed ? expandLadder : collapseLadder);
            toggle_->button()->setImage(img);
        }
    }
    if (marker2_) {
        auto img = CurtainLooks::toggleImage(!expanded, 2);
        marker2_->button()->setImage(img ? *img : alwaysHiddenCaret());
    }
    if (separator_) {
        separator_->button()->setAppearsDisabled(isCollapsed);
        separator_->button()->setAlphaValue(isCollapsed ? 0 : 1);
    }
    if (separator2_) {
        separator2_->setLength(separator2Length(isCollapsed, expanded));
        separator2_->button()->setAppearsDisabled(!isCollapsed && !expanded);
        separator2_->button()->setAlphaValue(isCollapsed || expanded ? 1 : 0);
    }
    if (marker2_) {
        marker2_->setLength(expandedLength);
        marker2_->button()->setAppearsDisabled(false);
        marker2_->button()->setAlphaValue(1);
    }
    StatusBar::system().endChanges();

    // Only a peek closes by itself.
    cancelCollapseTimer();
    const bool peek = nextExpandIsPeek;
    nextExpandIsPeek = false;
    if (!isCollapsed && peek) {
        std::weak_ptr<Curtain> weak = weak_from_this();
        collapseTimer_ = MainLoop::schedule(
            autoCollapseSeconds(), false,
            [weak] {
                if (auto self = weak.lock()) self->collapseTimer_ = 0;
                setCollapsed(true, StageCause::peekEnd);
                alwaysHiddenExpanded = false;
                Stats::record("icons.hide");
                if (auto self = weak.lock()) self->apply();
            },
            platform::TimerModes::Default, 2);
    }

    // A divider far off screen while nothing should hide is stranded: rebuild once.
    if (!isCollapsed && !gRelocating) {
        if (auto f = separatorFrame(); f && f->minX() < -1000) {
            gRelocating = true;
            std::weak_ptr<Curtain> weak = weak_from_this();
            MainLoop::post([weak] {
                if (auto self = weak.lock()) self->rebuild();
                MainLoop::postAfter(1, [] { gRelocating = false; });
            });
        }
    }

    if (!lastAppliedCollapsed_ || *lastAppliedCollapsed_ != isCollapsed) {
        lastAppliedCollapsed_ = isCollapsed;
        if (onCollapseApplied) onCollapseApplied(isCollapsed);
    }

    applyConcealment27(this);
    LogoLook::refresh();
}

void Curtain::forgetRebuildGuards() {
    gGuardLastApplied.reset();
    gRelocating = false;
    gReweldingPair = false;
}

bool Curtain::shouldRememberSeat(std::optional<bool> was, bool now) { return was && !*was && now; }

bool Curtain::shouldRestoreSeat(std::optional<bool> was, bool now) { return !now && (!was || *was); }

std::optional<double> Curtain::seatAfterExpand(std::optional<double> remembered, std::optional<double> current) {
    return remembered ? remembered : current;
}

void Curtain::guardSeparatorSeat() {
    const bool now = collapsed();
    const std::optional<bool> was = gGuardLastApplied;
    gGuardLastApplied = now;
    auto& d = Defaults::standard();
    if (shouldRememberSeat(was, now)) {
        // Written by the flip's click: left to the preferences writer.
        if (auto seat = storedNumber(d, separatorSeatKey)) d.setSoon(seatBeforeCollapseKey, Value(*seat));
        return;
    }
    if (!shouldRestoreSeat(was, now)) return;
    const auto remembered = storedNumber(d, seatBeforeCollapseKey);
    const auto current = storedNumber(d, separatorSeatKey);
    if (!remembered) return;
    const double target = *seatAfterExpand(remembered, current);
    if (current && *current == target) {
        // Nothing was overwritten: the memory has served its purpose.
        d.removeSoon(seatBeforeCollapseKey);
        return;
    }
    d.set(separatorSeatKey, Value(target));
    OwnItems::snapshotSeats();
    char line[160];
    std::snprintf(line, sizeof line, "Orvelline: the collapse had overwritten the divider's seat (%.0f); restored %.0f.",
                  current.value_or(-1), target);
    platform::host::systemLog(line);
    std::weak_ptr<Curtain> weak = weak_from_this();
    MainLoop::postAfter(2, [weak, target] {
        auto& d = Defaults::standard();
        const auto seat = storedNumber(d, separatorSeatKey);
        if (!seat || *seat != target) {
            d.set(separatorSeatKey, Value(target));
            OwnItems::snapshotSeats();
        }
        // Restored and rechecked: a divider the person moves from now on
        // must not be put back here at the next launch. A collapse made
        // meanwhile has just written the memory it needs: keep that.
        if (!collapsed()) d.removeSoon(seatBeforeCollapseKey);
        if (gReweldingPair) return;
        if (OwnItems::enforceDividerPairs().empty()) return;
        gReweldingPair = true;
        if (auto self = weak.lock()) self->rebuild();
        MainLoop::postAfter(1, [] { gReweldingPair = false; });
    });
}

platform::Image Curtain::alwaysHiddenCaret() { return CurtainLooks::alwaysHiddenCaret(alwaysHiddenLineLabel); }

// ---- Clicks and menus ------------------------------------------------------------

Curtain::StripResult Curtain::afterStripClick(bool expanded, bool collapsed) {
    return {!expanded, expanded && collapsed};
}

void Curtain::flip(StageCause cause) {
    if (cause == StageCause::toggle && rightClickOrControl()) {
        showToggleMenu();
        return;
    }
    const bool now = !collapsed();
    setCollapsed(now, cause);
    if (now) alwaysHiddenExpanded = false;
    Stats::record(now ? "icons.hide" : "icons.show");
    apply();
}

void Curtain::toggleClicked() { flip(StageCause::toggle); }

void Curtain::toggleCollapseFromLogo() { flip(StageCause::logo); }

void Curtain::expandInline() { flip(StageCause::menu); }

void Curtain::closeCurtainIfOpen(StageCause cause) {
    if (!collapsed()) flip(cause);
}

void Curtain::revealAlwaysHidden() {
    alwaysHiddenExpanded = true;
    setCollapsed(false, StageCause::menu);
    Stats::record("icons.show");
    apply();
}

void Curtain::alwaysHiddenStripClicked() {
    if (rightClickOrControl()) {
        dividerRightClicked();
        return;
    }
    const bool expanded = alwaysHiddenExpanded;
    const auto r = afterStripClick(expanded, collapsed());
    alwaysHiddenExpanded = r.expanded;
    setCollapsed(r.collapsed, StageCause::strip);
    Stats::record(expanded ? "icons.hide" : "icons.show");
    apply();
}

void Curtain::revealEverything() {
    setCollapsed(false, StageCause::menu);
    if (twoDividers()) alwaysHiddenExpanded = true;
    if (SettingsBridge::syncHide) SettingsBridge::syncHide();
    Stats::record("icons.show");
}

void Curtain::openSettingsFromMenu() {
    if (openSettingsHook) openSettingsHook();
}

void Curtain::quitApp() { Application::shared().terminate(); }

void Curtain::pressItem(const MenuItem& sender) {
    const auto* item = std::any_cast<BarItem>(&sender.representedObject);
    if (!item) return;
    Stats::record("preset.applied");
    item->press();
}

void Curtain::popUp(const std::shared_ptr<Menu>& menu, const std::shared_ptr<StatusItem>& anchor) {
    auto button = anchor->button();
    const platform::Rect b = button->bounds();
    menu->popUp(nullptr, {0, b.maxY() + 4}, button.get());
}

void Curtain::showToggleMenu() {
    if (!toggle_ || !toggle_->button()) return;
    std::weak_ptr<Curtain> weak = weak_from_this();
    Census::menuBarItemsOffMain([weak](std::vector<BarItem> items) {
        // A refused walk answers at once: the menu still opens on a later turn,
        // and outside the main queue, which its tracking would hold.
        MainLoop::performOnTurn([weak, items = std::move(items)] {
            if (auto self = weak.lock()) self->openToggleMenu(Census::hiddenItems(items));
        });
    });
}

void Curtain::openToggleMenu(const std::vector<BarItem>& hidden) {
    if (!toggle_ || !toggle_->button()) return;
    Stats::record("icons.show");
    std::weak_ptr<Curtain> weak = weak_from_this();
    auto act = [weak](void (Curtain::*m)()) {
        return [weak, m](MenuItem&) {
            if (auto self = weak.lock()) ((*self).*m)();
        };
    };
    auto menu = Menu::make("Orvelline");
    menu->addItem(collapsed() ? "Expand into the bar" : "Collapse the bar", act(&Curtain::expandInline));
    if (twoDividers() && !alwaysHiddenExpanded) {
        auto i = menu->addItem("Show the always-hidden items too", act(&Curtain::revealAlwaysHidden));
        i->toolTip = "Bring back the items behind the second divider until the bar collapses";
    }
    menu->addSeparator();
    // Grouped by application name, the groups in plain string order, census order within.
    std::map<std::string, std::vector<BarItem>> groups;
    for (const auto& it : hidden) groups[it.app].push_back(it);
    for (auto& [app, items] : groups)
        for (auto& it : items) {
            auto entry = menu->addItem(it.label, [weak](MenuItem& sender) {
                if (auto self = weak.lock()) self->pressItem(sender);
            });
            entry->representedObject = it;
        }
    menu->addSeparator();
    auto heading = menu->addItem("Orvelline");
    heading->setEnabled(false);
    menu->addItem("Edit in Orvelline\u2026", act(&Curtain::openSettingsFromMenu), ",");
    menu->addItem("Reveal everything", act(&Curtain::revealEverything));
    menu->addItem("Quit Orvelline", act(&Curtain::quitApp), "q");
    popUp(menu, toggle_);
}

void Curtain::dividerRightClicked() {
    std::shared_ptr<StatusItem> anchor = separator_ && separator_->button() ? separator_ : nullptr;
    if (!anchor && separator2_ && separator2_->button()) anchor = separator2_;
    if (!anchor) return;
    std::weak_ptr<Curtain> weak = weak_from_this();
    auto act = [weak](void (Curtain::*m)()) {
        return [weak, m](MenuItem&) {
            if (auto self = weak.lock()) ((*self).*m)();
        };
    };
    auto menu = Menu::make("Orvelline divider");
    menu->addItem("Orvelline divider")->setEnabled(false);
    menu->addItem("Icons to the LEFT of this line are the ones that hide")->setEnabled(false);
    menu->addSeparator();
    menu->addItem("Edit in Orvelline\u2026", act(&Curtain::openSettingsFromMenu));
    menu->addItem("Reveal everything", act(&Curtain::revealEverything));
    popUp(menu, anchor);
}

} // namespace orv
