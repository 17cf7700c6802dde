// The Menu Bar Items pane's actions on looks and on the bar: the five look
// pickers and the system-wide spacing, putting the own items back, reveal
// all, placing the divider, the tidy walk, and the Accessibility and Screen
// Recording grant flows with their verification timers. The grant flows only
// ask the system and open its privacy panes; the app writes no grant.
#include <cctype>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/DividerApplier.hpp"
#include "Orvelline/boards/SecondRowController.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

namespace SB = SettingsBridge;
using MKPopUp = MenuKitBridge::MKPopUp;
using Pane = SettingsWindowController::Pane;

namespace {

std::string styleLowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first entry of `catalogue` whose name is the sender's selected title.
template <class Entry, class Name>
std::optional<Entry> stylePicked(MKPopUp& sender, const std::vector<Entry>& catalogue, const Name& name) {
    const auto title = sender.titleOfSelectedItem();
    if (!title) return std::nullopt;
    for (const auto& e : catalogue)
        if (name(e) == *title) return e;
    return std::nullopt;
}

} // namespace

// ---- Looks

void SettingsWindowController::pickSeparator(MKPopUp& sender) {
    const auto style = stylePicked(sender, SeparatorStyle::all(), [](const SeparatorStyle& s) { return s.name; });
    if (!style) return;
    SeparatorStyle::choose(*style);
    SB::run(SB::rebuildHide);
    dividerNote = "Divider style: " + styleLowered(style->name) + ".";
    renderPane();
}

void SettingsWindowController::pickSeparatorColor(MKPopUp& sender) {
    const auto swatch =
        stylePicked(sender, SeparatorStyle::swatches(), [](const SeparatorStyle::Swatch& s) { return s.name; });
    if (!swatch) return;
    SeparatorStyle::chooseColor(*swatch);
    SB::run(SB::rebuildHide);
    dividerNote = swatch->color ? "Divider color: " + styleLowered(swatch->name) + "."
                                : std::string("Divider color follows your menu bar again.");
    renderPane();
}

void SettingsWindowController::pickToggle(MKPopUp& sender) {
    const auto style = stylePicked(sender, ToggleStyle::all(), [](const ToggleStyle& s) { return s.name; });
    if (!style) return;
    ToggleStyle::choose(*style);
    SB::run(SB::syncHide);
    dividerNote = "Chevron style: " + styleLowered(style->name) + ".";
    renderPane();
}

void SettingsWindowController::pickCurtainStyle(MKPopUp& sender) {
    const std::vector<LogoLook::Style> all{LogoLook::Style::curtain, LogoLook::Style::chevron};
    const auto style = stylePicked(sender, all, [](LogoLook::Style s) { return LogoLook::name(s); });
    if (!style) return;
    LogoLook::setStyle(*style);
    if (*style == LogoLook::Style::curtain) SecondRowController::shared().hide();
    LogoLook::refresh();
    dividerNote = "Curtain style: " + LogoLook::name(*style) + ".";
    renderPane();
}

void SettingsWindowController::pickClosedCurtainColor(MKPopUp& sender) {
    const std::vector<LogoLook::ClosedColor> all{LogoLook::ClosedColor::gold, LogoLook::ClosedColor::black};
    const auto color = stylePicked(sender, all, [](LogoLook::ClosedColor c) { return LogoLook::name(c); });
    if (!color) return;
    LogoLook::setClosedColor(*color);
    LogoLook::refresh();
    dividerNote = "Curtain color: " + styleLowered(LogoLook::name(*color)) + ".";
    renderPane();
}

