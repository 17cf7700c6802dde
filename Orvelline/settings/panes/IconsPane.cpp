// The Menu Bar Items pane: the editor of the plan under a health hero, the
// cards that explain every state of the bar the person should act on, the
// Style card, the Arrangements block, Help and the Actions. Every live fact
// is read through a named pane probe, so a render can freeze or inject it;
// the pane is a pure function of live state plus the two report lines kept
// on the controller.
#include "Orvelline/settings/panes/IconsPane.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/MenuBarLayoutView.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/ProfileImport.hpp"
#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/conceal27/HideRoom.hpp"
#include "Orvelline/curtain/CurtainAutoClose.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/PersonaCopy.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/BarFit.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/settings/panes/RememberedPositions.hpp"
#include "Orvelline/settings/panes/IconsPaneText.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;
using MKPopUp = MenuKitBridge::MKPopUp;
using Pane = SettingsWindowController::Pane;

namespace {

// A push button sized to its title plus `extra`, `height` tall.
std::shared_ptr<ui::Button> iconsFittedButton(const std::string& title, double extra, double height,
                                         std::function<void()> run) {
    auto b = ui::Button::push(title, [run = std::move(run)](ui::Control&) { run(); });
    b->sizeToFit();
    b->setFrame({0, 0, b->frame().width() + extra, height});
    return b;
}

std::shared_ptr<ui::Button> iconsSizedButton(const std::string& title, double w, double h, std::function<void()> run) {
    auto b = ui::Button::push(title, [run = std::move(run)](ui::Control&) { run(); });
    b->setFrame({0, 0, w, h});
    return b;
}

// What the hero counts: drags still needed, kept items macOS pushed off,
// settled tiles of all.
struct IconsHero {
    int pending = 0, offscreen = 0, settled = 0, total = 0;
};

IconsHero iconsHeroCounts(const std::vector<BucketTile>& tiles) {
    IconsHero c;
    c.pending = int(BucketModel::pendingInstructions(tiles).size());
    c.total = int(tiles.size());
    for (const auto& t : tiles) {
        if (t.settled) ++c.settled;
        if (t.zone == PlanSide::keep && !t.settled) ++c.offscreen;
    }
    return c;
}

// Identity, zone and place of every tile: what the pane's counts follow.
std::string iconsTilesSignature(const std::vector<BucketTile>& tiles) {
    std::string out;
    for (const auto& t : tiles)
        out += BucketModel::identity(t.item) + "|" + rawValue(t.zone) + (t.settled ? "+" : "-") + "\n";
    return out;
}

std::vector<std::string> iconsPlannedHiddenNames() {
    std::vector<std::string> names;
    const auto& cached = BucketModel::cachedSnapshot();
    if (!cached) return names;
    const auto captions = BucketModel::captions(cached->tiles);
    for (const auto& tile : BucketModel::plannedShownButHidden(cached->tiles, IconPlan::load())) {
        const auto it = captions.find(BucketModel::identity(tile.item));
        names.push_back(it != captions.end() && !it->second.empty() ? it->second : tile.item.shortName());
    }
    return names;
}

// The last reading of the bar, less items that take no room (a toggle
// folded to nothing is not parked).
std::vector<BarItem> iconsLastItems() {
    std::vector<BarItem> out;
    if (const auto& cached = BucketModel::cachedSnapshot())
        for (const auto& i : cached->items)
            if (i.frame.width() > 0) out.push_back(i);
    return out;
}

std::string iconsJoinNames(const std::vector<std::string>& names, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i ? sep : "") + names[i];
    return out;
}

// Rows whose control stands beside a help dot: the control inside takes the
// row's title, so a screen reader (and `simmac controls`) names it.
const std::vector<PaneRow>& iconsLabelled(const std::vector<PaneRow>& rows) {
    for (const auto& row : rows) {
        if (!row.control || !row.control->accessibilityLabel().empty() || row.control->subviews().size() != 2) continue;
        const auto& inner = row.control->subviews().front();
        if (inner->accessibilityLabel().empty()) inner->setAccessibilityLabel(row.title);
    }
    return rows;
}

// A control's action that runs a modal dialog: on the next turn of the
// loop, outside the click's own handling, so the dialog can take input.
std::function<void(ui::Control&)> iconsOnNextTurn(std::weak_ptr<int> alive, std::function<void()> run) {
    return [alive = std::move(alive), run = std::move(run)](ui::Control&) {
        platform::MainLoop::performOnTurn([alive, run] {
            if (alive.lock()) run();
        });
    };
}

} // namespace