void SettingsWindowController::pickSpacing(MKPopUp& sender) {
    const auto rung = stylePicked(sender, MenuBarSpacing::all(), [](const MenuBarSpacing& r) { return r.name; });
    if (!rung) return; // "Custom" among them
    // Applying a spacing makes macOS forget the own items' seats: they come
    // back where they were, and a seat that was absent stays absent.
    auto& defaults = platform::Defaults::standard();
    std::vector<std::pair<std::string, std::optional<double>>> seats;
    for (const auto& r : OwnItems::positionLadder) {
        const std::string key = SeatStore::keyPrefix + r.name;
        seats.emplace_back(key, defaults.isNumber(key) ? std::optional<double>(defaults.getDouble(key)) : std::nullopt);
    }
    MenuBarSpacingStore::apply(*rung);
    AutoSpacing::remember(*rung);
    for (const auto& [key, value] : seats) {
        if (value) (void)defaults.set(key, platform::Value(*value));
        else defaults.remove(key);
    }
    defaults.synchronize();
    SB::run(SB::rebuildOwnItems);
    (void)ArrangementKeeper::restartControlCenter();
    dividerNote = !rung->spacing
                      ? std::string("Menu bar spacing is back to your Mac's own. Other apps follow as they restart.")
                      : "Menu bar spacing set to " + styleLowered(rung->name) + ". Other apps follow as they restart.";
    renderPane();
}

// ---- The bar

void SettingsWindowController::tidyOwnItems() {
    const bool wasCollapsed = CurtainState::collapsed();
    if (wasCollapsed) {
        CurtainState::setCollapsed(false, StageCause::menu);
        SB::run(SB::syncHide);
    }
    OwnItems::forgetDragged();
    OwnItems::seedPositions();
    SB::run(SB::rebuildOwnItems);
    const std::optional<bool> reachable = OwnItems::logoReachable(BucketModel::snapshotFast(0).allItems);
    if (!reachable)
        dividerNote = "Orvelline cannot read the bar right now, so it cannot confirm whether its icons moved. Turn on "
                      "accessibility in Settings > Menu Bar Items.";
    else if (*reachable)
        dividerNote = "Orvelline's own icons are back to the right of its divider.";
    else
        dividerNote = "macOS did not place Orvelline's icons where it asked, so nothing changed. Command-drag the "
                      "Orvelline icon to the RIGHT of the divider line and it stays where you put it.";
    if (wasCollapsed)
        platform::MainLoop::postAfter(1.5, [] {
            CurtainState::setCollapsed(true);
            SB::run(SB::syncHide);
        });
    renderPane();
}

void SettingsWindowController::revealAllFromSettings() {
    CurtainState::setCollapsed(false, StageCause::menu);
    SB::run(SB::syncHide);
    Stats::record("icons.show");
    renderPane();
}

void SettingsWindowController::placeDividerFromSettings() {
    std::weak_ptr<int> alive = alive_;
    DividerApplier::apply([this, alive](const DividerApplier::Outcome& outcome) {
        if (!alive.lock()) return;
        dividerNote = outcome.summary;
        if (current == Pane::icons) renderPane();
    });
}

void SettingsWindowController::tidyFromSettings() { BucketController::shared().openAndTidy(); }

// ---- Grants

void SettingsWindowController::grantAccessibility() {
    Permissions::request();
    if (accessVerifyTimer) platform::MainLoop::cancel(*accessVerifyTimer);
    std::weak_ptr<int> alive = alive_;
    accessVerifyTimer = platform::MainLoop::repeating(2.0, [this, alive] {
        if (!alive.lock()) return;
        if (!Permissions::refresh().capability) return;
        if (accessVerifyTimer) platform::MainLoop::cancel(*accessVerifyTimer);
        accessVerifyTimer.reset();
        if (current == Pane::icons) renderPane();
    });
}

void SettingsWindowController::grantScreenRecording() {
    ScreenGrant::request();
    if (screenVerifyTimer) platform::MainLoop::cancel(*screenVerifyTimer);
    std::weak_ptr<int> alive = alive_;
    screenVerifyTimer = platform::MainLoop::repeating(2.0, [this, alive] {
        if (!alive.lock() || !GlyphCapture::checkbox()) return;
        GlyphStore::shared().refreshIfStale(std::nullopt, true, true);
        // A capture judged either way ends the watch; a blank one shows its card.
        if (!GlyphCapture::lastCaptureOK()) return;
        if (screenVerifyTimer) platform::MainLoop::cancel(*screenVerifyTimer);
        screenVerifyTimer.reset();
        if (current == Pane::icons) renderPane();
    });
}

void SettingsWindowController::relaunchForGlyphs() { (void)ScreenGrant::relaunch(); }

} // namespace orv