void IconsPane::build(SettingsWindowController& settings, ui::View& host) {
    PaneFlow flow(host);
    // The board below walks the bar off the main thread and renders the pane
    // again when its reading changes the tiles, so the pane starts from the
    // last reading; the permission record takes that reading's count (the
    // board's reading records its own count when it lands).
    const bool walks = Census::mayWalk();
    const auto permissions = PaneEnvironment::value("permissions", [walks] {
        const auto& last = BucketModel::cachedSnapshot();
        if (walks) return Permissions::refresh(int(last ? last->items.size() : 0));
        const bool counted = last && Permissions::canListIcons();
        return Permissions::refresh(counted ? std::optional<int>(int(last->items.size())) : std::nullopt);
    });
    const bool granted = permissions.capability;
    const auto snapshot = PaneEnvironment::value(MenuBarLayoutView::snapshotProbe, [granted, walks] {
        if (!granted) return BucketModel::Snapshot{};
        if (!walks) return BucketModel::snapshot(); // what can be known without a walk
        BucketModel::Snapshot last;
        if (const auto& cached = BucketModel::cachedSnapshot()) {
            last.tiles = cached->tiles;
            last.live = cached->live;
        }
        return last;
    });
    const IconsHero counts = iconsHeroCounts(snapshot.tiles);
    std::weak_ptr<int> alive = settings.aliveToken();
    const bool madeRoom = !PaneEnvironment::value("roomNote", [] { return OwnItems::roomNote; }).empty();
    flow.heroHealth("Menu Bar Items", IconsPaneText::heroLine(granted, counts.pending, counts.offscreen, madeRoom),
                    counts.total ? double(counts.settled) / counts.total : 0, granted ? counts.pending : 0, !granted,
                    [&settings, alive] {
                        if (alive.lock()) settings.tidyFromSettings();
                    });

    if (!granted) {
        flow.section("One permission away");
        std::string note = "Hiding and revealing already work with no permission at all. This is what turns the "
                           "sections below into your real menu bar.";
        if (permissions.checkbox)
            note += "  macOS lists Orvelline as allowed but is still refusing the read: switch it off and on again in "
                    "System Settings.";
        flow.card({PaneRow("Let Orvelline read your menu bar",
                           "macOS asks for this once. It is used only to read your menu bar and to open the item you "
                           "click.",
                           iconsSizedButton("Turn On", 96, 26, [&settings] { settings.grantAccessibility(); })),
                   PaneRow::note(note)});
        flow.blurb("Orvelline records what it can actually do in its own permissions.json, so this is never a guess.",
                   16);
        // Only an import dates the plan; one built here has no date (and
        // "Edited here" or nothing as its source).
        const IconPlan plan = IconPlan::load();
        if (!plan.isEmpty() && !plan.source.empty() && !plan.importedAt.empty()) {
            std::vector<std::string> behind = plan.hide;
            behind.insert(behind.end(), plan.alwaysHide.begin(), plan.alwaysHide.end());
            flow.section("The arrangement you imported");
            // The other manager's stored source name is a placeholder, never shown.
            const std::string from = plan.source == ProfileImport::importedSource ? "your other menu-bar manager"
                                                                                  : ProfileImport::sourceName(plan.source);
            flow.card({PaneRow::note("Imported from " + from + " on " +
                                     ProfileImport::importedWhen(plan.importedAt) + ": " +
                                     std::to_string(plan.show.size()) + " in the bar, " +
                                     std::to_string(behind.size()) + " behind the divider."),
                       PaneRow::note("In the bar: " + IconsPaneText::nameList(plan.show, 6)),
                       PaneRow::note("Behind the divider: " + IconsPaneText::nameList(behind, 6))});
        }
        IconsPane::buildConsole(settings, flow, nullptr);
        return;
    }

    const bool glyphsOn = GlyphSetting::enabled();
    const bool glyphsWork = glyphsOn && GlyphCapture::working();
    if (glyphsOn && !glyphsWork) {
        const auto judged = GlyphCapture::lastCaptureOK();
        if (!judged) {
            flow.section("Upgrade: the real menu bar");
            auto grant =
                iconsSizedButton("Grant Access\u2026", 128, 28, [&settings] { settings.grantScreenRecording(); });
            grant->keyEquivalent = "\r";
            flow.card({PaneRow("Show the real menu bar items, not app logos",
                               "Everything works with logos. Grant one permission and these strips become your actual "
                               "bar.",
                               grant),
                       PaneRow::note("With Screen Recording, Orvelline photographs the menu-bar band once per refresh "
                                     "and slices out each item's own pixels: the same glyphs, colors and text you "
                                     "actually see, at their real widths. It never records video, and the pixels are "
                                     "used only to build these strips. macOS may ask you to confirm, and may want "
                                     "Orvelline to relaunch once.")});
        } else if (!*judged) {
            flow.section("Upgrade: the real menu bar");
            flow.card({PaneRow::note("The capture is coming back blank even though Screen Recording looks ticked. "
                                     "Relaunching Orvelline usually fixes this, because macOS applies the grant at the "
                                     "app's next launch. If it still fails after a relaunch, switch Orvelline off and "
                                     "on in System Settings > Privacy & Security > Screen Recording.")});
            flow.buttons({{"Relaunch Orvelline", [&settings](ui::Control&) { settings.relaunchForGlyphs(); }},
                          {"Try Again", [&settings](ui::Control&) { settings.grantScreenRecording(); }}});
        }
    }

    // The editor. A fresh reading that changed the tiles renders the pane
    // once more (its counts follow); after that, moves and photographs do.
    auto board = MenuBarLayoutView::create(
        flow.contentWidth(), [&settings, alive, built = iconsTilesSignature(snapshot.tiles)](MenuBarLayoutView& view) {
            if (!alive.lock()) return;
            const bool changed = iconsTilesSignature(view.tiles) != built;
            view.onChange = [&settings, alive] {
                if (alive.lock() && settings.current == Pane::icons) settings.renderPane();
            };
            if (changed && settings.current == Pane::icons && settings.inPane(&view)) settings.renderPane();
        });
    board->onChange = [] {};
    flow.space(PaneFlow::Metrics::sectionAbove);
    flow.custom(board, board->neededHeight(flow.contentWidth()));

    // The strips show the tiles: the store may hold pictures of items no longer read.
    const int pictures = std::min(GlyphStore::shared().count(), int(board->tiles.size()));
    if (glyphsWork && pictures > 0)
        flow.blurb("These strips are your real menu bar: " + std::to_string(pictures) +
                       " items, live. Drag between the strips to move them; the Help rows below explain the mechanics.",
                   16);
    else if (board->tiles.empty())
        flow.blurb("No menu bar items were readable just now.", 16);
    if (!board->lastNote.empty()) flow.blurb(board->lastNote, 16);

    auto glyphSwitch = BoundSwitch::make(GlyphSetting::enabledKey, false, [&settings, alive] {
        if (GlyphSetting::enabled()) GlyphStore::shared().refreshIfStale(std::nullopt, false, true);
        platform::NotificationCenter::defaultCenter().post(orvellineGlyphsUpdated);
        if (alive.lock()) settings.renderPane();
    });
    flow.card(iconsLabelled({PaneRow("Show the real menu bar items, not app logos",
                       glyphsWork ? "On. The strips above are the bar's own pixels."
                       : glyphsOn ? "On, one permission away: use Grant Access above."
                                  : "Off. Items draw as their app's logo at a fixed width.",
                       HelpDot::beside(glyphSwitch,
                                       "Real pixels need macOS's Screen Recording permission, once. Orvelline uses it "
                                       "only to photograph the menu bar and slice out each item's own picture for "
                                       "these strips: it never records your windows or anything below the bar, and "
                                       "the pixels are used only to build these strips. Captures are brief and re-run "
                                       "only when the bar changes, so the cost is a small flicker of background work "
                                       "when items come and go, plus that one permission. Switched off, items draw as "
                                       "their app's logo at a fixed width and no capture ever runs."))}));

    IconsPane::buildConsole(settings, flow, board);
}

void IconsPane::buildConsole(SettingsWindowController& settings, PaneFlow& flow,
                             const std::shared_ptr<MenuBarLayoutView>& board) {
    const bool live = board != nullptr;
    std::weak_ptr<int> alive = settings.aliveToken();

    // ---- What the person should act on
    if (live) {
        // From the reading the pane shows: the board's walk renders the pane
        // again when it changes the tiles.
        const auto fit = PaneEnvironment::value("barFit", [] {
            if (!Census::mayWalk()) return BarFit::live();
            const auto& cached = BucketModel::cachedSnapshot();
            return cached ? BarFit::of(cached->items) : BarFit::Report{};
        });
        if (fit.isOverfull()) {
            flow.section("This screen is too small for your menu bar");
            flow.card({PaneRow::note(fit.sentence())});
        }
    }
    const std::string parked = PaneEnvironment::value("parkedNote", [] { return OwnItems::parkedNote; });
    if (!parked.empty()) {
        flow.section("Orvelline could not place its icons this launch");
        flow.card({PaneRow::note(parked)});
    }
    const std::string room = PaneEnvironment::value("roomNote", [] { return OwnItems::roomNote; });
    if (!room.empty()) {
        flow.section("Orvelline made room for its button");
        flow.card({PaneRow::note(room)});
    }
    const auto hiddenNames =
        PaneEnvironment::value("plannedHiddenNames", [live] { return live ? iconsPlannedHiddenNames() : std::vector<std::string>{}; });
    if (!hiddenNames.empty()) {
        flow.section(IconsPaneText::plannedHiddenTitle(hiddenNames.size()));
        flow.card({PaneRow::note(IconsPaneText::plannedHiddenNote(hiddenNames)),
                   PaneRow::note("Orvelline moves these back on its own when you have been away from the Mac for a "
                                 "minute and the main stage has room for them without pushing the Orvelline button "
                                 "under the notch. To bring one back now, reveal the bar and Command-drag its icon to "
                                 "the RIGHT of the Orvelline button. If you want it hidden after all, move its tile to "
                                 "Hidden below and this note goes away.")});
    }
    using Tri = std::optional<bool>;
    const Tri cluster = PaneEnvironment::value("clusterPlaced", [live] { return live ? OwnItems::clusterPlaced(iconsLastItems()) : Tri(); });
    if (cluster == false) {
        flow.section("Orvelline's icons are not on the menu bar");
        flow.card({PaneRow::note("macOS parked Orvelline's own icons off-screen instead of placing them on the menu bar, "
                                 "so the clock, battery and logo are all invisible right now. Orvelline already "
                                 "rebuilt them once this launch and macOS refused again."),
                   PaneRow::note("This is login-session state, not a Orvelline setting: logging out and back in (or "
                                 "restarting the Mac) clears it. After that, Orvelline's icons come back on their "
                                 "own.")});
    }
    const bool concealing = Concealer27::inUse();
    if (concealing) {
        const auto& concealer = Concealer27::shared();
        const bool closedList = !concealer.leavingWithCurtain().empty();
        const auto& names = closedList ? concealer.leavingWithCurtain() : concealer.row2OpenedFor();
        if (!names.empty()) {
            const bool one = names.size() == 1;
            flow.section(PersonaCopy::count(int64_t(names.size()), "app") + " from your home folder");
            flow.card({PaneRow::note("On macOS 27, while Orvelline hides any icon, macOS also hides every app that runs "
                                     "from the Applications folder inside your home folder: " +
                                     iconsJoinNames(names, ", ") + "."),
                       PaneRow::note(closedList ? "With the curtain closed, Orvelline hides your Row 1 and Row 2 as "
                                                  "usual, and " +
                                                      std::string(one ? "this app leaves" : "these apps leave") +
                                                      " the bar with them. Open the curtain and " +
                                                      (one ? "it comes" : "they come") + " back."
                                                : "With the curtain open, Orvelline shows Row 2 as well, so " +
                                                      std::string(one ? "this app stays" : "these apps stay") +
                                                      " on the bar."),
                       PaneRow::note("In the main Applications folder an app keeps the row you give it: on the Main "
                                     "Stage it stays on the bar, and behind the curtain it hides with the curtain. "
                                     "Some apps live elsewhere: Drovik keeps itself in your home folder on purpose, "
                                     "and Setapp keeps its own helper in your Library folder.")});
        }
    }
    const Tri hidesNothing =
        PaneEnvironment::value("dividerHidesNothing", [live] { return live ? OwnItems::dividerHidesNothing(iconsLastItems()) : Tri(); });
    if (!concealing && hidesNothing == true) {
        flow.section("Your divider is not hiding anything");
        flow.card({PaneRow::note("Orvelline's divider is sitting to the LEFT of every other app's icon, and the divider "
                                 "only hides what is to its left, so nothing is being hidden right now."),
                   PaneRow::note("The fix is one drag: hold Command and drag the thin divider line rightwards, to just "
                                 "left of the first icon you want hidden. It stays where you put it."),
                   PaneRow::note("Orvelline can place its OWN icons, and \u201CPut them back\u201D below does that. "
                                 "Where the divider itself sits is your call, so it moves that only when you ask it "
                                 "to.")});
    }
    const Tri logo = PaneEnvironment::value("logoReachable", [live] { return live ? OwnItems::logoReachable(iconsLastItems()) : Tri(); });
    if (logo == false) {
        flow.section("Orvelline's own icon is hidden");
        flow.card({PaneRow::note("The Orvelline icon (the one that opens your menu bar) is sitting on the hidden side of "
                                 "its own divider, so it disappears whenever the bar collapses."),
                   PaneRow::note("Command-drag it to the RIGHT of the divider line and it will stay visible. "
                                 "Command-comma opens these settings from anywhere in the meantime.")});
    }
    const Tri ownTidy = PaneEnvironment::value("ownItemsTidy", [live] {
        const auto& cached = BucketModel::cachedSnapshot();
        return live && cached ? BucketModel::ownItemsTidy(cached->items) : Tri();
    });
    if (ownTidy == true) {
        flow.blurb("Orvelline's own readouts sit to the right of its divider, so they stay visible when the bar "
                   "collapses.",
                   16);
    } else if (ownTidy == false && room.empty()) {
        // Readouts that made room beside the camera housing stand behind the
        // divider on purpose: putting them back would crowd the button out again.
        flow.section("Orvelline's own items");
        flow.card({PaneRow::note("Orvelline's own readouts have drifted to the LEFT of its divider, which means it is "
                                 "hiding its own clock. Putting them back writes fresh positions for Orvelline's own "
                                 "items and rebuilds them to the right of the divider, then checks that it worked. "
                                 "Your divider stays where you put it and nothing else on your bar moves.")});
        flow.buttons({{"Put them back", [&settings](ui::Control&) { settings.tidyOwnItems(); }}});
    }

    // ---- Style
    flow.section("Style");
    const IconPlan plan = IconPlan::load();
    const auto popUp = [&settings, alive](const std::string& label, const std::vector<std::string>& titles,
                                          const std::string& selected, void (SettingsWindowController::*pick)(MKPopUp&),
                                          bool customFirst = false) {
        auto p = MKPopUp::make(label);
        if (customFirst) p->addItem("Custom");
        for (const auto& t : titles) p->addItem(t);
        p->selectItem(customFirst ? std::string("Custom") : selected);
        p->action = [&settings, alive, pick](MKPopUp& sender) {
            if (alive.lock()) (settings.*pick)(sender);
        };
        p->fit(170);
        return p;
    };
    std::vector<std::string> separatorNames, swatchNames, toggleNames, spacingNames;
    for (const auto& s : SeparatorStyle::all()) separatorNames.push_back(s.name);
    for (const auto& s : SeparatorStyle::swatches()) swatchNames.push_back(s.name);
    for (const auto& s : ToggleStyle::all()) toggleNames.push_back(s.name);
    for (const auto& s : MenuBarSpacing::all()) spacingNames.push_back(s.name);
    const auto separator = SeparatorStyle::current();
    const auto swatch = SeparatorStyle::currentSwatch();
    const auto toggle = ToggleStyle::current();
    const auto curtainStyle = LogoLook::style();
    const auto closedColor = LogoLook::closedColor();
    const auto spacing = MenuBarSpacingStore::current();
    std::string twoDividerHelp = "A second line further left. Revealing the bar brings back the middle section only, so "
                                 "anything past the second line stays gone until you ask for it by name (the chevron "
                                 "menu has a row that shows them).";
    if (!plan.alwaysHide.empty())
        twoDividerHelp += " Your imported arrangement already names " + std::to_string(plan.alwaysHide.size()) +
                          " of these.";
    const auto hook = [](const std::function<void()>& h) { return [&h] { SettingsBridge::run(h); }; };
    flow.card(iconsLabelled({
        PaneRow("Show the divider and the reveal chevron", "Everything to the LEFT of the divider is what gets hidden.",
                HelpDot::beside(BoundSwitch::make("hideEnabled", false, hook(SettingsBridge::syncHide)),
                                "The two ways to get your items back, clicking empty menu bar space and scrolling in "
                                "the menu bar, are switches on the General pane. Clicking the Orvelline logo always "
                                "opens your whole bar as a panel, whatever those are set to.")),
        PaneRow("Add a second divider for items you never want back",
                "Revealing the bar brings back the middle section only.",
                HelpDot::beside(BoundSwitch::make("hideTwoDividers", false, hook(SettingsBridge::rebuildHide)),
                                twoDividerHelp)),
        PaneRow("Divider style", separator.detail,
                HelpDot::beside(popUp("Divider style", separatorNames, separator.name,
                                      &SettingsWindowController::pickSeparator),
                                "Music notation already solved this: a bar line is literally the mark for \u201Cone "
                                "section ends here\u201D. The second, always-hidden divider takes a lighter version "
                                "of whichever style you pick, so the two sections never read as the same line.")),
        PaneRow("Divider color",
                swatch.color ? "A chosen color is fixed and no longer adapts."
                             : "Automatic follows your menu bar in every theme.",
                HelpDot::beside(popUp("Divider color", swatchNames, swatch.name,
                                      &SettingsWindowController::pickSeparatorColor),
                                "Automatic re-tints itself for light, dark and a picture behind a see-through bar. A "
                                "chosen color is fixed: it no longer adapts to light or dark, which is the trade for "
                                "having a color at all. The chevron follows the divider color, so the two always "
                                "match.")),
        PaneRow("Chevron style", toggle.detail,
                HelpDot::beside(popUp("Chevron style", toggleNames, toggle.name, &SettingsWindowController::pickToggle),
                                "The chevron points the way the icons will move: left to bring them back, right to "
                                "put them away. The ellipsis styles look the same either way, which is the trade for "
                                "their quieter shape. Color follows the divider color, so the two always match.")),
        PaneRow("Curtain style", LogoLook::detail(curtainStyle),
                HelpDot::beside(popUp("Curtain style",
                                      {LogoLook::name(LogoLook::Style::curtain), LogoLook::name(LogoLook::Style::chevron)},
                                      LogoLook::name(curtainStyle), &SettingsWindowController::pickCurtainStyle),
                                "Both styles sit in the same place and show how many icons are hidden. Curtain opens "
                                "the bar itself: hidden icons come back to the button's left. macOS chevron borrows "
                                "the double arrow macOS uses for icons that do not fit, and shows the hidden icons in "
                                "a strip under the bar, so the bar stays exactly as it is. Click an icon in the strip "
                                "to use it.")),
        PaneRow("Curtain color", LogoLook::detail(closedColor),
                HelpDot::beside(popUp("Curtain color",
                                      {LogoLook::name(LogoLook::ClosedColor::gold),
                                       LogoLook::name(LogoLook::ClosedColor::black)},
                                      LogoLook::name(closedColor), &SettingsWindowController::pickClosedCurtainColor),
                                "While the curtain hides icons, the Orvelline button closes its curtain and shows how "
                                "many icons are behind it, so you can find it at a glance. Open, the same button "
                                "draws the curtain parted, in the same place: hidden icons come back to its left, so "
                                "the button never moves. Gold makes it the one colored icon on your bar. Black "
                                "matches your other menu bar icons, and turns white on a dark menu bar.")),
        PaneRow("Close the curtain on its own", "15 seconds after the pointer leaves the menu bar.",
                HelpDot::beside(BoundSwitch::make(CurtainAutoClose::key, true, [] { CurtainAutoClose::sync(); }),
                                "The count starts when the pointer leaves the menu bar and starts over when it comes "
                                "back. While an icon's menu is open, or Orvelline's own Settings, the curtain stays "
                                "open.")),
        PaneRow("Make room on the MacBook screen",
                "While the MacBook screen is the main display, hides the Main Stage icons that do not fit beside the "
                "camera, so this button stays in view.",
                HelpDot::beside(BoundSwitch::make(HideRoom::makeRoomKey, true,
                                                  [] {
                                                      HideRoom::clearRoom();
                                                      Curtain::refreshConcealment(true);
                                                  }),
                                "While the MacBook's own screen is the main display (the one with the menu bar in "
                                "Displays settings), the closed curtain also hides the Main Stage icons nearest this "
                                "button until the rest fit beside the camera; otherwise macOS hides this button "
                                "first. They come back when you open the curtain. With another display as the main "
                                "one, Orvelline fits that display, and the MacBook screen keeps macOS's own Show "
                                "Hidden Menu Bar Items button for what does not fit there.")),
        PaneRow("Menu bar spacing", "System-wide: the gap around every app's icon, not just Orvelline's.",
                HelpDot::beside(popUp("Menu bar spacing", spacingNames, spacing ? spacing->name : std::string(),
                                      &SettingsWindowController::pickSpacing, !spacing),
                                "Tighter spacing fits more icons on the bar, which is the difference between an icon "
                                "showing and being pushed off the end. Orvelline's own icons take a new spacing "
                                "immediately; every other app takes it the next time that app starts, because the "
                                "spacing is read when an icon is created.")),
    }));
    if (!spacing) {
        const auto [rawSpacing, rawPadding] = MenuBarSpacingStore::currentRaw();
        const auto raw = [](std::optional<int> v) { return v ? std::to_string(*v) : std::string("default"); };
        flow.blurb("Right now your Mac is set to spacing " + raw(rawSpacing) + " and padding " + raw(rawPadding) +
                       ", which is not one of the standard steps. Picking one in the menu replaces it.",
                   16);
    }

    // ---- Arrangements
    flow.section("Arrangements");
    const bool on = PaneEnvironment::value("arrangeOn", [] { return ArrangementKeeper::isEnabled(); });
    const auto saved = PaneEnvironment::value("arrangeSaved", [] { return Arrangement::load(DisplayProfiles::currentID()); });
    const int drift = PaneEnvironment::value("arrangeDrift", [on, live] {
        return on && live ? ArrangementKeeper::shared().driftCount() : 0;
    });
    const auto unpinnable = PaneEnvironment::value("arrangeUnpinnable", [on, live] {
        return on && live ? ArrangementKeeper::shared().unaddressableApps(iconsLastItems()) : std::vector<std::string>{};
    });
    std::string keeperHelp =
        "macOS keeps each icon's place in its OWN app's settings, and reads it only when that icon is created. So "
        "Orvelline can record every position and write them all back, but the icons take their places when their apps "
        "next start, normally at your next login. The clock, battery and Wi-Fi are the exception: those are Control "
        "Center's, and it can be restarted on the spot. Orvelline never moves an icon on its own: it makes sure you can "
        "always put the order back.";
    if (!unpinnable.empty()) {
        const size_t k = unpinnable.size();
        std::vector<std::string> first(unpinnable.begin(), unpinnable.begin() + long(std::min<size_t>(3, k)));
        keeperHelp += " " + std::to_string(k) + " app" + (k == 1 ? "" : "s") + " on your bar (" +
                      iconsJoinNames(first, ", ") + (k >= 4 ? ", and others" : "") +
                      ") never save a position at all, so nothing can pin those.";
    }
    auto keeperSwitch = ActionSwitch::make(on, [&settings, alive](bool requested) {
        ArrangementKeeper::setEnabled(requested);
        ArrangementKeeper::shared().sync();
        const bool now = ArrangementKeeper::isEnabled();
        if (alive.lock())
            platform::MainLoop::post([&settings, alive] {
                if (alive.lock() && settings.current == Pane::icons) settings.renderPane();
            });
        return now;
    });
    std::vector<PaneRow> rows{PaneRow(on ? "Orvelline is remembering your arrangement" : "Remember how I arrange my menu bar",
                                      on ? "Command-drags are saved within a few seconds, for this set of displays."
                                         : "Every Command-drag gets recorded. Nothing is moved for you.",
                                      HelpDot::beside(keeperSwitch, keeperHelp))};
    if (saved) {
        std::string subtitle = std::to_string(saved->positions.size()) + " positions across " +
                               std::to_string(saved->appCount()) + " apps, saved " +
                               IconsPaneText::relativeTime(platform::Clock::wall() - saved->capturedAt);
        if (saved->label) subtitle += " on " + *saved->label;
        rows.emplace_back("Saved arrangement", subtitle);
    }
    const std::string activeID = PaneEnvironment::value("activeID", [] { return DisplayProfiles::currentID(); });
    const auto summaries =
        PaneEnvironment::value("profiles", [activeID] { return DisplayProfiles::summaries(activeID); });
    if (summaries.size() > 1 || (summaries.size() == 1 && summaries.front().label)) {
        std::string now = "this setup";
        for (const auto& s : summaries)
            if (s.isActive) {
                now = s.title();
                break;
            }
        auto manage = iconsFittedButton("Manage\u2026", 8, 26, {});
        manage->action = [&settings, alive](ui::Control& sender) {
            if (alive.lock()) settings.manageProfilesPopover(sender);
        };
        rows.emplace_back("Per-display arrangements",
                          std::to_string(summaries.size()) + " setup" + (summaries.size() == 1 ? "" : "s") +
                              ", swapped automatically \u00B7 now: " + now,
                          manage);
    }
    flow.card(iconsLabelled(rows));
    if (on) {
        const std::string status = IconsPaneText::arrangementStatus(drift, saved.has_value());
        flow.buttons({{"Save this order now", [&settings](ui::Control&) { settings.saveArrangementNow(); }},
                      {"Put my order back", iconsOnNextTurn(alive, [&settings] { settings.restoreArrangementNow(); })}},
                     status.empty() ? std::nullopt : std::optional<std::string>(status));
    } else {
        // The pane renders again when a count lands that differs.
        const auto counts = PaneEnvironment::value("arrangeCounts", [&settings, alive] {
            const auto last = RememberedPositions::last([&settings, alive] {
                if (alive.lock() && settings.current == Pane::icons) settings.renderPane();
            });
            return last ? std::pair<int, int>(last->positions, last->apps) : std::pair<int, int>(-1, -1);
        });
        if (counts.first >= 0)
            flow.blurb("This Mac remembers " + std::to_string(counts.first) + " icon positions across " +
                           std::to_string(counts.second) +
                           " apps right now. Turning the switch on saves them together, so a rearrangement cannot be "
                           "lost.",
                       16);
    }
    if (!settings.arrangementNote.empty()) flow.blurb(settings.arrangementNote, 16);

    // ---- Help
    flow.section("Help");
    const auto help = [](const std::string& prose) { return HelpDot::make(prose); };
    flow.card({
        PaneRow("How hiding and revealing work", "The divider, the sections, and the ways back.",
                help("Everything to the LEFT of Orvelline's divider leaves the bar when it collapses. The two ways to "
                     "get items back, clicking empty menu bar space and scrolling in the menu bar, are switches on the "
                     "General pane; clicking the Orvelline logo always opens your whole bar as a panel. Why two strips "
                     "and not three: a third section needs a second divider. With a single divider a third section "
                     "would behave exactly like the second, so it appears only when you turn the second divider on, "
                     "and the chevron menu has a row that shows the always-hidden items when you do want them.")),
        PaneRow("What the strips are made of", "Real pixels when allowed; app logos until then.",
                help("With the Screen Recording upgrade on, each item is taken from its own menu bar item where "
                     "possible (clean artwork, reaches items that are off the bar), and anything that path cannot "
                     "identify is cropped out of one photograph of the bar, which carries the bar's darker backdrop. "
                     "Without the upgrade, items draw as their app's logo at a fixed width, and the pane says so "
                     "rather than passing the fallback off as the real thing.")),
        PaneRow("Where this arrangement lives", "Saved per display setup, swapped when monitors change.",
                help("This arrangement is saved for your current display setup and switches automatically when "
                     "monitors come and go: hide more while undocked and that choice sticks to the undocked setup "
                     "only. Orvelline keeps one arrangement per set of attached displays. A setup is named the first "
                     "time it is seen, so anything stored before naming existed stays unnamed rather than being given "
                     "a label Orvelline cannot stand behind.")),
    });

    // ---- Actions
    flow.section("Actions");
    std::vector<PaneButton> actions;
    if (live) {
        actions.push_back({"Reveal all", [&settings](ui::Control&) { settings.revealAllFromSettings(); }});
        actions.push_back({"Place my divider", [&settings](ui::Control&) { settings.placeDividerFromSettings(); }});
    }
    // The button, the sentence under it and the imported card say one thing:
    // an import is offered only while the other manager keeps an arrangement.
    const bool otherSaved = ProfileImport::profile().has_value();
    const bool importedBefore = plan.source == ProfileImport::importedSource && !plan.importedAt.empty();
    if (otherSaved)
        actions.push_back({importedBefore ? "Re-import" : "Import from your other menu-bar manager",
                           iconsOnNextTurn(alive, [&settings] { settings.importProfile(); })});
    if (!actions.empty()) flow.buttons(actions);
    // Under the buttons rather than beside them, where three buttons leave it no room.
    if (!otherSaved)
        flow.blurb(importedBefore ? "Your other menu-bar manager no longer keeps an arrangement on this Mac; the one "
                                    "imported from it stays."
                                  : "No arrangement from another menu-bar manager was found on this Mac.",
                   16);
    if (!settings.dividerNote.empty()) flow.blurb(settings.dividerNote, 16);
}

} // namespace orv
